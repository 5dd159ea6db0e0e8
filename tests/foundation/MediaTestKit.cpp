/*
 * Produces and measures audio for the media tests in two ways. GStreamer pipelines encode a test
 * tone to a file, decode a file while counting samples, or ask the discoverer for a duration.
 * Plain byte builders assemble RIFF/WAVE chunks, MPEG frame headers, ID3 and APE tags and MIDI
 * files by hand. Each GStreamer entry point calls MediaInitialize first and holds what it creates
 * in TGstRef handles adopted from the calls that return them. RunPipeline and DecodedSeconds share
 * one pattern: play, wait up to 60 seconds on the bus for end-of-stream or an error, then set the
 * state to NULL. The byte builders write every multi-byte number through the AppendLE/BE helpers.
 */
#include "MediaTestKit.h"

#include "platform/media/GstMedia.h"

#include <gst/pbutils/pbutils.h>

#include <QUrl>

#include <algorithm>
#include <vector>

namespace mediatest {

bool RunPipeline(const QString& description, QString* error)
{
    MediaInitialize();
    // gst_parse_launch can return an element and also set an error, so both are checked, and a
    // partly built element is unreffed before returning false.
    GError* parseError = nullptr;
    GstElement* made = gst_parse_launch(description.toUtf8().constData(), &parseError);
    if (!made || parseError) {
        if (error)
            *error = QString::fromUtf8(parseError ? parseError->message : "no pipeline");
        g_clear_error(&parseError);
        if (made)
            gst_object_unref(made);
        return false;
    }
    // The parsed element comes back with a floating reference; ref_sink turns it into a normal one
    // that the adopted handle then owns.
    auto pipeline = TGstRef<GstElement>::Adopt(GST_ELEMENT(gst_object_ref_sink(made)));
    auto bus = TGstRef<GstBus>::Adopt(gst_element_get_bus(pipeline.Get()));
    gst_element_set_state(pipeline.Get(), GST_STATE_PLAYING);
    // Returns null when 60 seconds pass with neither end-of-stream nor an error.
    auto message = TGstRef<GstMessage>::Adopt(gst_bus_timed_pop_filtered(
        bus.Get(), 60 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    bool ok = message && GST_MESSAGE_TYPE(message.Get()) == GST_MESSAGE_EOS;
    // "timed out" is written first and replaced by the bus error's text when a message did arrive,
    // which can then only be an error.
    if (!ok && error) {
        *error = QStringLiteral("timed out");
        if (message) {
            GError* busError = nullptr;
            gst_message_parse_error(message.Get(), &busError, nullptr);
            *error = QString::fromUtf8(busError ? busError->message : "error");
            g_clear_error(&busError);
        }
    }
    // The pipeline is stopped on success and on failure alike, before the handles go out of scope.
    gst_element_set_state(pipeline.Get(), GST_STATE_NULL);
    return ok;
}

bool Encode(const QString& path, double seconds, int rate, int channels, const QString& encoderChain)
{
    // Buffers each hold a tenth of a second. For 1.5 s at 44100 Hz: 4410 samples a buffer, 15
    // buffers, 66150 samples. Both divisions truncate, so 0.25 s gives 2 buffers (0.2 s).
    const int samplesPerBuffer = rate / 10;
    const int buffers = static_cast<int>(seconds * 10);
    const QString description = QStringLiteral(
        "audiotestsrc num-buffers=%1 samplesperbuffer=%2 wave=sine ! audio/x-raw,rate=%3,channels=%4 ! "
        "audioconvert ! %5 ! filesink location=\"%6\"")
                                    .arg(buffers)
                                    .arg(samplesPerBuffer)
                                    .arg(rate)
                                    .arg(channels)
                                    .arg(encoderChain, path);
    QString error;
    const bool ok = RunPipeline(description, &error);
    if (!ok)
        qWarning("encoding %s failed: %s", qPrintable(path), qPrintable(error));
    return ok;
}

namespace {

// Builds a fresh discoverer with a 30 s timeout for each call. Returns -1 when the discoverer
// cannot be made, no info comes back or the duration is invalid; any valid duration is returned as
// is, including 0.
double DiscoverOnce(const QString& path)
{
    GError* error = nullptr;
    GstDiscoverer* discoverer = gst_discoverer_new(30 * GST_SECOND, &error);
    if (!discoverer) {
        g_clear_error(&error);
        return -1;
    }
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri.constData(), &error);
    g_clear_error(&error);
    double seconds = -1;
    if (info) {
        const GstClockTime duration = gst_discoverer_info_get_duration(info);
        if (GST_CLOCK_TIME_IS_VALID(duration))
            seconds = double(duration) / GST_SECOND;
        g_object_unref(info);
    }
    g_object_unref(discoverer);
    return seconds;
}

} // namespace

double DiscovererSeconds(const QString& path)
{
    MediaInitialize();
    // Under a heavy load the discoverer now and then answers before it has the duration (0):
    // the oracle asks again rather than fail the test by chance.
    double seconds = DiscoverOnce(path);
    // At most three calls in all. Only an answer of exactly 0 is retried; -1 is returned at once.
    for (int attempt = 1; attempt < 3 && seconds == 0; ++attempt)
        seconds = DiscoverOnce(path);
    return seconds;
}

namespace {

// Shared between DecodedSeconds and the handoff callback through the signal's user data; rate
// holds the rate from the most recent caps that carried one.
struct TSampleCount {
    int64_t samples = 0;
    int rate = 0;
};

void CountSamples(GstElement*, GstBuffer* buffer, GstPad* pad, gpointer data)
{
    // The caps ask for 16-bit mono: two bytes a sample.
    auto* count = static_cast<TSampleCount*>(data);
    auto caps = TGstRef<GstCaps>::Adopt(gst_pad_get_current_caps(pad));
    // Buffers whose pad has no current caps, or caps without a rate, are left out of the count.
    if (!caps || !gst_structure_get_int(gst_caps_get_structure(caps.Get(), 0), "rate", &count->rate))
        return;
    // For example, 8820 bytes are 4410 samples.
    count->samples += int64_t(gst_buffer_get_size(buffer) / 2);
}

} // namespace

double DecodedSeconds(const QString& path)
{
    MediaInitialize();
    // The caps filter forces 16-bit little-endian mono, so CountSamples can divide bytes by two.
    // sync=false lets the sink take buffers as fast as they are decoded.
    const QString description = QStringLiteral("filesrc location=\"%1\" ! decodebin ! audioconvert ! "
                                               "audio/x-raw,format=S16LE,channels=1 ! fakesink name=counter sync=false "
                                               "signal-handoffs=true")
                                    .arg(path);
    GError* parseError = nullptr;
    GstElement* made = gst_parse_launch(description.toUtf8().constData(), &parseError);
    g_clear_error(&parseError);
    if (!made)
        return -1;
    auto pipeline = TGstRef<GstElement>::Adopt(GST_ELEMENT(gst_object_ref_sink(made)));
    auto counter = TGstRef<GstElement>::Adopt(gst_bin_get_by_name(GST_BIN(pipeline.Get()), "counter"));
    TSampleCount count;
    // count lives on this stack frame; the pipeline is set to NULL before the function returns.
    g_signal_connect(counter.Get(), "handoff", G_CALLBACK(CountSamples), &count);
    auto bus = TGstRef<GstBus>::Adopt(gst_element_get_bus(pipeline.Get()));
    gst_element_set_state(pipeline.Get(), GST_STATE_PLAYING);
    auto message = TGstRef<GstMessage>::Adopt(gst_bus_timed_pop_filtered(
        bus.Get(), 60 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    const bool ended = message && GST_MESSAGE_TYPE(message.Get()) == GST_MESSAGE_EOS;
    gst_element_set_state(pipeline.Get(), GST_STATE_NULL);
    // Both a clean end and a known rate are needed. For example, 66150 samples at 44100 Hz give
    // 1.5.
    return ended && count.rate > 0 ? double(count.samples) / count.rate : -1;
}

// Low byte first: 0x1234 appends 34 12.
void AppendLE16(QByteArray& bytes, uint16_t value)
{
    bytes.append(char(value & 0xFF)).append(char(value >> 8));
}

void AppendLE32(QByteArray& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

// Low 32 bits first, matching the little-endian order of the 32-bit halves.
void AppendLE64(QByteArray& bytes, uint64_t value)
{
    AppendLE32(bytes, uint32_t(value));
    AppendLE32(bytes, uint32_t(value >> 32));
}

// Most significant byte first, as the MIDI header and track lengths need.
void AppendBE32(QByteArray& bytes, uint32_t value)
{
    for (int i = 3; i >= 0; --i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

// The declared size is written as given, so tests can state a size that differs from the data. An
// odd-length payload gets one zero pad byte that the size does not count: 3 data bytes give a
// 12-byte chunk with size field 3.
QByteArray RiffChunk(const char (&id)[5], uint32_t declaredSize, const QByteArray& data)
{
    QByteArray chunk(id, 4);
    AppendLE32(chunk, declaredSize);
    chunk += data;
    if (data.size() & 1)
        chunk.append('\0');
    return chunk;
}

QByteArray RiffChunk(const char (&id)[5], const QByteArray& data)
{
    return RiffChunk(id, static_cast<uint32_t>(data.size()), data);
}

// The RIFF size counts "WAVE" and every chunk, but not the 8 bytes of "RIFF" and the size field
// themselves.
QByteArray WaveFile(std::initializer_list<QByteArray> chunks)
{
    QByteArray body("WAVE");
    for (const QByteArray& chunk : chunks)
        body += chunk;
    QByteArray file("RIFF");
    AppendLE32(file, static_cast<uint32_t>(body.size()));
    return file + body;
}

// Fields are written in order as 2, 2, 4, 4, 2 and 2 bytes, with no check that rate, align and
// bytesPerSecond agree, so tests can build inconsistent headers.
QByteArray WaveFormat(
    uint16_t tag, uint16_t channels, uint32_t rate, uint32_t bytesPerSecond, uint16_t align, uint16_t bits)
{
    QByteArray format;
    AppendLE16(format, tag);
    AppendLE16(format, channels);
    AppendLE32(format, rate);
    AppendLE32(format, bytesPerSecond);
    AppendLE16(format, align);
    AppendLE16(format, bits);
    return format;
}

// Length includes the four header bytes. Byte 0 is always 0xFF and the caller supplies the other
// three.
QByteArray Mp3Frame(uint8_t b1, uint8_t b2, uint8_t b3, int length)
{
    QByteArray frame(length, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(b1);
    frame[2] = char(b2);
    frame[3] = char(b3);
    return frame;
}

// A 10-byte header (version 3, no flags) followed by totalSize - 10 zero bytes. The size is stored
// as four 7-bit groups: totalSize 1034 gives body 1024, written as 00 00 08 00.
QByteArray Id3v2Tag(int totalSize)
{
    const int body = totalSize - 10;
    QByteArray tag("ID3\x03\x00\x00", 6);
    tag.append(char((body >> 21) & 0x7F))
        .append(char((body >> 14) & 0x7F))
        .append(char((body >> 7) & 0x7F))
        .append(char(body & 0x7F));
    tag.append(QByteArray(body, '\0'));
    return tag;
}

// Always 128 bytes: "TAG" followed by 125 spaces.
QByteArray Id3v1Tag()
{
    QByteArray tag("TAG");
    tag.append(QByteArray(125, ' '));
    return tag;
}

namespace {

// Four 7-bit groups, most significant first, each with a clear top bit: 8 gives 00 00 00 08.
QByteArray SyncSafe(int value)
{
    QByteArray bytes;
    for (int shift : { 21, 14, 7, 0 })
        bytes.append(char((value >> shift) & 0x7F));
    return bytes;
}

} // namespace

QByteArray Id3v2TagWithFooter(int padding)
{
    // One frame: its ID, a size of 8, two flag bytes, then 8 bytes of data (an encoding byte and a
    // 7-character title).
    QByteArray body("TIT2");
    body += SyncSafe(8);
    body.append("\0\0\x03Tessaro", 10);
    body += QByteArray(padding, '\0');
    const QByteArray flags("\x04\x00\x10", 3); // version 2.4, footer present
    // Header and footer carry the same flags and the same size. That size covers the frame and the
    // padding but neither 10-byte header nor footer.
    return QByteArray("ID3") + flags + SyncSafe(int(body.size())) + body + QByteArray("3DI") + flags
        + SyncSafe(int(body.size()));
}

QByteArray ApeTag(bool withHeader)
{
    // The item is a value length of 7, item flags of 0, the key "Title", a NUL and the 7-byte
    // value: 21 bytes.
    QByteArray item;
    AppendLE32(item, 7);
    AppendLE32(item, 0);
    item.append("Title\0Tessaro", 13);
    // Each block is 32 bytes: an 8-byte preamble, version 2000, size, item count 1, flags and 8
    // reserved zero bytes. The size is 21 + 32 = 53, counting the item and footer but not the
    // header.
    auto headerOrFooter = [&](uint32_t flags) {
        QByteArray bytes("APETAGEX");
        AppendLE32(bytes, 2000);
        AppendLE32(bytes, uint32_t(item.size() + 32)); // items and footer
        AppendLE32(bytes, 1);
        // When a header exists, both blocks get the top bit. Only the header passes the extra
        // 0x20000000.
        AppendLE32(bytes, flags | (withHeader ? 0x80000000u : 0));
        return bytes + QByteArray(8, '\0');
    };
    return (withHeader ? headerOrFooter(0x20000000) : QByteArray()) + item + headerOrFooter(0);
}

namespace {

// Seven bits a byte, most significant group first, with the top bit set on all but the last byte.
// 480 gives 83 60; 0 gives the single byte 00.
QByteArray VariableLength(uint32_t value)
{
    std::vector<char> bytes { char(value & 0x7F) };
    while (value >>= 7)
        bytes.push_back(char((value & 0x7F) | 0x80));
    std::reverse(bytes.begin(), bytes.end());
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

QByteArray MidiFile(std::initializer_list<std::pair<uint32_t, uint32_t>> tempos, uint32_t endTick)
{
    struct Event {
        uint32_t tick;
        QByteArray bytes;
    };
    std::vector<Event> events;
    for (const auto& [tick, microseconds] : tempos) {
        QByteArray tempo("\xFF\x51\x03", 3);
        // The tempo is three bytes, big-endian; each char conversion keeps the low 8 bits.
        tempo.append(char(microseconds >> 16)).append(char(microseconds >> 8)).append(char(microseconds));
        events.push_back({ tick, tempo });
    }
    events.push_back({ 0, QByteArray("\x90\x3C\x40", 3) });
    events.push_back({ endTick, QByteArray("\x80\x3C\x40", 3) });
    events.push_back({ endTick, QByteArray("\xFF\x2F\x00", 3) });
    // Events carry absolute ticks, and the stable sort keeps insertion order among equal ticks.
    // Tempos at tick 0 therefore precede the note-on, and at endTick the note-off precedes the
    // end-of-track event.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.tick < b.tick; });
    QByteArray track;
    uint32_t last = 0;
    for (const Event& event : events) {
        // Events store the delta from the previous event: ticks 0, 480, 960 become deltas 0, 480,
        // 480.
        track += VariableLength(event.tick - last) + event.bytes;
        last = event.tick;
    }
    QByteArray file("MThd");
    AppendBE32(file, 6);
    file.append("\x00\x00\x00\x01\x01\xE0", 6); // format 0, one track, 480 ticks a quarter
    file += "MTrk";
    // The track length counts only the event bytes after "MTrk" and this field.
    AppendBE32(file, static_cast<uint32_t>(track.size()));
    return file + track;
}

} // namespace mediatest
