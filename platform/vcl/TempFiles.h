#pragma once
// Temporary files and folders that become a file or an output once they are complete: the one
// scheme every writer of the program uses (documents, settings, the registry store, desktop files,
// PDF print-outs, program outputs and their staging folders).
//
// A temporary stands beside the file it is for, under a hidden name made from that file's name:
// "." + name + ".tessaro-" + eight random letters or digits, the name shortened on a character
// boundary so that the whole fits the 255 bytes a folder takes. Nobody picks such a name by chance,
// and clean-up touches no other: the user's ".show.ss.backup" is the user's. A temporary folder
// also holds a mark file from its creation on, and clean-up empties only folders that hold it.
//
// A temporary is held under an advisory lock (flock) for as long as its handle stays open. Every
// new temporary first removes the leftovers of the same name that nobody holds any more: those of
// a writer that died. Those of a writer still running stay. Where the file system has no locks
// (flock answers ENOLCK, as NFS without its lock service does), temporaries are used unlocked and
// clean-up removes none: it cannot tell a dead writer's from a live one's.
//
// A file that replaces another (TReplacementFile) starts without any name (O_TMPFILE) where the
// file system allows it, so that a writer that dies leaves nothing; it gets its hidden name only
// for the final rename, through /proc, or where there is no /proc as a copy under a new hidden
// name.
//
// Any thread; an object is used by one thread at a time.

#include <QString>

#include <atomic>

#include <sys/types.h>

// The file every temporary folder holds from its creation on: the proof that a build of this
// program made it. Clean-up removes a folder's contents only with it; an empty folder it may remove
// without.
inline constexpr char kTempFolderMark[] = ".made-by-tessaro";

// Whether entry, a name in target's folder, has the shape of target's temporaries.
bool IsTempNameOf(const QString& target, const QString& entry);

struct TLockedTemp {
    int handle = -1; // open and locked (where the file system has locks); -1 on failure
    QString path; // empty while a file has no name
    int error = 0; // the system's error number when creation failed
};

// A new, empty regular file beside target and named after it (permissions 0600), open for reading
// and writing.
TLockedTemp CreateLockedTempFile(const QString& target);
// A new folder beside target and named after it, holding only kTempFolderMark, open for reading.
TLockedTemp CreateLockedTempFolder(const QString& target);
// Closes the handle, which gives up the lock; the entry itself stays.
void CloseLockedTemp(TLockedTemp& temp);

// Whether replacement files may start without a name. Tests clear it to run the named fallback
// that file systems without unnamed files get.
extern std::atomic<bool> AllowUnnamedTempFiles;

enum class TReplacementStart {
    rsUnnamedWherePossible,
    rsNamed, // for writers that open the file again by its path
};

// A file that takes the place of target only once it is complete: until Commit has renamed it
// over target, and after any failure or the writer's death, target stays as it was.
class TReplacementFile {
public:
    explicit TReplacementFile(QString target);
    ~TReplacementFile() { Discard(); }
    TReplacementFile(const TReplacementFile&) = delete;
    TReplacementFile& operator=(const TReplacementFile&) = delete;

    const QString& Target() const { return target_; }
    // Starts the file, empty, with permissions less the umask: 0 or the system's error number.
    int Create(mode_t permissions, TReplacementStart start = TReplacementStart::rsUnnamedWherePossible);
    // Starts the file, empty, with the permissions of the file it replaces (a link is followed),
    // so that a save never widens who may read it, and with its owner and group as far as the
    // system lets this process give them (a refusal is no failure); where there is none yet, with
    // newFilePermissions less the umask. 0 or the system's error number.
    int CreateKeepingPermissions(mode_t newFilePermissions);
    // Open for reading and writing between Create and Commit or Discard.
    int Handle() const { return temp_.handle; }
    // The file's temporary name; empty while it has none.
    const QString& Path() const { return temp_.path; }
    // Renames the file over target and flushes target's folder (a folder that cannot be flushed
    // keeps the new name all the same); the caller has flushed the file itself. An unnamed file
    // that cannot be given a name (no /proc) is first copied to a named one, which is flushed. 0 or
    // the system's error number; after a failure the file is dropped.
    int Commit();
    // Drops the file.
    void Discard();

private:
    // Puts the unnamed file's content, permissions, owner and group into a new named temporary,
    // which takes its place: 0 or the system's error number.
    int CopyToNamed();

    QString target_;
    TLockedTemp temp_;
};
