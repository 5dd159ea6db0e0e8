#pragma once
// Temporary files and folders that become an output once they are complete. Each is created
// fresh beside its output (the name from a template ending in "XXXXXX") and held under an
// advisory lock for as long as its handle stays open: a later build tells the leftovers of a
// build that died (nobody holds them any more) from those of a build that is still running.
// Any thread.

#include <QString>

class QRegularExpression;

struct TLockedTemp {
    int handle = -1; // open and locked; -1 on failure
    QString path;
    int error = 0; // the system's error number when creation failed
};

// A new, empty regular file, open for reading and writing.
TLockedTemp CreateLockedTempFile(const QString& nameTemplate);
// A new, empty folder, open for reading.
TLockedTemp CreateLockedTempFolder(const QString& nameTemplate);
// Closes the handle, which gives up the lock; the entry itself stays.
void CloseLockedTemp(TLockedTemp& temp);

// Removes the entries directly inside folder whose whole name matches name and that nobody holds
// locked: regular files when folders is false, folders (with their content) when it is true.
// Links and entries of the other kind are left alone. Returns how many were removed.
int RemoveStaleTemps(const QString& folder, const QRegularExpression& name, bool folders);
