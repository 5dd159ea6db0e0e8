/*
 * Implements an ILockBytes byte source over a POSIX file descriptor that CreateFileLockBytes opens
 * according to a mode. Reads and writes name their offset through pread and pwrite, so no shared
 * file position is moved between calls. Each errno is turned into a storage result code by
 * FromErrno. The object owns the descriptor and closes it on destruction. The writable flag fixed
 * at open decides whether WriteAt, SetSize and Flush act, and region locking is not offered.
 */
#include "platform/storage/FileLockBytes.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Any errno not listed yields `fallback`, so each caller supplies the code for its own kind of
// failure: ENOENT from open gives STG_E_FILENOTFOUND, while EIO from pread gives STG_E_READFAULT.
HRESULT FromErrno(int error, HRESULT fallback)
{
    switch (error) {
    case ENOENT:
        return STG_E_FILENOTFOUND;
    case ENOTDIR:
        return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EBADF:
        return STG_E_ACCESSDENIED;
    case ENOSPC:
    case EDQUOT:
        return E_DISKFULL;
    case EFBIG:
        return STG_E_MEDIUMFULL;
    default:
        return fallback;
    }
}

class TFileLockBytes final : public ComObject<ILockBytes> {
public:
    TFileLockBytes(int fd, bool writable)
        : fd_(fd)
        , writable_(writable)
    {
    }

    HRESULT ReadAt(uint64_t offset, void* buffer, uint32_t count, uint32_t* read) override
    {
        uint32_t done = 0;
        HRESULT hr = S_OK;
        // pread may return fewer bytes than asked, so the loop continues until `count` is reached.
        // A return of 0 is end of file, so asking for 100 bytes at 50 bytes before the end gives
        // S_OK with *read set to 50.
        while (done < count) {
            const ssize_t n = ::pread(fd_, static_cast<uint8_t*>(buffer) + done, count - done, off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            // On an error the bytes already read still reach *read alongside the failure code.
            if (n < 0)
                hr = FromErrno(errno, STG_E_READFAULT);
            if (n <= 0)
                break;
            done += uint32_t(n);
        }
        if (read)
            *read = done;
        return hr;
    }
    HRESULT WriteAt(uint64_t offset, const void* buffer, uint32_t count, uint32_t* written) override
    {
        if (written)
            *written = 0;
        if (!writable_)
            return STG_E_ACCESSDENIED;
        uint32_t done = 0;
        HRESULT hr = S_OK;
        while (done < count) {
            const ssize_t n
                = ::pwrite(fd_, static_cast<const uint8_t*>(buffer) + done, count - done, off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            // Unlike a read, a write that returns 0 counts as a fault; retrying it would loop
            // without progress.
            if (n <= 0) {
                hr = n < 0 ? FromErrno(errno, STG_E_WRITEFAULT) : STG_E_WRITEFAULT;
                break;
            }
            done += uint32_t(n);
        }
        if (written)
            *written = done;
        return hr;
    }
    HRESULT Flush() override
    {
        // A read-only object succeeds without syncing. fdatasync forces the data and size to disk,
        // not every piece of metadata.
        if (writable_ && ::fdatasync(fd_) != 0)
            return FromErrno(errno, STG_E_WRITEFAULT);
        return S_OK;
    }
    HRESULT SetSize(uint64_t newSize) override
    {
        if (!writable_)
            return STG_E_ACCESSDENIED;
        if (::ftruncate(fd_, off_t(newSize)) != 0)
            return FromErrno(errno, STG_E_WRITEFAULT);
        return S_OK;
    }
    HRESULT LockRegion(uint64_t, uint64_t, uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(uint64_t, uint64_t, uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG* statStg, uint32_t) override
    {
        if (!statStg)
            return STG_E_INVALIDPOINTER;
        *statStg = STATSTG {};
        // Only the type and size are filled in; the name stays null from the cleared record.
        struct stat info { };
        if (::fstat(fd_, &info) != 0)
            return FromErrno(errno, STG_E_READFAULT);
        statStg->type = STGTY_LOCKBYTES;
        statStg->cbSize = uint64_t(info.st_size);
        return S_OK;
    }

protected:
    // Protected, so the object ends only through release of its last reference, which closes the
    // descriptor.
    ~TFileLockBytes() override { ::close(fd_); }

private:
    int fd_;
    bool writable_;
};

} // namespace

HRESULT CreateFileLockBytes(const QString& fileName, TFileLockBytesMode mode, ILockBytes** lockBytes)
{
    if (!lockBytes)
        return STG_E_INVALIDPOINTER;
    *lockBytes = nullptr;
    // O_CLOEXEC keeps the descriptor from passing to programs started with exec.
    int flags = O_CLOEXEC;
    switch (mode) {
    case TFileLockBytesMode::flbRead:
        flags |= O_RDONLY;
        break;
    case TFileLockBytesMode::flbReadWrite:
        flags |= O_RDWR;
        break;
    case TFileLockBytesMode::flbCreate:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    }
    // The 0666 mode is reduced by the process umask and matters only when O_CREAT creates the
    // file.
    const int fd = ::open(QFile::encodeName(fileName).constData(), flags, 0666);
    if (fd < 0)
        return FromErrno(errno, STG_E_FILENOTFOUND);
    *lockBytes = new TFileLockBytes(fd, mode != TFileLockBytesMode::flbRead);
    return S_OK;
}
