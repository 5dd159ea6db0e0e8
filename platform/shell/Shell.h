#pragma once
// Shell file operations on the Linux file system, on paths instead of item-identifier lists.
// Any thread.

#include <QString>

// How a rename ended.
enum class TRenameResult {
    rrRenamed,
    // Something already stands at the new path; nothing was changed.
    rrTargetExists,
    // The system refused; the error text says why.
    rrFailed,
};

// Gives the file or folder at fromPath the path toPath, atomically and without ever replacing
// an entry that already stands at toPath (another process may create one at any moment, so the
// test and the rename are one system call). On rrFailed, errorText (when given) receives the
// system's reason.
TRenameResult RenameNoReplace(const QString& fromPath, const QString& toPath, QString* errorText = nullptr);
