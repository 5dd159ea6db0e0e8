/*
 * Keeps a per-thread record of what a build reads and checks the planned output entries against
 * it. NoteBuildRead adds to the record of the innermost TBuildReadsScope on the calling thread.
 * TBuildReads indexes each noted entry both by device and inode and by a look made of inode, size
 * and modification time. The checks lstat the entries that a move would replace or write into, and
 * they throw EDeployError when the record holds any of them.
 */
#include "viewer/output/BuildReads.h"

#include "viewer/output/UniDeployers.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

thread_local TBuildReads* t_innermost = nullptr;

bool Lstat(const QString& path, struct stat& info)
{
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// What happens to an entry of the output that the build read.
enum class TReadEntryFate { rfReplaced, rfWrittenInto };

[[noreturn]] void RefuseToReplace(const QString& path, TReadEntryFate fate)
{
    const QString what
        = fate == TReadEntryFate::rfReplaced ? QStringLiteral("replaced by it") : QStringLiteral("written into by it");
    throw EDeployError(QStringLiteral("\"%1\" is read by this build and would be %2. Choose another output folder.")
                           .arg(QDir::toNativeSeparators(path), what));
}

void CheckEntry(const QString& path, const struct stat& info, const TBuildReads& reads, TReadEntryFate fate)
{
    if (!reads.PathOf(info).isEmpty())
        RefuseToReplace(path, fate);
}

} // namespace

void TBuildReads::Note(const QString& path)
{
    if (path.isEmpty())
        return;
    const QByteArray name = QFile::encodeName(path);
    struct stat info { };
    // stat follows a link to its target and lstat takes the link itself, so a noted link records
    // both. For a plain file both calls add the same keys, and emplace keeps the first path.
    if (::stat(name.constData(), &info) == 0)
        Add(info, path);
    if (::lstat(name.constData(), &info) == 0)
        Add(info, path);
}

QString TBuildReads::PathOf(const struct stat& info) const
{
    // Device and inode are tried first; the look is used only when they miss, for overlay mounts
    // where the device differs.
    if (const auto found = paths_.find({ info.st_dev, info.st_ino }); found != paths_.end())
        return found->second;
    const auto found = pathsByLook_.find(LookOf(info));
    return found == pathsByLook_.end() ? QString() : found->second;
}

TBuildReads::TLook TBuildReads::LookOf(const struct stat& info)
{
    return { info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec };
}

void TBuildReads::Add(const struct stat& info, const QString& path)
{
    paths_.emplace(std::make_pair(info.st_dev, info.st_ino), path);
    pathsByLook_.emplace(LookOf(info), path);
}

TBuildReadsScope::TBuildReadsScope(TBuildReads& reads)
    : outer_(t_innermost)
{
    t_innermost = &reads;
}

TBuildReadsScope::~TBuildReadsScope()
{
    t_innermost = outer_;
}

void NoteBuildRead(const QString& path)
{
    if (TBuildReads* reads = t_innermost)
        reads->Note(path);
}

void CheckNothingReadIsReplaced(const std::vector<TPlannedEntry>& Plan, const QString& Output, const TBuildReads& Reads)
{
    // The output folder itself gets new entries.
    struct stat output { };
    if (Lstat(Output, output))
        CheckEntry(Output, output, Reads, TReadEntryFate::rfWrittenInto);
    for (const TPlannedEntry& entry : Plan) {
        const bool merged = entry.kind == TPlannedEntry::peMergedFolder;
        struct stat old { };
        // Entries of any other kind are not checked.
        if ((merged || entry.kind == TPlannedEntry::peReplacedFile) && Lstat(Output + entry.path, old))
            CheckEntry(Output + entry.path, old, Reads, merged ? TReadEntryFate::rfWrittenInto : TReadEntryFate::rfReplaced);
    }
}

void CheckNotRead(const QString& Target, const TBuildReads& Reads)
{
    struct stat target { };
    if (Lstat(Target, target))
        CheckEntry(Target, target, Reads, TReadEntryFate::rfReplaced);
}
