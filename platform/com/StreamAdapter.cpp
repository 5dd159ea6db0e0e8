/*
 * Presents a TStream as a COM IStream. Each method forwards to the wrapped stream and turns any
 * exception into an STG_E_ code or E_FAIL. The ownership given at construction decides whether the
 * destructor deletes that stream. CopyTo is built on this adapter's own Read, while region
 * locking, Revert and Clone are refused.
 */
#include "platform/com/StreamAdapter.h"

#include <algorithm>
#include <vector>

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
    // Only ISequentialStream is answered here, and the static_cast yields the pointer to that
    // base. Any other iid returns false and leaves object untouched.
    if (iid != ISequentialStream::IID)
        return false;
    *object = static_cast<ISequentialStream*>(this);
    return true;
}

HRESULT TStreamAdapter::Read(void* buffer, uint32_t count, uint32_t* read)
{
    if (!buffer)
        return STG_E_INVALIDPOINTER;
    try {
        const int64_t done = stream_->Read(buffer, count);
        // A null read pointer is allowed; the byte count is then dropped.
        if (read)
            *read = static_cast<uint32_t>(done);
        return S_OK;
    } catch (...) {
        return STG_E_READFAULT;
    }
}

HRESULT TStreamAdapter::Write(const void* buffer, uint32_t count, uint32_t* written)
{
    if (!buffer)
        return STG_E_INVALIDPOINTER;
    try {
        const int64_t done = stream_->Write(buffer, count);
        if (written)
            *written = static_cast<uint32_t>(done);
        return S_OK;
    } catch (...) {
        return STG_E_WRITEFAULT;
    }
}

HRESULT TStreamAdapter::Seek(int64_t move, uint32_t origin, uint64_t* newPosition)
{
    if (origin > STREAM_SEEK_END)
        return STG_E_INVALIDFUNCTION;
    try {
        // COM origins 0, 1 and 2 map to beginning, current and end. Origin was already checked to
        // be at most STREAM_SEEK_END.
        const auto seekOrigin = origin == STREAM_SEEK_SET ? TSeekOrigin::soBeginning
            : origin == STREAM_SEEK_CUR                   ? TSeekOrigin::soCurrent
                                                          : TSeekOrigin::soEnd;
        const int64_t position = stream_->Seek(move, seekOrigin);
        if (position < 0)
            return STG_E_SEEKERROR;
        if (newPosition)
            *newPosition = static_cast<uint64_t>(position);
        return S_OK;
    } catch (...) {
        return STG_E_SEEKERROR;
    }
}

HRESULT TStreamAdapter::SetSize(uint64_t newSize)
{
    try {
        stream_->SetSize(static_cast<int64_t>(newSize));
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT TStreamAdapter::CopyTo(IStream* target, uint64_t count, uint64_t* read, uint64_t* written)
{
    if (!target)
        return STG_E_INVALIDPOINTER;
    // Copies in 64 KiB chunks: for count 150000 the reads ask for 65536, 65536 and 18928 bytes.
    std::vector<uint8_t> buffer(64 * 1024);
    uint64_t totalRead = 0;
    uint64_t totalWritten = 0;
    HRESULT result = S_OK;
    while (totalRead < count) {
        const auto chunk = static_cast<uint32_t>(std::min<uint64_t>(buffer.size(), count - totalRead));
        uint32_t got = 0;
        result = Read(buffer.data(), chunk, &got);
        // A read of zero bytes ends the copy with S_OK, so copying past the end moves only what
        // remains.
        if (FAILED(result) || got == 0)
            break;
        totalRead += got;
        uint32_t put = 0;
        result = target->Write(buffer.data(), got, &put);
        // Bytes the target accepted are counted before its failure is checked, so read and written
        // may differ after a failing write.
        totalWritten += put;
        if (FAILED(result))
            break;
    }
    if (read)
        *read = totalRead;
    if (written)
        *written = totalWritten;
    return result;
}

HRESULT TStreamAdapter::Commit(uint32_t)
{
    return S_OK;
}

HRESULT TStreamAdapter::Revert()
{
    return STG_E_INVALIDFUNCTION;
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
    // The record is zeroed first, which leaves pwcsName null whatever flag asks, so the receiver
    // has no name to free.
    try {
        *statStg = STATSTG {};
        statStg->type = STGTY_STREAM;
        statStg->cbSize = static_cast<uint64_t>(stream_->Size());
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT TStreamAdapter::Clone(IStream** stream)
{
    if (stream)
        *stream = nullptr;
    return E_NOTIMPL;
}
