#include "platform/shell/Shell.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TRenameResult Failure(int error, QString* errorText)
{
    if (error == EEXIST || error == ENOTEMPTY)
        return TRenameResult::rrTargetExists;
    if (errorText)
        *errorText = QString::fromLocal8Bit(std::strerror(error));
    return TRenameResult::rrFailed;
}

// For file systems without the no-replace flag: a hard link fails when the new name exists, so
// a file is linked under its new name and then unlinked under its old one. Folders cannot be
// linked; they are refused with the original error.
TRenameResult RenameByLink(const QByteArray& from, const QByteArray& to, int renameError, QString* errorText)
{
    struct stat status { };
    if (::lstat(from.constData(), &status) != 0)
        return Failure(errno, errorText);
    if (S_ISDIR(status.st_mode))
        return Failure(renameError, errorText);
    if (::link(from.constData(), to.constData()) != 0)
        return Failure(errno, errorText);
    if (::unlink(from.constData()) != 0) {
        const int error = errno;
        ::unlink(to.constData());
        return Failure(error, errorText);
    }
    return TRenameResult::rrRenamed;
}

} // namespace

TRenameResult RenameNoReplace(const QString& fromPath, const QString& toPath, QString* errorText)
{
    const QByteArray from = QFile::encodeName(fromPath);
    const QByteArray to = QFile::encodeName(toPath);
    if (from.isEmpty() || to.isEmpty())
        return Failure(ENOENT, errorText);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return TRenameResult::rrRenamed;
    const int error = errno;
    // EINVAL also means "this file system has no such flag".
    if (error == EINVAL || error == ENOSYS)
        return RenameByLink(from, to, error, errorText);
    return Failure(error, errorText);
}
