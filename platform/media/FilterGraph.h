#pragma once
// A filter graph on GStreamer: one pipeline that either holds a chain of elements ("filters") that the
// caller adds and links, or renders a file by itself (uridecodebin into the audio renderer). It offers what
// the sound player asks of a graph: run, pause, stop, positions in seconds with a stop position, the volume
// in hundredths of a decibel, and completion and error events taken from the bus.
//
// Threads: made, driven and destroyed on one thread (the main thread of the player), except Duration,
// CurrentPosition and SetVolume, which the player's tracking thread also calls. The notification set with
// SetNotify runs on a GStreamer streaming thread; the events themselves are taken with GetEvent.

#include "platform/com/ComBase.h"
#include "platform/media/GstMedia.h"

#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

// Event codes of a graph.
inline constexpr long EC_COMPLETE = 1;
inline constexpr long EC_USERABORT = 2;
inline constexpr long EC_ERRORABORT = 3;

struct TMediaEvent {
    long Code = 0;
    // For EC_ERRORABORT: our code for the failure and GStreamer's text for it.
    HRESULT Result = S_OK;
    QString Text;
};

// Class identifiers of the filters that graphs can make: the asynchronous file reader (a file source that
// offers "location"), the MPEG-1 stream splitter (an MPEG audio parser), the MPEG layer-3 decoder, the
// DirectSound audio renderer (converter, resampler, volume and the audio sink setting), and the DMO wrapper.
inline constexpr GUID CLSID_AsyncReader = MakeGUID("{E436EBB5-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID CLSID_MPEG1Splitter = MakeGUID("{336475D0-942A-11CE-A870-00AA002FEAB5}");
inline constexpr GUID CLSID_MP3Decoder = MakeGUID("{38BE3000-DBF4-11D0-860E-00A024CFEF6D}");
inline constexpr GUID CLSID_DSoundRender = MakeGUID("{79376820-07D0-11CF-A24D-0020AFD79767}");
inline constexpr GUID CLSID_DMOWrapperFilter = MakeGUID("{94297043-BD82-4DFD-B0DE-8177739C6D20}");

// Makes the filter of a class: S_OK with the element, REGDB_E_CLASSNOTREG for a class we do not know, or
// REGDB_E_CLASSNOTREG too when GStreamer lacks the element the class needs.
HRESULT CreateFilterObject(const GUID& clsid, TGstRef<GstElement>& filter);
// Whether a filter reads a file of its own (the file-source face): it has a "location" property.
bool HasFileSource(GstElement* filter);
// Loads a file name into such a filter.
HRESULT LoadFileSource(GstElement* filter, const QString& fileName);

class TFilterGraph {
public:
    // Raises when GStreamer cannot start or the pipeline cannot be made.
    TFilterGraph();
    ~TFilterGraph();
    TFilterGraph(const TFilterGraph&) = delete;
    TFilterGraph& operator=(const TFilterGraph&) = delete;

    GstElement* Pipeline() const { return pipeline_.Get(); }

    // Adds a filter under Name (names are unique in a graph).
    HRESULT AddFilter(GstElement* filter, const QString& name);
    // Builds the graph that plays the file: a decoder chosen by GStreamer into the audio renderer. Done
    // once the graph has been prepared (Prepare); a file without sound fails then.
    HRESULT RenderFile(const QString& fileName);

    // Brings the graph to paused, ready to play from its position, waiting at most TimeoutMs.
    TMediaResult Prepare(int timeoutMs);
    // Plays; the change waits at most TimeoutMs.
    TMediaResult Run(int timeoutMs);
    TMediaResult Pause(int timeoutMs);
    // Stops output and keeps the graph ready: a stopped graph still knows its duration and can seek.
    TMediaResult Stop(int timeoutMs);

    // Seconds; 0 when unknown.
    double Duration() const;
    double CurrentPosition() const;
    // Moves to Current (seconds); with HasStop, playing ends at Stop, otherwise the stop stays as it is.
    HRESULT SetPositions(double current, bool hasStop, double stop);

    // Whether the graph has a volume control (an audio renderer).
    bool HasBasicAudio() const;
    // Hundredths of a decibel, -10000 (silence) to 0 (full).
    HRESULT SetVolume(long volume);
    long Volume() const { return volume_.load(); }

    // The notification runs on a streaming thread each time an event was queued; nullptr removes it (and
    // returns only once a running notification has ended).
    void SetNotify(std::function<void()> notify);
    // Takes the oldest pending event; false when there is none.
    bool GetEvent(TMediaEvent& event);
    // Queues an event as if the graph had posted it.
    void PostEvent(const TMediaEvent& event);

private:
    static GstBusSyncReply OnBusMessage(GstBus* bus, GstMessage* message, gpointer self);
    static void OnPadAdded(GstElement* decoder, GstPad* pad, gpointer self);
    GstElement* VolumeElement() const;
    TMediaResult ChangeState(GstState state, int timeoutMs);

    TGstRef<GstElement> pipeline_;
    TGstRef<GstElement> renderer_; // the renderer of RenderFile, linked once the decoder offers sound
    std::atomic<long> volume_ { 0 };

    std::mutex eventMutex_;
    std::deque<TMediaEvent> events_;
    std::mutex notifyMutex_;
    std::function<void()> notify_;
};

// The linear factor of the volume element for hundredths of a decibel: -10000 and below is silence.
double VolumeToLinear(long volume);
