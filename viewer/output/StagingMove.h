#pragma once
// Moving a finished staging folder's entries into the output folder so that a build killed at any
// moment leaves no entry missing and no file of the user's lost, and leaves what the next build of
// the same output needs to put the earlier output back whole (StagingMove.cpp tells how). Runs on
// the build's work thread; the caller holds the staging folder's lock and the output folder's.

#include <QString>
#include <QStringList>

#include <functional>

// Why a move or a putting back failed, beyond the system's error number.
enum class TStagingProblem {
    spSystem, // the error number tells
    spLink, // the output holds a link where the build has a folder; builds never write through one
    spInTheWay, // an earlier entry that a killed build replaced cannot go back: path stands in its way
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
};

// Moves the entries of staging (a folder inside output; both paths end in "/") into output,
// merging folders: where output holds a real folder of a built folder's name, that folder's
// entries move one by one, so that every entry of the output that the build does not write stays;
// a built folder that output lacks is made there empty and filled file by file. A built file
// replaces its namesake file. Where the kinds differ (a folder against a file or a link, a file
// against a folder) the move fails (ENOTDIR, EISDIR; spLink for a link) before anything moved. On
// a failure it puts back what it moved. flushed: the record of the move reaches the disk before
// the first entry moves.
TStagingMoveResult MoveStagingEntries(const QString& staging, const QString& output, bool flushed);
// The names of the entries in staging's folder (a relative path, empty or ending in "/") that go
// into the output, by name: at the top, all but the staging folder's own.
QStringList StagingEntryNames(const QString& staging, const QString& folder);
// After the new names are on the disk: the move is complete, and staging holds only what the new
// entries replaced.
void EndStagingMove(const QString& staging);

// Puts back the earlier entries of every interrupted move into output (ends in "/"): a folder
// directly inside it with the name of a temporary of stagingTarget (IsTempNameOf), that nobody
// holds locked and that holds the record of a move. It takes back only the new entries that are
// still as their build left them, and goes as far as the disk allows: a new entry the user moved,
// removed or changed stays the user's, and an earlier entry goes back to its place, with the
// folders above made again. Where one cannot (something else stands there) it fails with
// spInTheWay and keeps the record, so that nothing which did not go back is lost. Afterwards such a
// folder holds only what its build made.
TStagingMoveResult RecoverInterruptedMoves(const QString& output, const QString& stagingTarget);

// Tests only: called after each step that changes the output or the staging folder, with what it
// did ("record written", "renamed", "removed", "record dropped"), so that a test can end the
// process there.
extern std::function<void(const char* step)> StagingMoveStep;
