/*
 * Tests the media helpers. It checks that result codes raise an Exception whose message is "Error:
 * h" plus the code in hex, a dot and a text. It also checks that pins are found by direction and
 * index on a GStreamer bin, and that each ConnectFilters failure maps to its own code and text.
 * RaisedText turns a call into the raised message or a marker, and Make builds an element and
 * flags a failed factory.
 */
#include "foundation/media/QvDirectShowUtils.h"
#include "platform/vcl/SysUtils.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Only Exception is caught, so other exception types leave the test. The marker cannot equal any
// expected message, because those all start with "Error:".
QString RaisedText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Exception& error) {
        return error.Message();
    }
    return QStringLiteral("(nothing raised)");
}

TGstRef<GstElement> Make(const char* factory)
{
    TGstRef<GstElement> element = MakeElement(factory);
    // This is EXPECT rather than ASSERT, so the test goes on, possibly with an empty reference.
    EXPECT_TRUE(element) << factory;
    return element;
}

} // namespace

TEST(DirectShowUtils, CheckDirectShowResult)
{
    EXPECT_EQ(RaisedText([] { CheckDirectShowResult(S_OK); }), QStringLiteral("(nothing raised)"));
    EXPECT_EQ(RaisedText([] { CheckDirectShowResult(S_FALSE); }), QStringLiteral("(nothing raised)"));
    // A code nobody has a text for still raises, with an empty text part.
    EXPECT_EQ(RaisedText([] { CheckDirectShowResult(E_FAIL); }), QStringLiteral("Error: h80004005. "));
    // Only the domain and code are set; the message pointer is null.
    GError notFound { GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND, nullptr };
    EXPECT_EQ(RaisedText([&] { CheckDirectShowResult(MediaErrorCode(&notFound)); }),
        QStringLiteral("Error: h80041303. Resource not found."));
    EXPECT_EQ(
        RaisedText([] { CheckDirectShowResult(MakeHResult(0x8004100A), QStringLiteral("Could not open \"a.mid\".")); }),
        QStringLiteral("Error: h8004100a. Could not open \"a.mid\"."));
    EXPECT_EQ(GetDirectShowErrorText(MediaErrorCode(&notFound)), QStringLiteral("Resource not found."));
}

TEST(DirectShowUtils, PinsByDirection)
{
    // A filter with one output and two inputs.
    MediaInitialize();
    // gst_object_ref_sink turns the floating reference into one owned reference, which Adopt then
    // takes over.
    auto filter = TGstRef<GstElement>::Adopt(GST_ELEMENT(gst_object_ref_sink(gst_bin_new(nullptr))));
    gst_element_add_pad(filter.Get(), gst_ghost_pad_new_no_target("a", GST_PAD_SINK));
    gst_element_add_pad(filter.Get(), gst_ghost_pad_new_no_target("b", GST_PAD_SRC));
    gst_element_add_pad(filter.Get(), gst_ghost_pad_new_no_target("c", GST_PAD_SINK));
    // The bin has a single output, so output index 1 finds nothing.
    EXPECT_FALSE(GetOutPin(filter.Get(), 1));
    EXPECT_STREQ(GST_PAD_NAME(GetOutPin(filter.Get(), 0).Get()), "b");
    EXPECT_STREQ(GST_PAD_NAME(GetInPin(filter.Get(), 0).Get()), "a");
    EXPECT_STREQ(GST_PAD_NAME(GetInPin(filter.Get(), 1).Get()), "c");
    // Indices count only pads of the given direction, in the order they were added, so sink index
    // 1 is "c" as in GetInPin.
    EXPECT_STREQ(GST_PAD_NAME(FindPin(filter.Get(), GST_PAD_SINK, 1).Get()), "c");
}

TEST(DirectShowUtils, ConnectFilters)
{
    MediaInitialize();
    auto graph = TGstRef<GstElement>::Adopt(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
    auto* bin = GST_BIN(graph.Get());
    TGstRef<GstElement> tone = Make("audiotestsrc");
    TGstRef<GstElement> convert = Make("audioconvert");
    TGstRef<GstElement> video = Make("videoconvert");
    TGstRef<GstElement> sink = Make("fakesink");
    // This element is deliberately not added to the bin, to provoke the hierarchy error.
    TGstRef<GstElement> outside = Make("fakesink");
    gst_bin_add_many(bin, tone.Get(), convert.Get(), video.Get(), sink.Get(), nullptr);

    EXPECT_EQ(RaisedText([&] { ConnectFilters(bin, tone.Get(), video.Get()); }),
        QStringLiteral("Error: h80041504. no common format"));
    EXPECT_EQ(
        RaisedText([&] { ConnectFilters(bin, sink.Get(), convert.Get()); }), QStringLiteral("Error: h80004003. "));
    EXPECT_EQ(RaisedText([&] { ConnectFilters(bin, convert.Get(), outside.Get()); }),
        QStringLiteral("Error: h80041501. wrong hierarchy"));
    // These links must come first: once the tone output is linked, the later tone-to-video attempt
    // reports "was linked" instead of the format error.
    ConnectFilters(bin, tone.Get(), convert.Get());
    ConnectFilters(bin, convert.Get(), sink.Get());
    EXPECT_TRUE(gst_pad_is_linked(GetInPin(sink.Get(), 0).Get()));
    EXPECT_EQ(RaisedText([&] { ConnectFilters(bin, tone.Get(), video.Get()); }),
        QStringLiteral("Error: h80041502. was linked"));
}
