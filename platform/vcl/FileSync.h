#pragma once
// Flushing finished files to the disk before they replace earlier ones: a file's bytes first,
// then, after the rename, the folder that holds its new name, so that a crash leaves either the
// earlier file or the complete new one. Each returns 0 or the system's error number. Any thread.
//
// Some file systems cannot flush a folder and say so (EINVAL, ENOTSUP). The renames in it stand
// all the same and nothing else would make them durable, so every folder flush here takes that
// answer as done: no caller treats it as a failure.

#include <QString>
#include <QStringList>

// Flushes the bytes and size of an open file.
int SyncFile(int handle);
// Flushes folder itself: its entries, the names created, renamed or removed in it.
int SyncFolder(const QString& folder);
// Flushes every folder of the list, going on past a failure; the first failure, and in failed
// (when given) the folder it named.
int SyncFolders(const QStringList& folders, QString* failed = nullptr);
// Flushes the folder that holds path.
int SyncFolderOf(const QString& path);
// Flushes every regular file and folder below folder, and folder itself; links are not followed.
int SyncTree(const QString& folder);
