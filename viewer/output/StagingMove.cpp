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
// any depth. A built folder that the output lacks goes in as a folder of its own, made empty, and
// then its entries one by one: no folder ever moves with what it holds, so none ever moves back
// with what a user put into it since. So every entry of the output that the build does not write
// stays where it is, and the folders of the staging folder never leave it. The staging folder's own
// ".moving" and the temporary folder mark stay behind too.
//
// Before the first entry moves, the staging folder gets ".moving/record": first the staging
// folder's own identity (device and inode), then for every entry to move its kind (a new file, a
// file that replaces one, a folder), its relative path and its identity, for a file also its size
// and modification time, ended by a line "end". The empty folders that go in are made beforehand
// in ".moving/folders/<n>", n the entry's place in the record, so that the record knows them too.
// An entry keeps its identity through renames, so the record tells for each path which place holds
// the new entry, and whether it is still as the build left it; nothing more is written while
// entries move. A kill before the record is complete leaves one without its end: no entry has
// moved yet.
//
// Identities hold only on the disk and in the folder they were read in. Once the staging folder is
// no longer the one the record names (the output was copied, moved to another disk, or its disk
// mounted again under another device), a file is known by its kind, size and modification time,
// which such a copy keeps (the time as finely as the disk keeps it), and a made folder is in the
// output once its ".moving/folders/<n>" is gone.
//
// Each file P moves in one step: RENAME_EXCHANGE swaps the new staging/P with the old file
// output/P, and a P the output lacks is renamed into place with RENAME_NOREPLACE. A file system
// without these flags takes two steps for a replaced file: the old output/P to ".moving/replaced/P"
// (the same relative layout), then the new one into place; a kill between them is the one moment an
// entry is missing, and putting back mends it. No step ever moves a folder of the user's into the
// staging folder, which is removed with what it holds once the move is complete.
//
// Putting back works from every state a kill leaves, in a move or in an earlier putting back, and
// from whatever the user did to the output and to the staging folder since; it goes through the
// entries last to first:
//   a folder that output/P still is, is removed when empty; what the user put into it keeps it;
//   a file that output/P still is, unchanged, swaps with staging/P where that exists (the old one
//     after a swap), otherwise it goes back to staging/P; one the user changed stays theirs; a
//     file that replaced one stays where the old one is gone (the user removed that part of the
//     staging folder), so that the output keeps a file of that name;
//   then the old one, at staging/P when that is not the new file or at ".moving/replaced/P", goes
//     back to output/P, making the folders above again where the user removed them; where
//     something else stands in its way, it stays, and putting back goes on with the next entry,
//     then fails naming all such places and keeps the record.
// No step reaches through a link, in the output or in the staging folder. An entry of a record
// written by an earlier version, which knew neither sizes nor times, never takes anything out of
// the output: an identity alone may have passed to a file the user saved since.
// Each step is one rename or removal that leads to another state of this list, so putting back can
// be killed and done again. The record goes only when every old entry is back, or when a complete
// move's new names are on the disk: from then on the staging folder holds nothing the output still
// needs.

namespace {

const QString kMoving = QStringLiteral(".moving");
const QString kMark = QString::fromLatin1(kTempFolderMark);
// Far above the record of any output.
constexpr int64_t kMaxRecordBytes = int64_t(16) << 20;

enum class TEntryKind {
    ekNewFile, // moves and goes back by itself; the output lacked it
    ekReplacingFile, // took the place of the output's file of its name, which waits to go back
    ekFile, // from a record that did not tell whether it replaced a file
    ekFolder, // made empty in ".moving/folders/", moved in, removed again only when empty
    ekEarlier, // from a record of an earlier version, which knew no kinds: a file, or a folder moved in whole
};

struct TEntry {
    QString path; // relative to the staging folder and to the output folder
    TEntryKind kind = TEntryKind::ekNewFile;
    dev_t device = 0;
    ino_t inode = 0;
    int64_t size = -1; // a file's, as the build left it
    int64_t modified = -1; // its modification time in nanoseconds
    int index = 0; // its place in the record, which names its made folder
    bool merged = false; // in a plan only: a folder of the output that the move merges into
};

bool IsFileKind(TEntryKind kind)
{
    return kind == TEntryKind::ekNewFile || kind == TEntryKind::ekReplacingFile || kind == TEntryKind::ekFile;
}

// How a record's entries are known where they stand now.
struct TRecord {
    std::vector<TEntry> entries;
    // Whether identities still hold: the staging folder is the one the record was made in.
    bool identities = true;
};

TStagingMoveResult Failure(int error, const QString& path, TStagingProblem problem = TStagingProblem::spSystem)
{
    TStagingMoveResult result;
    result.error = error;
    result.path = path;
    result.problem = problem;
    return result;
}

void Step(const char* step)
{
    if (StagingMoveStep)
        StagingMoveStep(step);
}

// The entry itself, never what a link leads to: a trailing "/" would make lstat follow one.
bool Stat(const QString& path, struct stat& info)
{
    QString name = path;
    while (name.size() > 1 && name.endsWith(u'/'))
        name.chop(1);
    return ::lstat(QFile::encodeName(name).constData(), &info) == 0;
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

// Whether path is the entry's file with the size and time the build left it with: by identity
// too where identities hold.
bool HoldsAsBuilt(const QString& path, const TEntry& entry, bool identities)
{
    struct stat info { };
    if (!Stat(path, info) || !S_ISREG(info.st_mode))
        return false;
    if (identities && (info.st_dev != entry.device || info.st_ino != entry.inode))
        return false;
    if (entry.size < 0)
        return identities;
    return info.st_size == entry.size && SameModificationTime(entry.modified, ModifiedNs(info));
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

// Renames to a name nothing holds; EEXIST when something does. flags: whether the file system
// takes renameat2's flags; cleared at its first refusal.
int RenameToNew(const QString& from, const QString& to, bool& flags)
{
    if (flags) {
        const int error = Rename(from, to, RENAME_NOREPLACE);
        if (!FlagsRefused(error))
            return error;
        flags = false;
    }
    // Only the check can keep an entry from being replaced here.
    return Exists(to) ? EEXIST : Rename(from, to);
}

QString RecordPath(const QString& staging)
{
    return staging + kMoving + QStringLiteral("/record");
}

QString ReplacedFolder(const QString& staging)
{
    return staging + kMoving + QStringLiteral("/replaced/");
}

QString MadeFolders(const QString& staging)
{
    return staging + kMoving + QStringLiteral("/folders/");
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

// The levels of path's folders, outermost first ("a/b/c" gives "a" and "a/b").
QStringList LevelsAbove(const QString& path)
{
    QStringList levels;
    for (qsizetype slash = path.indexOf(u'/'); slash >= 0; slash = path.indexOf(u'/', slash + 1))
        levels << path.left(slash);
    return levels;
}

// Whether every level of base above path is a real folder: a link there would lead outside.
bool UnderRealFolders(const QString& base, const QString& path)
{
    const QStringList levels = LevelsAbove(path);
    return std::all_of(levels.begin(), levels.end(), [&](const QString& level) { return IsFolder(base + level); });
}

// The folder of base that holds path, ending in "/".
QString FolderOf(const QString& base, const QString& path)
{
    return base + path.left(path.lastIndexOf(u'/') + 1);
}

// Why a built entry cannot take the place of an existing one of another kind; none when it can.
TStagingMoveResult KindFailure(const struct stat& built, const struct stat& old, const QString& oldPath)
{
    if (S_ISDIR(built.st_mode) == S_ISDIR(old.st_mode))
        return {};
    if (S_ISDIR(built.st_mode))
        return Failure(
            ENOTDIR, oldPath, S_ISLNK(old.st_mode) ? TStagingProblem::spLink : TStagingProblem::spFileForFolder);
    return Failure(EISDIR, oldPath);
}

TEntry EntryOf(const QString& path, const struct stat& built, bool replaces)
{
    TEntry entry;
    entry.path = path;
    entry.kind = replaces ? TEntryKind::ekReplacingFile : TEntryKind::ekNewFile;
    entry.device = built.st_dev;
    entry.inode = built.st_ino;
    entry.size = int64_t(built.st_size);
    entry.modified = ModifiedNs(built);
    if (S_ISDIR(built.st_mode)) {
        // Its identity is that of the empty folder made for it before the record is written.
        entry.kind = TEntryKind::ekFolder;
        entry.size = entry.modified = -1;
    }
    return entry;
}

TEntry MergedFolder(const QString& path)
{
    TEntry entry;
    entry.path = path;
    entry.kind = TEntryKind::ekFolder;
    entry.merged = true;
    return entry;
}

// Adds the entries of staging's folder (a relative path, empty or ending in "/") that move into
// output, descending into every built folder: one the output holds too (which the plan lists as
// merged, though nothing of it moves), or one that goes in new (every entry below it is new then).
// A folder comes before what it holds. Nothing changes on the disk.
TStagingMoveResult PlanMove(
    const QString& staging, const QString& output, const QString& folder, std::vector<TEntry>& entries)
{
    for (const QString& name : StagingEntryNames(staging, folder)) {
        const QString path = folder + name;
        struct stat built { };
        struct stat old { };
        if (!IsEntryName(name) || !Stat(staging + path, built))
            return Failure(IsEntryName(name) ? errno : EINVAL, output + path);
        const bool isNew = !Stat(output + path, old);
        if (isNew && errno != ENOENT)
            return Failure(errno, output + path);
        if (!isNew)
            if (TStagingMoveResult result = KindFailure(built, old, output + path); result.error)
                return result;
        entries.push_back(isNew || !S_ISDIR(built.st_mode) ? EntryOf(path, built, !isNew) : MergedFolder(path));
        if (S_ISDIR(built.st_mode))
            if (TStagingMoveResult result = PlanMove(staging, output, path + u'/', entries); result.error)
                return result;
    }
    return {};
}

// Makes the empty folders that go in new, each with its built folder's permissions, and gives their
// entries the folders' identities.
TStagingMoveResult MakeNewFolders(const QString& staging, std::vector<TEntry>& entries)
{
    const QString made = MadeFolders(staging);
    for (size_t i = 0; i < entries.size(); ++i) {
        TEntry& entry = entries[i];
        entry.index = int(i);
        if (entry.kind != TEntryKind::ekFolder)
            continue;
        struct stat built { };
        if (!Stat(staging + entry.path, built))
            return Failure(errno, staging + entry.path);
        if (::mkdir(QFile::encodeName(made).constData(), 0700) != 0 && errno != EEXIST)
            return Failure(errno, made);
        const QString folder = made + QString::number(i);
        struct stat info { };
        if (::mkdir(QFile::encodeName(folder).constData(), built.st_mode & 07777) != 0 || !Stat(folder, info))
            return Failure(errno, folder);
        entry.device = info.st_dev;
        entry.inode = info.st_ino;
    }
    return {};
}

QByteArray IdentityText(dev_t device, ino_t inode)
{
    return QByteArray::number(quint64(device)) + ' ' + QByteArray::number(quint64(inode));
}

QByteArray RecordLine(const TEntry& entry)
{
    const QByteArray identity = IdentityText(entry.device, entry.inode);
    if (entry.kind == TEntryKind::ekFolder)
        return "d " + identity + ' ' + QFile::encodeName(entry.path) + '\n';
    const char* kind = entry.kind == TEntryKind::ekReplacingFile ? "r " : "n ";
    return kind + identity + ' ' + QByteArray::number(qint64(entry.size)) + ' ' + QByteArray::number(qint64(entry.modified))
        + ' ' + QFile::encodeName(entry.path) + '\n';
}

// Writes the record and, when flushed, puts it on the disk; a failure names the entry it failed on.
TStagingMoveResult WriteRecord(const QString& staging, std::vector<TEntry>& entries, bool flushed)
{
    if (::mkdir(QFile::encodeName(staging + kMoving).constData(), 0700) != 0)
        return Failure(errno, staging + kMoving);
    if (TStagingMoveResult made = MakeNewFolders(staging, entries); made.error)
        return made;
    struct stat folder { };
    if (!Stat(staging, folder))
        return Failure(errno, staging);
    QByteArray text = "s " + IdentityText(folder.st_dev, folder.st_ino) + '\n';
    for (const TEntry& entry : entries)
        text += RecordLine(entry);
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
    // The record's name and the new folders', then the folder's, then the staging folder's own name
    // in the output folder (which the old entries move into), before anything moves.
    const QString output = QFileInfo(QDir::cleanPath(staging)).path();
    QStringList folders { staging + kMoving, staging, output };
    if (IsFolder(MadeFolders(staging)))
        folders.prepend(MadeFolders(staging));
    QString failed;
    if (const int folderError = SyncFolders(folders, &failed))
        return Failure(folderError, failed);
    return {};
}

// The kind a line of a record starts with; ekEarlier for a line of an earlier version's record,
// "<device> <inode> <path>".
TEntryKind KindOfLine(const QByteArray& kind)
{
    if (kind == "n")
        return TEntryKind::ekNewFile;
    if (kind == "r")
        return TEntryKind::ekReplacingFile;
    if (kind == "f")
        return TEntryKind::ekFile;
    if (kind == "d")
        return TEntryKind::ekFolder;
    return TEntryKind::ekEarlier;
}

// One line of a record; false when it is none.
bool ParseRecordLine(const QByteArray& line, TEntry& entry)
{
    QList<QByteArray> fields = line.split(' ');
    entry.kind = KindOfLine(fields.front());
    const bool earlier = entry.kind == TEntryKind::ekEarlier;
    const qsizetype numbers = IsFileKind(entry.kind) ? 4 : 2;
    const qsizetype first = earlier ? 0 : 1;
    if (fields.size() <= first + numbers)
        return false;
    bool known[4] = { true, true, true, true };
    entry.device = dev_t(fields[first].toULongLong(&known[0]));
    entry.inode = ino_t(fields[first + 1].toULongLong(&known[1]));
    if (IsFileKind(entry.kind)) {
        entry.size = fields[first + 2].toLongLong(&known[2]);
        entry.modified = fields[first + 3].toLongLong(&known[3]);
    }
    // The path is the rest of the line, blanks and all.
    qsizetype pathStart = 0;
    for (qsizetype i = 0; i < first + numbers; ++i)
        pathStart += fields[i].size() + 1;
    entry.path = QFile::decodeName(line.mid(pathStart));
    const bool sized = !IsFileKind(entry.kind) || entry.size >= 0;
    return std::all_of(std::begin(known), std::end(known), [](bool each) { return each; }) && sized
        && IsEntryPath(entry.path);
}

// What a staging folder holds of a move.
enum class TRecordState {
    rsNone, // no complete record: no entry of the output moved
    rsRead,
    rsUnreadable, // the record or its folder cannot be read; the failure names it
};

// Whether the record's identities still hold: its first line names the staging folder as it stands
// now. A record without that line, of the version before, trusts them on the disk it names.
bool IdentitiesHold(const QString& staging, const QList<QByteArray>& lines, const std::vector<TEntry>& entries)
{
    struct stat folder { };
    if (!Stat(staging, folder))
        return false;
    if (lines.isEmpty() || !lines.front().startsWith("s "))
        return std::all_of(
            entries.begin(), entries.end(), [&](const TEntry& entry) { return entry.device == folder.st_dev; });
    return lines.front() == "s " + IdentityText(folder.st_dev, folder.st_ino);
}

// Reads the record of staging's move. A link, where the move made a folder or the record, makes it
// no record of this program's.
TRecordState ReadRecord(const QString& staging, TRecord& record, TStagingMoveResult& unreadable)
{
    const auto cannotRead = [&](int error, const QString& path) {
        unreadable = Failure(error, path, TStagingProblem::spUnreadable);
        return TRecordState::rsUnreadable;
    };
    struct stat info { };
    if (!Stat(staging + kMoving, info))
        return errno == ENOENT ? TRecordState::rsNone : cannotRead(errno, staging + kMoving);
    if (!S_ISDIR(info.st_mode))
        return TRecordState::rsNone;
    if (!Stat(RecordPath(staging), info))
        return errno == ENOENT ? TRecordState::rsNone : cannotRead(errno, RecordPath(staging));
    if (!S_ISREG(info.st_mode))
        return TRecordState::rsNone;
    QByteArray text;
    try {
        if (ReadRegularFile(RecordPath(staging), kMaxRecordBytes, text) != TRegularFileRead::rfRead)
            return TRecordState::rsNone;
    } catch (const Exception&) {
        return cannotRead(errno ? errno : EIO, RecordPath(staging));
    }
    QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 2 || lines.takeLast() != "" || lines.takeLast() != "end")
        return TRecordState::rsNone;
    const bool named = !lines.isEmpty() && lines.front().startsWith("s ");
    for (qsizetype i = named ? 1 : 0; i < lines.size(); ++i) {
        TEntry entry;
        if (!ParseRecordLine(lines[i], entry))
            return TRecordState::rsNone;
        entry.index = int(record.entries.size());
        record.entries.push_back(entry);
    }
    record.identities = IdentitiesHold(staging, lines, record.entries);
    return TRecordState::rsRead;
}

// 0 once the record is gone, or the system's error number.
int DropRecord(const QString& staging)
{
    if (::unlink(QFile::encodeName(RecordPath(staging)).constData()) != 0)
        return errno == ENOENT ? 0 : errno;
    Step("record dropped");
    return 0;
}

// Makes base's folders above path where they are missing (mode: a new folder's permissions before
// the umask). 0, or the error number and in blocked the level that is no real folder.
int MakeFoldersAbove(const QString& base, const QString& path, mode_t mode, QString& blocked, QStringList& made)
{
    for (const QString& level : LevelsAbove(path)) {
        const QString folder = base + level;
        if (::mkdir(QFile::encodeName(folder).constData(), mode) == 0) {
            made << folder;
            continue;
        }
        if (errno != EEXIST || !IsFolder(folder)) {
            blocked = folder;
            return errno == EEXIST ? ENOTDIR : errno;
        }
    }
    return 0;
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
    QString blocked;
    QStringList made;
    if (::mkdir(QFile::encodeName(ReplacedFolder(staging)).constData(), 0700) != 0 && errno != EEXIST)
        return errno;
    if (const int error = MakeFoldersAbove(ReplacedFolder(staging), path, 0700, blocked, made))
        return error;
    if (const int error = Rename(target, replaced))
        return error;
    if (IsFolder(replaced))
        return EISDIR;
    return Rename(built, target);
}

int MoveEntry(const QString& staging, const QString& output, const std::vector<TEntry>& entries, size_t index,
    bool& flags)
{
    const TEntry& entry = entries[index];
    const QString target = output + entry.path;
    // The plan saw real folders above the entry; what changed since, the move does not follow.
    if (!UnderRealFolders(output, entry.path))
        return ENOTDIR;
    // What appeared where the plan saw nothing fails the move; a folder that appeared in a file's
    // place is refused once it stepped aside.
    if (entry.kind == TEntryKind::ekFolder)
        return RenameToNew(MadeFolders(staging) + QString::number(index), target, flags);
    if (entry.kind != TEntryKind::ekReplacingFile)
        return RenameToNew(staging + entry.path, target, flags);
    return ReplaceEntry(staging, entry.path, target, flags);
}

// What putting back did: the output folders whose names it changed, the places where something
// else stands in an earlier entry's way, and its first other failure.
struct TPutBack {
    QStringList changed;
    QStringList inTheWay;
    TStagingMoveResult failure;
};

void NoteFailure(TPutBack& back, const TStagingMoveResult& failure)
{
    if (!back.failure.error)
        back.failure = failure;
}

// Whether the made folder of the entry is in the output at its path: by identity where identities
// hold, else by its place in ".moving/folders/" being empty since it moved.
bool HoldsMadeFolder(const QString& staging, const QString& target, const TEntry& entry, bool identities)
{
    if (!IsFolder(target))
        return false;
    if (identities)
        return Holds(target, entry);
    return IsFolder(staging + kMoving) && !Exists(MadeFolders(staging) + QString::number(entry.index));
}

// Removes the folder that the move made, when it is still that folder and empty: what the user put
// into it since keeps it where it is.
void TakeBackFolder(const QString& staging, const QString& output, const TEntry& entry, bool identities, TPutBack& back)
{
    const QString target = output + entry.path;
    if (!UnderRealFolders(output, entry.path) || !HoldsMadeFolder(staging, target, entry, identities))
        return;
    if (::rmdir(QFile::encodeName(target).constData()) != 0)
        return;
    Step("removed");
    back.changed << FolderOf(output, entry.path);
}

// Whether an entry of the staging folder at the entry's path is the new entry itself, which never
// moved: an earlier version's entry is known by its identity alone, which a copy does not keep.
bool IsNewEntry(const QString& path, const TEntry& entry, bool identities)
{
    if (entry.kind == TEntryKind::ekEarlier)
        return identities ? Holds(path, entry) : true;
    return HoldsAsBuilt(path, entry, identities);
}

// Where the old entry that the move replaced at the entry's path waits: staging/P after a swap
// (whatever is there but the new file), or ".moving/replaced/P"; empty when nowhere. Neither is
// reached through a link, nor looked for in a part of the staging folder that is gone.
QString EarlierEntry(const QString& staging, const TEntry& entry, bool identities)
{
    const QString built = staging + entry.path;
    if (UnderRealFolders(staging, entry.path) && Exists(built) && !IsNewEntry(built, entry, identities))
        return built;
    const QString replaced = ReplacedFolder(staging) + entry.path;
    if (IsFolder(ReplacedFolder(staging)) && UnderRealFolders(ReplacedFolder(staging), entry.path) && Exists(replaced))
        return replaced;
    return QString();
}

// Puts the old entry back at output's path, making the folders above again where they are missing.
// Where something else stands there, it stays, and so does the old entry; blocks: whether that
// keeps the record, so that the old entry is not lost with the staging folder.
void PlaceEarlierEntry(const QString& earlier, const QString& output, const QString& path, bool blocks, TPutBack& back)
{
    QString blocked;
    QStringList made;
    const int error = MakeFoldersAbove(output, path, 0777, blocked, made);
    for (const QString& folder : made)
        back.changed << QFileInfo(folder).path() + u'/';
    if (error == ENOTDIR) {
        if (blocks)
            back.inTheWay << blocked;
        return;
    }
    if (error)
        return NoteFailure(back, Failure(error, blocked));
    bool flags = true;
    const int renamed = RenameToNew(earlier, output + path, flags);
    if (renamed == EEXIST) {
        if (blocks)
            back.inTheWay << output + path;
        return;
    }
    if (renamed)
        return NoteFailure(back, Failure(renamed, output + path));
    back.changed << FolderOf(output, path);
}

// Whether the new file at output's path goes back into the staging folder: only as its build left
// it, and not where the file it replaced is gone, so that the output keeps a file of that name.
// An earlier version's entry never leaves the output.
bool TakesBackFile(const QString& staging, const QString& output, const TEntry& entry, bool identities,
    bool earlierWaits)
{
    if (entry.kind == TEntryKind::ekEarlier || (entry.kind == TEntryKind::ekReplacingFile && !earlierWaits))
        return false;
    if (!UnderRealFolders(output, entry.path) || !HoldsAsBuilt(output + entry.path, entry, identities))
        return false;
    // Two entries as the build left it, as a copy of the output gives where an unchanged file was
    // to replace its namesake: either may stay.
    const QString built = staging + entry.path;
    return !(Exists(built) && HoldsAsBuilt(built, entry, identities));
}

// Takes the new file back when it is still as its build left it, then puts back the old one.
void PutBackFile(const QString& staging, const QString& output, const TEntry& entry, bool identities, TPutBack& back)
{
    const QString built = staging + entry.path;
    const QString target = output + entry.path;
    const QString earlier = EarlierEntry(staging, entry, identities);
    if (TakesBackFile(staging, output, entry, identities, !earlier.isEmpty())) {
        // Where the user removed that part of the staging folder, it is made again: the new file
        // needs a place out of the output.
        QString blocked;
        QStringList made;
        if (MakeFoldersAbove(staging, entry.path, 0700, blocked, made) == 0) {
            const bool swap = Exists(built);
            const int error = swap ? Rename(built, target, RENAME_EXCHANGE) : Rename(target, built);
            if (error)
                return NoteFailure(back, Failure(error, target));
            back.changed << FolderOf(output, entry.path);
            if (swap)
                return;
        }
    }
    // An earlier version's entry whose identity no longer holds may be the new one that never
    // moved: it goes in only where nothing stands.
    const bool blocks = entry.kind != TEntryKind::ekEarlier || identities;
    if (!earlier.isEmpty())
        PlaceEarlierEntry(earlier, output, entry.path, blocks, back);
}

void PutBackEntry(const QString& staging, const QString& output, const TEntry& entry, bool identities, TPutBack& back)
{
    // An earlier version moved new folders in whole: such a folder stays, with what it holds.
    if (entry.kind == TEntryKind::ekEarlier && IsFolder(output + entry.path))
        return;
    if (entry.kind == TEntryKind::ekFolder)
        TakeBackFolder(staging, output, entry, identities, back);
    else
        PutBackFile(staging, output, entry, identities, back);
}

// Puts back every entry of the record, last to first, as far as the disk allows, then drops the
// record; a failure, or an earlier entry that could not go back, keeps it.
TStagingMoveResult PutBack(const QString& staging, const QString& output, const TRecord& record, bool flushed)
{
    TPutBack back;
    for (auto entry = record.entries.rbegin(); entry != record.entries.rend(); ++entry)
        PutBackEntry(staging, output, *entry, record.identities, back);
    TStagingMoveResult result = back.failure;
    if (!result.error && !back.inTheWay.isEmpty()) {
        back.inTheWay.removeDuplicates();
        back.inTheWay.sort();
        result = Failure(EEXIST, back.inTheWay.front(), TStagingProblem::spInTheWay);
        result.inTheWay = back.inTheWay;
    }
    result.staging = staging;
    // The earlier names are on the disk before the record goes, in every folder that still stands.
    back.changed.removeDuplicates();
    back.changed.removeIf([](const QString& folder) { return !IsFolder(folder); });
    QString failed;
    if (const int error = !result.error && flushed ? SyncFolders(back.changed, &failed) : 0)
        result = Failure(error, failed);
    if (const int error = result.error ? 0 : DropRecord(staging))
        result = Failure(error, RecordPath(staging));
    result.recordKept = result.error != 0;
    return result;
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

// The plan as the move's callers see it.
std::vector<TPlannedEntry> PublicPlan(const std::vector<TEntry>& entries)
{
    std::vector<TPlannedEntry> plan;
    for (const TEntry& entry : entries) {
        TPlannedEntry planned;
        planned.path = entry.path;
        planned.size = entry.size;
        planned.modified = entry.modified;
        if (entry.merged)
            planned.kind = TPlannedEntry::peMergedFolder;
        else if (entry.kind == TEntryKind::ekFolder)
            planned.kind = TPlannedEntry::peNewFolder;
        else if (entry.kind == TEntryKind::ekReplacingFile)
            planned.kind = TPlannedEntry::peReplacedFile;
        plan.push_back(planned);
    }
    return plan;
}

} // namespace

int64_t ModifiedNs(const struct stat& info)
{
    return int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

bool SameModificationTime(int64_t recorded, int64_t seen)
{
    if (recorded == seen)
        return true;
    // A disk that keeps times less finely truncates or rounds them to its step: two seconds where it
    // keeps no fraction (FAT), else the coarsest step of ten that the time seen is a multiple of.
    int64_t step = 1;
    while (step < 1000000000 && seen % (step * 10) == 0)
        step *= 10;
    if (step == 1000000000)
        step *= 2;
    return step > 1 && recorded - seen < step && seen - recorded < step;
}

QStringList StagingEntryNames(const QString& staging, const QString& folder)
{
    QStringList names
        = QDir(staging + folder)
              .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    if (folder.isEmpty())
        names.removeIf(IsOwnName);
    return names;
}

TStagingMoveResult MoveStagingEntries(
    const QString& staging, const QString& output, bool flushed, const TMovePlanCheck& check)
{
    std::vector<TEntry> planned;
    if (TStagingMoveResult result = PlanMove(staging, output, QString(), planned); result.error)
        return result;
    if (check)
        check(PublicPlan(planned));
    // Folders the move merges into stay where they are; the record holds what moves.
    TRecord record;
    std::copy_if(planned.begin(), planned.end(), std::back_inserter(record.entries),
        [](const TEntry& entry) { return !entry.merged; });
    std::vector<TEntry>& entries = record.entries;
    if (TStagingMoveResult recorded = WriteRecord(staging, entries, flushed); recorded.error)
        return recorded;
    Step("record written");
    bool flags = true;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (const int error = MoveEntry(staging, output, entries, i, flags)) {
            // The move's own failure is what the build reports; the putting back only decides
            // whether the record stays.
            TStagingMoveResult result = PutBack(staging, output, record, flushed);
            result.error = error;
            result.path = output + entries[i].path;
            result.problem = TStagingProblem::spSystem;
            return result;
        }
    }
    TStagingMoveResult result;
    result.changedFolders = ChangedFolders(output, entries);
    return result;
}

int EndStagingMove(const QString& staging)
{
    return DropRecord(staging);
}

TStagingMoveResult RecoverInterruptedMoves(const QString& output, const QString& stagingTarget)
{
    const QStringList names
        = QDir(output).entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!IsTempNameOf(stagingTarget, name))
            continue;
        const QString staging = output + name + u'/';
        const int handle
            = ::open(QFile::encodeName(output + name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // A folder that cannot be opened may hold what its build replaced: it is not passed over.
        if (handle < 0) {
            if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
                continue;
            TStagingMoveResult result = Failure(errno, staging, TStagingProblem::spUnreadable);
            result.staging = staging;
            return result;
        }
        struct TCloser {
            int handle;
            ~TCloser() { ::close(handle); }
        } closer { handle };
        // A folder that its build still holds is its own build's business. Where the file system
        // has no locks, nothing tells a live build's folder from a dead one's; builds of one output
        // run one at a time there, so the folder is a dead one's, and its record must not stay.
        if (::flock(handle, LOCK_EX | LOCK_NB) != 0 && errno != ENOLCK)
            continue;
        TRecord record;
        TStagingMoveResult result;
        const TRecordState state = ReadRecord(staging, record, result);
        if (state == TRecordState::rsRead)
            result = PutBack(staging, output, record, true);
        result.staging = staging;
        if (result.error)
            return result;
    }
    return {};
}
