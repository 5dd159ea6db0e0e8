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

class MP3Files : public testsupport::SandboxTest { };

TEST_F(MP3Files, SizesBeyond256MegabytesAreFine)
{
    // A sparse file of 300,000,000 bytes that starts with CBR frames.
    const QString path = sandbox.WriteFile(QStringLiteral("big.mp3"), CbrAudio(417 * 10));
    ASSERT_TRUE(QFile::resize(path, 300000000));
    EXPECT_NEAR(GetMediaDuration(path), 300000000.0 * 8 / 128000, 1e-6);
}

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
        const double expected = DiscovererSeconds(path);
        ASSERT_GT(expected, 0) << c.name;
        const double frame = (c.rate >= 32000 ? 1152.0 : 576.0) / c.rate;
        EXPECT_NEAR(GetMediaDuration(path), expected, std::max(expected * 0.01, frame)) << c.name;
    }
}
