#include "viewer/output/StagingMove.h"

#include "platform/vcl/Classes.h"
#include "platform/vcl/FileSync.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TempFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::function<void(const char* step)> StagingMoveStep;

// How a move merges, and how it survives a kill.
//
// The move first plans which entries go, by relative path: each top-level entry of the staging
// folder that the output lacks or holds as a file; where the output holds a real folder (not a
// link) of a built folder's name, the entries of that built folder instead, by the same rule, at
// any depth. So every entry of the output that the build does not write stays where it is, and
// the folders of the staging folder that such entries pass through never leave it. The staging
// folder's own ".moving" and the temporary folder mark stay behind too.
//
// Before the first entry moves, the staging folder gets ".moving/record": the relative path and
// the identity (device and inode) of every entry to move, ended by a line "end". An entry keeps
// its identity through renames, so the record tells for each path which place holds the new
// entry; nothing more is written while entries move. A kill before the record is complete leaves
// one without its end: no entry has moved yet.
//
// Each entry P moves in one step: RENAME_EXCHANGE swaps the new staging/P with the old file
// output/P, and a P the output lacks is renamed into place with RENAME_NOREPLACE (a whole folder
// that the output lacks goes in as one entry, and back out as one). A file system without these
// flags takes two steps for a replaced file: the old output/P to ".moving/replaced/P" (the same
// relative layout), then the new one into place; a kill between them is the one moment an entry
// is missing, and putting back mends it. No step ever moves a folder of the user's into the
// staging folder, which is removed with what it holds once the move is complete.
//
// Putting back P works from every state a kill leaves, in a move or in an earlier putting back:
//   when output/P is the new entry: it swaps with staging/P where that exists (the old one after
//     a swap), otherwise it goes back to staging/P;
//   then, when output/P is missing and ".moving/replaced/P" exists, that goes back into place.
// Each step is one rename that leads to another state of this list, so putting back can be killed
// and done again. The record goes only when every entry is back, or when a complete move's new
// names are on the disk: from then on the staging folder holds nothing the output still needs.

namespace {

const QString kMoving = QStringLiteral(".moving");
const QString kMark = QString::fromLatin1(kTempFolderMark);
// Far above the record of any output.
constexpr int64_t kMaxRecordBytes = int64_t(16) << 20;

struct TEntry {
    QString path; // relative to the staging folder and to the output folder
    dev_t device = 0;
    ino_t inode = 0;
};

TStagingMoveResult Failure(int error, const QString& path)
{
    TStagingMoveResult result;
    result.error = error;
    result.path = path;
    return result;
}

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

// A real folder, not a link to one.
bool IsFolder(const QString& path)
{
    struct stat info { };
    return Stat(path, info) && S_ISDIR(info.st_mode);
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

// Whether the file system refused renameat2's flags rather than the rename.
bool FlagsRefused(int error)
{
    return error == EINVAL || error == ENOSYS;
}

QString RecordPath(const QString& staging)
{
    return staging + kMoving + QStringLiteral("/record");
}

QString ReplacedFolder(const QString& staging)
{
    return staging + kMoving + QStringLiteral("/replaced/");
}

// A name the record can hold within a line.
bool IsEntryName(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\n')
        && !name.contains(QChar(0));
}

// The names at the staging folder's top level that are the staging folder's own.
bool IsOwnName(const QString& name)
{
    return name == kMoving || name == kMark;
}

// A relative path the record can hold: names between single slashes, none of them the staging
// folder's own at the top.
bool IsEntryPath(const QString& path)
{
    const QStringList names = path.split(u'/');
    return !IsOwnName(names.front()) && std::all_of(names.begin(), names.end(), IsEntryName);
}

// Whether every level of base above path is a real folder: a link there would lead outside.
bool UnderRealFolders(const QString& base, const QString& path)
{
    for (qsizetype slash = path.indexOf(u'/'); slash >= 0; slash = path.indexOf(u'/', slash + 1))
        if (!IsFolder(base + path.left(slash)))
            return false;
    return true;
}

// The folder of base that holds path, ending in "/".
QString FolderOf(const QString& base, const QString& path)
{
    return base + path.left(path.lastIndexOf(u'/') + 1);
}

// Why a built entry cannot take the place of an existing one of another kind; 0 when it can.
int KindError(bool builtFolder, bool oldFolder)
{
    if (builtFolder == oldFolder)
        return 0;
    return builtFolder ? ENOTDIR : EISDIR;
}

// Adds the entries of staging's folder (a relative path, empty or ending in "/") that move into
// output, descending into every folder that output holds too. Nothing changes on the disk.
TStagingMoveResult PlanMove(
    const QString& staging, const QString& output, const QString& folder, std::vector<TEntry>& entries)
{
    const QStringList names
        = QDir(staging + folder)
              .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (folder.isEmpty() && IsOwnName(name))
            continue;
        const QString path = folder + name;
        struct stat built { };
        struct stat old { };
        if (!IsEntryName(name) || !Stat(staging + path, built))
            return Failure(IsEntryName(name) ? errno : EINVAL, output + path);
        if (!Stat(output + path, old)) {
            if (errno != ENOENT)
                return Failure(errno, output + path);
            entries.push_back({ path, built.st_dev, built.st_ino });
            continue;
        }
        if (const int error = KindError(S_ISDIR(built.st_mode), S_ISDIR(old.st_mode)))
            return Failure(error, output + path);
        if (!S_ISDIR(built.st_mode)) {
            entries.push_back({ path, built.st_dev, built.st_ino });
            continue;
        }
        if (TStagingMoveResult result = PlanMove(staging, output, path + u'/', entries); result.error)
            return result;
    }
    return {};
}

// Writes the record and, when flushed, puts it on the disk; a failure names the entry it failed on.
TStagingMoveResult WriteRecord(const QString& staging, const std::vector<TEntry>& entries, bool flushed)
{
    if (::mkdir(QFile::encodeName(staging + kMoving).constData(), 0700) != 0)
        return Failure(errno, staging + kMoving);
    QByteArray text;
    for (const TEntry& entry : entries)
        text += QByteArray::number(quint64(entry.device)) + ' ' + QByteArray::number(quint64(entry.inode)) + ' '
            + QFile::encodeName(entry.path) + '\n';
    text += "end\n";
    const QString record = RecordPath(staging);
    const int handle = ::open(QFile::encodeName(record).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (handle < 0)
        return Failure(errno, record);
    int error = WriteAll(handle, text.constData(), text.size());
    if (!error && flushed)
        error = SyncFile(handle);
    ::close(handle);
    if (error || !flushed)
        return Failure(error, error ? record : QString());
    // The record's name, then the folder's, then the staging folder's own name in the output folder
    // (which the old entries move into), before anything moves.
    const QString output = QFileInfo(QDir::cleanPath(staging)).path();
    for (const QString& folder : { staging + kMoving, staging, output })
        if (const int folderError = SyncFolder(folder))
            return Failure(folderError, folder);
    return {};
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
        entry.path = QFile::decodeName(line.mid(second + 1));
        if (second < 0 || !knownDevice || !knownInode || !IsEntryPath(entry.path))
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

// Makes base and its folders above path where they are missing.
int MakeFoldersAbove(const QString& base, const QString& path)
{
    if (::mkdir(QFile::encodeName(base).constData(), 0700) != 0 && errno != EEXIST)
        return errno;
    for (qsizetype slash = path.indexOf(u'/'); slash >= 0; slash = path.indexOf(u'/', slash + 1))
        if (::mkdir(QFile::encodeName(base + path.left(slash)).constData(), 0700) != 0 && errno != EEXIST)
            return errno;
    return 0;
}

// Puts a new entry where the output lacks one. flags: whether the file system takes renameat2's
// flags; cleared at its first refusal.
int MoveNewEntry(const QString& built, const QString& target, bool& flags)
{
    if (flags) {
        // EEXIST: an entry appeared there since the move was planned; the move fails and puts back.
        const int error = Rename(built, target, RENAME_NOREPLACE);
        if (!FlagsRefused(error))
            return error;
        flags = false;
    }
    // Only the check can keep an entry from being replaced here.
    return Exists(target) ? EEXIST : Rename(built, target);
}

// Replaces a file of the output with the new file of the same name.
int ReplaceEntry(const QString& staging, const QString& path, const QString& target, bool& flags)
{
    const QString built = staging + path;
    if (flags) {
        const int error = Rename(built, target, RENAME_EXCHANGE);
        // A folder that took the file's place since the plan goes back with the putting back, never
        // away with the staging folder.
        if (error == 0)
            return IsFolder(built) ? EISDIR : 0;
        if (!FlagsRefused(error))
            return error;
        // The file system cannot swap two entries: the old one steps aside first.
        flags = false;
    }
    const QString replaced = ReplacedFolder(staging) + path;
    if (const int error = MakeFoldersAbove(ReplacedFolder(staging), path))
        return error;
    if (const int error = Rename(target, replaced))
        return error;
    if (IsFolder(replaced))
        return EISDIR;
    return Rename(built, target);
}

int MoveEntry(const QString& staging, const QString& output, const QString& path, bool& flags)
{
    const QString built = staging + path;
    const QString target = output + path;
    // The plan saw real folders above the entry; what changed since, the move does not follow.
    if (!UnderRealFolders(output, path))
        return ENOTDIR;
    struct stat old { };
    if (!Stat(target, old))
        return errno == ENOENT ? MoveNewEntry(built, target, flags) : errno;
    const bool builtFolder = IsFolder(built);
    if (builtFolder || S_ISDIR(old.st_mode))
        return builtFolder && S_ISDIR(old.st_mode) ? EEXIST : KindError(builtFolder, S_ISDIR(old.st_mode));
    return ReplaceEntry(staging, path, target, flags);
}

int PutBackEntry(const QString& staging, const QString& output, const TEntry& entry)
{
    const QString built = staging + entry.path;
    const QString target = output + entry.path;
    const QString replaced = ReplacedFolder(staging) + entry.path;
    // Nothing is reached through a link, which could lead outside both folders.
    if (!UnderRealFolders(output, entry.path) || !UnderRealFolders(staging, entry.path))
        return ENOTDIR;
    if (Holds(target, entry)) {
        const int error = Exists(built) ? Rename(built, target, RENAME_EXCHANGE) : Rename(target, built);
        if (error)
            return error;
    }
    if (Exists(target) || !Exists(replaced))
        return 0;
    return UnderRealFolders(ReplacedFolder(staging), entry.path) ? Rename(replaced, target) : ENOTDIR;
}

// The output folders in which the entries are renamed.
QStringList ChangedFolders(const QString& output, const std::vector<TEntry>& entries)
{
    QStringList folders;
    for (const TEntry& entry : entries)
        folders << FolderOf(output, entry.path);
    folders.removeDuplicates();
    return folders;
}

// Flushes each folder; the first failure.
TStagingMoveResult SyncFolders(const QStringList& folders)
{
    for (const QString& folder : folders)
        if (const int error = SyncFolder(folder))
            return Failure(error, folder);
    return {};
}

// Puts back every entry of the record, then drops it; the first failure keeps the record.
TStagingMoveResult PutBack(
    const QString& staging, const QString& output, const std::vector<TEntry>& entries, bool flushed)
{
    TStagingMoveResult result;
    for (const TEntry& entry : entries) {
        const int error = PutBackEntry(staging, output, entry);
        if (error && !result.error)
            result = Failure(error, output + entry.path);
    }
    // The earlier names are on the disk before the record goes.
    if (!result.error && flushed)
        result = SyncFolders(ChangedFolders(output, entries));
    result.recordKept = result.error != 0;
    if (!result.recordKept)
        DropRecord(staging);
    return result;
}

} // namespace

TStagingMoveResult MoveStagingEntries(const QString& staging, const QString& output, bool flushed)
{
    std::vector<TEntry> entries;
    if (TStagingMoveResult planned = PlanMove(staging, output, QString(), entries); planned.error)
        return planned;
    if (TStagingMoveResult recorded = WriteRecord(staging, entries, flushed); recorded.error)
        return recorded;
    Step("record written");
    bool flags = true;
    for (const TEntry& entry : entries) {
        if (const int error = MoveEntry(staging, output, entry.path, flags)) {
            // The move's own failure is what the build reports; the putting back only decides
            // whether the record stays.
            TStagingMoveResult result = PutBack(staging, output, entries, flushed);
            result.error = error;
            result.path = output + entry.path;
            return result;
        }
    }
    TStagingMoveResult result;
    result.changedFolders = ChangedFolders(output, entries);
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
