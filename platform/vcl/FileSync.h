#pragma once
// Flushing finished files to the disk before they replace earlier ones: a file's bytes first,
// then, after the rename, the folder that holds its new name, so that a crash leaves either the
// earlier file or the complete new one. Each returns 0 or the system's error number. Any thread.

#include <QString>

// Flushes the bytes and size of an open file.
int SyncFile(int handle);
// Flushes the folder that holds path (its entries: names created, renamed or removed in it).
int SyncFolderOf(const QString& path);
// Flushes every regular file and folder below folder, and folder itself; links are not followed.
int SyncTree(const QString& folder);
