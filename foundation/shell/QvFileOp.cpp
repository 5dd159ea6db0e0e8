/*
 * Carries out a copy, move, rename or delete over a list of paths, with Flags choosing
 * confirmations, messages, trash and renaming on collision. Execute expands wildcard sources, asks
 * once before a delete, and walks the sources with an optional progress window, sending each to
 * DeleteItem or, with the target TargetFor computes, to TransferItem. A failing item is reported
 * and the walk goes on; aborted_, set by a refused confirmation or the progress window's Cancel,
 * stops it.
 */
#include "foundation/shell/QvFileOp.h"

#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/OperationProgress.h"
#include "platform/shell/Shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Uses Qt's file-name encoding, so std::filesystem sees the bytes Qt would use.
fs::path ToPath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

bool Exists(const QString& path)
{
    std::error_code error;
    // symlink_status counts a dangling link as existing; a failed query counts as missing.
    return fs::exists(fs::symlink_status(ToPath(path), error));
}

bool CopyTree(const QString& source, const QString& target, QString& errorText)
{
    std::error_code error;
    const fs::path from = ToPath(source);
    // Folders are copied recursively and links as links; with no overwrite option an existing
    // target makes the copy fail, so TransferItem removes or renames around it first.
    if (fs::is_directory(fs::symlink_status(from, error)))
        fs::copy(from, ToPath(target), fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    else
        fs::copy(from, ToPath(target), fs::copy_options::copy_symlinks, error);
    if (error)
        errorText = QString::fromLocal8Bit(error.message().c_str());
    return !error;
}

bool RemoveTree(const QString& path, QString& errorText)
{
    std::error_code error;
    // Removes a file or a whole folder; a path that does not exist is no error.
    fs::remove_all(ToPath(path), error);
    if (error)
        errorText = QString::fromLocal8Bit(error.message().c_str());
    return !error;
}

} // namespace

QString TQvFileOperation::CollisionFreeName(const QString& path)
{
    if (!Exists(path))
        return path;
    const QFileInfo info(path);
    const QString folder = info.path();
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // "dir/report.txt" taken gives "dir/report (2).txt", then "(3)" and on until a free name;
    // "x.tar.gz" becomes "x.tar (2).gz".
    for (int n = 2;; ++n) {
        const QString candidate = QDir(folder).filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix));
        if (!Exists(candidate))
            return candidate;
    }
}

bool TQvFileOperation::Confirm(const QString& question)
{
    if (Flags & fofNoConfirmation)
        return true;
    if (MessageDlg(question, TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes)
        return true;
    // Refusing sets aborted_, so Execute skips every item left, not only this one.
    aborted_ = true;
    return false;
}

void TQvFileOperation::ReportError(const QString& text)
{
    if (!(Flags & fofSilent))
        MessageDlg(text, TMsgDlgType::mtError, mbOK);
}

namespace {

bool IsWildcard(const QString& name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

} // namespace

QStringList TQvFileOperation::ExpandedSources() const
{
    QStringList sources;
    for (int i = 0; i < filesFrom_.Count(); ++i) {
        const QString source = filesFrom_.Strings(i);
        const QFileInfo info(source);
        // Only the file name part can hold a wildcard; other sources pass on as given, even when
        // they do not exist.
        if (!IsWildcard(info.fileName())) {
            sources << source;
            continue;
        }
        // Hidden and system entries match too, folders only without fofFilesOnly; a pattern
        // matching nothing adds no source.
        QDir::Filters filter = QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        if (!(Flags & fofFilesOnly))
            filter |= QDir::Dirs;
        const QDir folder(info.path());
        const QStringList names = folder.entryList({ info.fileName() }, filter, QDir::Name);
        for (const QString& name : names)
            sources << folder.filePath(name);
    }
    return sources;
}

QString TQvFileOperation::TargetFor(const QStringList& sources, int index) const
{
    // With no destination every item gets an empty target, which Execute counts as a failure.
    if (filesTo_.Count() == 0)
        return {};
    // Source i goes to destination i; sources beyond the list get none.
    if (Flags & fofMultiDestFiles)
        return index < filesTo_.Count() ? filesTo_.Strings(index) : QString();
    const QString target = filesTo_.Strings(0);
    // One destination for several sources, or an existing folder, receives them by their names.
    if (sources.size() > 1 || filesFrom_.Count() > 1 || QFileInfo(target).isDir())
        return QDir(target).filePath(QFileInfo(sources[index]).fileName());
    // A single source with a single destination that is no folder takes the destination as its new
    // full name.
    return target;
}

bool TQvFileOperation::MakeTargetFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    if (!(Flags & fofNoConfirmMkDir)
        && !Confirm(QStringLiteral("The folder \"%1\" does not exist. Do you want to create it?").arg(folder)))
        return false;
    if (QDir().mkpath(folder))
        return true;
    ReportError(QStringLiteral("Cannot create the folder \"%1\".").arg(folder));
    return false;
}

QString TQvFileOperation::ProgressText(const QString& source) const
{
    // In the order of TFileOp.
    static const char* const verbs[] = { "Copying", "Deleting", "Moving", "Renaming" };
    // Operation indexes the verbs, so it must be one of the four.
    const QString verb = QString::fromLatin1(verbs[Operation]);
    if (Flags & fofSimpleProgress)
        return verb + QStringLiteral("...");
    return QStringLiteral("%1 \"%2\"").arg(verb, QFileInfo(source).fileName());
}

bool TQvFileOperation::DeleteItem(const QString& path)
{
    if (Flags & fofAllowUndo) {
        if (QFile::moveToTrash(path))
            return true;
        ReportError(QStringLiteral("Cannot move \"%1\" to the trash.").arg(path));
        return false;
    }
    QString errorText;
    if (RemoveTree(path, errorText))
        return true;
    ReportError(QStringLiteral("Cannot delete \"%1\": %2").arg(path, errorText));
    return false;
}

bool TQvFileOperation::TransferItem(const QString& source, QString target)
{
    if (!Exists(source)) {
        ReportError(QStringLiteral("Cannot find \"%1\".").arg(source));
        return false;
    }
    if (Exists(target)) {
        // A move or rename onto its own path is already done; a copy onto itself goes on to the
        // collision handling.
        if (QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath() && Operation != foCopy)
            return true;
        if (Flags & fofRenameOnCollision) {
            target = CollisionFreeName(target);
            // The mapping is kept only when fofWantMappingHandle asks for it.
            if (Flags & fofWantMappingHandle)
                nameMappings_.push_back({ source, target });
        } else {
            if (!Confirm(QStringLiteral("\"%1\" already exists. Replace it?").arg(target)))
                return false;
            QString errorText;
            // The existing target is removed first because neither the copy nor the rename below
            // replaces one.
            if (!RemoveTree(target, errorText)) {
                ReportError(QStringLiteral("Cannot replace \"%1\": %2").arg(target, errorText));
                return false;
            }
        }
    }
    if (!MakeTargetFolder(QFileInfo(target).absolutePath()))
        return false;
    QString errorText;
    if (Operation == foCopy) {
        if (CopyTree(source, target, errorText))
            return true;
    } else {
        switch (RenameNoReplace(source, target, &errorText)) {
        case TRenameResult::rrRenamed:
            return true;
        case TRenameResult::rrTargetExists:
            // The target was absent at the check above, so something created it in between.
            errorText = QStringLiteral("the target appeared meanwhile");
            break;
        // Only foMove falls back; if removing the source fails after the copy, both copies remain
        // and the error is reported.
        case TRenameResult::rrFailed:
            // Another file system: copy, then remove the source.
            if (Operation == foMove && !Exists(target) && CopyTree(source, target, errorText)
                && RemoveTree(source, errorText))
                return true;
            break;
        }
    }
    ReportError(QStringLiteral("Cannot %1 \"%2\" to \"%3\": %4")
                    .arg(Operation == foCopy ? QStringLiteral("copy") : QStringLiteral("move"), source, target, errorText));
    return false;
}

bool TQvFileOperation::Execute()
{
    aborted_ = false;
    const QStringList sources = ExpandedSources();
    // No sources, such as a wildcard matching nothing, returns false without a message.
    if (sources.isEmpty())
        return false;
    if (Operation == foDelete) {
        // One question covers every item; DeleteItem asks nothing more.
        const QString what = sources.size() == 1 ? QStringLiteral("\"%1\"").arg(sources[0])
                                                 : QStringLiteral("these %1 items").arg(sources.size());
        if (!Confirm(QStringLiteral("Are you sure you want to delete %1?").arg(what)))
            return false;
    }
    // The shell's progress window: it appears once the operation takes a while, and its Cancel
    // aborts what is left.
    std::optional<TOperationProgress> progress;
    if (!(Flags & fofSilent))
        progress.emplace(ProgressTitle, int(sources.size()));
    bool ok = true;
    for (int i = 0; i < sources.size() && !aborted_; ++i) {
        const QString& source = sources[i];
        if (progress && !progress->Step(i, ProgressText(source))) {
            aborted_ = true;
            break;
        }
        if (Operation == foDelete)
            ok = DeleteItem(source) && ok;
        else {
            const QString target = TargetFor(sources, i);
            // An empty target fails the item without a message.
            if (target.isEmpty()) {
                ok = false;
                continue;
            }
            // The item comes first in the "and" so it still runs after earlier failures, while ok
            // stays false once any item fails.
            ok = TransferItem(source, target) && ok;
        }
    }
    // A cancelled run returns false even when each item that ran succeeded.
    return ok && !aborted_;
}
