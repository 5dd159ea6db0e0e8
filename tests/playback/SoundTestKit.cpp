/*
 * Produces sound material and an audio sink setting for the player tests. Encode builds a
 * GStreamer launch line from a 440 Hz sine test source through the caller's encoder chain into a
 * file sink, runs it until end of stream or an error, and reports success only for a non-empty
 * file. MidiFile assembles a one-track MIDI file in memory, and SinkOverride sets the sink
 * environment variable for its lifetime, then restores the earlier value or the unset state when
 * destroyed.
 */
#include "SoundTestKit.h"

#include "platform/media/GstMedia.h"

#include <QFile>

#include <cmath>

namespace soundtest {

bool Encode(const QString& path, double seconds, const QString& encoderChain, int rate)
{
    MediaInitialize();
    // Each buffer holds a twentieth of a second, so the buffer count is seconds times 20: for 2.0
    // s at 22050 Hz, that is 40 buffers of 1102 samples.
    const int perBuffer = rate / 20;
    const int buffers = static_cast<int>(std::lround(seconds * 20));
    const QString description
        = QStringLiteral("audiotestsrc wave=sine freq=440 volume=0.5 samplesperbuffer=%1 num-buffers=%2 ! "
                         "audio/x-raw,rate=%3,channels=1 ! audioconvert ! %4 ! filesink location=\"%5\"")
              .arg(perBuffer)
              .arg(buffers)
              .arg(rate)
              .arg(encoderChain, path);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    // gst_parse_launch can return a pipeline together with an error, so both are released before
    // failing.
    if (error) {
        g_clear_error(&error);
        if (pipeline)
            gst_object_unref(pipeline);
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Long enough for minutes of sound through an MP3 encoder in the sanitizer build.
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 60 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    // A timeout gives no message and counts as failure, as does an error message.
    const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok && QFile(path).size() > 0;
}

QByteArray MidiFile(double seconds)
{
    // 480 ticks a quarter at the default tempo (0.5 s a quarter).
    const uint32_t ticks = static_cast<uint32_t>(std::lround(seconds * 960));
    QByteArray track;
    // Writes a MIDI variable-length number: seven bits a byte, most significant first, with the
    // top bit set on every byte but the last; 960 becomes 0x87 0x40.
    auto varLen = [&track](uint32_t value) {
        QByteArray bytes;
        bytes.prepend(static_cast<char>(value & 0x7F));
        while (value >>= 7)
            bytes.prepend(static_cast<char>((value & 0x7F) | 0x80));
        track += bytes;
    };
    varLen(0);
    track += QByteArray("\x90\x45\x60", 3);
    varLen(ticks);
    track += QByteArray("\x80\x45\x00", 3);
    varLen(0);
    track += QByteArray("\xFF\x2F\x00", 3);
    QByteArray file("MThd\0\0\0\x06\0\0\0\x01\x01\xE0", 14);
    file += "MTrk";
    const auto size = static_cast<uint32_t>(track.size());
    file += static_cast<char>(size >> 24);
    file += static_cast<char>(size >> 16);
    file += static_cast<char>(size >> 8);
    file += static_cast<char>(size);
    return file + track;
}

SinkOverride::SinkOverride(const QByteArray& description)
    : old_(qgetenv("TESSARO_AUDIO_SINK"))
    , hadOld_(qEnvironmentVariableIsSet("TESSARO_AUDIO_SINK"))
{
    qputenv("TESSARO_AUDIO_SINK", description);
}

SinkOverride::~SinkOverride()
{
    if (hadOld_)
        qputenv("TESSARO_AUDIO_SINK", old_);
    else
        qunsetenv("TESSARO_AUDIO_SINK");
}

} // namespace soundtest
