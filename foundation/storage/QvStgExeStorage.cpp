#include "foundation/storage/QvStgExeStorage.h"

#include "foundation/storage/QvSpecStreams.h"
#include "platform/com/StreamAdapter.h"
#include "platform/storage/Storage.h"

#include <cstring>
#include <memory>

namespace {

bool EndsWith(const QString& fileName, const char (&signature)[4])
{
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    TExeStorageTrailer trailer;
    return ReadTrailer(&file, trailer) && std::memcmp(trailer.Signature.data(), signature, 4) == 0;
}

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
    ComPtr<IStream> stream = OwnedAdapter(new TFileStream(FileName, fmOpenReadWrite | fmShareDenyWrite));
    ComPtr<TFilePartLockBytes> bytes = TFilePartLockBytes::Create(std::move(stream), kExeStorageSignature);
    OleCheck(StgCreateDocfileOnILockBytes(
        bytes.Get(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, Storage.Receive()));
}

void OpenExeStorage(const QString& FileName, TExeStorageAccess Access, int BufferSize, ComPtr<IStorage>& Storage)
{
    Storage = nullptr;
    std::unique_ptr<TStream> source;
    switch (Access) {
    case esaReadBuffered:
        source = std::make_unique<TReadBufferedStream>(
            new TFileStream(FileName, fmOpenRead | fmShareDenyWrite), BufferSize, true);
        break;
    case esaMemoryMapped:
        source = std::make_unique<TMemoryMappedStream>(FileName, mmoReadOnly | mmoSequentialScan, 0);
        break;
    case esaFileStream:
    default:
        source = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
        break;
    }
    ComPtr<IStream> stream = OwnedAdapter(source.release());
    ComPtr<TFilePartLockBytes> bytes = TFilePartLockBytes::Open(std::move(stream), kExeStorageSignature);
    OleCheck(StgOpenStorageOnILockBytes(
        bytes.Get(), nullptr, STGM_SHARE_EXCLUSIVE | STGM_READWRITE, nullptr, 0, Storage.Receive()));
}
