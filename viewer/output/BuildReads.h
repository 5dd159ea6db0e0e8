#pragma once
// What an output build reads, so that it never writes over it. A folder output chosen around the
// show's own pictures (the output "Trip/" while the show takes its pictures from "Trip/Images/")
// would otherwise move its resized "Images/p01.jpg" over the original of that name, and the user's
// pictures would be gone without a word. So a build records every file and folder it reads
// (pictures, sounds, documents, the program file, the folders it copies from) by identity (device
// and inode), which a link or another spelling of the same path shares, and before anything goes
// into the output it compares what it would replace with that record. An overlay mount shows the
// files of its lower folder under a device of its own, with their inodes: there the inode, size
// and modification time together tell the same file.
//
// Like TPictureLoadWarningScope, the record travels with the build's work thread: while a
// TBuildReadsScope lives, NoteBuildRead adds to its record, so that the routines which open the
// sources note them without a parameter of their own. A record belongs to one build and is
// filled and read by its work thread only.

#include "viewer/output/StagingMove.h"

#include <QString>

#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include <sys/stat.h>

class TBuildReads {
public:
    // Records the entry path names; where path is a link, both the link and the entry it leads
    // to (replacing the link would cut the document's way to its file). A missing path, or an
    // empty one, adds nothing.
    void Note(const QString& path);
    // The path under which the build read the entry that info describes: one of its device and
    // inode, or one under another device of its inode, size and modification time. Empty when the
    // build read no such entry.
    QString PathOf(const struct stat& info) const;
    void Clear()
    {
        paths_.clear();
        pathsByLook_.clear();
    }

private:
    // What an entry shows of itself under every device: inode, size, modification time (seconds,
    // nanoseconds).
    using TLook = std::tuple<ino_t, off_t, time_t, long>;
    static TLook LookOf(const struct stat& info);

    void Add(const struct stat& info, const QString& path);

    std::map<std::pair<dev_t, ino_t>, QString> paths_;
    std::map<TLook, QString> pathsByLook_;
};

// Makes reads the record of this thread's build while it lives; scopes nest, the innermost records.
class TBuildReadsScope {
public:
    explicit TBuildReadsScope(TBuildReads& reads);
    ~TBuildReadsScope();
    TBuildReadsScope(const TBuildReadsScope&) = delete;
    TBuildReadsScope& operator=(const TBuildReadsScope&) = delete;

private:
    TBuildReads* outer_;
};

// Adds path to the record of the build running on this thread; nothing outside a build.
void NoteBuildRead(const QString& path);

// Before a move into Output (ends in "/") by Plan (StagingMove.h): raises EDeployError, naming the
// entry, when an entry of Output that the move would replace, or a folder of Output that it would
// write new entries into (Output itself included), is one Reads holds. Entries are compared as
// they are: a link is never followed. Changes nothing.
void CheckNothingReadIsReplaced(const std::vector<TPlannedEntry>& Plan, const QString& Output, const TBuildReads& Reads);
// The same for one file that a finished output replaces (a program copy, its autorun file).
void CheckNotRead(const QString& Target, const TBuildReads& Reads);
