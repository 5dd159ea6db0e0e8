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
// Before the first entry moves, the staging folder gets ".moving/record": for every entry to move
// its kind, its relative path and its identity (device and inode), for a file also its size and
// modification time, ended by a line "end". The empty folders that go in are made beforehand in
// ".moving/folders/", so that the record knows them too. An entry keeps its identity through
// renames, so the record tells for each path which place holds the new entry, and whether it is
// still as the build left it; nothing more is written while entries move. A kill before the record
// is complete leaves one without its end: no entry has moved yet.
//
// Each file P moves in one step: RENAME_EXCHANGE swaps the new staging/P with the old file
// output/P, and a P the output lacks is renamed into place with RENAME_NOREPLACE. A file system
// without these flags takes two steps for a replaced file: the old output/P to ".moving/replaced/P"
// (the same relative layout), then the new one into place; a kill between them is the one moment an
// entry is missing, and putting back mends it. No step ever moves a folder of the user's into the
// staging folder, which is removed with what it holds once the move is complete.
//
// Putting back works from every state a kill leaves, in a move or in an earlier putting back, and
// from whatever the user did to the output since; it goes through the entries last to first:
//   a folder that output/P still is, is removed when empty; what the user put into it keeps it;
//   a file that output/P still is, unchanged, swaps with staging/P where that exists (the old one
//     after a swap), otherwise it goes back to staging/P; one the user changed stays theirs;
//   then the old one, at staging/P when that is not the new file or at ".moving/replaced/P", goes
//     back to output/P, making the folders above again where the user removed them; where
//     something else stands in its way, putting back fails there and keeps the record.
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
    ekFile, // moves and goes back by itself
    ekFolder, // made empty in ".moving/folders/", moved in, removed again only when empty
    ekEarlier, // from a record of an earlier version, which knew no kinds: a file, or a folder moved in whole
};

struct TEntry {
    QString path; // relative to the staging folder and to the output folder
    TEntryKind kind = TEntryKind::ekFile;
    dev_t device = 0;
    ino_t inode = 0;
    int64_t size = -1; // a file's, as the build left it
    int64_t modified = -1; // its modification time in nanoseconds
    bool replaces = false; // the plan saw an entry of the output at its path (not in the record)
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

int64_t ModifiedNs(const struct stat& info)
{
    return int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

bool Holds(const QString& path, const TEntry& entry)
{
    struct stat info { };
    return Stat(path, info) && info.st_dev == entry.device && info.st_ino == entry.inode;
}

// Whether path is the entry's file with the size and time the build left it with.
bool HoldsAsBuilt(const QString& path, const TEntry& entry)
{
    struct stat info { };
    if (!Stat(path, info) || info.st_dev != entry.device || info.st_ino != entry.inode)
        return false;
    return entry.size < 0 || (info.st_size == entry.size && ModifiedNs(info) == entry.modified);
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
        return Failure(ENOTDIR, oldPath, S_ISLNK(old.st_mode) ? TStagingProblem::spLink : TStagingProblem::spSystem);
    return Failure(EISDIR, oldPath);
}

TEntry EntryOf(const QString& path, const struct stat& built, bool replaces)
{
    TEntry entry { path, TEntryKind::ekFile, built.st_dev, built.st_ino, int64_t(built.st_size), ModifiedNs(built),
        replaces };
    if (S_ISDIR(built.st_mode)) {
        // Its identity is that of the empty folder made for it before the record is written.
        entry.kind = TEntryKind::ekFolder;
        entry.size = entry.modified = -1;
    }
    return entry;
}

// Adds the entries of staging's folder (a relative path, empty or ending in "/") that move into
// output, descending into every built folder: one the output holds too, or one that goes in new
// (every entry below it is new then). A folder comes before what it holds. Nothing changes on the
// disk.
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
        if (isNew || !S_ISDIR(built.st_mode))
            entries.push_back(EntryOf(path, built, !isNew));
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

QByteArray RecordLine(const TEntry& entry)
{
    const QByteArray identity = QByteArray::number(quint64(entry.device)) + ' ' + QByteArray::number(quint64(entry.inode));
    if (entry.kind == TEntryKind::ekFolder)
        return "d " + identity + ' ' + QFile::encodeName(entry.path) + '\n';
    return "f " + identity + ' ' + QByteArray::number(qint64(entry.size)) + ' ' + QByteArray::number(qint64(entry.modified))
        + ' ' + QFile::encodeName(entry.path) + '\n';
}

// Writes the record and, when flushed, puts it on the disk; a failure names the entry it failed on.
TStagingMoveResult WriteRecord(const QString& staging, std::vector<TEntry>& entries, bool flushed)
{
    if (::mkdir(QFile::encodeName(staging + kMoving).constData(), 0700) != 0)
        return Failure(errno, staging + kMoving);
    if (TStagingMoveResult made = MakeNewFolders(staging, entries); made.error)
        return made;
    QByteArray text;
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

// One line of a record; false when it is none.
bool ParseRecordLine(const QByteArray& line, TEntry& entry)
{
    QList<QByteArray> fields = line.split(' ');
    // Records of an earlier version: "<device> <inode> <path>".
    const bool earlier = !fields.isEmpty() && fields.front() != "f" && fields.front() != "d";
    const qsizetype numbers = earlier ? 2 : fields.front() == "f" ? 4 : 2;
    const qsizetype first = earlier ? 0 : 1;
    if (fields.size() <= first + numbers)
        return false;
    entry.kind = earlier ? TEntryKind::ekEarlier : fields.front() == "f" ? TEntryKind::ekFile : TEntryKind::ekFolder;
    bool known[4] = { true, true, true, true };
    entry.device = dev_t(fields[first].toULongLong(&known[0]));
    entry.inode = ino_t(fields[first + 1].toULongLong(&known[1]));
    if (entry.kind == TEntryKind::ekFile) {
        entry.size = fields[first + 2].toLongLong(&known[2]);
        entry.modified = fields[first + 3].toLongLong(&known[3]);
    }
    // The path is the rest of the line, blanks and all.
    qsizetype pathStart = 0;
    for (qsizetype i = 0; i < first + numbers; ++i)
        pathStart += fields[i].size() + 1;
    entry.path = QFile::decodeName(line.mid(pathStart));
    const bool sized = entry.kind != TEntryKind::ekFile || entry.size >= 0;
    return std::all_of(std::begin(known), std::end(known), [](bool each) { return each; }) && sized
        && IsEntryPath(entry.path);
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
        TEntry entry;
        if (!ParseRecordLine(line, entry))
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
    if (!entry.replaces)
        return RenameToNew(staging + entry.path, target, flags);
    return ReplaceEntry(staging, entry.path, target, flags);
}

// What putting back did: the output folders whose names it changed, and its first failure.
struct TPutBack {
    QStringList changed;
    TStagingMoveResult failure;
};

void NoteFailure(TPutBack& back, const TStagingMoveResult& failure)
{
    if (!back.failure.error)
        back.failure = failure;
}

// Removes the folder that the move made, when it is still that folder and empty: what the user put
// into it since keeps it where it is.
void TakeBackFolder(const QString& output, const TEntry& entry, TPutBack& back)
{
    const QString target = output + entry.path;
    if (!UnderRealFolders(output, entry.path) || !Holds(target, entry))
        return;
    if (::rmdir(QFile::encodeName(target).constData()) != 0)
        return;
    Step("removed");
    back.changed << FolderOf(output, entry.path);
}

// Where the old entry that the move replaced at the entry's path waits: staging/P after a swap
// (whatever is there but the new file), or ".moving/replaced/P"; empty when nowhere.
QString EarlierEntry(const QString& staging, const TEntry& entry)
{
    const QString built = staging + entry.path;
    if (Exists(built) && !Holds(built, entry))
        return built;
    const QString replaced = ReplacedFolder(staging) + entry.path;
    if (Exists(replaced) && UnderRealFolders(ReplacedFolder(staging), entry.path))
        return replaced;
    return QString();
}

// Puts the old entry back at output's path, making the folders above again where they are missing.
// Where something else stands there, it stays, and so does the old entry.
void PlaceEarlierEntry(const QString& earlier, const QString& output, const QString& path, TPutBack& back)
{
    QString blocked;
    QStringList made;
    const int error = MakeFoldersAbove(output, path, 0777, blocked, made);
    for (const QString& folder : made)
        back.changed << QFileInfo(folder).path() + u'/';
    if (error)
        return NoteFailure(
            back, Failure(error, blocked, error == ENOTDIR ? TStagingProblem::spInTheWay : TStagingProblem::spSystem));
    bool flags = true;
    if (const int renamed = RenameToNew(earlier, output + path, flags))
        return NoteFailure(back,
            Failure(renamed, output + path, renamed == EEXIST ? TStagingProblem::spInTheWay : TStagingProblem::spSystem));
    back.changed << FolderOf(output, path);
}

// Takes the new file back when it is still as its build left it, then puts back the old one.
void PutBackFile(const QString& staging, const QString& output, const TEntry& entry, TPutBack& back)
{
    const QString built = staging + entry.path;
    const QString target = output + entry.path;
    // Nothing is reached through a link, which could lead outside both folders.
    if (!UnderRealFolders(staging, entry.path))
        return NoteFailure(back, Failure(ENOTDIR, built));
    if (UnderRealFolders(output, entry.path) && HoldsAsBuilt(target, entry)) {
        const int error = Exists(built) ? Rename(built, target, RENAME_EXCHANGE) : Rename(target, built);
        if (error)
            return NoteFailure(back, Failure(error, target));
        back.changed << FolderOf(output, entry.path);
    }
    if (const QString earlier = EarlierEntry(staging, entry); !earlier.isEmpty())
        PlaceEarlierEntry(earlier, output, entry.path, back);
}

void PutBackEntry(const QString& staging, const QString& output, const TEntry& entry, TPutBack& back)
{
    const bool folder = entry.kind == TEntryKind::ekFolder
        || (entry.kind == TEntryKind::ekEarlier && IsFolder(output + entry.path) && Holds(output + entry.path, entry));
    if (folder)
        TakeBackFolder(output, entry, back);
    else
        PutBackFile(staging, output, entry, back);
}

// Puts back every entry of the record, last to first, as far as the disk allows, then drops the
// record; the first failure keeps it.
TStagingMoveResult PutBack(
    const QString& staging, const QString& output, const std::vector<TEntry>& entries, bool flushed)
{
    TPutBack back;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        PutBackEntry(staging, output, *entry, back);
    TStagingMoveResult result = back.failure;
    // The earlier names are on the disk before the record goes, in every folder that still stands.
    back.changed.removeDuplicates();
    back.changed.removeIf([](const QString& folder) { return !IsFolder(folder); });
    QString failed;
    if (const int error = !result.error && flushed ? SyncFolders(back.changed, &failed) : 0)
        result = Failure(error, failed);
    result.recordKept = result.error != 0;
    if (!result.recordKept)
        DropRecord(staging);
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

} // namespace

QStringList StagingEntryNames(const QString& staging, const QString& folder)
{
    QStringList names
        = QDir(staging + folder)
              .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    if (folder.isEmpty())
        names.removeIf(IsOwnName);
    return names;
}

TStagingMoveResult MoveStagingEntries(const QString& staging, const QString& output, bool flushed)
{
    std::vector<TEntry> entries;
    if (TStagingMoveResult planned = PlanMove(staging, output, QString(), entries); planned.error)
        return planned;
    if (TStagingMoveResult recorded = WriteRecord(staging, entries, flushed); recorded.error)
        return recorded;
    Step("record written");
    bool flags = true;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (const int error = MoveEntry(staging, output, entries, i, flags)) {
            // The move's own failure is what the build reports; the putting back only decides
            // whether the record stays.
            TStagingMoveResult result = PutBack(staging, output, entries, flushed);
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
