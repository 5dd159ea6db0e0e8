/*
 * Builds small Photoshop files byte by byte in memory and checks what TPSDDecoder makes of them:
 * the pixels for each colour mode, the header and resource errors it reports, thumbnail and
 * target-layer resources, and PackBits rows that overrun their bounds. PsdBuilder writes a whole
 * file, Decode runs ReadHeader and then ReadImage on it, and ErrorOf turns a read failure into its
 * message. A last test compares the decoder's output with ImageMagick's own reading of the PSD
 * files ImageMagick writes.
 */
#include "imaging/codecs/QvPsdBase.h"
#include "platform/vclgraphics/VclGraphics.h"
#include "tests/imaging/CodecTestKit.h"

using namespace codectest;
using testsupport::ReadFileBytes;

namespace {

// Writes the low 16 bits of v high byte first, so 0x1234 becomes 12 34; any higher bits are
// dropped.
void PutU16BE(QByteArray& out, uint32_t v)
{
    out.append(char((v >> 8) & 0xFF));
    out.append(char(v & 0xFF));
}

// Big-endian 32-bit write as two 16-bit halves, so 0x00010203 becomes 00 01 02 03.
void PutU32BE(QByteArray& out, uint32_t v)
{
    PutU16BE(out, v >> 16);
    PutU16BE(out, v & 0xFFFF);
}

// Image resource block: "8BIM", the 16-bit id, the name as a length byte followed by its bytes, a
// 32-bit data size, then the data.
QByteArray Resource(uint16_t id, const QByteArray& data, const QByteArray& name = QByteArray())
{
    QByteArray r("8BIM");
    PutU16BE(r, id);
    r.append(char(name.size()));
    r.append(name);
    // The length byte plus the name must come to an even count, so an even-length name gets a pad
    // byte: "name" takes 1 + 4 + 1 = 6 bytes, and an empty name takes 2.
    if (name.size() % 2 == 0)
        r.append('\0');
    // The size holds the unpadded data length; the pad byte below is not counted in it.
    PutU32BE(r, uint32_t(data.size()));
    r.append(data);
    if (data.size() % 2)
        r.append('\0');
    return r;
}

// A Photoshop file built section by section; the planes are given channel by channel, raw.
struct PsdBuilder {
    uint16_t version = 1;
    uint16_t channels = 3;
    uint32_t rows = 1;
    uint32_t columns = 2;
    uint16_t depth = 8;
    uint16_t mode = 3;
    QByteArray colorData;
    QByteArray resources;
    // The layer section gets only its length prefix and filler bytes, so a decoder that reads this
    // file must skip the section by its length.
    QByteArray layers = QByteArray("layer data that is never read");
    bool rle = false;
    std::vector<QByteArray> planes;  // one per channel, rows x row bytes

    // Lays out the 26-byte header (4 signature, 2 version, 6 reserved, 2 channels, 4 rows, 4
    // columns, 2 depth, 2 mode), then the colour data, resources and layer sections, each with a
    // 32-bit length, then the 16-bit compression field and the image data.
    QByteArray Build() const
    {
        QByteArray f("8BPS");
        PutU16BE(f, version);
        f.append(QByteArray(6, '\0'));
        PutU16BE(f, channels);
        PutU32BE(f, rows);
        PutU32BE(f, columns);
        PutU16BE(f, depth);
        PutU16BE(f, mode);
        PutU32BE(f, uint32_t(colorData.size()));
        f.append(colorData);
        PutU32BE(f, uint32_t(resources.size()));
        f.append(resources);
        PutU32BE(f, uint32_t(layers.size()));
        f.append(layers);
        PutU16BE(f, rle ? 1 : 0);
        if (!rle) {
            for (const QByteArray& plane : planes)
                f.append(plane);
            return f;
        }
        // Each row packed as literal groups of at most 128 bytes.
        const qsizetype rowBytes = planes.empty() ? 0 : planes[0].size() / qsizetype(rows);
        QByteArray counts, data;
        for (const QByteArray& plane : planes)
            for (uint32_t y = 0; y < rows; ++y) {
                QByteArray packed;
                const QByteArray row = plane.mid(qsizetype(y) * rowBytes, rowBytes);
                for (qsizetype pos = 0; pos < row.size(); pos += 128) {
                    const QByteArray part = row.mid(pos, 128);
                    // The header byte is count - 1, 0 to 127, which marks a literal run; the row
                    // "1020" packs to 01 10 20.
                    packed.append(char(part.size() - 1));
                    packed.append(part);
                }
                // Every row's 16-bit packed length, across all planes, comes before any packed
                // data, as the file format lays them out.
                PutU16BE(counts, uint32_t(packed.size()));
                data.append(packed);
            }
        return f + counts + data;
    }
};

// A decoder passed in stays readable afterwards, so tests can check Compression, Depth or
// thumbnail state once decoding is done; the header must be read before the image.
TRawImage Decode(const QByteArray& bytes, TPSDDecoder* decoder = nullptr)
{
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    stream.SetPosition(0);
    TPSDDecoder local;
    TPSDDecoder& d = decoder ? *decoder : local;
    d.ReadHeader(&stream);
    TRawImage picture;
    d.ReadImage(picture);
    return picture;
}

// Returns the message of the first EPSDReadingException, or an empty string when decoding
// succeeds; any other exception is not caught.
QString ErrorOf(const QByteArray& bytes)
{
    try {
        Decode(bytes);
    } catch (const EPSDReadingException& e) {
        return e.Message();
    }
    return QString();
}

// The colour is compared against $00RRGGBB values, red in the high byte.
uint32_t Bgr(const TRawImage& p, int x, int y = 0)
{
    return p.PixelColor(x, y);
}

} // namespace

TEST(QvPsdBase, ColorModes)
{
    struct Case {
        const char* name;
        uint16_t mode, channels, depth;
        std::vector<const char*> planes;  // hex
        std::vector<uint32_t> expected;  // $00RRGGBB of the two pixels
    };
    const Case cases[] = {
        // A fourth (alpha) channel is ignored; alpha is 255.
        {"RGB with alpha", 3, 4, 8, {"1020", "3040", "5060", "0000"}, {0x103050, 0x204060}},
        {"RGB 16 bits (high bytes)", 3, 3, 16, {"1234abcd", "56000000", "9a00ffff"}, {0x12569A, 0xAB00FF}},
        {"grey", 1, 1, 8, {"00c8"}, {0x000000, 0xC8C8C8}},
        {"duotone", 8, 1, 8, {"4080"}, {0x404040, 0x808080}},
        {"multichannel", 7, 2, 8, {"1122", "9999"}, {0x111111, 0x222222}},
        // No ink is white; full cyan removes red.
        {"CMYK", 4, 4, 8, {"ff00", "ffff", "ffff", "ffff"}, {0xFFFFFF, 0x00FFFF}},
        // Neutral grey stays grey; with a > 0 and b < 0 the a channel still counts.
        {"Lab", 9, 3, 8, {"c8ff", "80b2", "804e"}, {0xC8C8C8, 0xCD38FF}},
        {"bitmap", 0, 1, 1, {"80"}, {0x000000, 0xFFFFFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs twice, raw and through the builder's literal-only RLE, so both paths must
        // give the same pixels.
        for (const bool rle : {false, true}) {
            PsdBuilder b;
            b.mode = c.mode;
            b.channels = c.channels;
            b.depth = c.depth;
            for (const char* plane : c.planes)
                b.planes.push_back(QByteArray::fromHex(plane));
            b.rle = rle;
            // Duotone files carry colour mode data; the expected values show the plane is still
            // read as grey, with the curve bytes leaving it unchanged.
            if (c.mode == 8)
                b.colorData = QByteArray("duotone curve data");
            TPSDDecoder d;
            const TRawImage p = Decode(b.Build(), &d);
            ASSERT_EQ(p.BitsPerPixel, 32);
            EXPECT_EQ(Bgr(p, 0), c.expected[0]);
            EXPECT_EQ(Bgr(p, 1), c.expected[1]);
            // Byte 3 of the first pixel is alpha, which must be opaque even when a fourth channel
            // holds 0.
            EXPECT_EQ(p.ScanLine(0)[3], 255);
            EXPECT_EQ(d.Compression(), rle ? 1 : 0);
            EXPECT_EQ(d.Depth(), c.depth);
        }
    }

    // Indexed colour through the colour table.
    PsdBuilder b;
    b.mode = 2;
    b.channels = 1;
    b.planes = {QByteArray::fromHex("0002")};
    // The table is 256 reds, then 256 greens, then 256 blues, so entry 2 sits at offsets 2, 258
    // and 514.
    b.colorData = QByteArray(768, '\0');
    b.colorData[2] = char(0xAA);        // red of entry 2
    b.colorData[256 + 2] = char(0xBB);  // green
    b.colorData[512 + 2] = char(0xCC);  // blue
    const TRawImage p = Decode(b.Build());
    EXPECT_EQ(Bgr(p, 1), 0xAABBCCu);
    // A table of any size other than 768 bytes is refused.
    b.colorData = QByteArray(700, '\0');
    EXPECT_EQ(ErrorOf(b.Build()), QStringLiteral("Unknown color map."));

    EXPECT_EQ(PsdColorModeName(3), QStringLiteral("RGB Color"));
    EXPECT_EQ(PsdColorModeName(10), QStringLiteral("<Invalid3> (Gray16)"));
}

TEST(QvPsdBase, RefusedHeaders)
{
    const QString unsupported = QStringLiteral("Unsupported image mode.");
    struct Case {
        const char* name;
        std::function<void(PsdBuilder&)> change;
        QString message;
    };
    const Case cases[] = {
        {"version 2", [](PsdBuilder& b) { b.version = 2; }, QStringLiteral("Bad version number")},
        {"HSL", [](PsdBuilder& b) { b.mode = 5; }, unsupported},
        {"mode 10", [](PsdBuilder& b) { b.mode = 10; }, unsupported},
        {"depth 7", [](PsdBuilder& b) { b.depth = 7; }, unsupported},
        {"no channels", [](PsdBuilder& b) { b.channels = 0; }, unsupported},
        {"57 channels", [](PsdBuilder& b) { b.channels = 57; }, unsupported},
        {"RGB with 2 channels", [](PsdBuilder& b) { b.channels = 2; }, unsupported},
        {"CMYK with 3 channels", [](PsdBuilder& b) { b.mode = 4; }, unsupported},
        {"0 rows", [](PsdBuilder& b) { b.rows = 0; }, unsupported},
        {"30001 columns", [](PsdBuilder& b) { b.columns = 30001; }, unsupported},
        {"resource signature", [](PsdBuilder& b) { b.resources = QByteArray("8BIX").append(QByteArray(10, '\0')); },
         QStringLiteral("ImageResources block has invalid signature.")},
        {"image data cut", [](PsdBuilder& b) { b.planes.pop_back(); }, QStringLiteral("Unexpected EOF while reading data chunk.")},
        {"row counts cut", [](PsdBuilder& b) { b.rle = true; b.planes.clear(); }, QStringLiteral("Unexpected EOF while reading packbits 1 chunk.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PsdBuilder b;
        // Plain byte strings, not hex: three planes of two bytes make a valid 2 x 1 RGB file that
        // each case then changes.
        b.planes = {"ab", "cd", "ef"};
        c.change(b);
        EXPECT_EQ(ErrorOf(b.Build()), c.message);
    }
    EXPECT_EQ(ErrorOf("8BPX"), QStringLiteral("Not an Adobe Photoshop file"));
    // Fewer than four bytes fails as a short read, not as a wrong signature.
    EXPECT_EQ(ErrorOf("8BP"), QStringLiteral("Unexpected EOF while reading signature chunk."));

    // The pixel ceiling applies too.
    const int64_t old = MaxImagePixels();
    // The base file holds two pixels, so a ceiling of one is exceeded; the old ceiling is restored
    // afterwards, since EXPECT does not abort the test.
    SetMaxImagePixels(1);
    PsdBuilder b;
    b.planes = {"ab", "cd", "ef"};
    EXPECT_EQ(ErrorOf(b.Build()), unsupported);
    SetMaxImagePixels(old);
}

TEST(QvPsdBase, ImageResourcesAndThumbnail)
{
    QByteArray thumbHeader;
    // Six 32-bit fields then two 16-bit ones make a 28-byte header; the sixth field, 5, is the
    // length of "JPEG!".
    for (const uint32_t v : {1u, 16u, 8u, 48u, 384u, 5u})
        PutU32BE(thumbHeader, v);
    PutU16BE(thumbHeader, 24);
    PutU16BE(thumbHeader, 1);
    PsdBuilder b;
    b.planes = {"ab", "cd", "ef"};
    QByteArray target;
    PutU16BE(target, 3);
    b.resources = Resource(1005, "resolution", "name") + Resource(1036, thumbHeader + "JPEG!" + "xyz") + Resource(1024, target);
    TPSDDecoder d;
    Decode(b.Build(), &d);
    ASSERT_TRUE(d.HasThumbnail());
    EXPECT_EQ(d.ThumbnailHeader().Format, 1u);
    EXPECT_EQ(d.ThumbnailHeader().Width, 16u);
    // Only the five bytes the header declares are returned; the trailing "xyz" still in the block
    // is not.
    EXPECT_EQ(d.ThumbnailData(), QByteArray("JPEG!"));
    EXPECT_EQ(d.TargetLayer(), 3);

    // A thumbnail block too small for its header, or whose data would pass its block, is skipped.
    for (const QByteArray& bad : {Resource(1036, thumbHeader.left(20)), Resource(1036, thumbHeader + "JPE")}) {
        // The first block is 20 bytes, shorter than the 28-byte header; the second declares 5 data
        // bytes but holds 3. The resource after each one must still be read.
        b.resources = bad + Resource(1024, target);
        TPSDDecoder other;
        Decode(b.Build(), &other);
        EXPECT_FALSE(other.HasThumbnail());
        EXPECT_EQ(other.TargetLayer(), 3);
    }

    // A thumbnail whose block and data claim far more than the file holds fails before anything
    // is allocated for it.
    QByteArray huge("8BIM");
    PutU16BE(huge, 1036);
    huge.append(QByteArray(2, '\0'));
    PutU32BE(huge, 0xFFFFFFF0u);
    QByteArray hugeHeader = thumbHeader;
    // Offset 20 is the sixth field, the data size, so both the block length and the data length
    // exceed the whole file.
    hugeHeader.replace(20, 4, QByteArray::fromHex("FFFFFF00"));
    b.resources = huge + hugeHeader + "JPEG!";
    EXPECT_EQ(ErrorOf(b.Build()), QStringLiteral("Unexpected EOF while reading thumbnail data chunk."));

    // A file cut inside a resource names the resource being read.
    b.resources = Resource(1005, QByteArray(40, 'r'));
    const QByteArray full = b.Build();
    // 26 header bytes, 4 for the empty colour section's length, 4 for the resources length, 12 for
    // the block's signature, id, empty name and size, then 20 of the 40 data bytes.
    EXPECT_EQ(ErrorOf(full.left(26 + 4 + 4 + 12 + 20)), QStringLiteral("Unexpected EOF while reading misc field chunk."));
    // The cut falls right after the signature and id, before the name's length byte.
    EXPECT_EQ(ErrorOf(full.left(26 + 4 + 4 + 6)), QStringLiteral("Unexpected EOF while reading ID name chunk."));
}

TEST(QvPsdBase, PackBitsStaysInsideRowAndData)
{
    // Hand-packed rows: a repeat longer than the row, a -128 no-op, and a literal that claims more
    // bytes than the row's count holds.
    PsdBuilder b;
    b.channels = 1;
    b.mode = 1;
    b.columns = 4;
    b.rows = 2;
    // With no planes and raw compression the builder ends at the compression field, and the
    // hand-packed row counts and rows are appended after it.
    QByteArray f = b.Build();
    f.append(QByteArray::fromHex("0003" "0003"));      // counts of rows 0 and 1
    f.append(QByteArray::fromHex("80" "F0" "7F"));      // -128, repeat 0x7F 17 times (clipped to 4)
    f.append(QByteArray::fromHex("05" "0102"));         // literal of 6 with only 2 bytes in the row
    // Ten bytes were appended, so size - 11 is the last byte of the compression field.
    f[f.size() - 11] = 1;                               // compression 1 (low byte of the field)
    const TRawImage p = Decode(f);
    EXPECT_EQ(Bgr(p, 3, 0), 0x7F7F7Fu);
    EXPECT_EQ(Bgr(p, 0, 1), 0x010101u);
    EXPECT_EQ(Bgr(p, 1, 1), 0x020202u);
    // Row 1 claims a literal of 6 but its count leaves only 01 02, so pixel 2 stays 0.
    EXPECT_EQ(Bgr(p, 2, 1), 0u);
}

// Files written by ImageMagick decode as ImageMagick shows them, in every mode it writes.
TEST(QvPsdBase, AgreesWithImageMagick)
{
    TESSARO_REQUIRE_PROGRAM("convert");
    testsupport::Sandbox sandbox;
    const QString source = sandbox.FilePath(QStringLiteral("source.png"));
    ASSERT_TRUE(Pattern(23, 9, 200).save(source));
    // Pure colours, for the modes whose conversion is only exact there.
    QImage pure(8, 3, QImage::Format_RGB32);
    // Column x takes red, green and blue from bits 0, 1 and 2, giving all eight pure colours.
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 3; ++y)
            pure.setPixel(x, y, qRgb((x & 1) ? 255 : 0, (x & 2) ? 255 : 0, (x & 4) ? 255 : 0));
    const QString primaries = sandbox.FilePath(QStringLiteral("primaries.png"));
    ASSERT_TRUE(pure.save(primaries));
    struct Case {
        const char* name;
        QString input;
        QStringList options;
        int mode;
        bool againstSource;  // ImageMagick cannot read its own indexed files back
    };
    const Case cases[] = {
        {"rgb", source, {}, 3, false},
        {"rgb raw", source, {QStringLiteral("-compress"), QStringLiteral("None")}, 3, false},
        {"rgb 16", source, {QStringLiteral("-depth"), QStringLiteral("16")}, 3, false},
        {"grey", source, {QStringLiteral("-colorspace"), QStringLiteral("Gray")}, 1, false},
        {"indexed", source, {QStringLiteral("-type"), QStringLiteral("Palette")}, 2, true},
        {"bitmap", source, {QStringLiteral("-monochrome"), QStringLiteral("-depth"), QStringLiteral("1")}, 0, false},
        {"cmyk", primaries, {QStringLiteral("-colorspace"), QStringLiteral("CMYK")}, 4, false},
    };
    // ImageMagick writes Lab pictures as RGB files; Lab mode is covered by ColorModes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Spaces in the case name become underscores, so "rgb raw" writes rgb_raw.psd.
        const QString file = sandbox.FilePath(QString::fromLatin1(c.name).replace(u' ', u'_') + QStringLiteral(".psd"));
        RunProgram(QStringLiteral("convert"), QStringList{c.input} + c.options + QStringList{file});
        TPSDDecoder d;
        const TRawImage ours = Decode(ReadFileBytes(file), &d);
        EXPECT_EQ(d.Mode(), c.mode);
        // Any channel difference fails; indexed files are compared with the source PNG, the others
        // with ImageMagick's decoding of the written PSD.
        EXPECT_EQ(MaxRgbDifference(ours, c.againstSource ? QImage(c.input) : MagickDecode(file)), 0);
    }
}
