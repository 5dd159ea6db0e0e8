#pragma once
// What the stream-source module and the program share: the filter class and its load interface. Qt-free.

#include "platform/com/ObjIdl.h"
#include "platform/media/MediaTypes.h"

inline constexpr CLSID CLSID_StreamSourceFilter = MakeGUID("{64B38169-FEAB-49C7-A634-3856C23CF827}");

// Gives the filter the stream it reads from.
class IStreamSourceLoad : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{C03C0D34-7B29-49CA-8486-C9C0B30EE4BA}");
    // Name is copied; Stream is kept with a reference (E_POINTER when null); MediaType may be null, which
    // offers a byte stream of no particular format.
    virtual HRESULT Load(const char16_t* name, IStream* stream, const AM_MEDIA_TYPE* mediaType) = 0;
    // Name receives a copy made with SysAllocString (null when none was loaded), E_POINTER without a place
    // for it; MediaType, when given, receives the offered media type.
    virtual HRESULT GetCurFile(char16_t** name, AM_MEDIA_TYPE* mediaType) = 0;

protected:
    ~IStreamSourceLoad() = default;
};

// The name the module registers its element factory under, with rank NONE.
inline constexpr char kStreamSourceFactoryName[] = "tessarostreamsrc";
