/*
 * Builds and drives GStreamer playback behind a COM-style surface: class ids map to single
 * elements, results are HRESULT codes, and volumes in hundredths of a decibel become linear gains.
 * TFilterGraph owns one pipeline. RenderFile adds a uridecodebin and a renderer bin (convert,
 * resample, volume, sink), and the decoder's first audio pad is linked to the bin's ghost sink pad
 * when it appears. State changes pop stale bus messages before waiting. A synchronous bus handler,
 * running on whichever thread posts, turns end of stream and errors into TMediaEvents queued under
 * eventMutex_, then calls the notify callback under notifyMutex_; GetEvent drains that queue.
 */
#include "FilterGraph.h"

#include "platform/vcl/SysUtils.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>

#include <cmath>

namespace {

// The audio renderer: whatever the decoder gives is converted to what the sink takes, through the volume
// control of the graph.
TGstRef<GstElement> MakeAudioRenderer()
{
    // gst_bin_new returns a floating reference; sinking it gives an owned one, which Adopt takes
    // over.
    auto bin = TGstRef<GstElement>::Adopt(GST_ELEMENT(gst_object_ref_sink(gst_bin_new(nullptr))));
    TGstRef<GstElement> convert = MakeElement("audioconvert");
    TGstRef<GstElement> resample = MakeElement("audioresample");
    TGstRef<GstElement> volume = MakeElement("volume");
    TGstRef<GstElement> sink = CreateAudioSink();
    // A missing plugin or sink gives an empty result, which the callers report as
    // REGDB_E_CLASSNOTREG.
    if (!convert || !resample || !volume || !sink)
        return {};
    gst_bin_add_many(GST_BIN(bin.Get()), convert.Get(), resample.Get(), volume.Get(), sink.Get(), nullptr);
    if (!gst_element_link_many(convert.Get(), resample.Get(), volume.Get(), sink.Get(), nullptr))
        return {};
    TGstRef<GstPad> target = FindPad(convert.Get(), GST_PAD_SINK, 0);
    // The ghost pad named "sink" exposes convert's sink pad, so the whole bin links like one
    // element and FindPad on the bin finds it.
    gst_element_add_pad(bin.Get(), gst_ghost_pad_new("sink", target.Get()));
    return bin;
}

TGstRef<GstElement> MakeFactoryFilter(const char* factory)
{
    return MakeElement(factory);
}

} // namespace

HRESULT CreateFilterObject(const GUID& clsid, TGstRef<GstElement>& filter)
{
    filter.Reset();
    MediaInitialize();
    if (clsid == CLSID_AsyncReader)
        filter = MakeFactoryFilter("filesrc");
    else if (clsid == CLSID_MPEG1Splitter)
        filter = MakeFactoryFilter("mpegaudioparse");
    else if (clsid == CLSID_MP3Decoder)
        filter = MakeFactoryFilter("mpg123audiodec");
    else if (clsid == CLSID_DSoundRender)
        filter = MakeAudioRenderer();
    // An unknown class id, or an element that cannot be made, leaves the filter empty.
    return filter ? S_OK : REGDB_E_CLASSNOTREG;
}

bool HasFileSource(GstElement* filter)
{
    // Any element with a "location" property counts, not just the one made for CLSID_AsyncReader.
    return filter && g_object_class_find_property(G_OBJECT_GET_CLASS(filter), "location") != nullptr;
}

HRESULT LoadFileSource(GstElement* filter, const QString& fileName)
{
    if (!HasFileSource(filter))
        return E_NOINTERFACE;
    // encodeName gives the file name in the local 8-bit encoding expected for paths.
    const QByteArray path = QFile::encodeName(fileName);
    g_object_set(filter, "location", path.constData(), nullptr);
    return S_OK;
}

double VolumeToLinear(long volume)
{
    // At or below -10000 the sound is silent, and at or above 0 it is full; between them -2000
    // gives 0.1 and -600 about 0.5.
    if (volume <= -10000)
        return 0.0;
    if (volume >= 0)
        return 1.0;
    return std::pow(10.0, static_cast<double>(volume) / 2000.0);
}

TFilterGraph::TFilterGraph()
{
    MediaInitialize();
    pipeline_ = TGstRef<GstElement>::Adopt(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
    if (!pipeline_)
        throw Exception(QStringLiteral("Cannot create a media pipeline"));
    auto bus = TGstRef<GstBus>::Adopt(gst_element_get_bus(pipeline_.Get()));
    // The handler gets `this`, so the graph must outlive any message, which the destructor ensures
    // before clearing it.
    gst_bus_set_sync_handler(bus.Get(), &TFilterGraph::OnBusMessage, this, nullptr);
}

TFilterGraph::~TFilterGraph()
{
    // Cleared first so an event posted while shutting down no longer calls into the owner.
    SetNotify(nullptr);
    // Going to NULL ends the streaming threads, so no bus message can arrive after the handler is gone.
    gst_element_set_state(pipeline_.Get(), GST_STATE_NULL);
    auto bus = TGstRef<GstBus>::Adopt(gst_element_get_bus(pipeline_.Get()));
    gst_bus_set_sync_handler(bus.Get(), nullptr, nullptr, nullptr);
    // Flushing also discards whatever messages are still queued.
    gst_bus_set_flushing(bus.Get(), TRUE);
}

HRESULT TFilterGraph::AddFilter(GstElement* filter, const QString& name)
{
    if (!filter)
        return E_POINTER;
    const QByteArray utf8 = name.toUtf8();
    // An empty name keeps the element's own; a name already used in the pipeline gives
    // E_INVALIDARG, and the reference from gst_bin_get_by_name is released by Adopt.
    if (!name.isEmpty()) {
        if (auto existing = TGstRef<GstElement>::Adopt(gst_bin_get_by_name(GST_BIN(pipeline_.Get()), utf8.constData())))
            return E_INVALIDARG;
        gst_object_set_name(GST_OBJECT(filter), utf8.constData());
    }
    if (!gst_bin_add(GST_BIN(pipeline_.Get()), filter))
        return E_FAIL;
    return S_OK;
}

HRESULT TFilterGraph::RenderFile(const QString& fileName)
{
    TGstRef<GstElement> decoder = MakeElement("uridecodebin");
    TGstRef<GstElement> renderer = MakeAudioRenderer();
    if (!decoder || !renderer)
        return REGDB_E_CLASSNOTREG;
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(QFile::encodeName(fileName).constData(), &error);
    if (!uri) {
        g_clear_error(&error);
        return E_INVALIDARG;
    }
    g_object_set(decoder.Get(), "uri", uri, nullptr);
    g_free(uri);
    // Set before the decoder can add pads, as OnPadAdded reads renderer_ from a streaming thread
    // once the pipeline changes state.
    renderer_ = renderer;
    gst_bin_add_many(GST_BIN(pipeline_.Get()), decoder.Get(), renderer.Get(), nullptr);
    g_signal_connect(decoder.Get(), "pad-added", G_CALLBACK(&TFilterGraph::OnPadAdded), this);
    return S_OK;
}

void TFilterGraph::OnPadAdded(GstElement*, GstPad* pad, gpointer self)
{
    auto* graph = static_cast<TFilterGraph*>(self);
    auto caps = TGstRef<GstCaps>::Adopt(gst_pad_get_current_caps(pad));
    if (!caps)
        caps = TGstRef<GstCaps>::Adopt(gst_pad_query_caps(pad, nullptr));
    const GstStructure* structure
        = caps && gst_caps_get_size(caps.Get()) > 0 ? gst_caps_get_structure(caps.Get(), 0) : nullptr;
    // Pads for video or other non-audio streams stay unlinked.
    if (!structure || !g_str_has_prefix(gst_structure_get_name(structure), "audio/"))
        return;
    TGstRef<GstPad> sink = FindPad(graph->renderer_.Get(), GST_PAD_SINK, 0);
    // Only the first sound stream is played.
    if (sink && !gst_pad_is_linked(sink.Get()))
        gst_pad_link(pad, sink.Get());
}

TMediaResult TFilterGraph::ChangeState(GstState state, int timeoutMs)
{
    // Messages left from earlier (already queued as events) must not pass for the outcome of this change.
    auto bus = TGstRef<GstBus>::Adopt(gst_element_get_bus(pipeline_.Get()));
    // Each popped message is adopted and so released at the end of its iteration.
    while (auto stale = TGstRef<GstMessage>::Adopt(gst_bus_pop(bus.Get()))) { }
    return SetPipelineStateAndWait(pipeline_.Get(), state, timeoutMs);
}

TMediaResult TFilterGraph::Prepare(int timeoutMs)
{
    return ChangeState(GST_STATE_PAUSED, timeoutMs);
}

TMediaResult TFilterGraph::Run(int timeoutMs)
{
    return ChangeState(GST_STATE_PLAYING, timeoutMs);
}

TMediaResult TFilterGraph::Pause(int timeoutMs)
{
    return ChangeState(GST_STATE_PAUSED, timeoutMs);
}

TMediaResult TFilterGraph::Stop(int timeoutMs)
{
    return ChangeState(GST_STATE_PAUSED, timeoutMs);
}

double TFilterGraph::Duration() const
{
    const double seconds = QueryDurationSeconds(pipeline_.Get());
    // An unknown or non-positive duration reads as 0.
    return seconds > 0 ? seconds : 0.0;
}

double TFilterGraph::CurrentPosition() const
{
    gint64 position = -1;
    // An unknown position reads as 0.
    if (!gst_element_query_position(pipeline_.Get(), GST_FORMAT_TIME, &position) || position < 0)
        return 0.0;
    return static_cast<double>(position) / GST_SECOND;
}

HRESULT TFilterGraph::SetPositions(double current, bool hasStop, double stop)
{
    const auto toTime
        = [](double seconds) { return static_cast<gint64>(std::llround(std::max(seconds, 0.0) * GST_SECOND)); };
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    // Without a stop time, GST_SEEK_TYPE_NONE leaves the stream's stop where it was.
    if (!gst_element_seek(pipeline_.Get(), 1.0, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, toTime(current),
            hasStop ? GST_SEEK_TYPE_SET : GST_SEEK_TYPE_NONE, hasStop ? toTime(stop) : GST_CLOCK_TIME_NONE))
        return E_FAIL;
    // A flushing seek prerolls again; wait for it (bounded) so that positions read afterwards are right.
    gst_element_get_state(pipeline_.Get(), nullptr, nullptr, 5 * GST_SECOND);
    return S_OK;
}

GstElement* TFilterGraph::VolumeElement() const
{
    // The search recurses into child bins, so it reaches the volume element inside the renderer
    // bin.
    GstIterator* found = gst_bin_iterate_all_by_element_factory_name(GST_BIN(pipeline_.Get()), "volume");
    if (!found)
        return nullptr;
    GstElement* element = nullptr;
    GValue item = G_VALUE_INIT;
    if (gst_iterator_next(found, &item) == GST_ITERATOR_OK)
        element = GST_ELEMENT(g_value_dup_object(&item));
    g_value_unset(&item);
    gst_iterator_free(found);
    return element;
}

bool TFilterGraph::HasBasicAudio() const
{
    auto element = TGstRef<GstElement>::Adopt(VolumeElement());
    return static_cast<bool>(element);
}

HRESULT TFilterGraph::SetVolume(long volume)
{
    if (volume < -10000 || volume > 0)
        return E_INVALIDARG;
    auto element = TGstRef<GstElement>::Adopt(VolumeElement());
    if (!element)
        return E_NOTIMPL;
    // Stored only once a volume element exists and the value is in range.
    volume_ = volume;
    g_object_set(element.Get(), "volume", VolumeToLinear(volume), nullptr);
    return S_OK;
}

void TFilterGraph::SetNotify(std::function<void()> notify)
{
    std::lock_guard lock(notifyMutex_);
    // Under the lock, a PostEvent on a streaming thread sees either the old callback or the new
    // one, never a half-assigned one.
    notify_ = std::move(notify);
}

bool TFilterGraph::GetEvent(TMediaEvent& event)
{
    std::lock_guard lock(eventMutex_);
    if (events_.empty())
        return false;
    event = std::move(events_.front());
    events_.pop_front();
    return true;
}

void TFilterGraph::PostEvent(const TMediaEvent& event)
{
    {
        // The event lock is released before the notify lock is taken, so the callback may call
        // GetEvent without deadlocking.
        std::lock_guard lock(eventMutex_);
        events_.push_back(event);
    }
    std::lock_guard lock(notifyMutex_);
    if (notify_)
        notify_();
}

GstBusSyncReply TFilterGraph::OnBusMessage(GstBus*, GstMessage* message, gpointer self)
{
    auto* graph = static_cast<TFilterGraph*>(self);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        // Passed on, so the message is also queued on the bus after the event is recorded.
        graph->PostEvent({ EC_COMPLETE, S_OK, {} });
        return GST_BUS_PASS;
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        // A missing error gives an empty message text.
        graph->PostEvent({ EC_ERRORABORT, MediaErrorCode(error), QString::fromUtf8(error ? error->message : "") });
        g_clear_error(&error);
        return GST_BUS_PASS;
    }
    case GST_MESSAGE_ASYNC_DONE:
    case GST_MESSAGE_ELEMENT:
        // Kept for the state waits (which take them off the bus) and for whoever watches an element.
        return GST_BUS_PASS;
    default:
        // Nobody reads the rest; dropping them keeps the bus from growing during long playback. A
        // sync handler that drops a message owns it and must release it.
        gst_message_unref(message);
        return GST_BUS_DROP;
    }
}
