/*
 * Small helpers for benchmark set-up: writing a whole file, flushing the file system behind a
 * folder through a directory handle, and reading a positive integer option from the program's
 * arguments.
 */
#include "bench/support/BenchFiles.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace benchsupport {

bool WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void SyncFileSystemOf(const QString& folder)
{
    const int handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
        ::syncfs(handle);
        ::close(handle);
    }
}

int IntOption(int argc, char** argv, const char* name, int fallback)
{
    // The loop stops one short of the end because a name needs a value after it; the first match
    // wins, and atoi turns text that is not a number into 0, which is then raised to 1.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == name)
            return std::max(1, std::atoi(argv[i + 1]));
    return fallback;
}

} // namespace benchsupport
