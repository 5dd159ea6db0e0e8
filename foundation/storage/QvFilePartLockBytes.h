#pragma once
// TFilePartLockBytes: the part of a stream behind a program file, presented as the byte source of
// a compound file. The part ends with a 20-byte trailer that names where it begins and how long it
// is.
//
// A byte source made for a new storage writes the trailer when it is released, but only after the
// storage was finished: the storage's final size set and the source flushed (the root storage's
// Commit), with no write after that. Released otherwise (a failed or cancelled build), it cuts the
// stream back to where the storage began, so no trailer is left to look valid. A storage larger
// than the trailer's 32-bit fields can hold fails with STG_E_MEDIUMFULL.
//
// A byte source opened on an existing storage reads only inside the storage and refuses writes
// with STG_E_ACCESSDENIED. Reads may come from several threads; one lock orders them.
//
// A new storage whose stream is a file, given by its handle, also takes bytes of other files
// copied inside the kernel (ILockBytesFileCopy): whole pictures then never pass through a buffer.

#include "foundation/storage/QvStorageStreams.h"
#include "platform/storage/Storage.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

// The storage trailer, the last 20 bytes of a file that carries a storage (little-endian).
struct TExeStorageTrailer {
    uint32_t BaseOffset = 0; // where the compound file begins
    uint32_t StorageSize = 0; // its length
    uint32_t Reserved = 0;
    std::array<char, 4> Signature {};
    uint32_t TrailerSize = 20;

    static constexpr int Size = 20;
    std::array<uint8_t, Size> ToBytes() const;
    static TExeStorageTrailer FromBytes(const uint8_t* bytes);
};

inline constexpr char kExeStorageSignature[4] = { 'Q', 'V', 'X', 'T' };
inline constexpr char kRuntimeMarkerSignature[4] = { 'Q', 'V', 'R', 'T' };

// Reads the last 20 bytes of a stream, keeping its position; false when it is shorter.
bool ReadTrailer(TStream* stream, TExeStorageTrailer& trailer);
// Appends a record after the stream's present end: it grows by exactly 20 bytes.
void AppendTrailer(TStream* stream, const TExeStorageTrailer& trailer);

class TFilePartLockBytes final : public ComObject<ILockBytes, ILockBytesFileCopy> {
public:
    // For a new storage at the end of the stream; "Stream already contains executable storage"
    // when the stream already ends with a trailer of this signature. `fileHandle`: the open file
    // the stream writes to, when it is one (-1: none); it must stay open as long as the stream.
    static ComPtr<TFilePartLockBytes> Create(
        ComPtr<IStream> stream, const char (&signature)[4], int fileHandle = -1);
    // For an existing storage; "Stream does not contain executable storage" without a trailer of
    // this signature, or with one whose storage does not lie inside the stream.
    static ComPtr<TFilePartLockBytes> Open(ComPtr<IStream> stream, const char (&signature)[4]);

    HRESULT ReadAt(uint64_t offset, void* buffer, uint32_t count, uint32_t* read) override;
    HRESULT WriteAt(uint64_t offset, const void* buffer, uint32_t count, uint32_t* written) override;
    // copy_file_range into the file; E_NOTIMPL without a file handle, or when the kernel cannot
    // copy between these files (before anything was copied).
    HRESULT CopyFromFileAt(uint64_t offset, int fd, uint64_t fileOffset, uint32_t count, uint32_t* copied) override;
    // Marks the storage as finished (see above).
    HRESULT Flush() override;
    HRESULT SetSize(uint64_t newSize) override;
    HRESULT LockRegion(uint64_t offset, uint64_t count, uint32_t lockType) override;
    HRESULT UnlockRegion(uint64_t offset, uint64_t count, uint32_t lockType) override;
    // Type STGTY_LOCKBYTES and the storage size; no name.
    HRESULT Stat(STATSTG* statStg, uint32_t flag) override;

    int32_t BaseOffset() const { return baseOffset_; }
    int32_t StorageSize() const { return storageSize_; }

private:
    TFilePartLockBytes(ComPtr<IStream> stream, const char (&signature)[4]);
    ~TFilePartLockBytes() override;

    std::unique_ptr<TQvOleStream> stream_;
    int fileHandle_ = -1;
    std::array<char, 4> signature_ {};
    bool readOnly_ = true; // until Create has succeeded: a failed Create leaves the stream alone
    int32_t baseOffset_ = 0;
    int32_t storageSize_ = 0;
    bool finished_ = false;
    std::mutex mutex_;
};
