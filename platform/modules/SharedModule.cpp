/*
 * Loads shared objects with dlopen and wraps the handle in a TSharedModule; for memory images it
 * also keeps the memfd whose /proc path names the module. The destructor closes both. LoadImage
 * writes the image to a sealed memfd, moves the descriptor to a number whose path no resident
 * module holds, and opens that path. Without a reachable memfd it falls back to
 * LoadImageViaPrivateFolder, which writes the image into a fresh mkdtemp folder, opens it, then
 * removes the file and the folder. Every failure returns nullptr with a message in the caller's
 * error string.
 */
#include "platform/modules/SharedModule.h"

#include "platform/vcl/SysUtils.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// RTLD_NOW resolves every symbol at open time, so a missing one fails the load itself. RTLD_LOCAL
// keeps each copy's symbols out of the global scope.
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;

QString LoaderError()
{
    // dlerror returns the pending message and clears it. It returns null when nothing failed,
    // hence the fallback text.
    const char* text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}

QString ErrnoText(const char* what, int error = errno)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(error)));
}

QString FdPath(int fd)
{
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

// The dynamic loader knows a module by the name it was opened with. A module that could not be
// unloaded (one marked "no delete") still holds its name, and a new memfd on the same descriptor
// number would be handed that old copy; move to a number no resident module is named after.
bool MakeNameUnused(int& fd)
{
    // RTLD_NOLOAD only finds a module already loaded under that path; a null result means the
    // number is free. After 64 numbers in use the search gives up.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const QByteArray path = QFile::encodeName(FdPath(fd));
        void* resident = dlopen(path.constData(), kOpenFlags | RTLD_NOLOAD);
        if (!resident)
            return true;
        // The NOLOAD lookup raised the resident module's count, so that count is dropped again.
        dlclose(resident);
        // F_DUPFD_CLOEXEC returns the lowest free descriptor at or above fd + 1. For example, fd 7
        // with 8 free moves to 8, and 7 is closed, so each pass tries a higher number.
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, fd + 1);
        if (moved < 0)
            return false;
        ::close(fd);
        fd = moved;
    }
    return false;
}

} // namespace

TSharedModule::TSharedModule(void* handle, int fd, QString path)
    : handle_(handle)
    , fd_(fd)
    , path_(std::move(path))
{
}

TSharedModule::~TSharedModule()
{
    // The handle is closed before the memfd whose path names it.
    if (handle_)
        dlclose(handle_);
    if (fd_ >= 0)
        ::close(fd_);
}

std::unique_ptr<TSharedModule> TSharedModule::LoadFile(const QString& path, QString& error)
{
    const QByteArray encoded = QFile::encodeName(path);
    void* handle = dlopen(encoded.constData(), kOpenFlags);
    if (!handle) {
        error = LoaderError();
        return nullptr;
    }
    return std::unique_ptr<TSharedModule>(new TSharedModule(handle, -1, path));
}

std::unique_ptr<TSharedModule> TSharedModule::LoadImage(
    const QString& name, std::span<const uint8_t> image, QString& error)
{
    const QByteArray memfdName = name.toUtf8();
    // MFD_ALLOW_SEALING is needed for the seals added after the write. The name is only a label
    // shown under /proc, not a path.
    int fd = memfd_create(memfdName.constData(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    // dlopen reaches the memfd by its /proc path, so the memfd is used only if that path can be
    // read.
    if (fd < 0 || ::access(FdPath(fd).toLatin1().constData(), R_OK) != 0) {
        // No memfd, or no /proc to open it through.
        if (fd >= 0)
            ::close(fd);
        return LoadImageViaPrivateFolder(image, error);
    }
    // WriteAll returns 0 or the errno of the failed write.
    if (const int failure = WriteAll(fd, image.data(), int64_t(image.size()))) {
        error = ErrnoText("write", failure);
        ::close(fd);
        return nullptr;
    }
    // The image cannot change any more, not even through this descriptor.
    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    // Must happen before dlopen, because the final descriptor number fixes the path the loader
    // records.
    if (!MakeNameUnused(fd)) {
        error = QStringLiteral("no unused module name for %1").arg(name);
        ::close(fd);
        return nullptr;
    }
    // fd_ keeps this descriptor open while the module is loaded, so no later image is given the
    // same number and path.
    const QString path = FdPath(fd);
    void* handle = dlopen(QFile::encodeName(path).constData(), kOpenFlags);
    if (!handle) {
        error = LoaderError();
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<TSharedModule>(new TSharedModule(handle, fd, path));
}

std::unique_ptr<TSharedModule> TSharedModule::LoadImageViaPrivateFolder(
    std::span<const uint8_t> image, QString& error, const QString& folder)
{
    const QString base = folder.isEmpty() ? QDir::tempPath() : folder;
    QByteArray folderTemplate = QFile::encodeName(base + QStringLiteral("/tessaro-module-XXXXXX"));
    // mkdtemp replaces the XXXXXX in place, which is why the template is a writable byte array.
    if (!mkdtemp(folderTemplate.data())) { // mode 0700
        error = ErrnoText("mkdtemp");
        return nullptr;
    }
    const QByteArray file = folderTemplate + "/module.so";
    // O_EXCL with O_NOFOLLOW fails if anything, even a symbolic link, already has this name.
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const int failure = fd >= 0 ? WriteAll(fd, image.data(), int64_t(image.size())) : errno;
    bool written = failure == 0;
    if (!written)
        error = ErrnoText("write", failure);
    // A close failure is reported only when the write succeeded, so the first cause is kept.
    if (fd >= 0 && ::close(fd) != 0 && written) {
        written = false;
        error = ErrnoText("close");
    }
    void* handle = written ? dlopen(file.constData(), kOpenFlags) : nullptr;
    if (written && !handle)
        error = LoaderError();
    // Once mapped the module needs no name on disk.
    ::unlink(file.constData());
    ::rmdir(folderTemplate.constData());
    if (!handle)
        return nullptr;
    // The stored path names a file that no longer exists.
    return std::unique_ptr<TSharedModule>(new TSharedModule(handle, -1, QFile::decodeName(file)));
}

void* TSharedModule::Symbol(const char* name, QString* error) const
{
    // Clears any stale message, so a null result reports this lookup. A symbol whose value is null
    // also yields nullptr.
    dlerror();
    void* address = dlsym(handle_, name);
    if (!address && error)
        *error = LoaderError();
    return address;
}
