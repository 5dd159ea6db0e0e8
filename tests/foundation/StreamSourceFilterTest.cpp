/*
 * Tests a filter that takes a COM IStream and exposes it as a GStreamer source element. Each test
 * builds a filter through NewFilter, which initialises media support, creates the filter, queries
 * its IStreamSourceLoad interface and adopts the GstElement reference the filter hands out.
 * Streams are TTrackedStream objects: memory streams whose destructor bumps a shared counter, so a
 * test can see when the filter lets go of a stream. The element is then checked three ways: by the
 * caps its source pad reports, by playing it into a fakesink, and by pulling byte ranges straight
 * from its pad. The last test unloads and reloads the module between filters.
 */
#include "foundation/modules/StreamSourceFilterDLLVirtual.h"
#include "platform/com/StreamAdapter.h"
#include "platform/media/GstMedia.h"
#include "streamsource/StreamSourceFilterIntf.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <atomic>

namespace {

// Shared by every test in the program, so tests compare against a value read at their start rather
// than against zero.
std::atomic<int> streamsDestroyed { 0 };

// A stream adapter that owns its memory stream and counts its destruction.
class TTrackedStream : public TStreamAdapter {
public:
    explicit TTrackedStream(const QByteArray& bytes)
        : TStreamAdapter(new TMemoryStream, TStreamOwnership::soOwned)
    {
        // Writing leaves the position at the end of the data.
        Stream()->WriteBuffer(bytes.constData(), bytes.size());
        // The rewind makes the stream read from its first byte.
        Stream()->SetPosition(0);
    }

protected:
    // Protected so the object is destroyed only through its reference count; each destruction adds
    // one to streamsDestroyed, which the release test counts.
    ~TTrackedStream() override { ++streamsDestroyed; }
};

// Holds the filter, its loading interface and its GStreamer element; resetting the whole struct
// drops all three references at once.
struct TLoadedFilter {
    ComPtr<IBaseFilter> filter;
    ComPtr<IStreamSourceLoad> load;
    TGstRef<GstElement> element;
};

TLoadedFilter NewFilter()
{
    MediaInitialize();
    TLoadedFilter made;
    CreateStreamSourceFilter(made.filter);
    made.load = made.filter.As<IStreamSourceLoad>();
    GstElement* element = nullptr;
    EXPECT_EQ(made.filter->GetElement(&element), S_OK);
    // Adopt takes over the reference GetElement returned instead of adding another.
    made.element = TGstRef<GstElement>::Adopt(element);
    return made;
}

// Each byte is drawn independently from 0 to 255, so dropped or reordered chunks of a read show up
// as a mismatch.
QByteArray RandomBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (char& byte : bytes)
        byte = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Plays the filter's element into a fake sink and returns every byte that arrived.
QByteArray ReadThroughPipeline(GstElement* source)
{
    // gst_pipeline_new returns a floating reference; ref_sink turns it into a normal one that
    // Adopt then owns.
    auto pipeline = TGstRef<GstElement>::Adopt(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
    TGstRef<GstElement> sink = MakeElement("fakesink");
    // sync paces buffers by the clock, and signal-handoffs makes the sink emit "handoff" for each
    // buffer it receives.
    g_object_set(sink.Get(), "sync", TRUE, "signal-handoffs", TRUE, nullptr);
    QByteArray received;
    // The unary plus turns the capture-less lambda into a plain function pointer for G_CALLBACK;
    // each buffer's bytes are appended to received in arrival order.
    g_signal_connect(sink.Get(), "handoff", G_CALLBACK(+[](GstElement*, GstBuffer* buffer, GstPad*, gpointer data) {
        GstMapInfo map;
        gst_buffer_map(buffer, &map, GST_MAP_READ);
        static_cast<QByteArray*>(data)->append(reinterpret_cast<const char*>(map.data), qsizetype(map.size));
        gst_buffer_unmap(buffer, &map);
    }),
        &received);
    // The bin adds its own reference to the source; the caller's reference through TLoadedFilter
    // stays.
    gst_bin_add_many(GST_BIN(pipeline.Get()), source, sink.Get(), nullptr);
    EXPECT_EQ(LinkFirstPads(source, sink.Get()), GST_PAD_LINK_OK);
    gst_element_set_state(pipeline.Get(), GST_STATE_PLAYING);
    auto bus = TGstRef<GstBus>::Adopt(gst_element_get_bus(pipeline.Get()));
    // Waits up to ten seconds for end-of-stream or an error; a timeout yields a null message,
    // which fails the check below.
    auto message = TGstRef<GstMessage>::Adopt(gst_bus_timed_pop_filtered(
        bus.Get(), 10 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    // The pipeline is stopped before the result is checked, so it shuts down even when the read
    // failed.
    gst_element_set_state(pipeline.Get(), GST_STATE_NULL);
    EXPECT_TRUE(message && GST_MESSAGE_TYPE(message.Get()) == GST_MESSAGE_EOS);
    // Drops the bin's reference to the source, leaving the element with the caller.
    gst_bin_remove(GST_BIN(pipeline.Get()), source);
    return received;
}

} // namespace

TEST(StreamSourceFilter, LoadKeepsNameMediaTypeAndStream)
{
    TLoadedFilter f = NewFilter();
    ASSERT_TRUE(f.load);
    // Seeded with a non-null value so the check below proves GetCurFile actually writes nullptr.
    char16_t* name = reinterpret_cast<char16_t*>(1);
    AM_MEDIA_TYPE type {};
    EXPECT_EQ(f.load->GetCurFile(&name, &type), S_OK);
    EXPECT_EQ(name, nullptr); // nothing loaded yet
    EXPECT_EQ(f.load->GetCurFile(nullptr, &type), E_POINTER);

    // A null stream changes nothing.
    EXPECT_EQ(f.load->Load(u"x.mid", nullptr, nullptr), E_POINTER);
    // The media type pointer is optional; only a null name pointer is refused.
    EXPECT_EQ(f.load->GetCurFile(&name, nullptr), S_OK);
    EXPECT_EQ(name, nullptr);

    // Without a media type: a byte stream of no particular format.
    ComPtr<IStream> stream = MakeComObject<TTrackedStream>(QByteArray("abc"));
    EXPECT_EQ(f.load->Load(u"song.mid", stream.Get(), nullptr), S_OK);
    EXPECT_EQ(f.load->GetCurFile(&name, &type), S_OK);
    EXPECT_EQ(std::u16string(name), u"song.mid");
    // The name is freed with SysFreeString, so each GetCurFile call hands the caller a string it
    // owns.
    SysFreeString(name);
    EXPECT_TRUE(type.majortype == MEDIATYPE_Stream);
    EXPECT_TRUE(type.subtype == GUID_NULL);
    TGstRef<GstPad> output = FindPad(f.element.Get(), GST_PAD_SRC, 0);
    GstCaps* caps = gst_pad_query_caps(output.Get(), nullptr);
    // Without a media type the pad offers any caps.
    EXPECT_TRUE(gst_caps_is_any(caps));
    gst_caps_unref(caps);

    // A MIDI media type offers MIDI.
    const AM_MEDIA_TYPE midi { MEDIATYPE_Stream, MEDIASUBTYPE_Midi, 0, 0, 0, GUID_NULL };
    // An empty name is accepted, and the same stream is loaded again over the first load.
    EXPECT_EQ(f.load->Load(u"", stream.Get(), &midi), S_OK);
    EXPECT_EQ(f.load->GetCurFile(&name, &type), S_OK);
    EXPECT_EQ(std::u16string(name), u"");
    SysFreeString(name);
    EXPECT_TRUE(type.subtype == MEDIASUBTYPE_Midi);
    // The same pad is queried again, so its caps follow the most recent Load.
    caps = gst_pad_query_caps(output.Get(), nullptr);
    gchar* text = gst_caps_to_string(caps);
    EXPECT_STREQ(text, "audio/midi");
    g_free(text);
    gst_caps_unref(caps);
}

TEST(StreamSourceFilter, LoadingASecondStreamReleasesTheFirst)
{
    TLoadedFilter f = NewFilter();
    // Baseline taken here because streams from earlier tests already moved the counter.
    const int before = streamsDestroyed;
    {
        ComPtr<IStream> first = MakeComObject<TTrackedStream>(QByteArray("first"));
        EXPECT_EQ(f.load->Load(u"", first.Get(), nullptr), S_OK);
    }
    // The test's own reference is gone at the closing brace, but the filter still holds the
    // stream.
    EXPECT_EQ(streamsDestroyed, before); // the filter holds it
    ComPtr<IStream> second = MakeComObject<TTrackedStream>(QByteArray("second"));
    EXPECT_EQ(f.load->Load(u"", second.Get(), nullptr), S_OK);
    // Loading the second stream is what releases the first.
    EXPECT_EQ(streamsDestroyed, before + 1);
    // Dropping the filter and then the test's last reference destroys the second stream, making
    // two in total.
    f = TLoadedFilter {};
    second = nullptr;
    EXPECT_EQ(streamsDestroyed, before + 2);
}

TEST(StreamSourceFilter, ElementDeliversTheStreamsBytes)
{
    TLoadedFilter f = NewFilter();
    // A large random payload, so a read that stops early or repeats data fails the comparison.
    const QByteArray bytes = RandomBytes(100000);
    ComPtr<IStream> stream = MakeComObject<TTrackedStream>(bytes);
    ASSERT_EQ(f.load->Load(u"", stream.Get(), nullptr), S_OK);
    EXPECT_EQ(ReadThroughPipeline(f.element.Get()), bytes);
}

TEST(StreamSourceFilter, RandomAccessUpToTheEnd)
{
    TLoadedFilter f = NewFilter();
    const QByteArray bytes = RandomBytes(1000);
    ComPtr<IStream> stream = MakeComObject<TTrackedStream>(bytes);
    ASSERT_EQ(f.load->Load(u"", stream.Get(), nullptr), S_OK);
    TGstRef<GstPad> output = FindPad(f.element.Get(), GST_PAD_SRC, 0);
    // The element must reach READY before its pad can be activated.
    ASSERT_EQ(gst_element_set_state(f.element.Get(), GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
    // Pull mode lets the test call gst_pad_get_range directly, with no pipeline around the
    // element.
    ASSERT_TRUE(gst_pad_activate_mode(output.Get(), GST_PAD_MODE_PULL, TRUE));
    struct Case {
        guint64 offset;
        guint size;
        GstFlowReturn flow;
        // Expected flow result and number of bytes returned. For example, offset 990 with size 100
        // leaves only 1000 - 990 = 10 bytes, so the read is short but OK; offset 1000 or beyond
        // gives EOS.
        int bytes;
    } cases[] = { { 0, 100, GST_FLOW_OK, 100 }, { 990, 100, GST_FLOW_OK, 10 }, { 500, 1, GST_FLOW_OK, 1 },
        { 1000, 10, GST_FLOW_EOS, 0 }, { 1001, 10, GST_FLOW_EOS, 0 } };
    for (const Case& c : cases) {
        GstBuffer* buffer = nullptr;
        EXPECT_EQ(gst_pad_get_range(output.Get(), c.offset, c.size, &buffer), c.flow) << c.offset;
        // A buffer comes back only on success; the EOS cases leave it null.
        if (buffer) {
            GstMapInfo map;
            gst_buffer_map(buffer, &map, GST_MAP_READ);
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(map.data), qsizetype(map.size)),
                bytes.mid(int(c.offset), c.bytes));
            gst_buffer_unmap(buffer, &map);
            gst_buffer_unref(buffer);
        }
    }
    // Deactivated before the element goes to NULL, reversing the order of setup.
    gst_pad_activate_mode(output.Get(), GST_PAD_MODE_PULL, FALSE);
    gst_element_set_state(f.element.Get(), GST_STATE_NULL);
}

TEST(StreamSourceFilter, RegisteredWithRankNoneAndSurvivesAReload)
{
    // Called only so the element type is registered; the filter itself is discarded.
    NewFilter();
    GstElementFactory* factory = gst_element_factory_find(kStreamSourceFactoryName);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory)), guint(GST_RANK_NONE));
    gst_object_unref(factory);
    // Nothing picks it when a pipeline is built automatically.
    GList* sources = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_SRC, GST_RANK_MARGINAL);
    for (GList* item = sources; item; item = item->next)
        EXPECT_STRNE(GST_OBJECT_NAME(item->data), kStreamSourceFactoryName);
    gst_plugin_feature_list_free(sources);

    // The element type outlives an unload of the module; a reloaded module makes working filters again.
    UnloadStreamSourceFilterDLL();
    LoadStreamSourceFilterDLL();
    TLoadedFilter f = NewFilter();
    const QByteArray bytes = RandomBytes(5000);
    ComPtr<IStream> stream = MakeComObject<TTrackedStream>(bytes);
    ASSERT_EQ(f.load->Load(u"", stream.Get(), nullptr), S_OK);
    EXPECT_EQ(ReadThroughPipeline(f.element.Get()), bytes);
}
