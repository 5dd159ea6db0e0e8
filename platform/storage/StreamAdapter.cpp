/*
 * Exposes a TStream as an IStream, catching every std::exception and turning it into a storage
 * result code. When created as soOwned, the adapter deletes the stream. Writes clear errno first,
 * so that WriteFailure can tell a full disk from other faults. CopyTo runs through this adapter's
 * own Read. The file also checks element names for new storage elements.
 */
#include "platform/storage/StreamAdapter.h"

#include "platform/storage/CompoundFile.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// A write that stopped short: a full disk, or another failure of the stream.
HRESULT WriteFailure(int error)
{
    // When errno is 0 because the stream gave no cause, the result is STG_E_WRITEFAULT.
    return error == ENOSPC || error == EDQUOT ? E_DISKFULL : STG_E_WRITEFAULT;
}

} // namespace

TStreamAdapter::TStreamAdapter(TStream* stream, TStreamOwnership ownership)
    : stream_(stream)
    , ownership_(ownership)
{
}

TStreamAdapter::~TStreamAdapter()
{
    if (ownership_ == TStreamOwnership::soOwned)
        delete stream_;
}

bool TStreamAdapter::QueryOtherInterface(REFIID iid, void** object)
{
    if (iid == ISequentialStream::IID) {
        *object = static_cast<ISequentialStream*>(this);
        return true;
    }
    return false;
}

HRESULT TStreamAdapter::Read(void* buffer, uint32_t count, uint32_t* read)
{
    if (read)
        *read = 0;
    // A null buffer is accepted only when count is 0.
    if (!buffer && count)
        return STG_E_INVALIDPOINTER;
    try {
        // A short read, including 0 at end of stream, is still S_OK; *read reports how much
        // arrived.
        const int64_t n = stream_->Read(buffer, count);
        if (read)
            *read = uint32_t(n);
        return S_OK;
    } catch (const std::exception&) {
        return STG_E_READFAULT;
    }
}

HRESULT TStreamAdapter::Write(const void* buffer, uint32_t count, uint32_t* written)
{
    if (written)
        *written = 0;
    if (!buffer && count)
        return STG_E_INVALIDPOINTER;
    // Clearing errno stops a value left by an earlier call from turning a short write into
    // E_DISKFULL.
    errno = 0;
    try {
        const int64_t n = stream_->Write(buffer, count);
        if (written)
            *written = uint32_t(n);
        // A short write fails yet still reports its bytes: 100 of 4096 written gives *written 100
        // and a write failure code.
        return n == count ? S_OK : WriteFailure(errno);
    } catch (const std::exception&) {
        return WriteFailure(errno);
    }
}

HRESULT TStreamAdapter::Seek(int64_t move, uint32_t origin, uint64_t* newPosition)
{
    if (origin > STREAM_SEEK_END)
        return STG_E_INVALIDFUNCTION;
    try {
        const int64_t position = stream_->Seek(move, TSeekOrigin(origin));
        // A negative resulting position is reported as an invalid call, not as a seek error.
        if (position < 0)
            return STG_E_INVALIDFUNCTION;
        if (newPosition)
            *newPosition = uint64_t(position);
        return S_OK;
    } catch (const std::exception&) {
        return STG_E_SEEKERROR;
    }
}

HRESULT TStreamAdapter::SetSize(uint64_t newSize)
{
    // Larger sizes cannot be held in the stream's signed 64-bit size.
    if (newSize > uint64_t(INT64_MAX))
        return STG_E_INVALIDFUNCTION;
    errno = 0;
    try {
        stream_->SetSize(int64_t(newSize));
        return S_OK;
    } catch (const std::exception&) {
        return WriteFailure(errno);
    }
}

HRESULT TStreamAdapter::CopyTo(IStream* target, uint64_t count, uint64_t* read, uint64_t* written)
{
    if (read)
        *read = 0;
    if (written)
        *written = 0;
    if (!target)
        return STG_E_INVALIDPOINTER;
    // The copy moves at most 64 KiB per step: a count of 100000 reads 65536 bytes, then 34464. It
    // stops early when a read fails or returns nothing.
    std::vector<uint8_t> buffer(1 << 16);
    uint64_t totalRead = 0, totalWritten = 0;
    HRESULT hr = S_OK;
    while (totalRead < count) {
        uint32_t got = 0;
        hr = Read(buffer.data(), uint32_t(std::min<uint64_t>(buffer.size(), count - totalRead)), &got);
        if (FAILED(hr) || got == 0)
            break;
        totalRead += got;
        uint32_t put = 0;
        hr = target->Write(buffer.data(), got, &put);
        totalWritten += put;
        if (FAILED(hr))
            break;
    }
    if (read)
        *read = totalRead;
    if (written)
        *written = totalWritten;
    // When the source ends before `count`, the result is still S_OK, and *read shows the
    // shortfall.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT TStreamAdapter::Commit(uint32_t)
{
    return S_OK;
}
HRESULT TStreamAdapter::Revert()
{
    return STG_E_REVERTED;
}
HRESULT TStreamAdapter::LockRegion(uint64_t, uint64_t, uint32_t)
{
    return STG_E_INVALIDFUNCTION;
}
HRESULT TStreamAdapter::UnlockRegion(uint64_t, uint64_t, uint32_t)
{
    return STG_E_INVALIDFUNCTION;
}

HRESULT TStreamAdapter::Stat(STATSTG* statStg, uint32_t)
{
    if (!statStg)
        return STG_E_INVALIDPOINTER;
    *statStg = STATSTG {};
    try {
        statStg->type = STGTY_STREAM;
        // A negative size from the stream is reported as 0.
        statStg->cbSize = uint64_t(std::max<int64_t>(0, stream_->Size()));
        return S_OK;
    } catch (const std::exception&) {
        return STG_E_READFAULT;
    }
}

HRESULT TStreamAdapter::Clone(IStream** stream)
{
    if (stream)
        *stream = nullptr;
    return E_NOTIMPL;
}

bool IsValidStorageName(const char16_t* name, size_t maxLength)
{
    if (!name)
        return false;
    size_t length = 0;
    // Counting stops at maxLength + 1 units, so with maxLength 31 a 40-unit name stops at 32 and
    // is refused without scanning further.
    while (name[length] && length <= maxLength)
        ++length;
    return length <= maxLength && cfb::IsValidElementName(std::u16string_view(name, length), maxLength);
}
