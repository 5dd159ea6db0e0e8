#include "viewer/output/StagingMove.h"

#include "platform/vcl/Classes.h"
#include "platform/vcl/FileSync.h"
#include "platform/vcl/TempFiles.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::function<void(const char* step)> StagingMoveStep;

// How a move survives a kill.
//
// Before the first entry moves, the staging folder gets ".moving/record": the name and the
// identity (device and inode) of every new entry, ended by a line "end". An entry keeps its
// identity through renames, so the record tells for each name which place holds the new entry;
// nothing more is written while entries move. A kill before the record is complete leaves one
// without its end: no entry has moved yet.
//
// Each entry N moves in one step: RENAME_EXCHANGE swaps the new staging/N with the old output/N,
// and an N the output lacks is renamed into place. A file system without RENAME_EXCHANGE takes
// two: the old output/N to ".moving/replaced/N", then the new one into place; a kill between them
// is the one moment an entry is missing, and putting back mends it.
//
// Putting back N works from every state a kill leaves, in a move or in an earlier putting back:
//   when output/N is the new entry: it swaps with staging/N where that exists (the old one after
//     a swap), otherwise it goes back to staging/N;
//   then, when output/N is missing and ".moving/replaced/N" exists, that goes back into place.
// Each step is one rename that leads to another state of this list, so putting back can be killed
// and done again. The record goes only when every entry is back, or when a complete move's new
// names are on the disk: from then on the staging folder holds nothing the output still needs.

namespace {

const QString kMoving = QStringLiteral(".moving");
// Far above the record of any output.
constexpr int64_t kMaxRecordBytes = int64_t(16) << 20;

struct TEntry {
    QString name;
    dev_t device = 0;
    ino_t inode = 0;
};

void Step(const char* step)
{
    if (StagingMoveStep)
        StagingMoveStep(step);
}

bool Stat(const QString& path, struct stat& info)
{
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool Exists(const QString& path)
{
    struct stat info { };
    return Stat(path, info);
}

bool Holds(const QString& path, const TEntry& entry)
{
    struct stat info { };
    return Stat(path, info) && info.st_dev == entry.device && info.st_ino == entry.inode;
}

// One rename, with renameat2's flags; 0 or the system's error number.
int Rename(const QString& from, const QString& to, unsigned flags = 0)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    const int result = flags ? ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), flags)
                             : std::rename(source.constData(), target.constData());
    if (result != 0)
        return errno;
    Step("renamed");
    return 0;
}

QString RecordPath(const QString& staging)
{
    return staging + kMoving + QStringLiteral("/record");
}

QString ReplacedFolder(const QString& staging)
{
    return staging + kMoving + QStringLiteral("/replaced/");
}

// A name the record can hold on a line of its own.
bool IsEntryName(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u".." && name != kMoving && !name.contains(u'/')
        && !name.contains(u'\n') && !name.contains(QChar(0));
}

int WriteRecord(const QString& staging, const std::vector<TEntry>& entries, bool flushed)
{
    if (::mkdir(QFile::encodeName(staging + kMoving).constData(), 0700) != 0)
        return errno;
    QByteArray text;
    for (const TEntry& entry : entries)
        text += QByteArray::number(quint64(entry.device)) + ' ' + QByteArray::number(quint64(entry.inode)) + ' '
            + QFile::encodeName(entry.name) + '\n';
    text += "end\n";
    const int handle
        = ::open(QFile::encodeName(RecordPath(staging)).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (handle < 0)
        return errno;
    int error = 0;
    for (qsizetype done = 0; done < text.size() && !error;) {
        const ssize_t written = ::write(handle, text.constData() + done, size_t(text.size() - done));
        if (written > 0)
            done += written;
        else if (written == 0 || errno != EINTR)
            error = written == 0 ? EIO : errno;
    }
    if (!error && flushed)
        error = SyncFile(handle);
    ::close(handle);
    if (error || !flushed)
        return error;
    if (const int folderError = SyncFolder(staging + kMoving))
        return folderError;
    return SyncFolder(staging);
}

// The entries of staging's move; false when it holds no complete record, so that no entry of the
// output is in it. A record that cannot be read raises the reader's error.
bool ReadRecord(const QString& staging, std::vector<TEntry>& entries)
{
    // Only folders of the move's own making: a link would lead outside the output folder.
    struct stat info { };
    if (!Stat(staging + kMoving, info) || !S_ISDIR(info.st_mode))
        return false;
    if (Stat(ReplacedFolder(staging), info) && !S_ISDIR(info.st_mode))
        return false;
    if (!Stat(RecordPath(staging), info) || !S_ISREG(info.st_mode))
        return false;
    QByteArray text;
    if (ReadRegularFile(RecordPath(staging), kMaxRecordBytes, text) != TRegularFileRead::rfRead)
        return false;
    QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 2 || lines.takeLast() != "" || lines.takeLast() != "end")
        return false;
    for (const QByteArray& line : lines) {
        const qsizetype first = line.indexOf(' ');
        const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
        bool knownDevice = false;
        bool knownInode = false;
        TEntry entry;
        entry.device = dev_t(line.left(first).toULongLong(&knownDevice));
        entry.inode = ino_t(line.mid(first + 1, second - first - 1).toULongLong(&knownInode));
        entry.name = QFile::decodeName(line.mid(second + 1));
        if (second < 0 || !knownDevice || !knownInode || !IsEntryName(entry.name))
            return false;
        entries.push_back(entry);
    }
    return true;
}

void DropRecord(const QString& staging)
{
    if (::unlink(QFile::encodeName(RecordPath(staging)).constData()) == 0)
        Step("record dropped");
}

int MoveEntry(const QString& staging, const QString& output, const QString& name, bool& exchange)
{
    const QString built = staging + name;
    const QString target = output + name;
    if (!Exists(target))
        return Rename(built, target);
    if (exchange) {
        const int error = Rename(built, target, RENAME_EXCHANGE);
        if (error != EINVAL && error != ENOSYS)
            return error;
        // The file system cannot swap two entries: the old one steps aside first.
        exchange = false;
    }
    if (::mkdir(QFile::encodeName(ReplacedFolder(staging)).constData(), 0700) != 0 && errno != EEXIST)
        return errno;
    if (const int error = Rename(target, ReplacedFolder(staging) + name))
        return error;
    return Rename(built, target);
}

int PutBackEntry(const QString& staging, const QString& output, const TEntry& entry)
{
    const QString built = staging + entry.name;
    const QString target = output + entry.name;
    const QString replaced = ReplacedFolder(staging) + entry.name;
    if (Holds(target, entry)) {
        const int error = Exists(built) ? Rename(built, target, RENAME_EXCHANGE) : Rename(target, built);
        if (error)
            return error;
    }
    if (!Exists(target) && Exists(replaced))
        return Rename(replaced, target);
    return 0;
}

// Puts back every entry of the record, then drops it; the first failure keeps the record.
TStagingMoveResult PutBack(
    const QString& staging, const QString& output, const std::vector<TEntry>& entries, bool flushed)
{
    TStagingMoveResult result;
    for (const TEntry& entry : entries) {
        const int error = PutBackEntry(staging, output, entry);
        if (error && !result.error) {
            result.error = error;
            result.path = output + entry.name;
        }
    }
    // The earlier names are on the disk before the record goes.
    if (!result.error && flushed) {
        result.error = SyncFolder(output);
        result.path = output;
    }
    result.recordKept = result.error != 0;
    if (!result.recordKept)
        DropRecord(staging);
    return result;
}

} // namespace

TStagingMoveResult MoveStagingEntries(const QString& staging, const QString& output, bool flushed)
{
    TStagingMoveResult result;
    std::vector<TEntry> entries;
    const QStringList names
        = QDir(staging).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& name : names) {
        if (name == QLatin1String(kTempFolderMark))
            continue;
        struct stat info { };
        if (!IsEntryName(name) || !Stat(staging + name, info)) {
            result.error = IsEntryName(name) ? errno : EINVAL;
            result.path = output + name;
            return result;
        }
        entries.push_back({ name, info.st_dev, info.st_ino });
    }
    if (const int error = WriteRecord(staging, entries, flushed)) {
        result.error = error;
        result.path = output + kMoving;
        return result;
    }
    Step("record written");
    bool exchange = true;
    for (const TEntry& entry : entries) {
        if (const int error = MoveEntry(staging, output, entry.name, exchange)) {
            // The move's own failure is what the build reports; the putting back only decides
            // whether the record stays.
            result = PutBack(staging, output, entries, flushed);
            result.error = error;
            result.path = output + entry.name;
            return result;
        }
    }
    return result;
}

void EndStagingMove(const QString& staging)
{
    DropRecord(staging);
}

TStagingMoveResult RecoverInterruptedMoves(const QString& output, const QString& stagingTarget)
{
    const QStringList names
        = QDir(output).entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!IsTempNameOf(stagingTarget, name))
            continue;
        // A folder that its build still holds is its own build's business.
        const int handle
            = ::open(QFile::encodeName(output + name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (handle < 0)
            continue;
        struct TCloser {
            int handle;
            ~TCloser() { ::close(handle); }
        } closer { handle };
        const QString staging = output + name + u'/';
        std::vector<TEntry> entries;
        if (::flock(handle, LOCK_EX | LOCK_NB) != 0 || !ReadRecord(staging, entries))
            continue;
        if (const TStagingMoveResult result = PutBack(staging, output, entries, true); result.error)
            return result;
    }
    return {};
}
