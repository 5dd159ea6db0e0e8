#include "MediaTestKit.h"

#include "foundation/media/QvMP3Info.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <cmath>

using namespace mediatest;

namespace {

constexpr uint8_t kMpeg1Layer3 = 0xFB; // MPEG-1, Layer III, no CRC
constexpr uint8_t k128k44100 = 0x90; // 128 kbit/s, 44,100 Hz, no padding
constexpr uint8_t kStereo = 0x00;
constexpr uint8_t kMono = 0xC0;

TMP3FrameHeader Header(uint8_t b1, uint8_t b2, uint8_t b3)
{
    const uint8_t bytes[4] = { 0xFF, b1, b2, b3 };
    TMP3FrameHeader header;
    EXPECT_TRUE(DecodeMP3FrameHeader(bytes, header));
    return header;
}

// CBR frames of 417 bytes (128 kbit/s, 44,100 Hz) filling Bytes.
QByteArray CbrAudio(int bytes, uint8_t mode = kStereo)
{
    QByteArray audio;
    while (audio.size() < bytes)
        audio += Mp3Frame(kMpeg1Layer3, k128k44100, mode, 417);
    audio.truncate(bytes);
    return audio;
}

// A first frame carrying a VBR header Tag at Offset (Xing flags and count, or a VBRI record), then CBR frames.
QByteArray WithVbrHeader(const char* tag, int offset, uint32_t flags, uint32_t frames, uint8_t mode = kStereo)
{
    QByteArray first = Mp3Frame(kMpeg1Layer3, k128k44100, mode, 417);
    QByteArray header(tag, 4);
    if (QByteArray(tag) == "VBRI") {
        header += QByteArray(10, '\0');
        AppendBE32(header, frames);
    } else {
        AppendBE32(header, flags);
        AppendBE32(header, frames);
    }
    first.replace(offset, header.size(), header);
    return first + CbrAudio(417 * 20, mode);
}

double DurationOf(const QByteArray& bytes)
{
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    TMP3InfoObject reader(&stream);
    return reader.GetDuration();
}

// Frames of MPEG-1 Layer III at 44,100 Hz by bit-rate index: 1 is 32 kbit/s (104 bytes), 9 is 128 kbit/s (417
// bytes), 10 is 160 kbit/s (522 bytes).
QByteArray FramesAt(int bitRateIndex, int count)
{
    static const int lengths[16] = { 0, 104, 0, 0, 0, 0, 0, 0, 0, 417, 522 };
    QByteArray frames;
    for (int i = 0; i < count; ++i)
        frames += Mp3Frame(kMpeg1Layer3, uint8_t(bitRateIndex << 4), kStereo, lengths[bitRateIndex]);
    return frames;
}

int64_t TrailingTagSize(const QByteArray& bytes)
{
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    return TTrailingTagsInfoObject(&stream).TagSize();
}

} // namespace

TEST(MP3FrameHeader, FieldsTablesAndLengths)
{
    struct Case {
        uint8_t b1, b2, b3;
        int bitRate, sampleRate, samples, length, xingOffset;
    } cases[] = {
        { kMpeg1Layer3, k128k44100, kStereo, 128, 44100, 1152, 417, 36 },
        { kMpeg1Layer3, 0x92, kMono, 128, 44100, 1152, 418, 21 }, // padding, mono
        { 0xF3, 0x40, kStereo, 32, 22050, 576, 104, 21 }, // MPEG-2 Layer III
        { 0xF3, 0x40, kMono, 32, 22050, 576, 104, 13 },
        { 0xE3, 0x18, kStereo, 8, 8000, 576, 72, 21 }, // MPEG-2.5 Layer III
        { 0xFD, 0xA4, kStereo, 192, 48000, 1152, 576, 36 }, // MPEG-1 Layer II
        { 0xFF, 0x12, kStereo, 32, 44100, 384, 36, 36 }, // Layer I: 8 slots + 1 padding slot
        { 0xFF, 0xE8, kStereo, 448, 32000, 384, 168 * 4, 36 }, // Layer I at the top rate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.b1) << " " << int(c.b2));
        const TMP3FrameHeader header = Header(c.b1, c.b2, c.b3);
        EXPECT_EQ(MP3BitRateKbps(header), c.bitRate);
        EXPECT_EQ(MP3SampleRateHz(header), c.sampleRate);
        EXPECT_EQ(MP3SamplesPerFrame(header), c.samples);
        EXPECT_EQ(MP3FrameLength(header), c.length);
        EXPECT_EQ(MP3XingOffset(header), c.xingOffset);
    }
}

TEST(MP3FrameHeader, RefusesReservedAndFreeFormat)
{
    const uint8_t refused[][4] = {
        { 0xFE, 0xFB, 0x90, 0x00 }, // no sync
        { 0xFF, 0xDB, 0x90, 0x00 }, // sync bits incomplete
        { 0xFF, 0xEB, 0x90, 0x00 }, // reserved version
        { 0xFF, 0xF9, 0x90, 0x00 }, // reserved layer
        { 0xFF, 0xFB, 0x00, 0x00 }, // free format
        { 0xFF, 0xFB, 0xF0, 0x00 }, // bit-rate index 15
        { 0xFF, 0xFB, 0x9C, 0x00 }, // reserved sample rate
        { 0xFF, 0xFB, 0x90, 0x02 }, // reserved emphasis
    };
    for (const auto& bytes : refused) {
        TMP3FrameHeader header;
        EXPECT_FALSE(DecodeMP3FrameHeader(bytes, header))
            << std::hex << int(bytes[1]) << int(bytes[2]) << int(bytes[3]);
    }
}

TEST(MP3Duration, ConstantBitRateWithTagsAtBothEnds)
{
    // 1,280,000 bytes of 128 kbit/s audio after a 1,024-byte ID3v2 tag, with an ID3v1 tag: 80 s.
    const QByteArray file = Id3v2Tag(1024) + CbrAudio(1280000) + Id3v1Tag();
    EXPECT_DOUBLE_EQ(DurationOf(file), 80.0);
}

TEST(MP3Duration, VbrHeaders)
{
    const double xing3000 = 3000.0 * 1152 / 44100; // about 78.367 s
    struct Case {
        const char* name;
        QByteArray file;
        double expected;
    } cases[] = {
        { "Xing stereo", WithVbrHeader("Xing", 36, 0x0F, 3000), xing3000 },
        { "Xing mono", WithVbrHeader("Xing", 21, 0x01, 3000, kMono), xing3000 },
        { "VBRI stereo", WithVbrHeader("VBRI", 36, 0, 3000), xing3000 },
        { "VBRI mono, still 36 bytes in", WithVbrHeader("VBRI", 36, 0, 3000, kMono), xing3000 },
        // No VBR header: the size and the bit rate decide (21 frames of 417 bytes).
        { "Info is not a VBR header", WithVbrHeader("Info", 36, 0x0F, 3000), 21 * 417 * 8 / 128000.0 },
        { "Xing without the frame flag", WithVbrHeader("Xing", 36, 0x0E, 3000), 21 * 417 * 8 / 128000.0 },
        { "Xing with 0 frames", WithVbrHeader("Xing", 36, 0x01, 0), 21 * 417 * 8 / 128000.0 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DurationOf(c.file), c.expected, 1e-9) << c.name;
}

TEST(MP3Duration, SkipsJunkFalseSyncsAndBadTags)
{
    const QByteArray audio = CbrAudio(417 * 40);
    // A false sync: a header whose successor is not where its length says.
    QByteArray falseSync = Mp3Frame(kMpeg1Layer3, k128k44100, kStereo, 4) + QByteArray(200, '\x11');
    struct Case {
        const char* name;
        QByteArray file;
        int64_t offset;
        double expected;
    } cases[] = {
        { "500 bytes of junk", Id3v2Tag(100) + QByteArray(500, '\x55') + audio, 500, audio.size() * 8 / 128000.0 },
        { "false sync", falseSync + audio, falseSync.size(), audio.size() * 8 / 128000.0 },
        // An ID3v2 size beyond the file counts as 0: the frame is then 10 bytes in.
        { "ID3v2 larger than the file", Id3v2Tag(10).replace(6, 4, QByteArray("\x7F\x7F\x7F\x7F", 4)) + audio, 10,
            audio.size() * 8 / 128000.0 },
    };
    for (const Case& c : cases) {
        TMemoryStream stream;
        stream.WriteBuffer(c.file.constData(), c.file.size());
        TMP3InfoObject reader(&stream);
        ASSERT_TRUE(reader.Frame().Found) << c.name;
        EXPECT_EQ(reader.Frame().Offset, c.offset) << c.name;
        EXPECT_NEAR(reader.GetDuration(), c.expected, 1e-9) << c.name;
    }
}

TEST(MP3Duration, FramesFoundOnlyInTheMiddleWindow)
{
    // 4,000 bytes of junk hide the start; the search then looks in the middle of the file.
    const QByteArray file = QByteArray(4000, '\0') + CbrAudio(417 * 30);
    TMemoryStream stream;
    stream.WriteBuffer(file.constData(), file.size());
    TMP3InfoObject reader(&stream);
    ASSERT_TRUE(reader.Frame().Found);
    EXPECT_GT(reader.GetDuration(), 0.0);
}

TEST(MP3Duration, NothingFoundOrTooShort)
{
    EXPECT_EQ(DurationOf(QByteArray(5000, '\xFF')), 0.0); // syncs everywhere, but never a valid header
    EXPECT_EQ(DurationOf(QByteArray()), 0.0);
    // A file shorter than a window is still searched in what it has.
    EXPECT_NEAR(DurationOf(CbrAudio(417 * 3)), 417 * 3 * 8 / 128000.0, 1e-9);
}

TEST(MP3Duration, FramesStraddlingTheWindowEndAreNotConfirmedOutsideIt)
{
    // The only candidate starts at the last offset tried; its 1,728-byte frame (Layer II, 384 kbit/s, 32 kHz)
    // puts its successor at 3,457, partly past the 3,458 bytes read.
    QByteArray file(kMP3WindowStarts - 1, '\0');
    file += Mp3Frame(0xFD, 0xE8, kStereo, 1728) + Mp3Frame(0xFD, 0xE8, kStereo, 1728);
    const std::span<const uint8_t> window(reinterpret_cast<const uint8_t*>(file.constData()), kMP3WindowSize);
    EXPECT_FALSE(FindMP3Frame(window).Found);
}

TEST(MP3Duration, TagsAtTheEndAreNotAudio)
{
    const QByteArray audio = CbrAudio(417 * 40);
    const QByteArray id3v2 = Id3v2TagWithFooter(900);
    const QByteArray ape = ApeTag(true);
    struct Case {
        const char* name;
        QByteArray tags;
        int64_t size;
    } cases[] = {
        { "ID3v1", Id3v1Tag(), 128 },
        { "ID3v2 with footer", id3v2, id3v2.size() },
        { "APEv2 with header", ape, ape.size() },
        { "APEv2 without header, then ID3v1", ApeTag(false) + Id3v1Tag(), ApeTag(false).size() + 128 },
        { "ID3v2, APEv2 and ID3v1", id3v2 + ape + Id3v1Tag(), id3v2.size() + ape.size() + 128 },
        // Sizes reaching before the file's start, and a footer size with a byte that is not sync-safe.
        { "APEv2 larger than the file", ApeTag(false).replace(21 + 12, 4, QByteArray("\xFF\xFF\xFF\x7F", 4)), 0 },
        { "ID3v2 footer larger than the file", QByteArray("3DI\x04\x00\x10\x7F\x7F\x7F\x7F", 10), 0 },
        { "ID3v2 footer size not sync-safe", QByteArray("3DI\x04\x00\x10\x00\x00\x00\x80", 10), 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrailingTagSize(audio + c.tags), c.size) << c.name;
        const double seconds = double(audio.size() + c.tags.size() - c.size) * 8 / 128000;
        EXPECT_NEAR(DurationOf(audio + c.tags), seconds, 1e-9) << c.name;
    }
}

TEST(MP3Duration, ChangingBitRatesWithoutFrameCountAreWalked)
{
    constexpr double kFrameSeconds = 1152.0 / 44100;
    struct Case {
        const char* name;
        QByteArray file;
        bool walked;
        double expected;
    } cases[] = {
        { "constant bit rate stays on the size rule", CbrAudio(417 * 300), false, 417 * 300 * 8 / 128000.0 },
        { "alternating bit rates", (FramesAt(9, 1) + FramesAt(10, 1)).repeated(150), true, 300 * kFrameSeconds },
        // 200 quiet frames hide the change from the first frames; the points inside the file show it.
        { "a quiet start", FramesAt(1, 200) + (FramesAt(9, 3) + FramesAt(10, 1)).repeated(100), true,
            600 * kFrameSeconds },
        { "damaged bytes inside are skipped",
            FramesAt(9, 50) + FramesAt(10, 50) + QByteArray(300, '3') + FramesAt(9, 50), true, 150 * kFrameSeconds },
        { "tags at both ends", Id3v2Tag(700) + FramesAt(10, 70) + FramesAt(9, 70) + ApeTag(true) + Id3v1Tag(), true,
            140 * kFrameSeconds },
        // The "Xing" frame count, when there is one, is taken as it stands.
        { "a Xing count wins", WithVbrHeader("Xing", 36, 0x01, 3000) + FramesAt(10, 10), false, 3000 * kFrameSeconds },
    };
    for (const Case& c : cases) {
        TMemoryStream stream;
        stream.WriteBuffer(c.file.constData(), c.file.size());
        TMP3InfoObject reader(&stream);
        EXPECT_EQ(reader.Walked(), c.walked) << c.name;
        EXPECT_NEAR(reader.GetDuration(), c.expected, 1e-9) << c.name;
    }
}

class MP3Files : public testsupport::SandboxTest { };

// The tags appended to a 1-second file with GStreamer's own encoder change nothing.
TEST_F(MP3Files, TrailingTagsAgreeWithGStreamer)
{
    const QString plain = sandbox.FilePath(QStringLiteral("plain.mp3"));
    ASSERT_TRUE(Encode(plain, 1.0, 44100, 2, QStringLiteral("lamemp3enc target=bitrate bitrate=128 cbr=true")));
    const double expected = DiscovererSeconds(plain);
    ASSERT_GT(expected, 0);
    const QByteArray audio = testsupport::ReadFileBytes(plain);
    const struct {
        const char* name;
        QByteArray tags;
    } cases[] = {
        { "id3v1.mp3", Id3v1Tag() },
        { "id3v2-footer.mp3", Id3v2TagWithFooter(2000) },
        { "ape.mp3", ApeTag(true) },
        { "all.mp3", Id3v2TagWithFooter(100) + ApeTag(false) + Id3v1Tag() },
    };
    for (const auto& c : cases) {
        const QString path = sandbox.WriteFile(QString::fromLatin1(c.name), audio + c.tags);
        EXPECT_NEAR(GetMediaDuration(path), expected, 1e-6) << c.name;
    }
}

// A variable bit rate without a frame count, against the length GStreamer decodes from the whole file (its
// discoverer only estimates such files, from the frames it happens to read first).
TEST_F(MP3Files, VariableBitRateWithoutHeaderAgreesWithGStreamer)
{
    const QString vbr = sandbox.FilePath(QStringLiteral("vbr.mp3"));
    ASSERT_TRUE(Encode(vbr, 30.0, 44100, 2, QStringLiteral("lamemp3enc target=quality quality=2")));
    const QString mono = sandbox.FilePath(QStringLiteral("mpeg2-mono.mp3"));
    ASSERT_TRUE(Encode(mono, 8.0, 22050, 1, QStringLiteral("lamemp3enc target=quality quality=5")));
    const QString quiet = sandbox.FilePath(QStringLiteral("quiet.mp3"));
    ASSERT_TRUE(RunPipeline(QStringLiteral("audiotestsrc num-buffers=40 samplesperbuffer=4410 wave=silence ! "
                                           "audio/x-raw,rate=44100,channels=2 ! audioconvert ! "
                                           "lamemp3enc target=quality quality=2 ! filesink location=\"%1\"")
                                .arg(quiet)));
    // Four quiet seconds before the tone, and tags after it.
    const QString quietStart = sandbox.WriteFile(QStringLiteral("quiet-start.mp3"),
        testsupport::ReadFileBytes(quiet) + testsupport::ReadFileBytes(vbr) + ApeTag(true) + Id3v1Tag());
    for (const QString& path : { vbr, mono, quietStart }) {
        const double expected = DecodedSeconds(path);
        ASSERT_GT(expected, 0) << path.toStdString();
        EXPECT_NEAR(GetMediaDuration(path), expected, 1e-6) << path.toStdString();
    }
}

TEST_F(MP3Files, SizesBeyond256MegabytesAreFine)
{
    // A sparse file of 300,000,000 bytes that starts with CBR frames.
    const QString path = sandbox.WriteFile(QStringLiteral("big.mp3"), CbrAudio(417 * 10));
    ASSERT_TRUE(QFile::resize(path, 300000000));
    EXPECT_NEAR(GetMediaDuration(path), 300000000.0 * 8 / 128000, 1e-6);
}

// Against the length GStreamer decodes, which a loaded machine cannot cut short as it can the
// discoverer's (it answered 0 three times running under load); encoders' padding stays within a frame.
TEST_F(MP3Files, AgreeWithGStreamerOnEncodedFiles)
{
    struct Case {
        const char* name;
        int rate, channels;
        const char* chain;
    } cases[] = {
        { "cbr.mp3", 44100, 2, "lamemp3enc target=bitrate bitrate=128 cbr=true" },
        { "vbr-xing.mp3", 44100, 2, "lamemp3enc target=quality quality=2 ! xingmux" },
        { "mpeg2-mono.mp3", 22050, 1, "lamemp3enc target=bitrate bitrate=32 cbr=true" },
        { "mpeg25.mp3", 8000, 1, "lamemp3enc target=bitrate bitrate=16 cbr=true" },
        { "tags.mp3", 44100, 2, "lamemp3enc target=bitrate bitrate=96 cbr=true ! id3mux write-v1=true write-v2=true" },
        { "layer2.mp3", 48000, 2, "avenc_mp2 bitrate=192000" },
    };
    for (const Case& c : cases) {
        const QString path = sandbox.FilePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(Encode(path, 6.0, c.rate, c.channels, QString::fromLatin1(c.chain))) << c.name;
        const double expected = DecodedSeconds(path);
        ASSERT_GT(expected, 0) << c.name;
        const double frame = (c.rate >= 32000 ? 1152.0 : 576.0) / c.rate;
        EXPECT_NEAR(GetMediaDuration(path), expected, std::max(expected * 0.01, frame)) << c.name;
    }
}
