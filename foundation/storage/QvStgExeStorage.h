#pragma once
// Storages appended to a program file: test for one, create one on a program copy, open one, and
// the runtime marker that a file set's program copy carries instead.
//
// CreateExeStorage hands out the root storage of a new compound file behind the file's present
// end. The build finishes it with the root storage's Commit(STGC_DEFAULT), which reports any
// error; releasing the storage (and every element opened in it) then appends the trailer and
// closes the file. Released without a successful final Commit, the file is cut back to its
// length before, without a trailer.

#include "foundation/storage/QvFilePartLockBytes.h"
#include "platform/storage/Storage.h"

#include <QString>

enum TExeStorageAccess {
    esaFileStream = 0, // a plain file stream
    esaReadBuffered = 1, // a TReadBufferedStream of BufferSize bytes over a file stream
    esaMemoryMapped = 2, // a TMemoryMappedStream over the whole file
};

// Whether the file's last 20 bytes are a storage trailer ("QVXT"); false for files shorter than
// 20 bytes and for anything but a regular file (a FIFO is never waited on). A missing file raises
// the file-open error.
bool HasExeStorage(const QString& FileName);
// Raises "Stream already contains executable storage" (the file left unchanged), the file-open
// error, or EOleSysError for a failing result code.
void CreateExeStorage(const QString& FileName, ComPtr<IStorage>& Storage);
// Raises "Stream does not contain executable storage", the file-open error, or EOleSysError. The
// storage may be read from several threads at once; writes through it fail with
// STG_E_ACCESSDENIED.
void OpenExeStorage(const QString& FileName, TExeStorageAccess Access, int BufferSize, ComPtr<IStorage>& Storage);

// Whether the file ends with the runtime marker ("QVRT"); false for files shorter than 20 bytes and
// for anything but a regular file.
bool HasRuntimeMarker(const QString& FileName);
// Appends the runtime marker to the file.
void WriteRuntimeMarker(const QString& FileName);
