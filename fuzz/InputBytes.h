/*
 * Serves the fuzz input to the storage engine as read-only lock bytes: reads copy from the
 * caller's buffer, writes, resizing and locking are refused, and Stat gives only the type and
 * size.
 */
#pragma once
// The fuzz input as a byte source for the storage readers.

#include "platform/storage/Storage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace fuzzinput {

// The input as a byte source that refuses writes.
class InputBytes final : public ComObject<ILockBytes> {
public:
    // The bytes are neither copied nor freed, so they must outlive the object.
    InputBytes(const uint8_t* data, size_t size)
        : data_(data)
        , size_(size)
    {
    }
    HRESULT ReadAt(uint64_t offset, void* buffer, uint32_t count, uint32_t* read) override
    {
        // An offset at or past the end leaves nothing to copy instead of wrapping, e.g. size 10
        // and offset 12 give 0.
        const uint64_t available = offset < size_ ? size_ - offset : 0;
        const uint32_t n = uint32_t(std::min<uint64_t>(count, available));
        if (n)
            std::memcpy(buffer, data_ + offset, n);
        if (read)
            *read = n;
        // A short read still reports the bytes it copied but fails with STG_E_READFAULT.
        return n == count ? S_OK : STG_E_READFAULT;
    }
    HRESULT WriteAt(uint64_t, const void*, uint32_t, uint32_t* written) override
    {
        if (written)
            *written = 0;
        return STG_E_ACCESSDENIED;
    }
    HRESULT Flush() override { return S_OK; }
    HRESULT SetSize(uint64_t) override { return STG_E_ACCESSDENIED; }
    HRESULT LockRegion(uint64_t, uint64_t, uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(uint64_t, uint64_t, uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG* stat, uint32_t) override
    {
        *stat = STATSTG {};
        stat->type = STGTY_LOCKBYTES;
        stat->cbSize = size_;
        return S_OK;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

} // namespace fuzzinput
