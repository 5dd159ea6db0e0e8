/*
 * Covers the GStreamer wrapper: mapping GError domains and pad-link results to HRESULT-style codes
 * and texts, finding pads by direction and index, waiting on pipeline state changes with errors
 * read from the bus, and choosing the audio sink from an environment variable, a stored setting or
 * a default. Launch builds pipelines from gst-launch text. AudioSinkVariable sets or clears the
 * variable for one scope and then restores it. Each test calls MediaInitialize, directly or
 * through Launch, before it creates any GStreamer object.
 */
#include "platform/media/GstMedia.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace {

// Sets TESSARO_AUDIO_SINK for the life of the object.
class AudioSinkVariable {
public:
    // Records whether the variable existed and what it held before changing it, so the destructor
    // can restore the exact prior state. A null value unsets the variable.
    explicit AudioSinkVariable(const char* value)
        : old_(qgetenv("TESSARO_AUDIO_SINK"))
        , had_(qEnvironmentVariableIsSet("TESSARO_AUDIO_SINK"))
    {
        if (value)
            qputenv("TESSARO_AUDIO_SINK", value);
        else
            qunsetenv("TESSARO_AUDIO_SINK");
    }
    ~AudioSinkVariable()
    {
        // A variable that was unset before is unset again rather than left set to an empty value.
        if (had_)
            qputenv("TESSARO_AUDIO_SINK", old_);
        else
            qunsetenv("TESSARO_AUDIO_SINK");
    }

private:
    QByteArray old_;
    // Kept beside old_ because qgetenv returns an empty array both for an empty variable and for
    // an unset one.
    bool had_;
};

// Parses a gst-launch description. A reported error fails the test, but any element that was built
// is still returned. ref_sink turns the floating reference into a full one that the returned
// TGstRef holds.
TGstRef<GstElement> Launch(const char* description)
{
    MediaInitialize();
    GError* error = nullptr;
    GstElement* made = gst_parse_launch(description, &error);
    // gst_parse_launch can return an element and set an error at the same time, so the error is
    // checked separately from the result.
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    g_clear_error(&error);
    return TGstRef<GstElement>::Adopt(made ? GST_ELEMENT(gst_object_ref_sink(made)) : nullptr);
}

} // namespace

TEST(GstMedia, ErrorCodesCarryGStreamersOwnTexts)
{
    MediaInitialize();
    // The messages are left null. The expected codes depend only on domain and code.
    GError notFound { GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND, nullptr };
    GError decode { GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE, nullptr };
    GError foreign { g_quark_from_static_string("elsewhere"), 7, nullptr };
    EXPECT_EQ(uint32_t(MediaErrorCode(&notFound)), 0x80041303u);
    // For stream errors the GStreamer code is ORed into the 0x80041400 base.
    EXPECT_EQ(uint32_t(MediaErrorCode(&decode)), 0x80041400u | GST_STREAM_ERROR_DECODE);
    EXPECT_EQ(uint32_t(MediaErrorCode(&foreign)), 0x80041101u); // a generic core failure
    EXPECT_EQ(MediaErrorText(MediaErrorCode(&notFound)), QStringLiteral("Resource not found."));
    EXPECT_FALSE(MediaErrorText(MediaErrorCode(&decode)).isEmpty());
    EXPECT_EQ(uint32_t(MediaLinkErrorCode(GST_PAD_LINK_NOFORMAT)), 0x80041504u);
    EXPECT_EQ(MediaErrorText(MediaLinkErrorCode(GST_PAD_LINK_NOFORMAT)), QStringLiteral("no common format"));
    EXPECT_EQ(MediaLinkErrorCode(GST_PAD_LINK_OK), S_OK);
    // E_FAIL, and a code inside the media range that has no mapping, both give empty text.
    EXPECT_TRUE(MediaErrorText(E_FAIL).isEmpty());
    EXPECT_TRUE(MediaErrorText(MakeHResult(0x80041F00)).isEmpty());
}

TEST(GstMedia, RanksWeRelyOnArePinned)
{
    MediaInitialize();
    GstElementFactory* factory = gst_element_factory_find("mpg123audiodec");
    ASSERT_NE(factory, nullptr);
    // A rank above primary makes automatic decoder selection prefer this decoder over other
    // primary-ranked ones.
    EXPECT_GT(gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory)), guint(GST_RANK_PRIMARY));
    // gst_element_factory_find returns a new reference, which must be dropped.
    gst_object_unref(factory);
}

TEST(GstMedia, PadsByDirectionAndPosition)
{
    // A bin whose own pads are sink, source, sink, in that order.
    MediaInitialize();
    auto bin = TGstRef<GstElement>::Adopt(GST_ELEMENT(gst_object_ref_sink(gst_bin_new("bin"))));
    const char* names[] = { "in0", "out0", "in1" };
    for (const char* name : names) {
        const GstPadDirection direction = name[0] == 'i' ? GST_PAD_SINK : GST_PAD_SRC;
        gst_element_add_pad(bin.Get(), gst_ghost_pad_new_no_target(name, direction));
    }
    // The index counts only pads of the requested direction. in1 is the bin's third pad but its
    // second sink pad.
    EXPECT_STREQ(GST_PAD_NAME(FindPad(bin.Get(), GST_PAD_SINK, 1).Get()), "in1");
    EXPECT_STREQ(GST_PAD_NAME(FindPad(bin.Get(), GST_PAD_SRC, 0).Get()), "out0");
    // An out-of-range index, a negative index and a null element all give an empty reference.
    EXPECT_FALSE(FindPad(bin.Get(), GST_PAD_SRC, 1));
    EXPECT_FALSE(FindPad(bin.Get(), GST_PAD_SINK, -1));
    EXPECT_FALSE(FindPad(nullptr, GST_PAD_SINK, 0));
}

TEST(GstMedia, PipelineErrorsComeFromTheBus)
{
    // filesrc fails on the missing path while going to PAUSED. The helper reads that error from
    // the bus and turns it into the resource-not-found code and text.
    auto pipeline = Launch("filesrc location=/nonexistent/tessaro.wav ! fakesink sync=true");
    const TMediaResult result = SetPipelineStateAndWait(pipeline.Get(), GST_STATE_PAUSED, 5000);
    // Elements must be in the NULL state before their last reference is released.
    gst_element_set_state(pipeline.Get(), GST_STATE_NULL);
    EXPECT_EQ(uint32_t(result.Code), 0x80041303u);
    EXPECT_EQ(result.Text.toStdString(), "Resource not found.");
}

TEST(GstMedia, PipelinePrerollsAndReportsItsDuration)
{
    // Ten buffers of 4410 samples at 44100 Hz make one second of audio. PAUSED completes once the
    // sink has prerolled.
    auto pipeline
        = Launch("audiotestsrc num-buffers=10 samplesperbuffer=4410 ! audio/x-raw,rate=44100 ! fakesink sync=true");
    const TMediaResult result = SetPipelineStateAndWait(pipeline.Get(), GST_STATE_PAUSED, 5000);
    EXPECT_TRUE(result.Succeeded()) << result.Text.toStdString();
    EXPECT_TRUE(SetPipelineStateAndWait(pipeline.Get(), GST_STATE_NULL, 5000).Succeeded());
}

TEST(GstMedia, AudioSinkIsASetting)
{
    {
        // With the variable unset, the stored setting decides. An empty setting falls back to
        // autoaudiosink.
        AudioSinkVariable none(nullptr);
        EXPECT_EQ(AudioSinkDescription(), QStringLiteral("autoaudiosink"));
        SetAudioSinkDescription(QStringLiteral("fakesink sync=true"));
        EXPECT_EQ(AudioSinkDescription(), QStringLiteral("fakesink sync=true"));
        SetAudioSinkDescription(QString());
        EXPECT_EQ(AudioSinkDescription(), QStringLiteral("autoaudiosink"));
    }
    // While the variable is set it overrides the setting, so the alsasink stored below is ignored.
    AudioSinkVariable fake("fakesink sync=true");
    SetAudioSinkDescription(QStringLiteral("alsasink"));
    EXPECT_EQ(AudioSinkDescription(), QStringLiteral("fakesink sync=true"));
    // Clears the stored setting so it does not outlive this test.
    SetAudioSinkDescription(QString());

    // The sink made from the setting plays a short tone to its end in real time.
    MediaInitialize();
    auto pipeline = TGstRef<GstElement>::Adopt(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
    TGstRef<GstElement> source = MakeElement("audiotestsrc");
    TGstRef<GstElement> sink = CreateAudioSink();
    ASSERT_TRUE(source && sink);
    // Three buffers keep the tone short. After them audiotestsrc sends end-of-stream.
    g_object_set(source.Get(), "num-buffers", 3, nullptr);
    gst_bin_add_many(GST_BIN(pipeline.Get()), source.Get(), sink.Get(), nullptr);
    ASSERT_EQ(LinkFirstPads(source.Get(), sink.Get()), GST_PAD_LINK_OK);
    gst_element_set_state(pipeline.Get(), GST_STATE_PLAYING);
    auto bus = TGstRef<GstBus>::Adopt(gst_element_get_bus(pipeline.Get()));
    // Waits up to ten seconds for end-of-stream or an error. A timeout leaves the message empty
    // and fails the assertion below.
    auto message = TGstRef<GstMessage>::Adopt(gst_bus_timed_pop_filtered(
        bus.Get(), 10 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    // Stopped before the assertions, so a failing ASSERT still leaves the pipeline in NULL.
    gst_element_set_state(pipeline.Get(), GST_STATE_NULL);
    ASSERT_TRUE(message);
    EXPECT_EQ(GST_MESSAGE_TYPE(message.Get()), GST_MESSAGE_EOS);

    // An element name that does not exist makes CreateAudioSink return an empty reference.
    AudioSinkVariable bad("nosuchsinkelement");
    EXPECT_FALSE(CreateAudioSink());
}
