#pragma once
// Set-up the benchmarks share: writing their input files, flushing what one side wrote before the
// other runs, and reading their numeric options.

#include <QByteArray>
#include <QString>

namespace benchsupport {

// Writes the whole file; false when it cannot be written.
bool WriteFileBytes(const QString& path, const QByteArray& bytes);
// Writes the dirty pages of the file system that holds `folder` back to the disk.
void SyncFileSystemOf(const QString& folder);
// The number after `name` among the program's arguments, at least 1; `fallback` without one.
int IntOption(int argc, char** argv, const char* name, int fallback);

} // namespace benchsupport
