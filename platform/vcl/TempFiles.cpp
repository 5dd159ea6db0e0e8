#include "platform/vcl/TempFiles.h"

#include "platform/vcl/FileSync.h"
#include "platform/vcl/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::atomic<bool> AllowUnnamedTempFiles { true };

namespace {

enum class TTempKind { tkFile, tkFolder };

// The longest file name the file systems take, in bytes, and what a temporary adds to the name it
// is made from: a dot before, the program's infix and the random part after.
constexpr qsizetype kMaxNameBytes = 255;
constexpr char kInfix[] = ".tessaro-";
constexpr qsizetype kRandomLength = 8;
constexpr qsizetype kAddedBytes = 1 + qsizetype(sizeof kInfix - 1) + kRandomLength;

// Where the temporaries of target stand, and what their names start with: "." + target's name +
// the infix, the name cut before a character that would not fit whole.
struct TTempNames {
    QByteArray folder;
    QByteArray stem;

    explicit TTempNames(const QString& target)
    {
        const QFileInfo info(target);
        folder = QFile::encodeName(info.absolutePath());
        stem = '.' + Utf8Prefix(QFile::encodeName(info.fileName()), kMaxNameBytes - kAddedBytes) + kInfix;
    }

    // A path for a new temporary.
    QByteArray NewPath() const
    {
        static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        QByteArray path = folder + '/' + stem;
        for (qsizetype i = 0; i < kRandomLength; ++i)
            path += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
        return path;
    }

    bool IsTemp(const QByteArray& entry) const
    {
        if (entry.size() != stem.size() + kRandomLength || !entry.startsWith(stem))
            return false;
        for (qsizetype i = stem.size(); i < entry.size(); ++i) {
            const char c = entry[i];
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
                return false;
        }
        return true;
    }
};

int OpenEntryAt(int folder, const char* name, TTempKind kind)
{
    return ::openat(
        folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (kind == TTempKind::tkFolder ? O_DIRECTORY : 0));
}

// 0 when the open entry still stands at name in folder; ENOENT when it does not (a cleaner removed
// it between its creation and the lock); otherwise the system's error number.
int StillAt(int handle, int folder, const char* name)
{
    struct stat opened { };
    struct stat named { };
    if (::fstat(handle, &opened) != 0 || ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino ? 0 : ENOENT;
}

bool IsKind(int folder, const char* name, TTempKind kind)
{
    struct stat info { };
    return ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0
        && (kind == TTempKind::tkFolder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode));
}

// Removes a folder that nobody holds. Only the mark proves that a build made it, so without the
// mark it may be the user's and goes only when empty (a build killed before it wrote the mark left
// it so).
void RemoveStaleFolder(int handle, int folder, const char* name, const QByteArray& path)
{
    struct stat mark { };
    if (::fstatat(handle, kTempFolderMark, &mark, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(mark.st_mode))
        QDir(QFile::decodeName(path)).removeRecursively();
    else
        ::unlinkat(folder, name, AT_REMOVEDIR);
}

// Removes the temporaries of names of this kind that nobody holds locked. Links and entries of
// the other kind are left alone, and so is every entry where the file system has no locks: there
// nothing tells a live writer's entry from a dead one's.
void RemoveStaleTemps(const TTempNames& names, TTempKind kind)
{
    DIR* listing = ::opendir(names.folder.constData());
    if (!listing)
        return;
    const int folder = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (!names.IsTemp(QByteArray(name)) || !IsKind(folder, name, kind))
            continue;
        const int handle = OpenEntryAt(folder, name, kind);
        if (handle < 0)
            continue;
        // Removed under the lock, so that no writer can take the entry in the meantime.
        if (::flock(handle, LOCK_EX | LOCK_NB) == 0 && StillAt(handle, folder, name) == 0) {
            if (kind == TTempKind::tkFolder)
                RemoveStaleFolder(handle, folder, name, names.folder + '/' + name);
            else
                ::unlinkat(folder, name, 0);
        }
        ::close(handle);
    }
    ::closedir(listing);
}

void RemoveEntry(const QByteArray& path, TTempKind kind)
{
    if (kind == TTempKind::tkFolder)
        ::rmdir(path.constData());
    else
        ::unlink(path.constData());
}

// Creates the entry at path and opens it: the handle, or -1 with errno set.
int CreateEntry(const QByteArray& path, TTempKind kind, mode_t permissions)
{
    if (kind == TTempKind::tkFile)
        return ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
    if (::mkdir(path.constData(), permissions) != 0)
        return -1;
    const int handle = OpenEntryAt(AT_FDCWD, path.constData(), kind);
    if (handle < 0) {
        const int error = errno;
        ::rmdir(path.constData());
        errno = error;
    }
    return handle;
}

// Makes the entry just created at path this writer's: locked (where the file system has locks),
// still at its name, a folder marked. 0; EWOULDBLOCK or ENOENT when a cleaner took it first (the
// cleaner removes it); otherwise the system's error number, and the entry is gone.
int TakeNew(int handle, const QByteArray& path, TTempKind kind)
{
    if (::flock(handle, LOCK_EX | LOCK_NB) != 0 && errno != ENOLCK) {
        const int error = errno;
        if (error != EWOULDBLOCK)
            RemoveEntry(path, kind);
        return error;
    }
    if (const int error = StillAt(handle, AT_FDCWD, path.constData())) {
        // Under another entry of the name nothing is ours to remove.
        if (error != ENOENT)
            RemoveEntry(path, kind);
        return error;
    }
    if (kind == TTempKind::tkFolder) {
        const int mark = ::openat(handle, kTempFolderMark, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (mark < 0) {
            const int error = errno;
            RemoveEntry(path, kind);
            return error;
        }
        ::close(mark);
    }
    return 0;
}

// A new entry of the kind under a new temporary name, locked; no leftovers are removed.
TLockedTemp CreateNamed(const TTempNames& names, TTempKind kind, mode_t permissions)
{
    TLockedTemp temp;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray path = names.NewPath();
        const int handle = CreateEntry(path, kind, permissions);
        if (handle < 0 && errno == EEXIST)
            continue;
        if (handle < 0) {
            temp.error = errno;
            return temp;
        }
        const int error = TakeNew(handle, path, kind);
        if (!error) {
            temp.handle = handle;
            temp.path = QFile::decodeName(path);
            return temp;
        }
        ::close(handle);
        if (error != EWOULDBLOCK && error != ENOENT) {
            temp.error = error;
            return temp;
        }
    }
    temp.error = EEXIST;
    return temp;
}

TLockedTemp CreateLocked(const QString& target, TTempKind kind, mode_t permissions)
{
    const TTempNames names(target);
    RemoveStaleTemps(names, kind);
    return CreateNamed(names, kind, permissions);
}

// Gives the unnamed file open as handle a new temporary name through /proc: 0 or the system's
// error number.
int LinkUnnamed(int handle, const TTempNames& names, QString& path)
{
    const QByteArray open = "/proc/self/fd/" + QByteArray::number(handle);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray name = names.NewPath();
        if (::linkat(AT_FDCWD, open.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
            path = QFile::decodeName(name);
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// Gives the new file open as handle the owner and group of the file it replaces, as far as this
// process may: only the super-user gives a file away, while an owner may hand it to any group of
// theirs. What is refused stays as for a file created anew; a save does not fail for it. Before
// the permissions are set, since a change of owner clears the set-user-ID and set-group-ID bits.
void KeepOwner(int handle, const struct stat& replaced)
{
    if (::fchown(handle, replaced.st_uid, replaced.st_gid) == 0)
        return;
    [[maybe_unused]] const int groupKept = ::fchown(handle, uid_t(-1), replaced.st_gid);
}

} // namespace

bool IsTempNameOf(const QString& target, const QString& entry)
{
    return TTempNames(target).IsTemp(QFile::encodeName(entry));
}

TLockedTemp CreateLockedTempFile(const QString& target)
{
    return CreateLocked(target, TTempKind::tkFile, 0600);
}

TLockedTemp CreateLockedTempFolder(const QString& target)
{
    return CreateLocked(target, TTempKind::tkFolder, 0700);
}

void CloseLockedTemp(TLockedTemp& temp)
{
    if (temp.handle >= 0)
        ::close(temp.handle);
    temp.handle = -1;
}

TReplacementFile::TReplacementFile(QString target)
    : target_(std::move(target))
{
}

int TReplacementFile::Create(mode_t permissions, TReplacementStart start)
{
    Discard();
    const TTempNames names(target_);
    RemoveStaleTemps(names, TTempKind::tkFile);
    if (AllowUnnamedTempFiles && start == TReplacementStart::rsUnnamedWherePossible) {
        const int handle = ::open(names.folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, permissions);
        if (handle >= 0) {
            // Locked before it has a name; the lock holds for the name it gets. Where the file
            // system has no locks, it goes on unlocked.
            if (::flock(handle, LOCK_EX | LOCK_NB) == 0 || errno == ENOLCK) {
                temp_.handle = handle;
                return 0;
            }
            const int error = errno;
            ::close(handle);
            return error;
        }
        // Kernels and file systems without unnamed files refuse them with one of these.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return errno;
    }
    temp_ = CreateNamed(names, TTempKind::tkFile, permissions);
    return temp_.error;
}

int TReplacementFile::CreateKeepingPermissions(mode_t newFilePermissions)
{
    struct stat existing { };
    if (::stat(QFile::encodeName(target_).constData(), &existing) != 0)
        return Create(newFilePermissions);
    const mode_t permissions = existing.st_mode & 07777;
    if (const int error = Create(permissions))
        return error;
    KeepOwner(temp_.handle, existing);
    // The umask must not narrow the permissions of the file being replaced.
    if (::fchmod(temp_.handle, permissions) != 0) {
        const int error = errno;
        Discard();
        return error;
    }
    return 0;
}

int TReplacementFile::Commit()
{
    if (temp_.handle < 0)
        return EBADF;
    // The name comes through /proc; where there is none, the content moves to a named file.
    int error = 0;
    if (temp_.path.isEmpty() && LinkUnnamed(temp_.handle, TTempNames(target_), temp_.path) != 0)
        error = CopyToNamed();
    if (!error && ::rename(QFile::encodeName(temp_.path).constData(), QFile::encodeName(target_).constData()) != 0)
        error = errno;
    if (error) {
        Discard();
        return error;
    }
    temp_.path.clear();
    CloseLockedTemp(temp_);
    SyncFolderOf(target_);
    return 0;
}

int TReplacementFile::CopyToNamed()
{
    TLockedTemp named = CreateNamed(TTempNames(target_), TTempKind::tkFile, 0600);
    if (named.handle < 0)
        return named.error;
    struct stat unnamed { };
    int error = ::fstat(temp_.handle, &unnamed) == 0 ? 0 : errno;
    if (!error)
        error = CopyFileContent(temp_.handle, named.handle);
    if (!error)
        KeepOwner(named.handle, unnamed);
    if (!error && ::fchmod(named.handle, unnamed.st_mode & 07777) != 0)
        error = errno;
    // The caller flushed the unnamed file, not this one.
    if (!error)
        error = SyncFile(named.handle);
    CloseLockedTemp(temp_);
    temp_ = named;
    return error;
}

void TReplacementFile::Discard()
{
    // Unlinked while still locked, so that no cleaner meets a half-removed entry.
    if (!temp_.path.isEmpty())
        ::unlink(QFile::encodeName(temp_.path).constData());
    temp_.path.clear();
    CloseLockedTemp(temp_);
    temp_.error = 0;
}
