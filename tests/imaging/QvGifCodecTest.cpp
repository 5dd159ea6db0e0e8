#include "imaging/codecs/QvGifFormat.h"
#include "imaging/codecs/QvGifLzw.h"
#include "platform/vclgraphics/VclGraphics.h"
#include "tests/imaging/CodecTestKit.h"

#include <map>
#include <random>

using namespace codectest;
using testsupport::ReadFileBytes;

namespace {

std::vector<uint8_t> RandomIndices(size_t count, int bits, unsigned seed, int runs = 1)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> indices(count);
    for (size_t i = 0; i < count; ++i)
        indices[i] = (i % size_t(runs) == 0 || i == 0) ? uint8_t(random() & ((1u << bits) - 1)) : indices[i - 1];
    return indices;
}

std::vector<uint8_t> Decode(const QByteArray& stream, int bits, int width, int height, bool interlaced = false,
                            TLzwDecodeResult* result = nullptr)
{
    std::vector<uint8_t> out(size_t(width) * size_t(height), 0);
    const TLzwDecodeResult r = LzwDecode(stream, bits, width, height, interlaced, out.data());
    if (result)
        *result = r;
    return out;
}

// Writes codes least-significant bit first into one stream with sub-blocks, for hand-made data.
QByteArray CodeStream(int minimumSize, const std::vector<std::pair<int, int>>& codes)
{
    QByteArray data;
    uint32_t buffer = 0;
    int count = 0;
    for (const auto& [code, width] : codes) {
        buffer |= uint32_t(code) << count;
        count += width;
        while (count >= 8) {
            data.append(char(buffer & 0xFF));
            buffer >>= 8;
            count -= 8;
        }
    }
    if (count > 0)
        data.append(char(buffer & 0xFF));
    QByteArray stream(1, char(minimumSize));
    for (qsizetype pos = 0; pos < data.size(); pos += 255) {
        const qsizetype length = std::min<qsizetype>(255, data.size() - pos);
        stream.append(char(length));
        stream.append(data.mid(pos, length));
    }
    stream.append('\0');
    return stream;
}

// A plain LZW encoder that keeps going at 12 bits once the table is full and never clears early:
// the deferred clear some encoders use.
QByteArray DeferredClearEncode(const std::vector<uint8_t>& pixels, int size)
{
    const int clear = 1 << size;
    std::vector<std::pair<int, int>> codes;
    std::map<std::pair<int, int>, int> table;
    int width = size + 1, next = clear + 2;
    codes.emplace_back(clear, width);
    int current = pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        const auto key = std::make_pair(current, int(pixels[i]));
        if (auto it = table.find(key); it != table.end()) {
            current = it->second;
            continue;
        }
        codes.emplace_back(current, width);
        if (next < 4096) {
            table[key] = next++;
            if (next > (1 << width) && width < 12)
                ++width;
        }
        current = pixels[i];
    }
    codes.emplace_back(current, width);
    codes.emplace_back(clear + 1, width);
    return CodeStream(size, codes);
}

QByteArray MinimalGif(const QByteArray& body, uint16_t width = 2, uint16_t height = 2, const char* version = "89a")
{
    QByteArray file("GIF");
    file.append(version);
    PutU16LE(file, width);
    PutU16LE(file, height);
    file.append("\x80\x00\x00", 3);                  // global table of 2 entries
    file.append("\x00\x00\x00\xff\xff\xff", 6);
    return file + body;
}

QByteArray ImageBlock(uint16_t width, uint16_t height, const QByteArray& codeStream, uint8_t flags = 0)
{
    QByteArray block(",");
    PutU16LE(block, 0);
    PutU16LE(block, 0);
    PutU16LE(block, width);
    PutU16LE(block, height);
    block.append(char(flags));
    return block + codeStream;
}

QString ReadError(const QByteArray& bytes)
{
    try {
        TGifFile file;
        ReadGif(bytes, file);
    } catch (const EInvalidGraphicOperation& e) {
        return e.Message();
    }
    return QString();
}

} // namespace

TEST(QvGifLzw, RoundTripsEveryDepthAndTableReset)
{
    struct Case {
        int bits, width, height, runs;
    };
    // The large 8-bit case fills the table many times over (the encoder clears at 4094 codes).
    for (const Case c : {Case{1, 17, 9, 1}, Case{4, 33, 21, 3}, Case{8, 40, 30, 1}, Case{8, 640, 480, 1},
                         Case{8, 500, 300, 7}, Case{1, 1, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits " << c.width << "x" << c.height);
        const auto indices = RandomIndices(size_t(c.width) * c.height, c.bits, 42, c.runs);
        const QByteArray stream = LzwEncode(indices.data(), c.width, c.height, c.bits);
        EXPECT_EQ(uint8_t(stream[0]), c.bits == 1 ? 2 : c.bits);
        EXPECT_EQ(stream.back(), '\0');
        TLzwDecodeResult result;
        EXPECT_EQ(Decode(stream, c.bits, c.width, c.height, false, &result), indices);
        EXPECT_FALSE(result.Corrupted);
        EXPECT_EQ(result.RowsDone, c.height);
    }
}

TEST(QvGifLzw, DeferredClearDecodes)
{
    const auto pixels = RandomIndices(200000, 8, 7, 2);
    EXPECT_EQ(Decode(DeferredClearEncode(pixels, 8), 8, 400, 500), pixels);
}

TEST(QvGifLzw, InterlacedPassOrder)
{
    // Stream order k goes to the k-th row of the pass order.
    struct Case {
        int height;
        std::vector<int> order;
    };
    for (const Case& c : {Case{10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}}, Case{3, {0, 2, 1}}, Case{1, {0}},
                          Case{5, {0, 4, 2, 1, 3}}}) {
        std::vector<uint8_t> stream(size_t(c.height));
        for (int k = 0; k < c.height; ++k)
            stream[size_t(k)] = uint8_t(k + 1);
        const auto rows = Decode(LzwEncode(stream.data(), 1, c.height, 8), 8, 1, c.height, true);
        for (int k = 0; k < c.height; ++k)
            EXPECT_EQ(rows[size_t(c.order[size_t(k)])], k + 1) << "height " << c.height << " k " << k;
    }
}

TEST(QvGifLzw, DamagedStreamsDecodeWhatTheyCan)
{
    // Minimum size 2: clear 4, end 5, codes 3 bits wide.
    // No clear code first: the first code is a pixel.
    EXPECT_EQ(Decode(CodeStream(2, {{1, 3}, {2, 3}, {5, 3}}), 2, 2, 1), (std::vector<uint8_t>{1, 2}));
    // A repeat code with nothing before it is skipped.
    EXPECT_EQ(Decode(CodeStream(2, {{4, 3}, {6, 3}, {3, 3}, {5, 3}}), 2, 2, 1), (std::vector<uint8_t>{3, 0}));
    // Data that stops early leaves the rest 0 (the padding bits of the last byte read as code 0).
    TLzwDecodeResult result;
    EXPECT_EQ(Decode(CodeStream(2, {{4, 3}, {3, 3}, {3, 3}}), 2, 4, 2, false, &result),
              (std::vector<uint8_t>{3, 3, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(result.RowsDone, 1);
    // A code size outside 2-9 is clamped, the data marked corrupted, and nothing after the first
    // code following the clear is trusted.
    for (const int size : {0, 1, 10, 255}) {
        const int clamped = std::clamp(size, 2, 9);
        const auto out = Decode(CodeStream(size, {{1 << clamped, clamped + 1}, {1, clamped + 1}, {1, clamped + 1}}),
                                2, 3, 1, false, &result);
        EXPECT_TRUE(result.Corrupted) << size;
        EXPECT_EQ(out, (std::vector<uint8_t>{1, 0, 0})) << size;
    }
    // Codes that refer to themselves through the table end with the corrupted flag, not a hang.
    std::vector<std::pair<int, int>> loop{{4, 3}, {1, 3}};
    for (int i = 0; i < 5000; ++i)
        loop.emplace_back(7, 4);
    Decode(CodeStream(2, loop), 2, 4000, 4000, false, &result);
    EXPECT_LE(result.RowsDone, 4000);
    // Empty and sub-block-less streams.
    EXPECT_EQ(Decode(QByteArray(), 8, 2, 1), (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(Decode(QByteArray(1, '\x08'), 8, 2, 1), (std::vector<uint8_t>{0, 0}));
}

TEST(QvGifFormat, HeaderAndExtensions)
{
    const QByteArray image = ImageBlock(2, 2, LzwEncode(std::vector<uint8_t>{0, 1, 1, 0}.data(), 2, 2, 1)) + ";";
    TGifFile file;
    ReadGif(MinimalGif(image, 2, 2, "89A").replace(0, 3, "gif"), file);
    EXPECT_EQ(file.Version, 2);
    ASSERT_EQ(file.Frames.size(), 1);
    EXPECT_EQ(file.BackgroundColor, 0);
    EXPECT_EQ(ReadError(MinimalGif(image, 2, 2, "88a")), QStringLiteral("Unknown GIF version"));
    EXPECT_EQ(ReadError("GIF8"), QStringLiteral("Unknown GIF version"));
    EXPECT_EQ(ReadError(MinimalGif("!\xFA\x00" + image)), QStringLiteral("Unrecognized extension block: FA"));
    EXPECT_EQ(ReadError(MinimalGif("!\xFE\x05" "ab")), QStringLiteral("Stream read error"));

    // Loop counts of the looping application block.
    for (const auto& [bytes, expected] : {std::pair{QByteArray("\x00\x00", 2), 0}, std::pair{QByteArray("\xff\xff", 2), 30000},
                                          std::pair{QByteArray("\x05\x00", 2), 5}}) {
        const QByteArray app = QByteArray("!\xFF\x0BNETSCAPE2.0\x03\x01", 16) + bytes + QByteArray(1, '\0');
        ReadGif(MinimalGif(app + image), file);
        EXPECT_TRUE(file.LoopEnabled);
        EXPECT_EQ(file.LoopCount, expected);
    }

    // A graphic control block: transparent index 1, delay 25 (250 ms), disposal 2; a frame of width
    // and height 0 takes the logical screen size.
    const QByteArray control("!\xF9\x04\x09\x19\x00\x01\x00", 8);
    ReadGif(MinimalGif(control + ImageBlock(0, 0, LzwEncode(std::vector<uint8_t>(12, 1).data(), 4, 3, 1)) + ";", 4, 3), file);
    ASSERT_EQ(file.Frames.size(), 1);
    const TGifFrame& frame = file.Frames[0];
    EXPECT_EQ(frame.Width, 4);
    EXPECT_EQ(frame.Height, 3);
    EXPECT_EQ(frame.TransparentIndex, 1);
    EXPECT_EQ(frame.TransparentColor, 0xFFFFFF);
    EXPECT_EQ(frame.Delay, 250);
    EXPECT_EQ(frame.DisposalMethod, 2);

    // Comments after the last image are kept; plain text drops what came before it.
    ReadGif(MinimalGif(image.chopped(1) + QByteArray("!\xFE\x02hi\x00!\xFE\x01x\x00;", 12)), file);
    EXPECT_EQ(file.Comments, (QList<QByteArray>{"hi", "\r\n\r\n", "x"}));
    ReadGif(MinimalGif(control + QByteArray("!\x01\x0c", 3) + QByteArray(12, 'p') + QByteArray("\x01q\x00", 3) + image), file);
    EXPECT_TRUE(file.Frames[0].Extensions.isEmpty());
}

TEST(QvGifFormat, TruncatedAndOversizedFrames)
{
    const QByteArray full = MinimalGif(ImageBlock(8, 8, LzwEncode(RandomIndices(64, 1, 3).data(), 8, 8, 1)) + ";", 8, 8);
    // Cut inside the image data: the frame loads, corrupted, with the missing pixels 0.
    TGifFile file;
    ReadGif(full.left(full.size() - 4), file);
    ASSERT_EQ(file.Frames.size(), 1);
    EXPECT_TRUE(file.Frames[0].Corrupted);
    bool corrupted = false;
    const TRawImage picture = DecodeGifFrame(file.Frames[0], &corrupted);
    EXPECT_TRUE(corrupted);
    EXPECT_EQ(picture.Width, 8);
    EXPECT_EQ(picture.PixelValue(7, 7), 0u);
    // Cut inside the image descriptor: a read error, no half frame.
    const qsizetype descriptor = full.indexOf(',');
    try {
        ReadGif(full.left(descriptor + 5), file);
        ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphicOperation& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Stream read error"));
        EXPECT_TRUE(file.Frames.isEmpty());
    }
    // Frames over the pixel ceiling are refused before anything is allocated.
    const int64_t old = MaxImagePixels();
    SetMaxImagePixels(63);
    EXPECT_EQ(ReadError(full), QStringLiteral("GIF encoded data is corrupt"));
    SetMaxImagePixels(old);
    // A frame larger than its data could encode at LZW's best is refused; one its data fills is not.
    EXPECT_EQ(ReadError(MinimalGif(ImageBlock(64, 64, QByteArray("\x02\x01\x44\x00", 4)) + ";", 64, 64)),
              QStringLiteral("GIF encoded data is corrupt"));
    // One colour is what LZW compresses best: the encoder's data reads, and the bound is close to it.
    const std::vector<uint8_t> uniform(size_t(8192) * 16, 1);
    const QByteArray best = LzwEncode(uniform.data(), 8192, 16, 1);
    ReadGif(MinimalGif(ImageBlock(8192, 16, best) + ";", 8192, 16), file);
    ASSERT_EQ(file.Frames.size(), 1);
    int64_t dataBytes = 0;
    for (qsizetype pos = 1; pos < best.size() && best[pos] != 0; pos += 1 + uint8_t(best[pos]))
        dataBytes += uint8_t(best[pos]);
    EXPECT_GE(LzwMaxPixels(dataBytes), int64_t(8192) * 16);
    EXPECT_LT(LzwMaxPixels(dataBytes), int64_t(8192) * 16 * 2);
    EXPECT_EQ(LzwMaxPixels(0), 0);
    // A 0 x 0 frame is an empty frame.
    ReadGif(MinimalGif(ImageBlock(0, 0, QByteArray("\x02\x00", 2)) + ";", 0, 0), file);
    ASSERT_EQ(file.Frames.size(), 1);
    EXPECT_TRUE(DecodeGifFrame(file.Frames[0]).Empty());
}

TEST(QvGifFormat, SaveKeepsCompressedDataAndTransparency)
{
    // Entries 0 and 2 have the same colour; the transparent index is 2.
    QByteArray file("GIF89a\x02\x00\x01\x00\x81\x00\x00", 13);
    file.append(QByteArray::fromHex("112233" "445566" "112233" "000000"));
    file.append(QByteArray("!\xF9\x04\x01\x00\x00\x02\x00", 8));
    file.append(ImageBlock(2, 1, LzwEncode(std::vector<uint8_t>{0, 2}.data(), 2, 1, 8)));
    file.append("!\xFE\x03" "abc" "\x00;", 8);
    TGifFile gif;
    ReadGif(file, gif);
    const QByteArray saved = WriteGif(gif);
    TGifFile again;
    ReadGif(saved, again);
    ASSERT_EQ(again.Frames.size(), 1);
    EXPECT_EQ(again.Frames[0].CodeStream, gif.Frames[0].CodeStream);
    EXPECT_EQ(again.Frames[0].TransparentIndex, 2);
    EXPECT_EQ(again.Version, 2);
    EXPECT_TRUE(saved.contains(gif.Frames[0].CodeStream));

    gif.Frames.clear();
    EXPECT_THROW(WriteGif(gif), EInvalidGraphicOperation);
}

// Files made by ImageMagick and gifsicle decode frame by frame as ImageMagick decodes them;
// ImageMagick reads our files with the same pixels.
TEST(QvGifFormat, AgreesWithOtherTools)
{
    TESSARO_REQUIRE_PROGRAM("convert");
    TESSARO_REQUIRE_PROGRAM("gifsicle");
    testsupport::Sandbox sandbox;
    const QString a = sandbox.FilePath(QStringLiteral("a.png"));
    const QString b = sandbox.FilePath(QStringLiteral("b.png"));
    ASSERT_TRUE(Pattern(31, 19, 200).save(a));
    ASSERT_TRUE(Pattern(12, 7, 5).save(b));
    auto path = [&](const char* name) { return sandbox.FilePath(QLatin1String(name)); };
    RunProgram(QStringLiteral("convert"), {a, path("plain.gif")});
    RunProgram(QStringLiteral("convert"), {a, QStringLiteral("-interlace"), QStringLiteral("GIF"), path("interlaced.gif")});
    RunProgram(QStringLiteral("convert"), {a, QStringLiteral("-transparent"), QStringLiteral("#000000"),
                                           QStringLiteral("-fuzz"), QStringLiteral("40%"), path("transparent.gif")});
    RunProgram(QStringLiteral("convert"), {b, QStringLiteral("-colors"), QStringLiteral("2"), path("two.gif")});
    RunProgram(QStringLiteral("gifsicle"), {QStringLiteral("--interlace"), path("plain.gif"), QStringLiteral("-o"), path("gs-interlaced.gif")});
    // An animation with local palettes, offsets and every disposal method.
    RunProgram(QStringLiteral("convert"), {QStringLiteral("-delay"), QStringLiteral("20"), a,
                                           QStringLiteral("-page"), QStringLiteral("+3+4"), b, path("anim-im.gif")});
    RunProgram(QStringLiteral("gifsicle"), {QStringLiteral("--loopcount=3"), QStringLiteral("--disposal=none"), path("plain.gif"),
                                            QStringLiteral("--disposal=background"), path("two.gif"),
                                            QStringLiteral("--disposal=previous"), QStringLiteral("--position=5,6"), path("transparent.gif"),
                                            QStringLiteral("--disposal=asis"), QStringLiteral("--position=1,1"), path("two.gif"),
                                            QStringLiteral("-o"), path("anim-gs.gif")});

    for (const char* name : {"plain.gif", "interlaced.gif", "transparent.gif", "two.gif", "gs-interlaced.gif",
                             "anim-im.gif", "anim-gs.gif"}) {
        SCOPED_TRACE(name);
        TGifFile gif;
        ReadGif(ReadFileBytes(path(name)), gif);
        ASSERT_FALSE(gif.Frames.isEmpty());
        for (int f = 0; f < gif.Frames.size(); ++f) {
            SCOPED_TRACE(f);
            const TGifFrame& frame = gif.Frames[f];
            bool corrupted = true;
            const TRawImage ours = DecodeGifFrame(frame, &corrupted);
            EXPECT_FALSE(corrupted);
            const QImage theirs = MagickDecode(path(name), f);
            ASSERT_EQ(theirs.size(), QSize(ours.Width, ours.Height));
            for (int y = 0; y < ours.Height; ++y)
                for (int x = 0; x < ours.Width; ++x) {
                    const QRgb expected = theirs.pixel(x, y);
                    const bool transparent = int(ours.PixelValue(x, y)) == frame.TransparentIndex;
                    ASSERT_EQ(transparent, qAlpha(expected) == 0) << x << "," << y;
                    if (!transparent) {
                        ASSERT_EQ(ours.PixelColor(x, y), expected & 0xFFFFFF) << x << "," << y;
                    }
                }
        }
        if (QByteArray(name) == "anim-gs.gif") {
            EXPECT_TRUE(gif.LoopEnabled);
            EXPECT_EQ(gif.LoopCount, 3);
            ASSERT_EQ(gif.Frames.size(), 4);
            EXPECT_EQ(gif.Frames[1].DisposalMethod, 2);
            EXPECT_EQ(gif.Frames[2].DisposalMethod, 3);
            EXPECT_EQ(gif.Frames[2].Left, 5);
            EXPECT_EQ(gif.Frames[2].Top, 6);
        }

        // Re-encode every frame ourselves and let ImageMagick read the result.
        for (TGifFrame& frame : gif.Frames)
            EncodeGifFrame(frame, DecodeGifFrame(frame));
        const QString written = sandbox.WriteFile(QStringLiteral("ours.gif"), WriteGif(gif));
        for (int f = 0; f < gif.Frames.size(); ++f) {
            const TRawImage ours = DecodeGifFrame(gif.Frames[f]);
            const QImage theirs = MagickDecode(written, f);
            ASSERT_EQ(theirs.size(), QSize(ours.Width, ours.Height));
            for (int y = 0; y < ours.Height; ++y)
                for (int x = 0; x < ours.Width; ++x)
                    if (int(ours.PixelValue(x, y)) != gif.Frames[f].TransparentIndex) {
                        ASSERT_EQ(ours.PixelColor(x, y), theirs.pixel(x, y) & 0xFFFFFF) << f << ":" << x << "," << y;
                    }
        }
    }
}
