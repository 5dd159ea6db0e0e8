/*
 * Creates temporary files and folders, each held under a non-blocking exclusive flock, and removes
 * leftovers that no process holds locked. CreateLocked retries whenever the lock or the identity
 * check fails. RemoveStaleTemps opens each matching entry, locks it and checks that it still
 * stands at its path before deleting it. The lock lives on the open handle, so closing the handle
 * in CloseLockedTemp is what releases it.
 */
#include "platform/shell/TempFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int OpenEntry(const QByteArray& path, bool folder)
{
    // O_NOFOLLOW refuses symbolic links, and O_NONBLOCK keeps open from waiting on special files.
    return ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (folder ? O_DIRECTORY : 0));
}

// True when the open entry still stands at path: a cleaner may have removed it between its
// creation and the lock.
bool StillAt(int handle, const QByteArray& path)
{
    struct stat opened { };
    struct stat named { };
    // The same device and inode means the path still names the opened entry; an entry that was
    // removed or replaced compares unequal.
    return ::fstat(handle, &opened) == 0 && ::lstat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev
        && opened.st_ino == named.st_ino;
}

TLockedTemp CreateLocked(const QString& nameTemplate, bool folder)
{
    TLockedTemp temp;
    // Up to eight fresh names are tried; a failure to lock the entry, or to find it still in
    // place, closes it and starts over.
    for (int attempt = 0; attempt < 8; ++attempt) {
        QByteArray path = QFile::encodeName(nameTemplate);
        int handle = -1;
        if (folder) {
            if (::mkdtemp(path.data()) != nullptr)
                handle = OpenEntry(path, true);
        } else {
            handle = ::mkostemp(path.data(), O_CLOEXEC);
        }
        if (handle < 0) {
            // A failure to create the entry ends the call at once with errno; only lock races are
            // retried.
            temp.error = errno;
            return temp;
        }
        if (::flock(handle, LOCK_EX | LOCK_NB) == 0 && StillAt(handle, path)) {
            temp.handle = handle;
            temp.path = QFile::decodeName(path);
            temp.error = 0;
            return temp;
        }
        ::close(handle);
    }
    // After eight lost races the result reports EEXIST.
    temp.error = EEXIST;
    return temp;
}

} // namespace

TLockedTemp CreateLockedTempFile(const QString& nameTemplate)
{
    return CreateLocked(nameTemplate, false);
}

TLockedTemp CreateLockedTempFolder(const QString& nameTemplate)
{
    return CreateLocked(nameTemplate, true);
}

void CloseLockedTemp(TLockedTemp& temp)
{
    if (temp.handle >= 0)
        ::close(temp.handle);
    // Setting the handle to -1 makes a second call do nothing.
    temp.handle = -1;
}

int RemoveStaleTemps(const QString& folder, const QRegularExpression& name, bool folders)
{
    int removed = 0;
    const QDir dir(folder);
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (!name.match(entry).hasMatch())
            continue;
        const QString path = dir.filePath(entry);
        const QByteArray encoded = QFile::encodeName(path);
        struct stat info { };
        // lstat keeps symbolic links out, since a link is neither a directory nor a regular file
        // here.
        if (::lstat(encoded.constData(), &info) != 0 || (folders ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)))
            continue;
        const int handle = OpenEntry(encoded, folders);
        if (handle < 0)
            continue;
        // Removed under the lock, so that no build can take the entry in the meantime.
        if (::flock(handle, LOCK_EX | LOCK_NB) == 0 && StillAt(handle, encoded)) {
            // A folder is removed together with its content; the count grows only when the removal
            // succeeds.
            const bool done = folders ? QDir(path).removeRecursively() : ::unlink(encoded.constData()) == 0;
            removed += done ? 1 : 0;
        }
        ::close(handle);
    }
    return removed;
}
