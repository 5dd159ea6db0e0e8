#pragma once
// TStreamAdapter: an IStream over one of the component library's streams, which it may own.
// Stream errors become result codes; no exception leaves the interface. Used by one thread at a
// time, like the stream under it.

#include "platform/storage/Storage.h"
#include "platform/vcl/Classes.h"

enum class TStreamOwnership { soReference, soOwned };

class TStreamAdapter : public ComObject<IStream> {
public:
    TStreamAdapter(TStream* stream, TStreamOwnership ownership = TStreamOwnership::soReference);

    TStream* Stream() const { return stream_; }

    HRESULT Read(void* buffer, uint32_t count, uint32_t* read) override;
    HRESULT Write(const void* buffer, uint32_t count, uint32_t* written) override;
    HRESULT Seek(int64_t move, uint32_t origin, uint64_t* newPosition) override;
    HRESULT SetSize(uint64_t newSize) override;
    HRESULT CopyTo(IStream* target, uint64_t count, uint64_t* read, uint64_t* written) override;
    HRESULT Commit(uint32_t flags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(uint64_t offset, uint64_t count, uint32_t lockType) override;
    HRESULT UnlockRegion(uint64_t offset, uint64_t count, uint32_t lockType) override;
    // Type STGTY_STREAM and the stream's size; no name.
    HRESULT Stat(STATSTG* statStg, uint32_t flag) override;
    HRESULT Clone(IStream** stream) override;

protected:
    ~TStreamAdapter() override;
    bool QueryOtherInterface(REFIID iid, void** object) override;

private:
    TStream* stream_;
    TStreamOwnership ownership_;
};

// Element names a storage accepts for new elements: not empty, not "." or "..", none of
// / \ : ! and no NUL or control character, at most `maxLength` UTF-16 units.
bool IsValidStorageName(const char16_t* name, size_t maxLength);
