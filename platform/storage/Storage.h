#pragma once
// Structured storage: the storage, stream, element-enumerator and byte-source interfaces, their
// records and constants, and the entry points that make a compound file on a byte source.
//
// A storage holds streams and storages by name (at most 31 characters, compared without case).
// Objects made here may be used from any thread; one storage may be read by several threads at
// once, each through its own stream objects.

#include "platform/com/Com.h"
#include "platform/com/ObjIdl.h"

#include <cstdint>

// ---- Records and constants -------------------------------------------------------------------

inline uint64_t FileTimeToUInt64(const FILETIME& time)
{
    return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
inline FILETIME UInt64ToFileTime(uint64_t value)
{
    return FILETIME { uint32_t(value), uint32_t(value >> 32) };
}

// Names excluded from a copy: a null-terminated array of strings.
using SNB = char16_t**;

enum : uint32_t {
    STGM_READ = 0x00000000,
    STGM_WRITE = 0x00000001,
    STGM_READWRITE = 0x00000002,
    STGM_SHARE_DENY_NONE = 0x00000040,
    STGM_SHARE_DENY_READ = 0x00000030,
    STGM_SHARE_DENY_WRITE = 0x00000020,
    STGM_SHARE_EXCLUSIVE = 0x00000010,
    STGM_PRIORITY = 0x00040000,
    STGM_CREATE = 0x00001000,
    STGM_CONVERT = 0x00020000,
    STGM_FAILIFTHERE = 0x00000000,
    STGM_DIRECT = 0x00000000,
    STGM_TRANSACTED = 0x00010000,
    STGM_DELETEONRELEASE = 0x04000000,
    STGM_SIMPLE = 0x08000000,
};

enum : uint32_t { STGC_DEFAULT = 0, STGC_OVERWRITE = 1, STGC_ONLYIFCURRENT = 2 };

// ---- Interfaces ------------------------------------------------------------------------------

class IEnumSTATSTG : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{0000000D-0000-0000-C000-000000000046}");
    virtual HRESULT Next(uint32_t count, STATSTG* records, uint32_t* fetched) = 0;
    virtual HRESULT Skip(uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumSTATSTG** enumerator) = 0;

protected:
    ~IEnumSTATSTG() = default;
};

class IStorage : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{0000000B-0000-0000-C000-000000000046}");
    virtual HRESULT CreateStream(
        const char16_t* name, uint32_t mode, uint32_t reserved1, uint32_t reserved2, IStream** stream)
        = 0;
    virtual HRESULT OpenStream(
        const char16_t* name, void* reserved1, uint32_t mode, uint32_t reserved2, IStream** stream)
        = 0;
    virtual HRESULT CreateStorage(
        const char16_t* name, uint32_t mode, uint32_t reserved1, uint32_t reserved2, IStorage** storage)
        = 0;
    virtual HRESULT OpenStorage(
        const char16_t* name, IStorage* priority, uint32_t mode, SNB exclude, uint32_t reserved, IStorage** storage)
        = 0;
    virtual HRESULT CopyTo(uint32_t excludeCount, const ::IID* exclude, SNB excludeNames, IStorage* target) = 0;
    virtual HRESULT MoveElementTo(const char16_t* name, IStorage* target, const char16_t* newName, uint32_t flags) = 0;
    virtual HRESULT Commit(uint32_t flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT EnumElements(uint32_t reserved1, void* reserved2, uint32_t reserved3, IEnumSTATSTG** enumerator)
        = 0;
    virtual HRESULT DestroyElement(const char16_t* name) = 0;
    virtual HRESULT RenameElement(const char16_t* oldName, const char16_t* newName) = 0;
    virtual HRESULT SetElementTimes(
        const char16_t* name, const FILETIME* created, const FILETIME* accessed, const FILETIME* written)
        = 0;
    virtual HRESULT SetClass(REFCLSID clsid) = 0;
    virtual HRESULT SetStateBits(uint32_t bits, uint32_t mask) = 0;
    virtual HRESULT Stat(STATSTG* statStg, uint32_t flag) = 0;

protected:
    ~IStorage() = default;
};

// A byte array that a compound file lives in.
class ILockBytes : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{0000000A-0000-0000-C000-000000000046}");
    virtual HRESULT ReadAt(uint64_t offset, void* buffer, uint32_t count, uint32_t* read) = 0;
    virtual HRESULT WriteAt(uint64_t offset, const void* buffer, uint32_t count, uint32_t* written) = 0;
    virtual HRESULT Flush() = 0;
    virtual HRESULT SetSize(uint64_t newSize) = 0;
    virtual HRESULT LockRegion(uint64_t offset, uint64_t count, uint32_t lockType) = 0;
    virtual HRESULT UnlockRegion(uint64_t offset, uint64_t count, uint32_t lockType) = 0;
    virtual HRESULT Stat(STATSTG* statStg, uint32_t flag) = 0;

protected:
    ~ILockBytes() = default;
};

// Optional on a byte array that lives in a file: takes `count` bytes of the open file `fd` from
// `fileOffset` and puts them at `offset`, copied inside the kernel (copy_file_range) without
// passing through the caller. E_NOTIMPL when the byte array or the file systems cannot; the
// caller then writes the bytes itself.
class ILockBytesFileCopy : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{FB8070CC-4D73-4A1F-9DE9-4F146E2435BF}");
    virtual HRESULT CopyFromFileAt(uint64_t offset, int fd, uint64_t fileOffset, uint32_t count, uint32_t* copied) = 0;

protected:
    ~ILockBytesFileCopy() = default;
};

// Optional on a stream of a compound file: the same copy at the stream's position, which advances
// by what was copied. E_NOTIMPL when the bytes cannot go that way (a stream that stays below the
// mini-stream cut-off, a byte array without ILockBytesFileCopy); nothing is copied then.
class IStreamFileCopy : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{9DB4D200-C9D2-4B92-9A24-359BE300BD83}");
    virtual HRESULT CopyFromFile(int fd, uint64_t fileOffset, uint32_t count, uint32_t* copied) = 0;

protected:
    ~IStreamFileCopy() = default;
};

// ---- Compound files on a byte source ---------------------------------------------------------

// A new compound file on `lockBytes` (whatever it held is replaced). Changes go to the byte
// source as they are made; the structure is written by Commit on the root storage, which also
// flushes the byte source, and by the release of the last reference, which does not flush.
HRESULT StgCreateDocfileOnILockBytes(ILockBytes* lockBytes, uint32_t mode, uint32_t reserved, IStorage** storage);
// An existing compound file. With write access in `mode` it accepts changes as long as the byte
// source accepts writes; otherwise every change answers STG_E_ACCESSDENIED. A damaged or hostile
// file fails with STG_E_DOCFILECORRUPT or STG_E_INVALIDHEADER; one that is no compound file at
// all with STG_E_FILEALREADYEXISTS.
HRESULT StgOpenStorageOnILockBytes(
    ILockBytes* lockBytes, IStorage* priority, uint32_t mode, SNB exclude, uint32_t reserved, IStorage** storage);

// Frees the name of a STATSTG record and clears it.
void FreeStatStgName(STATSTG& statStg);

// Element names a storage accepts for new elements: not empty, not "." or "..", none of
// / \ : ! and no NUL or control character, at most `maxLength` UTF-16 units.
bool IsValidStorageName(const char16_t* name, size_t maxLength);
