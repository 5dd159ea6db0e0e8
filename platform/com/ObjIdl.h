#pragma once
// The COM byte-stream interfaces (ISequentialStream, IStream) and the statistics record they report,
// free of Qt so that modules can take a stream from the program.

#include "platform/com/ComBase.h"

#include <cstdint>

// 100-nanosecond intervals since 1601-01-01 UTC.
struct FILETIME {
    uint32_t dwLowDateTime = 0;
    uint32_t dwHighDateTime = 0;
};

// Element statistics. `pwcsName` is allocated with CoTaskMemAlloc; the receiver frees it.
struct STATSTG {
    char16_t* pwcsName = nullptr;
    uint32_t type = 0;
    uint64_t cbSize = 0;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    uint32_t grfMode = 0;
    uint32_t grfLocksSupported = 0;
    CLSID clsid;
    uint32_t grfStateBits = 0;
    uint32_t reserved = 0;
};

enum : uint32_t { STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_LOCKBYTES = 3, STGTY_PROPERTY = 4 };
enum : uint32_t { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1, STATFLAG_NOOPEN = 2 };
enum : uint32_t { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };

class ISequentialStream : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");
    virtual HRESULT Read(void* buffer, uint32_t count, uint32_t* read) = 0;
    virtual HRESULT Write(const void* buffer, uint32_t count, uint32_t* written) = 0;

protected:
    ~ISequentialStream() = default;
};

class IStream : public ISequentialStream {
public:
    static constexpr GUID IID = MakeGUID("{0000000C-0000-0000-C000-000000000046}");
    virtual HRESULT Seek(int64_t move, uint32_t origin, uint64_t* newPosition) = 0;
    virtual HRESULT SetSize(uint64_t newSize) = 0;
    virtual HRESULT CopyTo(IStream* target, uint64_t count, uint64_t* read, uint64_t* written) = 0;
    virtual HRESULT Commit(uint32_t flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(uint64_t offset, uint64_t count, uint32_t lockType) = 0;
    virtual HRESULT UnlockRegion(uint64_t offset, uint64_t count, uint32_t lockType) = 0;
    virtual HRESULT Stat(STATSTG* statStg, uint32_t flag) = 0;
    virtual HRESULT Clone(IStream** stream) = 0;

protected:
    ~IStream() = default;
};

// An object that names its class.
class IPersist : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{0000010C-0000-0000-C000-000000000046}");
    virtual HRESULT GetClassID(CLSID* classID) = 0;

protected:
    ~IPersist() = default;
};

// An object that loads itself from (and may save itself to) a file named by path.
class IPersistFile : public IPersist {
public:
    static constexpr GUID IID = MakeGUID("{0000010B-0000-0000-C000-000000000046}");
    // S_OK when changed since the last save, S_FALSE otherwise.
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(const char16_t* fileName, uint32_t mode) = 0;
    virtual HRESULT Save(const char16_t* fileName, int32_t remember) = 0;
    virtual HRESULT SaveCompleted(const char16_t* fileName) = 0;
    // The name is allocated with CoTaskMemAlloc; the receiver frees it.
    virtual HRESULT GetCurFile(char16_t** fileName) = 0;

protected:
    ~IPersistFile() = default;
};
