#pragma once
// The component object model as far as the system uses it, free of Qt so that modules (effect
// libraries, plug-ins) can share it: GUIDs, HRESULT codes, the IUnknown base, one
// reference-holding smart pointer, a reference-counted implementation base and the BSTR string.
// Interfaces that cross a module boundary have no virtual destructor, carry their GUID as a static
// member `IID`, and never let an exception through.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

// ---- GUIDs -----------------------------------------------------------------------------------

struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};

    friend constexpr bool operator==(const GUID& a, const GUID& b)
    {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i])
                return false;
        return true;
    }
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const GUID&;
using REFCLSID = const GUID&;

inline constexpr GUID GUID_NULL{};

namespace com_detail {
constexpr uint32_t hexDigit(char c)
{
    return c >= '0' && c <= '9' ? uint32_t(c - '0')
         : c >= 'a' && c <= 'f' ? uint32_t(c - 'a' + 10)
         : c >= 'A' && c <= 'F' ? uint32_t(c - 'A' + 10)
                                : throw "invalid hexadecimal digit in GUID";
}
constexpr uint32_t hexField(const char* text, int digits)
{
    uint32_t value = 0;
    for (int i = 0; i < digits; ++i)
        value = value * 16 + hexDigit(text[i]);
    return value;
}
} // namespace com_detail

// A GUID from its text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", usable in constant
// expressions: `static constexpr GUID IID = MakeGUID("{...}");`.
constexpr GUID MakeGUID(const char (&text)[39])
{
    using com_detail::hexField;
    if (text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-' || text[37] != '}')
        throw "malformed GUID text";
    GUID guid;
    guid.Data1 = hexField(text + 1, 8);
    guid.Data2 = static_cast<uint16_t>(hexField(text + 10, 4));
    guid.Data3 = static_cast<uint16_t>(hexField(text + 15, 4));
    guid.Data4[0] = static_cast<uint8_t>(hexField(text + 20, 2));
    guid.Data4[1] = static_cast<uint8_t>(hexField(text + 22, 2));
    for (int i = 0; i < 6; ++i)
        guid.Data4[2 + i] = static_cast<uint8_t>(hexField(text + 25 + 2 * i, 2));
    return guid;
}

// ---- HRESULT ---------------------------------------------------------------------------------

using HRESULT = int32_t;

constexpr HRESULT MakeHResult(uint32_t value) { return static_cast<HRESULT>(value); }
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002);
inline constexpr HRESULT E_POINTER = MakeHResult(0x80004003);
inline constexpr HRESULT E_ABORT = MakeHResult(0x80004004);
inline constexpr HRESULT E_FAIL = MakeHResult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005);
inline constexpr HRESULT E_HANDLE = MakeHResult(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154);
inline constexpr HRESULT CO_E_NOTINITIALIZED = MakeHResult(0x800401F0);

// Structured-storage results.
inline constexpr HRESULT STG_E_INVALIDFUNCTION = MakeHResult(0x80030001);
inline constexpr HRESULT STG_E_FILENOTFOUND = MakeHResult(0x80030002);
inline constexpr HRESULT STG_E_PATHNOTFOUND = MakeHResult(0x80030003);
inline constexpr HRESULT STG_E_ACCESSDENIED = MakeHResult(0x80030005);
inline constexpr HRESULT STG_E_INVALIDHANDLE = MakeHResult(0x80030006);
inline constexpr HRESULT STG_E_INSUFFICIENTMEMORY = MakeHResult(0x80030008);
inline constexpr HRESULT STG_E_INVALIDPOINTER = MakeHResult(0x80030009);
inline constexpr HRESULT STG_E_NOMOREFILES = MakeHResult(0x80030012);
inline constexpr HRESULT STG_E_SEEKERROR = MakeHResult(0x80030019);
inline constexpr HRESULT STG_E_WRITEFAULT = MakeHResult(0x8003001D);
inline constexpr HRESULT STG_E_READFAULT = MakeHResult(0x8003001E);
inline constexpr HRESULT STG_E_LOCKVIOLATION = MakeHResult(0x80030021);
inline constexpr HRESULT STG_E_FILEALREADYEXISTS = MakeHResult(0x80030050);
inline constexpr HRESULT STG_E_INVALIDPARAMETER = MakeHResult(0x80030057);
inline constexpr HRESULT STG_E_MEDIUMFULL = MakeHResult(0x80030070);
inline constexpr HRESULT STG_E_INVALIDHEADER = MakeHResult(0x800300FB);
inline constexpr HRESULT STG_E_INVALIDNAME = MakeHResult(0x800300FC);
inline constexpr HRESULT STG_E_UNIMPLEMENTEDFUNCTION = MakeHResult(0x800300FE);
inline constexpr HRESULT STG_E_INVALIDFLAG = MakeHResult(0x800300FF);
inline constexpr HRESULT STG_E_REVERTED = MakeHResult(0x80030102);
inline constexpr HRESULT STG_E_DOCFILECORRUPT = MakeHResult(0x80030109);
// The disk is full; STG_E_MEDIUMFULL stands for a storage past the size its format can hold.
inline constexpr HRESULT E_DISKFULL = MakeHResult(0x80070070);

// ---- IUnknown and the smart pointer ----------------------------------------------------------

class IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{00000000-0000-0000-C000-000000000046}");
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{00000001-0000-0000-C000-000000000046}");
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT LockServer(int32_t lock) = 0;

protected:
    ~IClassFactory() = default;
};

// The entry point a module exports to hand out its class factories.
using DllGetClassObjectFunc = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);

// Holds one reference. Construction states whether it adopts a reference the caller already
// owns (`Adopt`) or takes a new one (`Retain`).
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    ComPtr(const ComPtr& other) : p_(other.p_) { if (p_) p_->AddRef(); }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    // From a pointer to an implementing class or a derived interface.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(ComPtr<U>&& other) noexcept : p_(other.Detach()) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(const ComPtr<U>& other) : p_(other.Get()) { if (p_) p_->AddRef(); }
    ~ComPtr() { Reset(); }

    static ComPtr Adopt(T* p) { ComPtr result; result.p_ = p; return result; }
    static ComPtr Retain(T* p) { if (p) p->AddRef(); return Adopt(p); }

    ComPtr& operator=(ComPtr other) noexcept { std::swap(p_, other.p_); return *this; }
    ComPtr& operator=(std::nullptr_t) { Reset(); return *this; }

    void Reset() { if (T* p = std::exchange(p_, nullptr)) p->Release(); }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Gives up the reference without releasing it.
    T* Detach() { return std::exchange(p_, nullptr); }
    // For out-parameters: releases what it holds and hands out the slot.
    T** Receive() { Reset(); return &p_; }
    void** ReceiveVoid() { Reset(); return reinterpret_cast<void**>(&p_); }

    // QueryInterface for another interface; empty when the object does not have it.
    template <class U>
    ComPtr<U> As() const
    {
        ComPtr<U> result;
        if (p_)
            p_->QueryInterface(U::IID, result.ReceiveVoid());
        return result;
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }

private:
    T* p_ = nullptr;
};

// Finds IUnknown or one of the listed interfaces on an object that implements them all; the
// shared lookup of every QueryInterface implementation. Adds no reference.
template <class... Interfaces, class Self>
bool FindListedInterface(Self* self, REFIID iid, void** object)
{
    using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
    if (iid == IUnknown::IID) {
        *object = static_cast<IUnknown*>(static_cast<First*>(self));
        return true;
    }
    return ((iid == Interfaces::IID ? (*object = static_cast<Interfaces*>(self), true) : false) || ...);
}

// A reference-counted implementation of one or more interfaces. QueryInterface answers for
// IUnknown and for each listed interface; parents of a listed interface are answered by
// QueryOtherInterface.
template <class... Interfaces>
class ComObject : public Interfaces... {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (!FindListedInterface<Interfaces...>(this, iid, object) && !QueryOtherInterface(iid, object))
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return ++refCount_; }
    uint32_t Release() override
    {
        const uint32_t count = --refCount_;
        if (count == 0)
            delete this;
        return count;
    }

protected:
    virtual ~ComObject() = default;
    // Answers interfaces that are not in the list (for example a parent interface); the
    // override stores the pointer and returns true.
    virtual bool QueryOtherInterface(REFIID, void**) { return false; }

private:
    std::atomic<uint32_t> refCount_{1};
};

// Creates a ComObject-derived instance holding its first reference.
template <class T, class... Args>
ComPtr<T> MakeComObject(Args&&... args)
{
    return ComPtr<T>::Adopt(new T(std::forward<Args>(args)...));
}

// ---- Task memory -----------------------------------------------------------------------------

// Memory handed from one module to another (names in element statistics): allocated and freed
// only by this pair.
inline void* CoTaskMemAlloc(size_t size)
{
    return std::malloc(size ? size : 1);
}
inline void CoTaskMemFree(void* block)
{
    std::free(block);
}

// ---- BSTR ------------------------------------------------------------------------------------

// A length-prefixed, zero-terminated UTF-16 string. Every module allocates and frees it through
// the C heap, which the whole process shares, so a string made in one module is freed in another.
using BSTR = char16_t*;

inline BSTR SysAllocStringLen(const char16_t* text, uint32_t length)
{
    // Layout: a 32-bit byte count, then the characters and a terminating zero.
    auto* block = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) + (size_t(length) + 1) * sizeof(char16_t)));
    if (!block)
        return nullptr;
    *block = length * sizeof(char16_t);
    auto* chars = reinterpret_cast<char16_t*>(block + 1);
    if (text)
        std::memcpy(chars, text, length * sizeof(char16_t));
    else
        std::memset(chars, 0, length * sizeof(char16_t));
    chars[length] = 0;
    return chars;
}

inline BSTR SysAllocString(const char16_t* text)
{
    if (!text)
        return nullptr;
    uint32_t length = 0;
    while (text[length])
        ++length;
    return SysAllocStringLen(text, length);
}

inline void SysFreeString(BSTR text)
{
    if (text)
        std::free(reinterpret_cast<uint32_t*>(text) - 1);
}

inline uint32_t SysStringLen(BSTR text)
{
    return text ? reinterpret_cast<uint32_t*>(text)[-1] / sizeof(char16_t) : 0;
}
