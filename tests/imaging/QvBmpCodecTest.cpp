/*
 * Checks the BMP decoder and encoder against the BMP Suite files, hand-built headers and
 * ImageMagick. BmpBuilder writes a file header, an info header of any size, a palette and raw
 * pixel bytes, so single fields can take values no writer produces. ErrorOf runs DecodeBmp and
 * turns an EQvBmpGraphicException into its message, returning a null string when decoding
 * succeeds. The suite tests compare decoded pixels with PNG references, the builder tests check
 * layouts, header checks and run-length streams, and the round-trip and ImageMagick tests feed
 * EncodeBmp output back through a decoder.
 */
#include "imaging/codecs/QvBmpCodec.h"
#include "platform/vclgraphics/VclGraphics.h"
#include "tests/imaging/CodecTestKit.h"

#include <QDir>
#include <QFile>

using namespace codectest;
using testsupport::TestDataPath;
using testsupport::ReadFileBytes;

namespace {

// A BMP file built field by field, for cases no tool writes.
struct BmpBuilder {
    // Build writes 40 bytes of fields and pads with zeros up to this size; for example, 124 adds
    // 84 zero bytes.
    uint32_t headerSize = 40;
    // The defaults are 2 by 2 at 24 bits: each row of 6 bytes pads to 8, so the full pixel area is
    // 16 bytes.
    int32_t width = 2;
    int32_t height = 2;
    uint16_t planes = 1;
    uint16_t bits = 24;
    uint32_t compression = 0;
    // Written for both axes; 3780 pixels per metre is about 96 dots per inch (3780 / 39.37).
    int32_t xPels = 3780;
    // Written as the colour count; the palette bytes come from palette, four per entry.
    uint32_t clrUsed = 0;
    QByteArray palette;
    QByteArray pixels;
    // At 0 or more, this replaces the pixel offset that Build computes.
    int64_t offBitsOverride = -1;

    // Lays out the 14-byte file header, the info header, the palette and the pixels back to back,
    // all little-endian. The size-image field is always the length of pixels, whatever the width
    // and height claim.
    QByteArray Build() const
    {
        QByteArray header;
        PutU32LE(header, headerSize);
        PutU32LE(header, uint32_t(width));
        PutU32LE(header, uint32_t(height));
        PutU16LE(header, planes);
        PutU16LE(header, bits);
        PutU32LE(header, compression);
        PutU32LE(header, uint32_t(pixels.size()));
        PutU32LE(header, uint32_t(xPels));
        PutU32LE(header, uint32_t(xPels));
        PutU32LE(header, clrUsed);
        PutU32LE(header, 0);
        // qsizetype keeps the subtraction signed; a headerSize of 5000 appends 4960 zero bytes.
        header.append(QByteArray(qsizetype(headerSize) - 40, '\0'));
        // The default offset for a 40-byte header with no palette is 14 + 40 + 0 = 54.
        const uint32_t offBits = offBitsOverride >= 0 ? uint32_t(offBitsOverride)
                                                      : uint32_t(14 + header.size() + palette.size());
        QByteArray file("BM");
        // The file-size field covers every byte that follows in the returned array.
        PutU32LE(file, uint32_t(14 + header.size() + palette.size() + pixels.size()));
        PutU32LE(file, 0);
        PutU32LE(file, offBits);
        return file + header + palette + pixels;
    }
};

// Only the BMP exception is caught, so any other exception still fails the calling test.
QString ErrorOf(const QByteArray& file)
{
    try {
        DecodeBmp(file);
    } catch (const EQvBmpGraphicException& e) {
        return e.Message();
    }
    return QString();
}

// Resolves a path inside the bmpsuite folder of the test data.
QString Suite(const QString& relative)
{
    return TestDataPath(QStringLiteral("bmpsuite/") + relative);
}

} // namespace

// The good files of the BMP Suite match their reference renderings: exactly for palette and 24/32-bit
// files, within 1 for 16-bit and bit-field files (the expansion of 5- and 6-bit channels rounds).
TEST(QvBmpCodec, SuiteGoodFilesMatchReferences)
{
    struct Case {
        const char* file;
        const char* reference;
        int tolerance;
    };
    // Files and references are named separately, so several encodings can be checked against one
    // rendering.
    const Case cases[] = {
        {"pal1", "pal1", 0},          {"pal1bg", "pal1bg", 0},       {"pal1wb", "pal1", 0},
        {"pal4", "pal4", 0},          {"pal4gs", "pal4gs", 0},       {"pal4rle", "pal4", 0},
        {"pal8-0", "pal8", 0},        {"pal8", "pal8", 0},           {"pal8gs", "pal8gs", 0},
        {"pal8nonsquare", "pal8nonsquare-e", 0},                      {"pal8rle", "pal8", 0},
        {"pal8topdown", "pal8", 0},   {"pal8v4", "pal8", 0},         {"pal8v5", "pal8", 0},
        {"pal8w124", "pal8w124", 0},  {"pal8w125", "pal8w125", 0},   {"pal8w126", "pal8w126", 0},
        {"rgb16-565", "rgb16-565", 1}, {"rgb16-565pal", "rgb16-565", 1}, {"rgb16", "rgb16", 1},
        {"rgb16bfdef", "rgb16", 1},   {"rgb24", "rgb24", 0},         {"rgb24pal", "rgb24", 0},
        {"rgb32", "rgb24", 0},        {"rgb32bf", "rgb24", 0},       {"rgb32bfdef", "rgb24", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray bytes = ReadFileBytes(Suite(QStringLiteral("g/%1.bmp").arg(QLatin1String(c.file))));
        QImage reference(Suite(QStringLiteral("reference/%1.png").arg(QLatin1String(c.reference))));
        // An ASSERT inside the loop ends the whole test, not just this case, when a reference PNG
        // cannot be loaded.
        ASSERT_FALSE(reference.isNull());
        const TRawImage picture = DecodeBmp(bytes);
        EXPECT_LE(MaxRgbDifference(picture, reference), c.tolerance);
    }
    // Core (OS/2) headers are refused by design.
    EXPECT_EQ(ErrorOf(ReadFileBytes(Suite(QStringLiteral("g/pal8os2.bmp")))), QStringLiteral("OS/2 bitmap format not supported"));
}

// Questionable and bad files either decode or fail with the format's own message; the sanitizers
// catch any overrun. Files that are plainly broken fail.
TEST(QvBmpCodec, SuiteQuestionableAndBadFilesFailCleanly)
{
    // Every .bmp in the q and b folders is tried. A success only has to produce exactly
    // BytesPerRow × Height pixel bytes, and only the BMP exception counts as a clean failure.
    for (const QString& folder : {QStringLiteral("q"), QStringLiteral("b")}) {
        const QDir dir(Suite(folder));
        for (const QString& name : dir.entryList({QStringLiteral("*.bmp")}, QDir::Files)) {
            SCOPED_TRACE(name.toStdString());
            try {
                const TRawImage picture = DecodeBmp(ReadFileBytes(dir.filePath(name)));
                EXPECT_EQ(int64_t(picture.Bits.size()), int64_t(picture.BytesPerRow) * picture.Height);
            } catch (const EQvBmpGraphicException&) {
            }
        }
    }
    // These files must not merely fail; they must give the generic message.
    for (const char* name : {"badbitcount", "badplanes", "badwidth", "reallybig", "rletopdown"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ErrorOf(ReadFileBytes(Suite(QStringLiteral("b/%1.bmp").arg(QLatin1String(name))))),
                  QStringLiteral("Bitmap image is not valid"));
    }
    // A questionable palette of 300 entries is clamped to the 256 an 8-bit file can index.
    const TRawImage oversize = DecodeBmp(ReadFileBytes(Suite(QStringLiteral("q/pal8oversizepal.bmp"))));
    // 300 entries are clamped to 2^8 = 256.
    EXPECT_EQ(oversize.Palette.size(), 256u);
    EXPECT_EQ(MaxRgbDifference(oversize, QImage(Suite(QStringLiteral("reference/pal8.png")))), 0);
}

TEST(QvBmpCodec, DirectPathLayouts)
{
    // 24 bits: 32-bit picture with alpha 255, bottom-up rows, 3780 pixels per metre = 96 dpi.
    BmpBuilder b;
    // Two bottom-up rows of two 24-bit pixels, each row 6 bytes plus 2 padding bytes.
    b.pixels = QByteArray::fromHex("0102030405060000" "0a0b0c0d0e0f0000");
    TBmpFileInfo info;
    TRawImage p = DecodeBmp(b.Build(), &info);
    EXPECT_EQ(info.BitCount, 24);
    EXPECT_EQ(info.Compression, 0u);
    ASSERT_EQ(p.BitsPerPixel, 32);
    EXPECT_EQ(p.XResolution, 96);
    // Row 0 of the result is the second stored row, because a positive height stores the bottom
    // row first; each pixel gains an alpha byte of ff.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(p.ScanLine(0)), 8), QByteArray::fromHex("0a0b0cff0d0e0fff"));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(p.ScanLine(1)), 8), QByteArray::fromHex("010203ff040506ff"));

    // 32 bits top-down with a 124-byte header: the fourth byte is kept as stored.
    b.headerSize = 124;
    // The 124-byte header adds 84 zero bytes after the 40 written. Height -2 makes the rows
    // top-down, so ScanLine(0) is the first stored row, and two 32-bit pixels fill 8 bytes with no
    // padding.
    b.bits = 32;
    b.height = -2;
    b.pixels = QByteArray::fromHex("0102031104050622" "0708093310111244");
    p = DecodeBmp(b.Build());
    ASSERT_EQ(p.BitsPerPixel, 32);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(p.ScanLine(0)), 8), QByteArray::fromHex("0102031104050622"));

    // 8 bits keep the palette; a colour count above 2^bits is clamped.
    BmpBuilder pal;
    // A one-bit row of 9 pixels uses 2 bytes and pads to 4. clrUsed 1000 is above 2^1, so only the
    // two palette entries are kept.
    pal.bits = 1;
    pal.clrUsed = 1000;
    pal.palette = QByteArray::fromHex("00000000" "ffffff00");
    pal.width = 9;
    pal.height = 1;
    pal.pixels = QByteArray::fromHex("a5800000");
    p = DecodeBmp(pal.Build());
    ASSERT_EQ(p.BitsPerPixel, 1);
    // Palette words are 0x00RRGGBB, without the stored reserved byte.
    EXPECT_EQ(p.Palette, (std::vector<uint32_t>{0x000000, 0xFFFFFF}));
    EXPECT_EQ(p.PixelValue(0, 0), 1u);
    EXPECT_EQ(p.PixelValue(1, 0), 0u);
    EXPECT_EQ(p.PixelValue(8, 0), 1u);

    // A pixel area cut short leaves the missing rows 0; no error.
    b = BmpBuilder();
    // Three rows of 8 bytes would need 24, but only one row is given. With bottom-up storage that
    // row is y = 2, while rows 0 and 1 stay zero.
    b.height = 3;
    b.pixels = QByteArray::fromHex("ffffffffffff0000");
    p = DecodeBmp(b.Build());
    EXPECT_EQ(p.PixelColor(0, 2), 0xFFFFFFu);
    EXPECT_EQ(p.PixelColor(0, 0), 0u);
}

TEST(QvBmpCodec, InvalidHeadersFail)
{
    const QString notValid = QStringLiteral("Bitmap image is not valid");
    struct Case {
        const char* name;
        std::function<void(BmpBuilder&)> change;
        QString message;
    };
    // Each case changes one field of an otherwise valid 2 by 2, 24-bit file. "huge" asks for
    // 0x7FFFFFFF squared pixels, far beyond 32 bits, and INT32_MIN has no positive counterpart as
    // a top-down height.
    const Case cases[] = {
        {"header of 39 bytes", [](BmpBuilder& b) { b.headerSize = 39; }, notValid},
        {"core header", [](BmpBuilder& b) { b.headerSize = 12; }, QStringLiteral("OS/2 bitmap format not supported")},
        {"header past the end", [](BmpBuilder& b) { b.headerSize = 5000; }, QString()},
        {"width 0", [](BmpBuilder& b) { b.width = 0; }, notValid},
        {"negative width", [](BmpBuilder& b) { b.width = -5; }, notValid},
        {"height 0", [](BmpBuilder& b) { b.height = 0; }, notValid},
        {"two planes", [](BmpBuilder& b) { b.planes = 2; }, notValid},
        {"huge", [](BmpBuilder& b) { b.width = 0x7FFFFFFF; b.height = 0x7FFFFFFF; }, notValid},
        {"smallest height", [](BmpBuilder& b) { b.height = INT32_MIN; }, notValid},
        {"jpeg compression", [](BmpBuilder& b) { b.compression = 4; }, notValid},
        {"palette past the end", [](BmpBuilder& b) { b.bits = 8; b.clrUsed = 200; }, notValid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpBuilder b;
        // 16 zero bytes are two rows of 8, enough for the default 2 by 2 picture.
        b.pixels = QByteArray(16, '\0');
        c.change(b);
        QByteArray file = b.Build();
        // A null message marks the 5000-byte header case; cutting the file to 80 bytes ends it
        // well inside that header.
        if (c.message.isNull()) {  // the header claims more bytes than the file has
            file.truncate(80);
            EXPECT_EQ(ErrorOf(file), notValid);
        } else {
            EXPECT_EQ(ErrorOf(file), c.message);
        }
    }
    // A wrong signature and an empty input both give the generic message rather than some other
    // exception.
    EXPECT_EQ(ErrorOf("BN"), notValid);
    EXPECT_EQ(ErrorOf(QByteArray()), notValid);

    // The pixel ceiling applies before anything is allocated.
    const int64_t old = MaxImagePixels();
    SetMaxImagePixels(3);
    BmpBuilder b;
    b.pixels = QByteArray(16, '\0');
    EXPECT_EQ(ErrorOf(b.Build()), notValid);
    SetMaxImagePixels(old);
}

// Run-length files decode with deltas, end-of-line codes and odd literal groups; pixels past the
// right edge are dropped and a stream that stops early leaves the rest at index 0.
TEST(QvBmpCodec, RunLengthDecoding)
{
    // Compression 1 is 8-bit run-length; the palette has four entries of four bytes each.
    BmpBuilder b;
    b.bits = 8;
    b.compression = 1;
    b.width = 4;
    b.height = 3;
    b.clrUsed = 4;
    b.palette = QByteArray::fromHex("00000000" "0000ff00" "00ff0000" "ff000000");
    // Bottom row: run of 6 x index 1 (clipped at 4); next row: literal 3,2,1 then end of line;
    // then a delta of (1, 0) and a run of 2 x index 2; end of picture.
    b.pixels = QByteArray::fromHex("0601" "0000" "0003030201" "00" "0000" "00020100" "0202" "0001");
    const TRawImage p = DecodeBmp(b.Build());
    ASSERT_EQ(p.BitsPerPixel, 8);
    // Rows are listed top first, so the bottom stored row appears at y = 2.
    const uint8_t expected[3][4] = {{0, 2, 2, 0}, {3, 2, 1, 0}, {1, 1, 1, 1}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(p.PixelValue(x, y), expected[y][x]) << x << "," << y;

    // Compression 2 is 4-bit run-length, reusing the four-entry palette and width 4 with a single
    // row.
    b.bits = 4;
    b.compression = 2;
    b.height = 1;
    b.pixels = QByteArray::fromHex("0312" "0001");  // run of 3 alternating 1, 2
    const TRawImage four = DecodeBmp(b.Build());
    ASSERT_EQ(four.BitsPerPixel, 4);
    EXPECT_EQ(four.PixelValue(0, 0), 1u);
    EXPECT_EQ(four.PixelValue(1, 0), 2u);
    EXPECT_EQ(four.PixelValue(2, 0), 1u);
    // The run covers 3 pixels, so the fourth keeps index 0.
    EXPECT_EQ(four.PixelValue(3, 0), 0u);
}

TEST(QvBmpCodec, RoundTripEveryDepth)
{
    for (const int bits : {1, 4, 8, 24, 32}) {
        SCOPED_TRACE(bits);
        TRawImage picture;
        AllocateRawImage(picture, 13, 5, bits);
        // Palette depths get exactly 2^bits entries, masked to 24-bit colours.
        if (bits <= 8)
            for (int i = 0; i < (1 << bits); ++i)
                picture.Palette.push_back(uint32_t(i * 0x010305) & 0xFFFFFF);
        for (size_t i = 0; i < picture.Bits.size(); ++i)
            picture.Bits[i] = uint8_t(i * 37 + 11);
        // Padding bytes of each row are not part of the picture.
        for (int y = 0; y < picture.Height; ++y) {
            // Bytes that hold pixels, rounding bits up; 13 pixels at 4 bits use (52 + 7) / 8 = 7
            // bytes.
            const int used = int((int64_t(bits) * picture.Width + 7) / 8);
            std::fill(picture.ScanLine(y) + used, picture.ScanLine(y) + picture.BytesPerRow, 0);
        }
        picture.XResolution = 300;
        picture.YResolution = 72;
        TBmpFileInfo info;
        // info reports the depth EncodeBmp wrote, which must equal the source depth; resolutions
        // 300 and 72 check each axis separately.
        const TRawImage back = DecodeBmp(EncodeBmp(picture), &info);
        EXPECT_EQ(info.BitCount, bits);
        EXPECT_EQ(back.XResolution, 300);
        EXPECT_EQ(back.YResolution, 72);
        EXPECT_EQ(back.Palette, picture.Palette);
        for (int y = 0; y < picture.Height; ++y)
            for (int x = 0; x < picture.Width; ++x)
                ASSERT_EQ(back.PixelColor(x, y), picture.PixelColor(x, y)) << x << "," << y;
    }
}

// Files written by ImageMagick decode as ImageMagick decodes them, and ImageMagick reads our files
// with the same pixels.
TEST(QvBmpCodec, AgreesWithImageMagick)
{
    TESSARO_REQUIRE_PROGRAM("convert");
    testsupport::Sandbox sandbox;
    const QString source = sandbox.FilePath(QStringLiteral("source.png"));
    // Each case writes a BMP with convert, compares our decode with ImageMagick's, then re-encodes
    // ours for ImageMagick to read. Width 37 leaves row padding at every depth but 32 bits: 1 bit
    // uses 5 of 8 bytes, 24 bits 111 of 112.
    ASSERT_TRUE(Pattern(37, 11, 200).save(source));
    const QString twoColour = sandbox.FilePath(QStringLiteral("two.png"));
    ASSERT_TRUE(Pattern(37, 11, 2).save(twoColour));
    const QString sixteen = sandbox.FilePath(QStringLiteral("sixteen.png"));
    ASSERT_TRUE(Pattern(37, 11, 16).save(sixteen));
    struct Case {
        const char* name;
        QString input;
        QStringList options;
    };
    const Case cases[] = {
        {"1 bit", twoColour, {QStringLiteral("-type"), QStringLiteral("Palette"), QStringLiteral("-colors"), QStringLiteral("2")}},
        {"4 bits", sixteen, {QStringLiteral("-type"), QStringLiteral("Palette"), QStringLiteral("-colors"), QStringLiteral("16")}},
        {"8 bits", source, {QStringLiteral("-type"), QStringLiteral("Palette")}},
        {"8 bits RLE", source, {QStringLiteral("-type"), QStringLiteral("Palette"), QStringLiteral("-compress"), QStringLiteral("RLE")}},
        {"16 bits", source, {QStringLiteral("-define"), QStringLiteral("bmp:subtype=RGB565")}},
        {"24 bits", source, {QStringLiteral("-type"), QStringLiteral("TrueColor")}},
        {"32 bits", source, {QStringLiteral("-type"), QStringLiteral("TrueColorAlpha")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Spaces become underscores, so "8 bits RLE" writes 8_bits_RLE.bmp.
        const QString file = sandbox.FilePath(QStringLiteral("%1.bmp").arg(QLatin1String(c.name)).replace(u' ', u'_'));
        RunProgram(QStringLiteral("convert"), QStringList{c.input} + c.options + QStringList{QStringLiteral("BMP3:") + file});
        // For 16 and 32 bits, convert's default BMP writer overwrites the BMP3 file before it is
        // decoded.
        if (QString(QLatin1String(c.name)) == QStringLiteral("32 bits") || QString(QLatin1String(c.name)) == QStringLiteral("16 bits"))
            RunProgram(QStringLiteral("convert"), QStringList{c.input} + c.options + QStringList{QStringLiteral("BMP:") + file});
        const TRawImage ours = DecodeBmp(ReadFileBytes(file));
        EXPECT_EQ(MaxRgbDifference(ours, MagickDecode(file)), 0);

        // And back: our file, read by ImageMagick.
        const QString written = sandbox.WriteFile(QStringLiteral("ours.bmp"), EncodeBmp(ours));
        EXPECT_EQ(MaxRgbDifference(ours, MagickDecode(written)), 0);
    }
}
