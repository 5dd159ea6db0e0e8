/*
 * Tests TQvPngGraphic, which reads and writes PNG through a table of bound libpng functions,
 * against the PngSuite files and ImageMagick's convert. Local helpers read and write big-endian
 * words, compute the CRC-32 that PNG uses, build and find chunks, and run convert with the samples
 * left as stored, so tests can forge damaged files and compare pixels. The tests cover the pixel
 * format chosen per colour type and depth, gamma taken from gAMA, exceptions for broken input and
 * failing streams, warnings that do not stop a load, and termination. They also cover round trips
 * of every pixel format through both readers, the chunks a save writes, registration, concurrent
 * loads and the raw binding table.
 */
#include "imaging/codecs/QvPngGraphic.h"
#include "foundation/documents/QvInterfaces.h"
#include "imaging/core/QvGraphicRegistry.h"
#include "imaging/codecs/QvPngDLLVirtual.h"
#include "tests/imaging/CodecTestKit.h"

#include <QDir>
#include <QSet>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

using namespace codectest;
using testsupport::TestDataPath;
using testsupport::ReadFileBytes;

namespace {

void PutU32BE(QByteArray& out, uint32_t value)
{
    // Bytes are written most significant first, as PNG stores lengths and CRCs; 13 appends 00 00
    // 00 0D.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
}

uint32_t GetU32BE(const QByteArray& bytes, qsizetype at)
{
    // Reading past the end yields 0 instead of failing, so an absent or short chunk reads as 0.
    if (at + 4 > bytes.size())
        return 0;
    // Each byte goes through uint8_t first, so bytes above 0x7F do not sign-extend into the upper
    // bits.
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16
        | uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

QString Suite(const QString& name)
{
    return TestDataPath(QStringLiteral("pngsuite/") + name);
}

void LoadBytes(TQvPngGraphic& picture, const QByteArray& bytes)
{
    TMemoryStream stream;
    // The stream is rewound after writing so the decoder starts at the signature.
    stream.WriteBuffer(bytes.constData(), bytes.size());
    stream.SetPosition(0);
    picture.LoadFromStream(&stream);
}

QByteArray SaveBytes(TQvPngGraphic& picture)
{
    TMemoryStream stream;
    picture.SaveToStream(&stream);
    // The stream is rewound so ReadAll returns the whole saved file.
    stream.SetPosition(0);
    return stream.ReadAll();
}

// The picture's colour at a pixel as 0xAARRGGBB; paletted pictures are opaque.
uint32_t Argb(TQvPngGraphic& picture, int x, int y)
{
    const uint32_t c = picture.Pixels(x, y);
    return picture.PixelFormat() == TDibPixelFormat::dpf32Bit ? c : 0xFF000000u | c;
}

uint32_t Crc32(const QByteArray& bytes)
{
    // This is a bitwise CRC-32 with the reflected polynomial PNG uses, starting from all ones and
    // inverted at the end. The mask 0 - (crc & 1) is all ones when the low bit is set and zero
    // otherwise.
    uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        crc ^= uint8_t(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray Chunk(const char* type, const QByteArray& data, bool goodCrc = true)
{
    QByteArray chunk;
    PutU32BE(chunk, uint32_t(data.size()));
    // The CRC covers the four type bytes and the data, but not the length.
    const QByteArray body = QByteArray(type, 4) + data;
    chunk += body;
    // A bad CRC differs only in its lowest bit, leaving the rest of the chunk intact.
    PutU32BE(chunk, goodCrc ? Crc32(body) : Crc32(body) ^ 1u);
    return chunk;
}

// The data of the first chunk of a type in a PNG file; null when there is none.
QByteArray FindChunk(const QByteArray& png, const char* type)
{
    // The scan starts after the 8-byte signature. Each chunk adds 12 bytes of length, type and CRC
    // to its data, so a 13-byte IHDR moves p from 8 to 33.
    for (qsizetype p = 8; p + 12 <= png.size();) {
        const uint32_t length = GetU32BE(png, p);
        // A declared length that runs past the end just gives a shorter result from mid.
        if (png.mid(p + 4, 4) == QByteArray(type, 4))
            return png.mid(p + 8, length);
        p += 12 + qsizetype(length);
    }
    return QByteArray();
}

// ImageMagick's decoding of a PNG file with the samples as stored: without relabelling, it takes a
// file with gamma 1.0 as linear light and converts its samples to sRGB.
QImage MagickSamples(const QString& path)
{
    // PNG32 asks convert for 8-bit RGBA written to its standard output, which is read back from
    // there.
    const QByteArray png = RunProgram(QStringLiteral("convert"),
        { path, QStringLiteral("-set"), QStringLiteral("colorspace"), QStringLiteral("sRGB"),
            QStringLiteral("PNG32:-") });
    QImage image;
    image.loadFromData(png, "PNG");
    return image.convertToFormat(QImage::Format_ARGB32);
}

// libpng's correction of an 8-bit sample from the file gamma to the display gamma 2.2.
int GammaCorrected(int sample, double fileGamma)
{
    // For example, with file gamma 2.5 the exponent is 1/5.5, so sample 128 gives floor(255 *
    // 0.882 + 0.5) = 225.
    const double exponent = 1.0 / (fileGamma * 2.2);
    // A product within 0.05 of 1 counts as no correction, which covers the default gamma of 1/2.2.
    if (std::abs(fileGamma * 2.2 - 1.0) < 0.05)
        return sample;
    return int(std::floor(255.0 * std::pow(sample / 255.0, exponent) + 0.5));
}

} // namespace

// Every good file of PngSuite (each colour type and bit depth, with and without transparency,
// interlaced or not, odd sizes, filters, chunk orders) decodes to ImageMagick's pixels, corrected
// for gamma the way this picture corrects them.
TEST(QvPngGraphic, DecodesPngSuiteLikeImageMagick)
{
    TESSARO_REQUIRE_PROGRAM("convert");
    const QString folder = TestDataPath(QStringLiteral("pngsuite"));
    QStringList names;
    // Names beginning with x are the suite's broken files, which are tested separately.
    for (const QString& name : QDir(folder).entryList({ QStringLiteral("*.png") }, QDir::Files, QDir::Name))
        if (!name.startsWith(u'x'))
            names << name;
    ASSERT_GT(names.size(), 150);
    // One run of ImageMagick for the whole suite, one output file per input.
    testsupport::Sandbox sandbox;
    QStringList args;
    for (const QString& name : names)
        args << folder + u'/' + name;
    args << QStringLiteral("-set") << QStringLiteral("colorspace") << QStringLiteral("sRGB")
         << QStringLiteral("PNG32:") + sandbox.FilePath(QStringLiteral("out-%03d.png"));
    // convert numbers its outputs 000, 001 and so on in input order, which is the order of names,
    // so out-%03d lines up with index.
    RunProgram(QStringLiteral("convert"), args);
    for (qsizetype index = 0; index < names.size(); ++index) {
        const QString& name = names[index];
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = ReadFileBytes(folder + u'/' + name);
        // After the 8-byte signature and IHDR's 4-byte length and type, width and height take
        // bytes 16 to 23. That puts the bit depth at byte 24, the colour type at 25 and the
        // interlace method at 28.
        const int depth = uint8_t(bytes[24]);
        const int pngType = uint8_t(bytes[25]);
        TQvPngGraphic picture;
        ASSERT_NO_THROW(LoadBytes(picture, bytes));

        // Grey (0) and palette (3) files expect an indexed format chosen by depth: 1 bit gives
        // dpf1Bit, 2 or 4 bits the 4-bit kind, and anything larger the 8-bit kind. All other
        // colour types expect 32 bits.
        const bool grey = pngType == 0, palette = pngType == 3;
        TDibPixelFormat format = TDibPixelFormat::dpf32Bit;
        if (grey || palette)
            format = depth == 1 ? TDibPixelFormat::dpf1Bit
                : depth <= 4    ? (grey ? TDibPixelFormat::dpf4BitGray : TDibPixelFormat::dpf4Bit)
                                : (grey ? TDibPixelFormat::dpf8BitGray : TDibPixelFormat::dpf8Bit);
        EXPECT_EQ(picture.PixelFormat(), format);
        EXPECT_EQ(picture.BitDepth(), depth);
        EXPECT_EQ(picture.InterlaceType(), uint8_t(bytes[28]));

        const QImage expected
            = QImage(sandbox.FilePath(QStringLiteral("out-%1.png").arg(index, 3, 10, QLatin1Char('0'))))
                  .convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(expected.width(), picture.GetWidth());
        ASSERT_EQ(expected.height(), picture.GetHeight());
        // Reference samples go through GammaCorrected only for depths above 2 in files without an
        // sRGB chunk; other files are compared as convert gives them.
        const bool corrected = depth > 2 && FindChunk(bytes, "sRGB").isNull();
        // Alpha is compared for grey with alpha (4), RGBA (6) and RGB with tRNS. Every other file
        // must come out fully opaque.
        const bool withAlpha = pngType == 4 || pngType == 6 || (pngType == 2 && !FindChunk(bytes, "tRNS").isNull());
        // ImageMagick rounds 16-bit samples to 8 bits where libpng drops the low byte.
        const int tolerance = depth == 16 ? (corrected ? 2 : 1) : 0;
        int worst = 0;
        for (int y = 0; y < picture.GetHeight(); ++y)
            for (int x = 0; x < picture.GetWidth(); ++x) {
                const uint32_t ours = Argb(picture, x, y);
                const QRgb theirs = expected.pixel(x, y);
                const int reference[3] = { qRed(theirs), qGreen(theirs), qBlue(theirs) };
                for (int c = 0; c < 3; ++c) {
                    int want = reference[c];
                    if (corrected)
                        want = format == TDibPixelFormat::dpf4BitGray
                            ? (GammaCorrected(want, picture.Gamma()) >> 4) * 17
                            : GammaCorrected(want, picture.Gamma());
                    // c = 0, 1 and 2 pick red, green and blue from bits 16, 8 and 0 of the
                    // 0xAARRGGBB value.
                    worst = std::max(worst, std::abs(int((ours >> (16 - 8 * c)) & 0xFF) - want));
                }
                if (withAlpha)
                    worst = std::max(worst, std::abs(int(ours >> 24) - qAlpha(theirs)));
                else
                    EXPECT_EQ(ours >> 24, 0xFFu);
            }
        // Only the worst difference over the whole picture is checked, which gives one assertion
        // per file.
        EXPECT_LE(worst, tolerance);
    }
}

TEST(QvPngGraphic, FormatDetailsAndPixelsOfTypicalFiles)
{
    struct Case {
        const char* file;
        TDibPixelFormat format;
        QStringList details;
        bool alphaChannel;
        int channels;
    };
    const Case cases[] = {
        { "basn6a08.png", TDibPixelFormat::dpf32Bit, { "RGBAlpha", "Transparent" }, true, 4 },
        { "basn4a08.png", TDibPixelFormat::dpf32Bit, { "GrayAlpha", "Transparent" }, true, 2 },
        { "basn2c16.png", TDibPixelFormat::dpf32Bit, { "16 Bits/Channel", "RGB" }, false, 3 },
        { "basn0g02.png", TDibPixelFormat::dpf4BitGray, { "Gray" }, false, 1 },
        { "basn3p01.png", TDibPixelFormat::dpf1Bit, { "Palette" }, false, 1 },
        { "basi0g08.png", TDibPixelFormat::dpf8BitGray, { "Gray", "Interlaced" }, false, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = Suite(QString::fromLatin1(c.file));
        TQvPngGraphic picture;
        LoadBytes(picture, ReadFileBytes(path));
        EXPECT_EQ(picture.PixelFormat(), c.format);
        // The details text is split on CRLF with empty parts dropped, so a trailing line break
        // does not matter.
        EXPECT_EQ(picture.GetFormatDetails()->Text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts), c.details);
        EXPECT_EQ(HasGraphicCapability(picture.GetCapabilities(), gcAlphaChannel), c.alphaChannel);
        // The channel count comes from the IPngInfo interface, queried through the picture's
        // IUnknown.
        ComPtr<IPngInfo> info = QueryGraphicInterface<IPngInfo>(picture.AsUnknown());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->GetChannelCount(), c.channels);
        EXPECT_EQ(picture.GetFormatName(), QStringLiteral("PNG"));
    }

    // 2-bit grey spreads over the 16 grey levels: indices 0, 5, 10 and 15 only.
    TQvPngGraphic grey2;
    LoadBytes(grey2, ReadFileBytes(Suite(QStringLiteral("basn0g02.png"))));
    QSet<int> indices;
    for (int y = 0; y < grey2.GetHeight(); ++y)
        for (int x = 0; x < grey2.GetWidth(); ++x)
            indices.insert(grey2.GetPixelIndex(x, y));
    EXPECT_EQ(indices, (QSet<int> { 0, 5, 10, 15 }));

    // 16-bit colour is opaque; the transparent colour of an RGB file becomes alpha 0.
    TQvPngGraphic rgb16;
    LoadBytes(rgb16, ReadFileBytes(Suite(QStringLiteral("basn2c16.png"))));
    EXPECT_EQ(rgb16.Pixels(5, 5) >> 24, 0xFFu);
    TQvPngGraphic keyed;
    LoadBytes(keyed, ReadFileBytes(Suite(QStringLiteral("tbrn2c08.png"))));
    EXPECT_EQ(keyed.Pixels(0, 0) >> 24, 0u);

    // The 1-bit palette file keeps its two colours.
    TQvPngGraphic mono;
    LoadBytes(mono, ReadFileBytes(Suite(QStringLiteral("basn3p01.png"))));
    EXPECT_EQ(mono.GetPaletteEntries().palNumEntries, 2);
}

TEST(QvPngGraphic, GammaComesFromTheFileOrDefaultsToTheDisplays)
{
    const QString g25 = Suite(QStringLiteral("g25n2c08.png"));
    TQvPngGraphic picture;
    LoadBytes(picture, ReadFileBytes(g25));
    // The g25 file's gAMA chunk gives 2.5.
    EXPECT_NEAR(picture.Gamma(), 2.5, 1e-6);
    // No gAMA: 1 / 2.2, which against the display gamma 2.2 leaves every sample as it is.
    TQvPngGraphic plain;
    LoadBytes(plain, ReadFileBytes(Suite(QStringLiteral("z00n2c08.png"))));
    EXPECT_DOUBLE_EQ(plain.Gamma(), 1 / 2.2);
}

// Files whose gAMA is that of an sRGB display (0.45) show their samples as stored, as other viewers
// show them: grey 16-bit, colour 8-bit and a 4-bit palette. Files of other gammas do change.
TEST(QvPngGraphic, DisplayGammaFilesShowUnchanged)
{
    TESSARO_REQUIRE_PROGRAM("convert");
    for (const char* name : { "g04n0g16.png", "g04n2c08.png", "g04n3p04.png", "g10n2c08.png" }) {
        SCOPED_TRACE(name);
        const QString path = Suite(QString::fromLatin1(name));
        ASSERT_FALSE(path.isEmpty()) << "PngSuite file missing";
        TQvPngGraphic picture;
        LoadBytes(picture, ReadFileBytes(path));
        const QImage stored = MagickSamples(path);
        ASSERT_EQ(stored.width(), picture.GetWidth());
        int worst = 0;
        for (int y = 0; y < picture.GetHeight(); ++y)
            for (int x = 0; x < picture.GetWidth(); ++x) {
                const uint32_t ours = Argb(picture, x, y);
                const QRgb theirs = stored.pixel(x, y);
                worst = std::max({ worst, std::abs(int((ours >> 16) & 0xFF) - qRed(theirs)),
                    std::abs(int((ours >> 8) & 0xFF) - qGreen(theirs)), std::abs(int(ours & 0xFF) - qBlue(theirs)) });
            }
        if (QByteArray(name).startsWith("g04"))
            EXPECT_LE(worst, 1);
        else
            EXPECT_GT(worst, 10);  // gamma 1.0 is brightened for the display
    }
}

// Each broken file of PngSuite, a foreign stream, a truncated file and a refusing stream fail
// with the picture's own exception and the library's message.
TEST(QvPngGraphic, BrokenInputFailsWithThePngException)
{
    const QString folder = TestDataPath(QStringLiteral("pngsuite"));
    QStringList broken = QDir(folder).entryList({ QStringLiteral("x*.png") }, QDir::Files, QDir::Name);
    // At least 14 broken files are required, so an empty or missing folder cannot pass unnoticed.
    EXPECT_GE(broken.size(), 14);
    for (const QString& name : broken) {
        SCOPED_TRACE(name.toStdString());
        TQvPngGraphic picture;
        try {
            LoadBytes(picture, ReadFileBytes(folder + u'/' + name));
            ADD_FAILURE() << "loaded";
        } catch (const EQvPngGraphicException& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("PNG Exception: "))) << e.what();
            // The prefix alone is 15 characters, so this demands some text after it.
            EXPECT_GT(e.Message().size(), 15);
        }
    }

    const QByteArray good = ReadFileBytes(folder + QStringLiteral("/basn2c08.png"));
    struct Case {
        QByteArray bytes;
        QString message;
    };
    const Case cases[] = {
        { QByteArray("GIF89a not a png at all"), QStringLiteral("PNG Exception: Invalid PNG stream") },
        { QByteArray(), QStringLiteral("PNG Exception: Invalid PNG stream") },
        { good.left(good.size() / 2), QStringLiteral("PNG Exception: Read Error") },
        { good.left(40), QStringLiteral("PNG Exception: Read Error") },
        // A format string in libpng's text stays text.
        { good.left(33) + Chunk("%s%n", QByteArray("x")) + good.mid(33), QString() },
    };
    for (const Case& c : cases) {
        TQvPngGraphic picture;
        try {
            LoadBytes(picture, c.bytes);
            if (!c.message.isEmpty())
                ADD_FAILURE() << "loaded " << c.bytes.size() << " bytes";
        } catch (const EQvPngGraphicException& e) {
            if (c.message.isEmpty())
                EXPECT_TRUE(e.Message().startsWith(QStringLiteral("PNG Exception: "))) << e.what();
            else
                EXPECT_EQ(e.Message(), c.message);
        }
    }

    // A stream that takes nothing fails with libpng's write error.
    class TRefusingStream : public TMemoryStream {
    public:
        // Reporting 0 bytes written makes every write the encoder issues come up short.
        int64_t Write(const void*, int64_t) override { return 0; }
    } refusing;
    TQvPngGraphic picture;
    LoadBytes(picture, good);
    try {
        picture.SaveToStream(&refusing);
        ADD_FAILURE() << "saved";
    } catch (const EQvPngGraphicException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("PNG Exception: Write Error"));
    }
}

// Warnings never end a load: a damaged ancillary chunk and an unusable colour profile only warn.
TEST(QvPngGraphic, WarningsDoNotStopLoading)
{
    const QString path = Suite(QStringLiteral("basn2c08.png"));
    const QByteArray good = ReadFileBytes(path);
    // qCompress puts a 4-byte length in front. Dropping it leaves a plain zlib stream of ten p
    // bytes, which is no valid colour profile.
    const QByteArray profile = qCompress(QByteArray(10, 'p')).mid(4);
    // The 7-byte name includes its terminating zero and is followed by compression method 0; the
    // tEXt chunk after it carries a wrong CRC. Both chunks go right after IHDR.
    const QByteArray odd = good.left(33) + Chunk("iCCP", QByteArray("Broken", 7) + QByteArray(1, 0) + profile)
        + Chunk("tEXt", QByteArray("Title\0x", 7), false) + good.mid(33);
    TQvPngGraphic reference, picture;
    LoadBytes(reference, good);
    ASSERT_NO_THROW(LoadBytes(picture, odd));
    ASSERT_EQ(picture.GetWidth(), reference.GetWidth());
    // The image data is untouched, so a sample pixel matches the clean file.
    EXPECT_EQ(picture.Pixels(7, 9), reference.Pixels(7, 9));
}

TEST(QvPngGraphic, TerminateStopsTheLoadBeforeTheFirstRow)
{
    const QString path = Suite(QStringLiteral("basn6a08.png"));
    TQvPngGraphic picture;
    ComPtr<ITerminable> terminable = QueryGraphicInterface<ITerminable>(picture.AsUnknown());
    ASSERT_TRUE(terminable);
    // Terminate is set before the load starts, so the load fails before any row is read.
    terminable->Terminate();
    try {
        LoadBytes(picture, ReadFileBytes(path));
        ADD_FAILURE() << "loaded";
    } catch (const EQvTerminateException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TQvPngGraphic: image loading terminated"));
    }
    // The flag stays set after the failed load.
    EXPECT_TRUE(picture.Terminated());
}

// Our saves of every picture format come back with the same pixels through our reader and
// through ImageMagick; a two-colour picture in colours other than black and white keeps them.
TEST(QvPngGraphic, SavedPicturesRoundTrip)
{
    TESSARO_REQUIRE_PROGRAM("convert");
    struct Case {
        TDibPixelFormat format;
        bool interlaced;
        TLogPalette palette; // used when it has entries
        int colorType; // code of the reloaded file
    };
    TLogPalette twoColours;
    twoColours.palNumEntries = 2;
    twoColours.palPalEntry[0] = { 200, 30, 40, 0 };
    twoColours.palPalEntry[1] = { 10, 120, 250, 0 };
    const Case cases[] = {
        { TDibPixelFormat::dpf1Bit, false, {}, 1 },
        { TDibPixelFormat::dpf1Bit, true, twoColours, 2 },
        { TDibPixelFormat::dpf4BitGray, false, {}, 1 },
        { TDibPixelFormat::dpf8BitGray, true, {}, 1 },
        { TDibPixelFormat::dpf4Bit, false, {}, 2 },
        { TDibPixelFormat::dpf8Bit, true, {}, 2 },
        { TDibPixelFormat::dpf24Bit, false, {}, 3 },
        { TDibPixelFormat::dpf32Bit, false, {}, 4 },
        { TDibPixelFormat::dpf32Bit, true, {}, 4 },
    };
    testsupport::Sandbox sandbox;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << n);
        TQvPngGraphic picture;
        // 96 and 120 are the horizontal and vertical resolutions checked after the reload.
        picture.NewImage(37, 21, c.format, c.palette.palNumEntries ? &c.palette : nullptr, 96, 120);
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 37; ++x) {
                // This gives a varied pattern. For example, x = 1 and y = 1 give i = 21, so colour
                // pixels get red 245, green 89, blue 97 and alpha 234, while 1-bit pixels get
                // index 21 % 2 = 1.
                const int i = (x * 7 + y * 13 + (x * y) % 5);
                if (c.format == TDibPixelFormat::dpf24Bit || c.format == TDibPixelFormat::dpf32Bit)
                    picture.SetPixels(x, y,
                        uint32_t(i * 97 & 0xFF) << 16 | uint32_t(i * 53 & 0xFF) << 8 | uint32_t(i * 29 & 0xFF)
                            | uint32_t(255 - (i & 0x7F)) << 24);
                else
                    picture.SetPixelIndex(x, y, uint8_t(i % (1 << DibBitsPerPixel(c.format))));
            }
        picture.SetSaveInterlaced(c.interlaced);
        const QByteArray file = SaveBytes(picture);

        TQvPngGraphic back;
        LoadBytes(back, file);
        EXPECT_EQ(back.ColorType(), c.colorType);
        EXPECT_EQ(back.InterlaceType(), c.interlaced ? 1 : 0);
        EXPECT_EQ(back.XResolution(), 96);
        EXPECT_EQ(back.YResolution(), 120);
        const bool fourth = c.format == TDibPixelFormat::dpf32Bit;
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 37; ++x) {
                // Alpha is compared only for 32-bit pictures; other formats are compared on colour
                // alone.
                const uint32_t want = picture.Pixels(x, y) & (fourth ? 0xFFFFFFFFu : 0xFFFFFFu);
                const uint32_t got = back.Pixels(x, y) & (fourth ? 0xFFFFFFFFu : 0xFFFFFFu);
                ASSERT_EQ(got, want) << x << "," << y;
            }

        const QImage theirs = MagickSamples(sandbox.WriteFile(QStringLiteral("case%1.png").arg(n), file));
        ASSERT_EQ(theirs.size(), QSize(37, 21));
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 37; ++x) {
                // Pixels of formats without alpha are compared with alpha forced to 0xFF.
                const uint32_t want = Argb(picture, x, y) | (fourth ? 0 : 0xFF000000u);
                ASSERT_EQ(theirs.pixel(x, y), want) << x << "," << y;
            }
        ++n;
    }
}

TEST(QvPngGraphic, SaveWritesHeaderGammaResolutionAndLevel)
{
    TQvPngGraphic picture;
    picture.NewImage(8, 8, TDibPixelFormat::dpf32Bit, nullptr, 72, 72);
    const QByteArray file = SaveBytes(picture);
    const QByteArray header = FindChunk(file, "IHDR");
    ASSERT_EQ(header.size(), 13);
    EXPECT_EQ(int(header[8]), 8); // bit depth
    EXPECT_EQ(int(header[9]), 6); // RGB with alpha
    EXPECT_EQ(int(header[12]), 0); // not interlaced
    // gAMA holds gamma times 100000, so the default 1/2.2 is stored as 45455 after rounding.
    EXPECT_EQ(GetU32BE(FindChunk(file, "gAMA"), 0), 45455u);
    const QByteArray phys = FindChunk(file, "pHYs");
    // pHYs counts pixels per metre: 72 dpi is 72 / 0.0254 ≈ 2834.6, stored as 2835. Byte 8 is the
    // unit, where 1 means metre.
    EXPECT_EQ(GetU32BE(phys, 0), 2835u);
    EXPECT_EQ(int(phys[8]), 1);

    // zlib's level shows in the stream header: levels 1, 5 and 9 for settings 0, 1 and 2.
    const int expectedLevelBits[] = { 0, 1, 3 };
    for (uint8_t level = 0; level < 3; ++level) {
        picture.SetCompressionLevel(level);
        const QByteArray data = FindChunk(SaveBytes(picture), "IDAT");
        ASSERT_GE(data.size(), 2);
        // The top two bits of zlib's second header byte hold the compression level class.
        EXPECT_EQ(uint8_t(data[1]) >> 6, expectedLevelBits[level]);
    }

    // A gamma read from a file is written back; Assign carries the file's facts but not the gamma.
    TQvPngGraphic loaded;
    LoadBytes(loaded, ReadFileBytes(Suite(QStringLiteral("g25n2c08.png"))));
    // This is 2.5 times 100000.
    EXPECT_EQ(GetU32BE(FindChunk(SaveBytes(loaded), "gAMA"), 0), 250000u);
    TQvPngGraphic copy;
    copy.Assign(&loaded);
    EXPECT_EQ(copy.ColorType(), 3);
    EXPECT_EQ(copy.BitDepth(), 8);
    // After Assign the gamma is the default 1/2.2, not the source's 2.5.
    EXPECT_DOUBLE_EQ(copy.Gamma(), 1 / 2.2);
}

TEST(QvPngGraphic, RecognitionAndRegistration)
{
    TQvPngGraphic picture;
    TMemoryStream stream;
    // A leading x byte, with reading starting at position 1, checks that recognition reads from
    // the current position and puts it back.
    stream.WriteBuffer("x\x89PNG\r\n\x1a\nrest", 13);
    stream.SetPosition(1);
    EXPECT_TRUE(picture.CanLoadFromStream(&stream));
    EXPECT_EQ(stream.Position(), 1);
    TMemoryStream shortStream;
    shortStream.WriteBuffer("\x89PNG", 4);
    shortStream.SetPosition(0);
    // Four bytes are fewer than the 8-byte signature, so recognition fails and the position is
    // unchanged.
    EXPECT_FALSE(picture.CanLoadFromStream(&shortStream));
    EXPECT_EQ(shortStream.Position(), 0);

    RegisterQvPngGraphic();
    // The upper-case extension in a.PNG still maps to the class.
    EXPECT_EQ(GraphicClassForFile(QStringLiteral("a.PNG")), GraphicClassOf<TQvPngGraphic>());
    EXPECT_EQ(TPicture::GraphicClassForExtension(QStringLiteral("png")), GraphicClassOf<TQvPngGraphic>());
    UnregisterQvPngGraphic();
    // After unregistering, png no longer maps to this class.
    EXPECT_NE(TPicture::GraphicClassForExtension(QStringLiteral("png")), GraphicClassOf<TQvPngGraphic>());
}

// Each load owns its libpng records: pictures decoded on several threads at once match.
TEST(QvPngGraphic, ThreadsDecodeAtTheSameTime)
{
    const QString path = Suite(QStringLiteral("basi6a16.png"));
    const QByteArray bytes = ReadFileBytes(path);
    TQvPngGraphic reference;
    LoadBytes(reference, bytes);
    std::vector<std::unique_ptr<TQvPngGraphic>> pictures;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        pictures.push_back(std::make_unique<TQvPngGraphic>());
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round)
                LoadBytes(*pictures[i], bytes);
        });
    for (std::thread& t : threads)
        t.join();
    for (const auto& p : pictures)
        for (int y = 0; y < reference.GetHeight(); ++y)
            ASSERT_EQ(std::memcmp(p->ConstScanLine(y), reference.ConstScanLine(y), reference.GetWidth() * 4), 0);
}

// The binding table serves all 51 names, including the libpng 1.2 name kept as a shim, and a
// libpng error raised inside the module comes back as a message while the record stays safe to use.
TEST(QvPngDLLVirtual, EveryNameIsBoundAndErrorsComeBackAsMessages)
{
    const QvPngDLLVirtual::TFunctions& f = QvPngDLLVirtual::Functions();
    // The table holds nothing but 51 pointers, so it can be walked as an array of void pointers.
    static_assert(sizeof(QvPngDLLVirtual::TFunctions) == 51 * sizeof(void*));
    void* const* entries = reinterpret_cast<void* const*>(&f);
    for (int i = 0; i < 51; ++i)
        EXPECT_NE(entries[i], nullptr) << "slot " << i;

    const QString path = Suite(QStringLiteral("basn0g02.png"));
    const QByteArray bytes = ReadFileBytes(path);
    struct TState {
        QByteArray bytes;
        qsizetype at = 0;
        QStringList errors;
    } state { bytes, 0, {} };
    const auto read = [](void* io, uint8_t* data, size_t length) -> size_t {
        auto* s = static_cast<TState*>(io);
        // The read callback hands out at most what remains, so a request past the end returns
        // fewer bytes.
        const size_t n = std::min<size_t>(length, size_t(s->bytes.size() - s->at));
        std::memcpy(data, s->bytes.constData() + s->at, n);
        s->at += qsizetype(n);
        return n;
    };
    const auto error
        = [](void* ptr, const char* message) { static_cast<TState*>(ptr)->errors << QString::fromLatin1(message); };
    TQvPngStruct* png = f.png_create_read_struct(QvPngDLLVirtual::LibraryVersion(), &state, error, nullptr);
    ASSERT_NE(png, nullptr);
    TQvPngInfo* info = f.png_create_info_struct(png);
    f.png_set_read_fn(png, &state, read);
    EXPECT_EQ(f.png_get_io_ptr(png), &state);
    f.png_read_info(png, info);
    f.png_set_gray_1_2_4_to_8(png);
    f.png_read_update_info(png, info);
    EXPECT_EQ(f.png_get_rowbytes(png, info), 32u); // 32 two-bit pixels widened to one byte each
    EXPECT_TRUE(state.errors.isEmpty());
    // Too many signature bytes is a libpng error: it arrives as text; later calls do nothing.
    f.png_set_sig_bytes(png, 9);
    ASSERT_EQ(state.errors.size(), 1);
    EXPECT_FALSE(state.errors[0].isEmpty());
    uint8_t row[32];
    // After the error, reading a row adds no further message.
    f.png_read_row(png, row, nullptr);
    EXPECT_EQ(state.errors.size(), 1);
    f.png_destroy_read_struct(&png, &info, nullptr);
    // Destroying the record clears the caller's pointer.
    EXPECT_EQ(png, nullptr);
}
