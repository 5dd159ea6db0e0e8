#pragma once

// GStreamer base of the program: one initialisation per process, owning handles for GStreamer's reference-counted
// objects, element and pad helpers, waits on a pipeline's bus, error codes and texts, and the audio sink setting.
// Everything here may be called from any thread; GStreamer's own objects are thread-safe where used.

#include "platform/com/ComBase.h"

#include <gst/gst.h>

#include <QString>

#include <type_traits>
#include <utility>

// Makes sure GStreamer is initialised, with the plugin ranks the program relies on pinned. Raises when
// GStreamer cannot start. Cheap after the first call.
void MediaInitialize();

// One owning handle for every GStreamer reference-counted type. Construction says whether a reference is
// adopted (TGstRef<T>::Adopt) or added (TGstRef<T>::Retain).
template <typename T> class TGstRef {
public:
    TGstRef() = default;
    static TGstRef Adopt(T* object) { return TGstRef(object); }
    static TGstRef Retain(T* object)
    {
        if (object)
            Ref(object);
        return TGstRef(object);
    }
    TGstRef(const TGstRef& other)
        : object_(other.object_)
    {
        if (object_)
            Ref(object_);
    }
    TGstRef(TGstRef&& other) noexcept
        : object_(std::exchange(other.object_, nullptr))
    {
    }
    TGstRef& operator=(TGstRef other) noexcept
    {
        std::swap(object_, other.object_);
        return *this;
    }
    ~TGstRef() { Reset(); }

    T* Get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // Hands the reference to the caller.
    T* Release() { return std::exchange(object_, nullptr); }
    void Reset()
    {
        if (object_)
            Unref(std::exchange(object_, nullptr));
    }

private:
    explicit TGstRef(T* object)
        : object_(object)
    {
    }
    static void Ref(T* object)
    {
        if constexpr (std::is_same_v<T, GstMessage>)
            gst_message_ref(object);
        else if constexpr (std::is_same_v<T, GstCaps>)
            gst_caps_ref(object);
        else if constexpr (std::is_same_v<T, GstBuffer>)
            gst_buffer_ref(object);
        else
            gst_object_ref(object);
    }
    static void Unref(T* object)
    {
        if constexpr (std::is_same_v<T, GstMessage>)
            gst_message_unref(object);
        else if constexpr (std::is_same_v<T, GstCaps>)
            gst_caps_unref(object);
        else if constexpr (std::is_same_v<T, GstBuffer>)
            gst_buffer_unref(object);
        else
            gst_object_unref(object);
    }

    T* object_ = nullptr;
};

// Error codes of ours for failures that GStreamer reports: 0x8004_1DCC with D the kind (1 core, 2 library,
// 3 resource, 4 stream, 5 pad link, 6 state change, 7 time-out) and CC GStreamer's own code in that kind.
HRESULT MediaErrorCode(const GError* error);
HRESULT MediaLinkErrorCode(GstPadLinkReturn result);
extern const HRESULT MEDIA_E_STATE_CHANGE;
extern const HRESULT MEDIA_E_TIMEOUT;
// GStreamer's own text for one of our codes; empty for any other code.
QString MediaErrorText(HRESULT code);

// Result of driving a pipeline: S_OK, or a failing code with the most specific text GStreamer gave.
struct TMediaResult {
    HRESULT Code = 0;
    QString Text;
    bool Succeeded() const { return SUCCEEDED(Code); }
};

// Creates an element of a factory, or a null handle when the factory is missing.
TGstRef<GstElement> MakeElement(const char* factoryName, const char* name = nullptr);

// The pad at Index among the element's pads of Direction (0 = the first), in the element's order; null when
// there are not that many.
TGstRef<GstPad> FindPad(GstElement* element, GstPadDirection direction, int index);

// Links the first source pad of Source to the first sink pad of Target.
GstPadLinkReturn LinkFirstPads(GstElement* source, GstElement* target);

// Moves the pipeline to State and waits, at most TimeoutMs, until it got there, or an error or the end of the
// stream was posted (the end of the stream counts as arrival for PAUSED).
TMediaResult SetPipelineStateAndWait(GstElement* pipeline, GstState state, int timeoutMs);

// The duration GStreamer reports for the pipeline, in seconds; a negative number when it knows none.
double QueryDurationSeconds(GstElement* pipeline);

// The audio sink setting: a GStreamer element description, "autoaudiosink" by default. The environment
// variable TESSARO_AUDIO_SINK, when set, takes precedence (for example "fakesink sync=true" for tests and
// machines without sound).
QString AudioSinkDescription();
void SetAudioSinkDescription(const QString& description);
// Creates the audio sink of the setting, or a null handle when the description does not make one.
TGstRef<GstElement> CreateAudioSink();
