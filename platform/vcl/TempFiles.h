#pragma once
// Temporary files and folders that become a file or an output once they are complete: the one
// scheme every writer of the program uses (documents, settings, the registry store, desktop files,
// PDF print-outs, program outputs and their staging folders).
//
// A temporary stands beside the file it is for, under a hidden name made from that file's name:
// "." + name + ".tessaro-" + eight random letters or digits, the name shortened on a character
// boundary so that the whole fits the 255 bytes a folder takes. Nobody picks such a name by chance,
// and clean-up touches no other: the user's ".show.ss.backup" is the user's. It is held under an advisory lock (flock) for
// as long as its handle stays open. Every new temporary first removes the leftovers of the same
// name that nobody holds any more: those of a writer that died. Those of a writer still running
// stay.
//
// A file that replaces another (TReplacementFile) starts without any name (O_TMPFILE) where the
// file system allows it, so that a writer that dies leaves nothing; it gets its hidden name only
// for the final rename.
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
    int handle = -1; // open and locked; -1 on failure
    QString path; // empty while a file has no name
    int error = 0; // the system's error number when creation failed
};

// A new, empty regular file beside target and named after it (permissions 0600), open for reading
// and writing.
TLockedTemp CreateLockedTempFile(const QString& target);
// A new, empty folder beside target and named after it, open for reading.
TLockedTemp CreateLockedTempFolder(const QString& target);
// Closes the handle, which gives up the lock; the entry itself stays.
void CloseLockedTemp(TLockedTemp& temp);

// Whether replacement files may start without a name. Tests clear it to run the named fallback
// that file systems without unnamed files get.
extern std::atomic<bool> AllowUnnamedTempFiles;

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
    int Create(mode_t permissions);
    // Open for reading and writing between Create and Commit or Discard.
    int Handle() const { return temp_.handle; }
    // Renames the file over target and flushes target's folder (a folder that cannot be flushed
    // keeps the new name all the same); the caller has flushed the file itself. 0 or the system's
    // error number; after a failure the file is dropped.
    int Commit();
    // Drops the file.
    void Discard();

private:
    QString target_;
    TLockedTemp temp_;
};
