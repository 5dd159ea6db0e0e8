/*
 * Opens program files as raw streams, wraps them in TFilePartLockBytes, and lets the compound file
 * library create or open a root storage on that byte source. The presence tests read only the last
 * 20 bytes and compare the signature. The runtime marker is a trailer with zero base and size,
 * appended directly. Create writes through a file stream whose handle is passed on for kernel
 * copies; Open reads through a plain, read-buffered or memory-mapped stream, as Access chooses.
 */
#include "foundation/storage/QvStgExeStorage.h"

#include "foundation/storage/QvStorageStreams.h"
#include "platform/com/StreamAdapter.h"
#include "platform/storage/Storage.h"

#include <QFile>

#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool HasSignature(TStream* stream, const char (&signature)[4])
{
    TExeStorageTrailer trailer;
    return ReadTrailer(stream, trailer) && std::memcmp(trailer.Signature.data(), signature, 4) == 0;
}

bool EndsWith(const QString& fileName, const char (&signature)[4])
{
    // Only a regular file can carry a trailer. The first open never blocks, so a FIFO (whose
    // plain open waits for a writer) or a device is answered without reading from it.
    const int handle = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (handle >= 0) {
        struct stat info { };
        const bool regular = ::fstat(handle, &info) == 0 && S_ISREG(info.st_mode);
        if (regular)
            ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) & ~O_NONBLOCK);
        // TCloser closes the handle on every return below, including one by a throw from
        // HasSignature.
        struct TCloser {
            int handle;
            ~TCloser() { ::close(handle); }
        } closer { handle };
        if (!regular)
            return false;
        THandleStream file(handle);
        return HasSignature(&file, signature);
    }
    // A file that cannot be opened raises the component library's open error.
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    return HasSignature(&file, signature);
}

// soOwned gives the stream to the adapter, which then owns it.
ComPtr<IStream> OwnedAdapter(TStream* stream)
{
    return ComPtr<IStream>::Adopt(new TStreamAdapter(stream, TStreamOwnership::soOwned));
}

} // namespace

bool HasExeStorage(const QString& FileName)
{
    return EndsWith(FileName, kExeStorageSignature);
}

bool HasRuntimeMarker(const QString& FileName)
{
    return EndsWith(FileName, kRuntimeMarkerSignature);
}

// The marker is a trailer with base and size 0, appended at the file's present end. Each call
// appends another 20 bytes.
void WriteRuntimeMarker(const QString& FileName)
{
    TFileStream file(FileName, fmOpenWrite | fmShareDenyWrite);
    TExeStorageTrailer marker;
    std::memcpy(marker.Signature.data(), kRuntimeMarkerSignature, 4);
    AppendTrailer(&file, marker);
}

void CreateExeStorage(const QString& FileName, ComPtr<IStorage>& Storage)
{
    Storage = nullptr;
    auto* file = new TFileStream(FileName, fmOpenReadWrite | fmShareDenyWrite);
    // The handle is read before the stream moves into the adapter, while the file object is still
    // reachable here.
    const int handle = file->Handle();
    ComPtr<IStream> stream = OwnedAdapter(file);
    ComPtr<TFilePartLockBytes> bytes = TFilePartLockBytes::Create(std::move(stream), kExeStorageSignature, handle);
    // If this throws, bytes was never flushed, so its release cuts the file back to its old
    // length.
    OleCheck(StgCreateDocfileOnILockBytes(
        bytes.Get(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, Storage.Receive()));
}

void OpenExeStorage(const QString& FileName, TExeStorageAccess Access, int BufferSize, ComPtr<IStorage>& Storage)
{
    Storage = nullptr;
    // source owns the chosen stream until the adapter takes it, so a throw before then deletes it.
    std::unique_ptr<TStream> source;
    switch (Access) {
    case esaReadBuffered:
        source = std::make_unique<TReadBufferedStream>(
            new TFileStream(FileName, fmOpenRead | fmShareDenyWrite), BufferSize, true);
        break;
    case esaMemoryMapped:
        // A size of 0 maps the named file at its full length instead of making an anonymous
        // section.
        source = std::make_unique<TMemoryMappedStream>(FileName, mmoReadOnly | mmoSequentialScan, 0);
        break;
    case esaFileStream:
    default:
        source = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
        break;
    }
    ComPtr<IStream> stream = OwnedAdapter(source.release());
    ComPtr<TFilePartLockBytes> bytes = TFilePartLockBytes::Open(std::move(stream), kExeStorageSignature);
    // STGM_READWRITE is requested, but the byte source from Open refuses every write with
    // STG_E_ACCESSDENIED.
    OleCheck(StgOpenStorageOnILockBytes(
        bytes.Get(), nullptr, STGM_SHARE_EXCLUSIVE | STGM_READWRITE, nullptr, 0, Storage.Receive()));
}
