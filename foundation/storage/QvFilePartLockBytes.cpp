/*
 * Maps a compound file's byte offsets onto the tail of a stream that already holds a program, and
 * reads and writes the 20-byte trailer that locates that tail. Create records the stream's present
 * end as the base and makes the source writable. Open takes the base and size from an existing
 * trailer and stays read only. ReadAt, WriteAt, SetSize and CopyFromFileAt all add the base to the
 * offset they are given. Any write or resize clears the finished flag that Flush sets, and the
 * destructor then either appends a trailer at base plus size or cuts the stream back to the base.
 */
#include "foundation/storage/QvFilePartLockBytes.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

// The trailer keeps offsets and sizes as signed 32-bit values.
constexpr uint64_t kMaxPart = INT32_MAX;

// Stores little-endian, lowest byte first, whatever the host's byte order: 0x11223344 becomes 44
// 33 22 11.
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Compares the four raw bytes; no terminator is involved.
bool HasSignature(const TExeStorageTrailer& trailer, const char (&signature)[4])
{
    return std::memcmp(trailer.Signature.data(), signature, 4) == 0;
}

} // namespace

// Layout: the base at 0, the size at 4, the reserved word at 8, the four signature bytes at 12 and
// the trailer size at 16. FromBytes reads the same positions, so the two round-trip.
std::array<uint8_t, TExeStorageTrailer::Size> TExeStorageTrailer::ToBytes() const
{
    std::array<uint8_t, Size> bytes {};
    Put32(bytes.data(), BaseOffset);
    Put32(bytes.data() + 4, StorageSize);
    Put32(bytes.data() + 8, Reserved);
    std::memcpy(bytes.data() + 12, Signature.data(), 4);
    Put32(bytes.data() + 16, TrailerSize);
    return bytes;
}

TExeStorageTrailer TExeStorageTrailer::FromBytes(const uint8_t* bytes)
{
    TExeStorageTrailer trailer;
    trailer.BaseOffset = Get32(bytes);
    trailer.StorageSize = Get32(bytes + 4);
    trailer.Reserved = Get32(bytes + 8);
    std::memcpy(trailer.Signature.data(), bytes + 12, 4);
    trailer.TrailerSize = Get32(bytes + 16);
    return trailer;
}

bool ReadTrailer(TStream* stream, TExeStorageTrailer& trailer)
{
    const int64_t size = stream->Size();
    if (size < TExeStorageTrailer::Size)
        return false;
    // The position is restored on both the normal and the throwing path, so a caller finds the
    // stream where it left it.
    const int64_t position = stream->Position();
    uint8_t bytes[TExeStorageTrailer::Size];
    int64_t read = 0;
    try {
        stream->SetPosition(size - TExeStorageTrailer::Size);
        read = stream->Read(bytes, TExeStorageTrailer::Size);
    } catch (...) {
        stream->SetPosition(position);
        throw;
    }
    stream->SetPosition(position);
    // A short read counts as no trailer rather than as an error.
    if (read != TExeStorageTrailer::Size)
        return false;
    trailer = TExeStorageTrailer::FromBytes(bytes);
    return true;
}

// The stream is sized first, then written from its old end: a 1000-byte stream becomes 1020 bytes,
// with the record in bytes 1000 to 1019.
void AppendTrailer(TStream* stream, const TExeStorageTrailer& trailer)
{
    const int64_t end = stream->Size();
    stream->SetSize(end + TExeStorageTrailer::Size);
    stream->SetPosition(end);
    const auto bytes = trailer.ToBytes();
    stream->WriteBuffer(bytes.data(), TExeStorageTrailer::Size);
}

TFilePartLockBytes::TFilePartLockBytes(ComPtr<IStream> stream, const char (&signature)[4])
    : stream_(std::make_unique<TQvOleStream>(std::move(stream)))
{
    std::memcpy(signature_.data(), signature, 4);
}

ComPtr<TFilePartLockBytes> TFilePartLockBytes::Create(
    ComPtr<IStream> stream, const char (&signature)[4], int fileHandle)
{
    // readOnly_ stays true until the last steps, so if a check below throws, releasing this object
    // takes the destructor's early return and the stream is left as it was.
    auto result = ComPtr<TFilePartLockBytes>::Adopt(new TFilePartLockBytes(std::move(stream), signature));
    result->fileHandle_ = fileHandle;
    TExeStorageTrailer trailer;
    // Only a trailer of the same signature blocks a new storage; a stream ending in another
    // signature's trailer is accepted.
    if (ReadTrailer(result->stream_.get(), trailer) && HasSignature(trailer, signature))
        throw Exception(QStringLiteral("Stream already contains executable storage"));
    const int64_t size = result->stream_->Size();
    // The base must fit the trailer's signed 32-bit field, so a program of 3 GB fails with
    // STG_E_MEDIUMFULL before anything is written.
    if (size < 0 || uint64_t(size) > kMaxPart)
        throw EOleSysError(HResultMessage(STG_E_MEDIUMFULL), STG_E_MEDIUMFULL);
    result->baseOffset_ = int32_t(size);
    result->storageSize_ = 0;
    result->readOnly_ = false;
    return result;
}

ComPtr<TFilePartLockBytes> TFilePartLockBytes::Open(ComPtr<IStream> stream, const char (&signature)[4])
{
    auto result = ComPtr<TFilePartLockBytes>::Adopt(new TFilePartLockBytes(std::move(stream), signature));
    TExeStorageTrailer trailer;
    const bool found = ReadTrailer(result->stream_.get(), trailer) && HasSignature(trailer, signature);
    // The storage must lie inside the stream, before the trailer.
    const uint64_t end = uint64_t(trailer.BaseOffset) + trailer.StorageSize + TExeStorageTrailer::Size;
    // The sum is taken in 64 bits, so two fields near 2^31 cannot wrap. With base 1000 and size
    // 5000, the stream must hold at least 6020 bytes. When no trailer was found, its fields are
    // zero and found alone decides.
    if (!found || trailer.BaseOffset > kMaxPart || trailer.StorageSize > kMaxPart
        || end > uint64_t(result->stream_->Size()))
        throw Exception(QStringLiteral("Stream does not contain executable storage"));
    result->baseOffset_ = int32_t(trailer.BaseOffset);
    result->storageSize_ = int32_t(trailer.StorageSize);
    return result;
}

// Sources from Open, and from a Create that threw, keep readOnly_ true and return at once.
TFilePartLockBytes::~TFilePartLockBytes()
{
    if (!stream_ || readOnly_)
        return;
    try {
        if (finished_) {
            TExeStorageTrailer trailer;
            trailer.BaseOffset = uint32_t(baseOffset_);
            trailer.StorageSize = uint32_t(storageSize_);
            std::memcpy(trailer.Signature.data(), signature_.data(), 4);
            // The trailer follows the storage directly, at its last size.
            stream_->SetSize(int64_t(baseOffset_) + storageSize_);
            AppendTrailer(stream_.get(), trailer);
        } else {
            // An unfinished storage leaves nothing behind the program.
            stream_->SetSize(baseOffset_);
        }
    } catch (...) {
        // Nothing can be reported from a release; the file keeps what it has.
    }
}

// *read is zeroed before anything else, so every failure path reports 0. For an opened storage,
// count is cut to the storage's end, but the result is still measured against the original
// request: reading 100 bytes at offset 4950 of a 5000-byte storage copies 50 and answers
// STG_E_READFAULT.
HRESULT TFilePartLockBytes::ReadAt(uint64_t offset, void* buffer, uint32_t count, uint32_t* read)
{
    if (read)
        *read = 0;
    std::lock_guard lock(mutex_);
    const uint32_t wanted = count;
    // An opened storage is read only inside its bounds.
    if (readOnly_) {
        if (offset >= uint64_t(storageSize_))
            count = 0;
        else
            count = uint32_t(std::min<uint64_t>(count, uint64_t(storageSize_) - offset));
    }
    // Rejecting offsets past 2^31-1 keeps base plus offset well inside int64_t for the seek.
    if (offset > kMaxPart)
        return STG_E_READFAULT;
    try {
        stream_->SetPosition(int64_t(baseOffset_) + int64_t(offset));
        const int64_t n = count ? stream_->Read(buffer, count) : 0;
        if (read)
            *read = uint32_t(n);
        return n == wanted ? S_OK : STG_E_READFAULT;
    } catch (const EOleSysError& error) {
        return error.ErrorCode();
    } catch (const std::exception&) {
        return STG_E_READFAULT;
    }
}

// readOnly_ is tested before the lock; in the shown code it changes only inside Create, before the
// object is handed out.
HRESULT TFilePartLockBytes::WriteAt(uint64_t offset, const void* buffer, uint32_t count, uint32_t* written)
{
    if (written)
        *written = 0;
    if (readOnly_)
        return STG_E_ACCESSDENIED;
    std::lock_guard lock(mutex_);
    if (offset + count > kMaxPart)
        return STG_E_MEDIUMFULL;
    // Every attempt clears finished_, even one that then fails, so only a Flush after the last
    // change lets the destructor write a trailer.
    finished_ = false;
    try {
        stream_->SetPosition(int64_t(baseOffset_) + int64_t(offset));
        const int64_t n = count ? stream_->Write(buffer, count) : 0;
        if (written)
            *written = uint32_t(n);
        return n == count ? S_OK : STG_E_WRITEFAULT;
    } catch (const EOleSysError& error) {
        return error.ErrorCode();
    } catch (const std::exception&) {
        return STG_E_WRITEFAULT;
    }
}

// Copies with copy_file_range from fd straight into fileHandle_ until count bytes have moved. Both
// offsets advance through the pointers the call updates. EINTR retries the call. The kernel's
// refusal to copy between these files becomes E_NOTIMPL only while nothing has been copied yet;
// after a partial copy, the same errors are STG_E_WRITEFAULT.
HRESULT TFilePartLockBytes::CopyFromFileAt(
    uint64_t offset, int fd, uint64_t fileOffset, uint32_t count, uint32_t* copied)
{
    *copied = 0;
    if (readOnly_)
        return STG_E_ACCESSDENIED;
    if (fileHandle_ < 0)
        return E_NOTIMPL;
    std::lock_guard lock(mutex_);
    if (offset + count > kMaxPart)
        return STG_E_MEDIUMFULL;
    finished_ = false;
    off64_t from = off64_t(fileOffset);
    // The target offset is absolute in the file: with base 1000 and storage offset 512, the bytes
    // land at file offset 1512.
    off64_t to = off64_t(baseOffset_) + off64_t(offset);
    while (*copied < count) {
        const ssize_t n = ::copy_file_range(fd, &from, fileHandle_, &to, count - *copied, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Files on two file systems (older kernels), or ones the kernel cannot copy between.
            const bool unsupported
                = errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF;
            return unsupported && *copied == 0 ? E_NOTIMPL : STG_E_WRITEFAULT;
        }
        if (n == 0)
            return STG_E_READFAULT; // the file ended early
        *copied += uint32_t(n);
    }
    return S_OK;
}

// Only a writable source is marked finished; an opened one answers S_OK and changes nothing.
HRESULT TFilePartLockBytes::Flush()
{
    std::lock_guard lock(mutex_);
    if (!readOnly_)
        finished_ = true;
    return S_OK;
}

// For a new storage, this is the only place storageSize_ changes, so the trailer's position
// follows the compound file's own resizes. The stream is cut or grown to base plus newSize.
HRESULT TFilePartLockBytes::SetSize(uint64_t newSize)
{
    if (readOnly_)
        return STG_E_ACCESSDENIED;
    std::lock_guard lock(mutex_);
    if (newSize > kMaxPart)
        return STG_E_MEDIUMFULL;
    finished_ = false;
    try {
        // storageSize_ takes the new value before the stream resize, and keeps it when the resize
        // throws.
        storageSize_ = int32_t(newSize);
        stream_->SetSize(int64_t(baseOffset_) + storageSize_);
        return S_OK;
    } catch (const EOleSysError& error) {
        return error.ErrorCode();
    } catch (const std::exception&) {
        return STG_E_WRITEFAULT;
    }
}

// Region locking is reported as unsupported, and so is unlocking.
HRESULT TFilePartLockBytes::LockRegion(uint64_t, uint64_t, uint32_t)
{
    return STG_E_INVALIDFUNCTION;
}
HRESULT TFilePartLockBytes::UnlockRegion(uint64_t, uint64_t, uint32_t)
{
    return STG_E_INVALIDFUNCTION;
}

// A null record gives STG_E_INVALIDPOINTER. Otherwise the record is zeroed, so the name stays null
// whatever the flag.
HRESULT TFilePartLockBytes::Stat(STATSTG* statStg, uint32_t)
{
    if (!statStg)
        return STG_E_INVALIDPOINTER;
    *statStg = STATSTG {};
    statStg->type = STGTY_LOCKBYTES;
    statStg->cbSize = uint64_t(storageSize_);
    return S_OK;
}
