#pragma once
// Qt-free declarations shared by the program and media modules: the COM face of a media element and
// the media-type record that names what a source offers. A module may include this without Qt.

#include "platform/com/ComBase.h"

#include <gst/gst.h>

// Major type of a byte stream whose format a parser downstream works out.
inline constexpr GUID MEDIATYPE_Stream = MakeGUID("{E436EB83-524F-11CE-9F53-0020AF0BA770}");
// Subtype of a standard MIDI file.
inline constexpr GUID MEDIASUBTYPE_Midi = MakeGUID("{7364696D-0000-0010-8000-00AA00389B71}");

// What a source offers on its output: the fields our pipelines use of the platform's media-type record.
struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    int32_t bFixedSizeSamples;
    int32_t bTemporalCompression;
    uint32_t lSampleSize;
    GUID formattype;
};

// The COM face of a media element (a "filter"), so that an element made inside a module reaches the
// program through an interface. Callable from any thread.
class IBaseFilter : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{9C2B6E51-3F0A-4D8E-A1C7-5E04B2D9F613}");
    // Hands out a new reference to the element; the caller unrefs it. E_POINTER without a place for it.
    virtual HRESULT GetElement(GstElement** element) = 0;

protected:
    ~IBaseFilter() = default;
};
