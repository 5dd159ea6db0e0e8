#pragma once
// Moving a finished staging folder's entries into the output folder so that a build killed at any
// moment leaves no entry missing and no file of the user's lost, and leaves what the next build of
// the same output needs to put the earlier output back whole (StagingMove.cpp tells how). Runs on
// the build's work thread; the caller holds the staging folder's lock and the output folder's.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

#include <sys/stat.h>

// Why a move or a putting back failed, beyond the system's error number.
enum class TStagingProblem {
    spSystem, // the error number tells
    spLink, // the output holds a link where the build has a folder; builds never write through one
    spFileForFolder, // the output holds a file where the build has a folder
    spInTheWay, // earlier entries that a killed build replaced cannot go back: inTheWay stand there
    spUnreadable, // the hidden folder of a killed build, or its record, cannot be read: path names it
};

// How a move or a putting back ended.
struct TStagingMoveResult {
    int error = 0; // 0 when it succeeded; else the system's error number
    QString path; // the entry that the failing step named
    TStagingProblem problem = TStagingProblem::spSystem;
    // After a failure: not everything went back, so the record of the move stays in the staging
    // folder and the next build of the output finishes putting back.
    bool recordKept = false;
    // After a complete move: the output folders in which it renamed entries (each ends in "/").
    QStringList changedFolders;
    // spInTheWay: every entry of the output that stands where an earlier entry must go back, and
    // the killed build's folder, where those earlier entries wait (ends in "/").
    QStringList inTheWay;
    QString staging;
};

// An entry that a move puts into the output, by its path relative to the staging folder and the
// output folder.
struct TPlannedEntry {
    enum TKind {
        peNewFile, // the output lacks it
        peReplacedFile, // replaces the output's file of that name
        peNewFolder, // made in the output, then filled entry by entry
        peMergedFolder, // the output's folder of that name gets the entries below it
    };
    QString path;
    TKind kind = peNewFile;
    int64_t size = -1; // a file's, as the build left it
    int64_t modified = -1; // its modification time in nanoseconds
};
// Looks at the plan of a move before anything of it happens; raises to stop the move.
using TMovePlanCheck = std::function<void(const std::vector<TPlannedEntry>& Plan)>;

// Moves the entries of staging (a folder inside output; both paths end in "/") into output,
// merging folders: where output holds a real folder of a built folder's name, that folder's
// entries move one by one, so that every entry of the output that the build does not write stays;
// a built folder that output lacks is made there empty and filled file by file. A built file
// replaces its namesake file. Where the kinds differ (a folder against a file or a link, a file
// against a folder) the move fails (ENOTDIR, EISDIR; spLink for a link) before anything moved. On
// a failure it puts back what it moved. flushed: the record of the move reaches the disk before
// the first entry moves.
// check, when given, sees the plan first.
TStagingMoveResult MoveStagingEntries(
    const QString& staging, const QString& output, bool flushed, const TMovePlanCheck& check = nullptr);
// The names of the entries in staging's folder (a relative path, empty or ending in "/") that go
// into the output, by name: at the top, all but the staging folder's own.
QStringList StagingEntryNames(const QString& staging, const QString& folder);
// After the new names are on the disk: the move is complete, and staging holds only what the new
// entries replaced. 0 once the record is gone, or the system's error number.
int EndStagingMove(const QString& staging);

// Puts back the earlier entries of every interrupted move into output (ends in "/"): a folder
// directly inside it with the name of a temporary of stagingTarget (IsTempNameOf), that nobody
// holds locked (on a file system without locks: any) and that holds the record of a move. It takes back only the new entries that are
// still as their build left them, and goes as far as the disk allows: a new entry the user moved,
// removed or changed stays the user's, and an earlier entry goes back to its place, with the
// folders above made again; what the user removed of the killed build's folder is forgotten, and
// no link in either folder is followed. An entry is known by its identity while the killed
// build's folder is the very folder its record was made in; once the output was copied, moved to
// another disk or its disk mounted again, by its kind, size and modification time. Where earlier
// entries cannot go back (something else stands there) it fails with spInTheWay, naming them all,
// and keeps the record, so that nothing which did not go back is lost; where the folder or its
// record cannot be read or the record cannot be removed, it fails too. Afterwards such a folder
// holds only what its build made.
TStagingMoveResult RecoverInterruptedMoves(const QString& output, const QString& stagingTarget);

// A file's modification time in nanoseconds, as records keep it.
int64_t ModifiedNs(const struct stat& info);
// Whether a file's modification time seen now (in nanoseconds) is the one recorded, as finely as
// the disk it stands on keeps times: a copy onto a disk that keeps whole seconds, or two (FAT),
// truncates or rounds it.
bool SameModificationTime(int64_t recorded, int64_t seen);

// Tests only: called after each step that changes the output or the staging folder, with what it
// did ("record written", "renamed", "removed", "record dropped"), so that a test can end the
// process there.
extern std::function<void(const char* step)> StagingMoveStep;
