/*
 * Flushes files and folders to disk by opening each read-only and calling fsync, which is retried
 * while a signal interrupts it. Opening with O_DIRECTORY marks a folder flush, and only then is an
 * EINVAL or ENOTSUP answer taken as success. SyncTree flushes the regular files it meets at once
 * and collects folders to flush after them.
 */
#include "platform/vcl/FileSync.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Returns errno from a failed open, otherwise the flush's error or 0; the handle is closed
// whatever the flush returned.
int SyncPath(const QString& path, int flags)
{
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | flags);
    if (handle < 0)
        return errno;
    int result = SyncFile(handle);
    // A folder its file system cannot flush: see the header.
    if ((flags & O_DIRECTORY) && (result == EINVAL || result == ENOTSUP))
        result = 0;
    ::close(handle);
    return result;
}

} // namespace

int SyncFile(int handle)
{
    // EINTR only means a signal cut the call short, so fsync is called again; any other error
    // returns at once.
    while (::fsync(handle) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

int SyncFolder(const QString& folder)
{
    return SyncPath(folder, O_DIRECTORY);
}

int SyncFolders(const QStringList& folders, QString* failed)
{
    int first = 0;
    // Example: errors 0, EIO, EACCES give EIO, and failed names the second folder; later errors
    // change neither.
    for (const QString& folder : folders) {
        const int error = SyncFolder(folder);
        if (error && !first && failed)
            *failed = folder;
        first = first ? first : error;
    }
    return first;
}

int SyncFolderOf(const QString& path)
{
    // A folder reached through a link is the one that holds the name.
    return SyncFolder(QFileInfo(path).absolutePath());
}

int SyncTree(const QString& folder)
{
    // Files before the folders that name them; the top folder last.
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    QStringList folders;
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            continue;
        if (info.isDir()) {
            // Prepending reverses the order found, so folders found later, the nested ones, come
            // before those that hold them.
            folders.prepend(path);
            continue;
        }
        if (!info.isFile())
            continue;
        // O_NOFOLLOW keeps the open from going through a link put in place after the check.
        if (const int error = SyncPath(path, O_NOFOLLOW | O_NONBLOCK))
            return error;
    }
    // The top folder is appended, so it is flushed after every folder below it.
    folders << folder;
    for (const QString& path : folders)
        if (const int error = SyncPath(path, O_NOFOLLOW | O_DIRECTORY))
            return error;
    return 0;
}
