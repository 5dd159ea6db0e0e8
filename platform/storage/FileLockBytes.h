#pragma once
// A byte source over a file, reading and writing at an offset with pread/pwrite, so several
// threads may read through it at once.

#include "platform/storage/Storage.h"

#include <QString>

enum class TFileLockBytesMode {
    flbRead, // an existing file; writes answer STG_E_ACCESSDENIED
    flbReadWrite, // an existing file
    flbCreate, // a new file, or an existing one emptied
};

// Opens `fileName` as a byte source. Fails with STG_E_FILENOTFOUND, STG_E_ACCESSDENIED or
// STG_E_PATHNOTFOUND when the file cannot be opened that way.
HRESULT CreateFileLockBytes(const QString& fileName, TFileLockBytesMode mode, ILockBytes** lockBytes);
