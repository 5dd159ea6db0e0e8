/*
 * Tests the TIFF picture class against files made by ImageMagick's convert and libtiff's tiffcp,
 * against hand-built TIFFs, and against its own saves. Helpers run those tools into a sandbox
 * directory, load and save through memory streams, and compare decoded pixels with ImageMagick's
 * decoding within a per-case tolerance. TinyTiff assembles minimal one-strip files, so layout
 * errors, alpha association and the pixel ceiling can be exercised without external tools. Other
 * tests cover text tags, stream positions, error messages, termination, concurrent decoding on
 * several threads and registration under the tif and tiff extensions.
 */
#include "imaging/codecs/QvTiffGraphic.h"
#include "imaging/core/QvGraphicRegistry.h"
#include "tests/imaging/CodecTestKit.h"

#include <QFile>

#include <algorithm>
#include <functional>

#include <thread>

using namespace codectest;
using testsupport::Sandbox;

namespace {

// The output path is appended last, because convert takes its output file as the final argument.
QString Convert(const Sandbox& box, const QString& out, const QStringList& args)
{
    const QString path = box.FilePath(out);
    RunProgram(QStringLiteral("convert"), QStringList(args) << path);
    return path;
}

// tiffcp takes its options first, then the input file, then the output file.
QString Tiffcp(const Sandbox& box, const QString& in, const QString& out, const QStringList& options)
{
    const QString path = box.FilePath(out);
    RunProgram(QStringLiteral("tiffcp"), QStringList(options) << in << path);
    return path;
}

// position lets a test start loading after prefix bytes, to show the loader reads from the
// stream's current position rather than from zero.
void LoadBytes(TQvTiffGraphic& picture, const QByteArray& bytes, int64_t position = 0)
{
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    stream.SetPosition(position);
    picture.LoadFromStream(&stream);
}

QByteArray SaveBytes(TQvTiffGraphic& picture)
{
    TMemoryStream stream;
    picture.SaveToStream(&stream);
    return stream.ToByteArray();
}

// The largest difference of a red, green or blue value (and of alpha when asked) between the
// picture and the image; a size mismatch counts as 256.
int MaxDifference(const TQvTiffGraphic& picture, const QImage& expected, bool alpha = false)
{
    if (expected.width() != picture.Width() || expected.height() != picture.Height())
        return 256;
    // After conversion to ARGB32, pixel() gives the same 0xAARRGGBB layout that Pixels returns.
    // Both are split alike: bits 16-23 red, 8-15 green, 0-7 blue, 24-31 alpha.
    const QImage reference = expected.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            const uint32_t c = picture.Pixels(x, y);
            const QRgb e = reference.pixel(x, y);
            worst = std::max({ worst, std::abs(int((c >> 16) & 0xFF) - qRed(e)),
                std::abs(int((c >> 8) & 0xFF) - qGreen(e)), std::abs(int(c & 0xFF) - qBlue(e)) });
            // Alpha counts only for callers whose pictures are expected to carry it.
            if (alpha)
                worst = std::max(worst, std::abs(int(c >> 24) - qAlpha(e)));
        }
    }
    return worst;
}

// A one-strip, uncompressed little-endian TIFF with the given LONG tags, SHORT array tags and
// pixel bytes; tag 273 (strip offset) and 279 (strip byte count) are added.
QByteArray TinyTiff(std::vector<std::pair<uint16_t, uint32_t>> tags, const QByteArray& pixels,
    const std::vector<std::pair<uint16_t, std::vector<uint16_t>>>& arrays = {})
{
    // A 12-byte directory entry: tag, field type (3 is SHORT and 4 is LONG in TIFF), value count,
    // and either the value itself or, for arrays, the file offset of the values.
    struct Entry {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        uint32_t value;
    };
    std::vector<Entry> entries;
    for (const auto& [tag, value] : tags)
        entries.push_back({ tag, 4, 1, value });
    // The directory is a 2-byte entry count, 12 bytes per entry (counting the two strip entries
    // added below) and a 4-byte next-directory offset. For example, 5 LONG tags and 1 array make 8
    // entries, 2+8*12+4 = 102 bytes, so data after the directory starts at 8+102 = 110.
    const uint32_t directorySize = 2 + uint32_t(tags.size() + arrays.size() + 2) * 12 + 4;
    QByteArray tail;
    for (const auto& [tag, values] : arrays) {
        // Each array's values are appended to tail in order, and the entry points at that array's
        // own slice after the directory.
        entries.push_back({ tag, 3, uint32_t(values.size()), 8 + directorySize + uint32_t(tail.size()) });
        for (const uint16_t v : values)
            PutU16LE(tail, v);
    }
    // Pixel bytes follow all array data, so the strip offset is the header plus the directory plus
    // the tail.
    entries.push_back({ 273, 4, 1, 8 + directorySize + uint32_t(tail.size()) });
    entries.push_back({ 279, 4, 1, uint32_t(pixels.size()) });
    // TIFF requires directory entries in ascending tag order, so the given tags, the arrays and
    // the strip entries are sorted together.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    // Little-endian header: "II", then 42 as a 16-bit value, then the first directory's offset 8,
    // which is right after the header.
    QByteArray file("II*\0", 4);
    PutU32LE(file, 8);
    PutU16LE(file, uint32_t(entries.size()));
    for (const Entry& e : entries) {
        PutU16LE(file, e.tag);
        PutU16LE(file, e.type);
        PutU32LE(file, e.count);
        PutU32LE(file, e.value);
    }
    // A zero next-directory offset makes this the only directory.
    PutU32LE(file, 0);
    return file + tail + pixels;
}

// Returns the exception's class name and message as one string, or "no error". Only Exception and
// its subclasses are caught; anything else propagates to the test.
QString ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return QString::fromLatin1(e.className()) + QStringLiteral(": ") + e.Message();
    }
    return QStringLiteral("no error");
}

TEST(QvTiffGraphic, DecodesFilesMadeByOtherToolsLikeImageMagick)
{
    TESSARO_REQUIRE_PROGRAM("convert");
    TESSARO_REQUIRE_PROGRAM("tiffcp");
    Sandbox box;
    // A 37x29 random-noise source, fixed by its seed so every run decodes the same pixels. Neither
    // side is a multiple of 16, so the tiled cases below end in partial tiles.
    const QString noise
        = Convert(box, "noise.png", { "-size", "37x29", "xc:", "-seed", "3", "+noise", "Random", "-depth", "8" });
    const QString rgb = Convert(box, "rgb.tif", { noise, "-compress", "none" });
    const QString grey = Convert(box, "grey.tif", { noise, "-colorspace", "gray", "-depth", "8", "-compress", "none" });
    // The min-is-white copies store grey inverted, so loading must flip them back to match
    // ImageMagick's decoding.
    const QString white = Convert(box, "white.tif",
        { noise, "-colorspace", "gray", "-depth", "8", "-define", "quantum:polarity=min-is-white", "-compress",
            "none" });
    const QString bilevel
        = Convert(box, "bilevel.tif", { noise, "-depth", "1", "-type", "bilevel", "-compress", "none" });
    const QString bilevelWhite = Convert(box, "bilevelw.tif",
        { noise, "-depth", "1", "-type", "bilevel", "-define", "quantum:polarity=min-is-white", "-compress", "none" });

    // Each case gives the pixel format and compression code expected after loading, and the
    // largest channel difference allowed against ImageMagick's decoding.
    struct Case {
        const char* name;
        QString file;
        TDibPixelFormat format;
        uint8_t compression;
        int tolerance;
        bool alpha = false;
    };
    // Tolerances are 0 for lossless 8-bit data, 1 for 16-bit samples and palettes, and 3 for JPEG.
    // A 2-bit palette is expected to load as a 4-bit picture, and 16-bit grey as 8-bit grey.
    const Case cases[] = {
        { "RGB strips", rgb, TDibPixelFormat::dpf32Bit, tcNone, 0 },
        { "RGB one row per strip, LZW", Tiffcp(box, rgb, "lzw.tif", { "-c", "lzw", "-r", "1" }),
            TDibPixelFormat::dpf32Bit, tcLzw, 0 },
        { "RGB deflate", Tiffcp(box, rgb, "zip.tif", { "-c", "zip" }), TDibPixelFormat::dpf32Bit, tcZLib, 0 },
        { "RGB packbits", Tiffcp(box, rgb, "pack.tif", { "-c", "packbits" }), TDibPixelFormat::dpf32Bit, tcPackbits,
            0 },
        { "RGB tiles", Tiffcp(box, rgb, "tiles.tif", { "-t", "-w", "16", "-l", "16" }), TDibPixelFormat::dpf32Bit,
            tcNone, 0 },
        { "RGB separate planes", Tiffcp(box, rgb, "planes.tif", { "-p", "separate" }), TDibPixelFormat::dpf32Bit,
            tcNone, 0 },
        { "RGB 16 bits", Convert(box, "rgb16.tif", { noise, "-depth", "16", "-compress", "none" }),
            TDibPixelFormat::dpf32Bit, tcNone, 1 },
        { "RGBA",
            Convert(box, "rgba.tif",
                { noise, "-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel", "-depth", "8", "-compress",
                    "lzw" }),
            TDibPixelFormat::dpf32Bit, tcLzw, 0, true },
        { "RGB JPEG", Tiffcp(box, rgb, "jpeg.tif", { "-c", "jpeg:90" }), TDibPixelFormat::dpf32Bit, tcJpeg, 3 },
        { "grey", grey, TDibPixelFormat::dpf8BitGray, tcNone, 0 },
        { "grey tiles", Tiffcp(box, grey, "greyt.tif", { "-t", "-w", "16", "-l", "16", "-c", "zip" }),
            TDibPixelFormat::dpf8BitGray, tcZLib, 0 },
        { "grey 4 bits",
            Convert(box, "grey4.tif", { noise, "-colorspace", "gray", "-depth", "4", "-compress", "none" }),
            TDibPixelFormat::dpf4BitGray, tcNone, 0 },
        { "grey 16 bits",
            Convert(box, "grey16.tif", { noise, "-colorspace", "gray", "-depth", "16", "-compress", "none" }),
            TDibPixelFormat::dpf8BitGray, tcNone, 1 },
        { "grey min-is-white", white, TDibPixelFormat::dpf8BitGray, tcNone, 0 },
        { "grey min-is-white JPEG", Tiffcp(box, white, "whitej.tif", { "-c", "jpeg" }), TDibPixelFormat::dpf8BitGray,
            tcJpeg, 3 },
        { "bilevel", bilevel, TDibPixelFormat::dpf1Bit, tcNone, 0 },
        { "bilevel tiles", Tiffcp(box, bilevel, "bileveltiles.tif", { "-t", "-w", "16", "-l", "16" }),
            TDibPixelFormat::dpf1Bit, tcNone, 0 },
        { "bilevel min-is-white", bilevelWhite, TDibPixelFormat::dpf1Bit, tcNone, 0 },
        { "bilevel G4", Tiffcp(box, bilevel, "g4.tif", { "-c", "g4" }), TDibPixelFormat::dpf1Bit, tcCcitt4, 0 },
        { "bilevel min-is-white G4", Tiffcp(box, bilevelWhite, "g4w.tif", { "-c", "g4" }), TDibPixelFormat::dpf1Bit,
            tcCcitt4, 0 },
        { "bilevel G3 2D", Tiffcp(box, bilevelWhite, "g3.tif", { "-c", "g3:2d" }), TDibPixelFormat::dpf1Bit,
            tcCcitt3_2D, 0 },
        { "bilevel G3 1D", Tiffcp(box, bilevelWhite, "g31.tif", { "-c", "g3:1d" }), TDibPixelFormat::dpf1Bit,
            tcCcitt3_1D, 0 },
        { "palette 8 bits",
            Convert(box, "pal8.tif", { noise, "-colors", "200", "-type", "palette", "-compress", "lzw" }),
            TDibPixelFormat::dpf8Bit, tcLzw, 1 },
        { "palette 4 bits",
            Convert(box, "pal4.tif", { noise, "-colors", "16", "-type", "palette", "-compress", "none" }),
            TDibPixelFormat::dpf4Bit, tcNone, 1 },
        { "palette 2 bits",
            Convert(box, "pal2.tif", { noise, "-colors", "3", "-type", "palette", "-compress", "none" }),
            TDibPixelFormat::dpf4Bit, tcNone, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQvTiffGraphic picture;
        TMemoryStream stream;
        stream.LoadFromFile(c.file);
        // The load error is captured as text, so a failure shows its message and the remaining
        // checks still run for that case.
        const QString error = ErrorOf([&] { picture.LoadFromStream(&stream); });
        EXPECT_EQ(error, QStringLiteral("no error"));
        EXPECT_EQ(picture.PixelFormat(), c.format);
        EXPECT_EQ(picture.Compression(), c.compression);
        // A size mismatch returns 256, which exceeds every tolerance here.
        EXPECT_LE(MaxDifference(picture, MagickDecode(c.file), c.alpha), c.tolerance);
    }
}

// The largest difference between the picture and the image as they show over black (each colour
// times its alpha), and of alpha itself. This is what blending shows; colours under a tiny alpha
// that a premultiplied file cannot keep exactly do not count beyond what they show.
int MaxBlendedDifference(const TQvTiffGraphic& picture, const QImage& expected)
{
    if (expected.width() != picture.Width() || expected.height() != picture.Height())
        return 256;
    const QImage reference = expected.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            const uint32_t c = picture.Pixels(x, y);
            const QRgb e = reference.pixel(x, y);
            const int a = int(c >> 24);
            // Colour times alpha over 255, rounded. For example, colour 255 under alpha 128 shows
            // as (255*128+127)/255 = 128.
            const auto shown = [](int colour, int alpha) { return (colour * alpha + 127) / 255; };
            // Alpha must match directly, while each colour is compared only as it shows.
            worst = std::max({ worst, std::abs(a - qAlpha(e)),
                std::abs(shown(int((c >> 16) & 0xFF), a) - shown(qRed(e), qAlpha(e))),
                std::abs(shown(int((c >> 8) & 0xFF), a) - shown(qGreen(e), qAlpha(e))),
                std::abs(shown(int(c & 0xFF), a) - shown(qBlue(e), qAlpha(e))) });
        }
    return worst;
}

// Alpha comes out straight, as the picture draws it, whether the file's alpha is associated
// (premultiplied, ExtraSamples 1) or not (ExtraSamples 2), in strips or in tiles (which libtiff's
// RGBA reader decodes): other tools show them alike.
TEST(QvTiffGraphic, AssociatedAlphaIsUnpremultiplied)
{
    TESSARO_REQUIRE_PROGRAM("convert");
    TESSARO_REQUIRE_PROGRAM("tiffcp");
    Sandbox box;
    const QString noise
        = Convert(box, "noise.png", { "-size", "37x29", "xc:", "-seed", "5", "+noise", "Random", "-depth", "8" });
    // Alpha rises as (i+j)/(w+h) from 0 at the top-left towards 1 at the bottom-right, so the
    // files hold the whole range, including the tiny alphas where premultiplied colours lose
    // precision.
    const QStringList alpha = { noise, "-alpha", "set", "-channel", "A", "-fx", "(i+j)/(w+h)", "+channel", "-depth",
        "8" };
    const QString associated
        = Convert(box, "assoc.tif", QStringList(alpha) << "-define" << "tiff:alpha=associated" << "-compress" << "none");
    const QString unassociated = Convert(box, "unassoc.tif", QStringList(alpha) << "-compress" << "none");
    // Associated and unassociated sources are each tried in strips and in 16x16 tiles; the
    // associated one is also tried with LZW.
    const QString files[] = { associated, unassociated, Tiffcp(box, associated, "assoc-lzw.tif", { "-c", "lzw" }),
        Tiffcp(box, associated, "assoc-tiles.tif", { "-t", "-w", "16", "-l", "16" }),
        Tiffcp(box, unassociated, "unassoc-tiles.tif", { "-t", "-w", "16", "-l", "16" }) };
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        TQvTiffGraphic picture;
        LoadBytes(picture, testsupport::ReadFileBytes(file));
        EXPECT_LE(MaxBlendedDifference(picture, MagickDecode(file)), 1);
    }

    // Written by hand: premultiplied (128, 64, 0) under alpha 128 is straight (255, 128, 0).
    const uint16_t W = 256, H = 257, PHOTO = 262, SPP = 277, BPS = 258, EXTRA = 338;
    // Four RGBA pixels in sample order: (128,64,0,128), opaque white, one with alpha 0, and
    // (16,8,4,32).
    const QByteArray pixels = QByteArray::fromHex("80400080" "ffffffff" "00000000" "10080420");
    TQvTiffGraphic hand;
    // A 2x2 RGB picture with four samples and ExtraSamples 1 (associated). BitsPerSample is a
    // SHORT array because TIFF gives one value per sample.
    LoadBytes(hand,
        TinyTiff({ { W, 2 }, { H, 2 }, { PHOTO, 2 }, { SPP, 4 }, { EXTRA, 1 } }, pixels, { { BPS, { 8, 8, 8, 8 } } }));
    EXPECT_EQ(hand.Pixels(0, 0), 0x80FF8000u);
    EXPECT_EQ(hand.Pixels(1, 0), 0xFFFFFFFFu);
    // Under alpha 0 no colour can be recovered, so only alpha is checked.
    EXPECT_EQ(hand.Pixels(0, 1) >> 24, 0u);
    // 16, 8 and 4 scaled by 255/32 give 127.5, 63.75 and 31.9, which round to 0x80, 0x40 and 0x20.
    EXPECT_EQ(hand.Pixels(1, 1), 0x20804020u);
}

// A picture of each format with a recognisable pattern.
std::unique_ptr<TQvTiffGraphic> MakePicture(TDibPixelFormat format, const TLogPalette* palette = nullptr)
{
    auto picture = std::make_unique<TQvTiffGraphic>();
    picture->NewImage(23, 11, format, palette, 150, 75);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 23; ++x) {
            const int i = x * 7 + y * 13;
            if (format == TDibPixelFormat::dpf24Bit || format == TDibPixelFormat::dpf32Bit)
                picture->SetPixels(x, y, uint32_t(i * 3 % 256) << 16 | uint32_t(i * 5 % 256) << 8 | uint32_t(i % 256));
            else
                picture->SetPixelIndex(x, y, uint8_t(i % (1 << DibBitsPerPixel(format))));
        }
    // Sets byte 3 of each 32-bit row, the alpha of pixel (0, y), to 20y, which reaches 200 on the
    // last row.
    if (format == TDibPixelFormat::dpf32Bit)
        for (int y = 0; y < 11; ++y)
            static_cast<uint8_t*>(picture->ScanLine(y))[3] = uint8_t(y * 20);
    return picture;
}

TEST(QvTiffGraphic, SavedPicturesRoundTripAndOpenInImageMagick)
{
    TESSARO_REQUIRE_PROGRAM("convert");
    Sandbox box;
    TLogPalette duo;
    duo.palNumEntries = 2;
    duo.palPalEntry[0] = { 200, 30, 40, 0 };
    duo.palPalEntry[1] = { 10, 220, 90, 0 };
    struct Case {
        const char* name;
        TDibPixelFormat format;
        const TLogPalette* palette;
        std::vector<uint8_t> compressions;
        TDibPixelFormat loadedFormat;
    };
    // A 1-bit picture with its own two-colour palette loads as 4-bit, and a 24-bit save loads as
    // 32-bit. Every listed compression must read back as the same code.
    const Case cases[] = {
        { "black and white", TDibPixelFormat::dpf1Bit, nullptr,
            { tcNone, tcPackbits, tcCcitt3_1D, tcCcitt3_2D, tcCcitt4, tcZLib, tcLzw }, TDibPixelFormat::dpf1Bit },
        { "two colours", TDibPixelFormat::dpf1Bit, &duo, { tcNone, tcLzw }, TDibPixelFormat::dpf4Bit },
        { "grey 16", TDibPixelFormat::dpf4BitGray, nullptr, { tcNone, tcLzw }, TDibPixelFormat::dpf4BitGray },
        { "grey 256", TDibPixelFormat::dpf8BitGray, nullptr, { tcNone, tcPackbits, tcZLib },
            TDibPixelFormat::dpf8BitGray },
        { "colour 16", TDibPixelFormat::dpf4Bit, nullptr, { tcNone, tcZLib }, TDibPixelFormat::dpf4Bit },
        { "colour 256", TDibPixelFormat::dpf8Bit, nullptr, { tcNone, tcLzw }, TDibPixelFormat::dpf8Bit },
        { "true colour 24", TDibPixelFormat::dpf24Bit, nullptr, { tcNone, tcLzw }, TDibPixelFormat::dpf32Bit },
        { "true colour 32", TDibPixelFormat::dpf32Bit, nullptr, { tcNone, tcZLib, tcPackbits },
            TDibPixelFormat::dpf32Bit },
    };
    for (const Case& c : cases) {
        for (const uint8_t compression : c.compressions) {
            SCOPED_TRACE(std::string(c.name) + ", compression " + std::to_string(compression));
            auto picture = MakePicture(c.format, c.palette);
            picture->SetCompression(compression);
            const QByteArray file = SaveBytes(*picture);
            TQvTiffGraphic loaded;
            LoadBytes(loaded, file);
            EXPECT_EQ(loaded.PixelFormat(), c.loadedFormat);
            EXPECT_EQ(loaded.Compression(), compression);
            EXPECT_EQ(loaded.XResolution(), 150);
            EXPECT_EQ(loaded.YResolution(), 75);
            // The expected image is the original's colours, forced opaque for formats without
            // alpha. Both this load and ImageMagick's reading of the same bytes must match it
            // exactly.
            QImage expected(picture->Width(), picture->Height(), QImage::Format_ARGB32);
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x)
                    expected.setPixel(
                        x, y, picture->Pixels(x, y) | (c.format == TDibPixelFormat::dpf32Bit ? 0 : 0xFF000000u));
            const bool alpha = c.format == TDibPixelFormat::dpf32Bit;
            EXPECT_EQ(MaxDifference(loaded, expected, alpha), 0);
            const QString path = box.WriteFile(QStringLiteral("saved.tif"), file);
            EXPECT_EQ(MaxDifference(loaded, MagickDecode(path), alpha), 0);
        }
    }
}

TEST(QvTiffGraphic, JpegSavesAreCloseAndDefaultToQuality75)
{
    TESSARO_REQUIRE_PROGRAM("convert");
    Sandbox box;
    for (const TDibPixelFormat format :
        { TDibPixelFormat::dpf8BitGray, TDibPixelFormat::dpf24Bit, TDibPixelFormat::dpf32Bit }) {
        SCOPED_TRACE(int(format));
        auto picture = MakePicture(format);
        // Opaque: ImageMagick reads JPEG-compressed TIFFs with alpha premultiplied, so only opaque
        // pixels compare.
        if (format == TDibPixelFormat::dpf32Bit)
            for (int y = 0; y < picture->Height(); ++y)
                for (int x = 0; x < picture->Width(); ++x)
                    static_cast<uint8_t*>(picture->ScanLine(y))[x * 4 + 3] = 255;
        picture->SetCompression(tcJpeg);
        // Saving before any quality is set must equal a save at 75, showing that 75 is the
        // default, and a save at 95 must differ.
        const QByteArray unset = SaveBytes(*picture);
        picture->SetJpegQuality(75);
        EXPECT_EQ(SaveBytes(*picture), unset);
        picture->SetJpegQuality(95);
        EXPECT_NE(SaveBytes(*picture), unset);
        TQvTiffGraphic loaded;
        LoadBytes(loaded, unset);
        EXPECT_EQ(loaded.Compression(), tcJpeg);
        // The JPEG save is expected to use strips of 8 rows.
        EXPECT_EQ(loaded.RowsPerStrip(), 8u);
        EXPECT_LE(MaxDifference(loaded, MagickDecode(box.WriteFile(QStringLiteral("j.tif"), unset))), 3);
    }
}

TEST(QvTiffGraphic, TextTagsDetailsAndStreamPositions)
{
    auto picture = MakePicture(TDibPixelFormat::dpf8Bit);
    picture->SetArtist(QStringLiteral("Zoë Painter"));
    picture->SetImageDescription(QStringLiteral("A harbour at dawn"));
    picture->SetSoftware(QStringLiteral("Tessaro"));
    picture->SetCompression(tcLzw);
    // Saved after other bytes, loaded from there.
    TMemoryStream stream;
    // Six prefix bytes come first, so the save must write, and the load must read, relative to the
    // stream's position rather than its start.
    stream.WriteBuffer("prefix", 6);
    picture->SaveToStream(&stream);
    TQvTiffGraphic loaded;
    LoadBytes(loaded, stream.ToByteArray(), 6);
    EXPECT_EQ(loaded.Artist(), QStringLiteral("Zoë Painter"));
    EXPECT_EQ(loaded.ImageDescription(), QStringLiteral("A harbour at dawn"));
    EXPECT_EQ(loaded.Software(), QStringLiteral("Tessaro"));
    // A tag that was never set reads back as an empty string.
    EXPECT_EQ(loaded.Make(), QString());
    EXPECT_EQ(loaded.GetFormatName(), QStringLiteral("TIFF"));
    ASSERT_EQ(loaded.GetFormatDetails()->Count(), 1);
    EXPECT_EQ(loaded.GetFormatDetails()->Get(0), QStringLiteral("LZW"));
    // This LZW save reports 0x7FFFFFFF rows per strip, unlike the 8-row strips of the JPEG saves.
    EXPECT_EQ(loaded.RowsPerStrip(), 0x7FFFFFFFu);

    // The signature test puts the position back.
    stream.SetPosition(6);
    // At 6 the TIFF signature is found, at 0 the prefix is refused, and a two-byte stream is too
    // short. The position is restored each time.
    EXPECT_TRUE(loaded.CanLoadFromStream(&stream));
    EXPECT_EQ(stream.Position(), 6);
    stream.SetPosition(0);
    EXPECT_FALSE(loaded.CanLoadFromStream(&stream));
    EXPECT_EQ(stream.Position(), 0);
    TMemoryStream shortStream;
    shortStream.WriteBuffer("II", 2);
    shortStream.SetPosition(0);
    EXPECT_FALSE(loaded.CanLoadFromStream(&shortStream));
    EXPECT_EQ(shortStream.Position(), 0);

    // An uncompressed file's detail is an empty line; Assign copies the save settings, not the texts.
    TQvTiffGraphic plain;
    // A 24-bit picture saved with its default settings gives one empty detail line.
    LoadBytes(plain, SaveBytes(*MakePicture(TDibPixelFormat::dpf24Bit)));
    EXPECT_EQ(plain.GetFormatDetails()->Count(), 1);
    EXPECT_EQ(plain.GetFormatDetails()->Get(0), QString());
    TQvTiffGraphic copy;
    copy.Assign(&loaded);
    EXPECT_EQ(copy.Compression(), tcLzw);
    EXPECT_EQ(copy.Artist(), QString());
    EXPECT_EQ(copy.Pixels(3, 2), loaded.Pixels(3, 2));
}

TEST(QvTiffGraphic, RefusesBadFilesWithTiffErrors)
{
    const uint16_t W = 256, H = 257, BPS = 258, COMP = 259, PHOTO = 262, RPS = 278;
    const QByteArray grey2x2 = QByteArray::fromHex("10203040");
    struct Case {
        const char* name;
        QByteArray file;
        QString error;
    };
    // Cases with an empty expected error need only the EQvTiffGraphicException prefix, because the
    // rest of the message comes from libtiff. The two unsupported features must match word for
    // word.
    const Case cases[] = {
        { "not a TIFF", QByteArray("GIF89a........"), {} },
        { "empty", QByteArray(), {} },
        // libtiff itself refuses a width of 0 and a strip of 0 rows.
        { "no width", TinyTiff({ { W, 0 }, { H, 2 }, { BPS, 8 }, { PHOTO, 1 } }, grey2x2), {} },
        { "rows per strip 0", TinyTiff({ { W, 2 }, { H, 2 }, { BPS, 8 }, { PHOTO, 1 }, { RPS, 0 } }, grey2x2), {} },
        { "old-style JPEG", TinyTiff({ { W, 2 }, { H, 2 }, { BPS, 8 }, { PHOTO, 1 }, { COMP, 6 } }, grey2x2),
            QStringLiteral("EQvTiffGraphicException: TIFF Exception: unsupported compression tag: 6") },
        { "palette of 16 bits",
            TinyTiff({ { W, 1 }, { H, 1 }, { BPS, 16 }, { PHOTO, 3 } }, grey2x2,
                { { 320, std::vector<uint16_t>(3 * 65536, 0x1234) } }),
            QStringLiteral("EQvTiffGraphicException: TIFF Exception: unsupported palette bits per sample: 16") },
        { "truncated strip", TinyTiff({ { W, 200 }, { H, 200 }, { BPS, 8 }, { PHOTO, 1 }, { RPS, 10 } }, grey2x2), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQvTiffGraphic picture;
        const QString error = ErrorOf([&] { LoadBytes(picture, c.file); });
        if (c.error.isEmpty())
            EXPECT_TRUE(error.startsWith(QStringLiteral("EQvTiffGraphicException: TIFF Exception: ")))
                << error.toStdString();
        else
            EXPECT_EQ(error, c.error);
    }
    // The pixel ceiling of the picture classes holds before anything is allocated.
    const int64_t ceiling = MaxImagePixels();
    SetMaxImagePixels(100 * 100);
    TQvTiffGraphic large;
    EXPECT_THROW(
        LoadBytes(large, TinyTiff({ { W, 101 }, { H, 100 }, { BPS, 8 }, { PHOTO, 1 } }, grey2x2)), EInvalidGraphic);
    SetMaxImagePixels(ceiling);

    TQvTiffGraphic bilevel;
    bilevel.NewImage(4, 4, TDibPixelFormat::dpf1Bit, nullptr, 0, 0);
    // A refused SetCompression leaves the compression at tcNone.
    EXPECT_EQ(ErrorOf([&] { bilevel.SetCompression(tcJpeg); }),
        QStringLiteral(
            "EQvTiffGraphicException: TIFF Exception: JPEG compression not supported with BlackWhite images"));
    EXPECT_EQ(bilevel.Compression(), tcNone);
}

TEST(QvTiffGraphic, ReadsInconsistentLayoutsWithoutOverrunningRows)
{
    const uint16_t W = 256, H = 257, BPS = 258, PHOTO = 262, SPP = 277;
    // Sample counts that do not fit the photometric value leave the row reader to libtiff's RGBA
    // reader, which decodes or refuses them; ASan watches the rows either way.
    const std::vector<std::pair<uint16_t, uint32_t>> layouts[] = {
        { { W, 3 }, { H, 2 }, { BPS, 8 }, { PHOTO, 2 }, { SPP, 2 } },
        { { W, 3 }, { H, 2 }, { BPS, 8 }, { PHOTO, 1 }, { SPP, 3 } },
        { { W, 3 }, { H, 2 }, { BPS, 8 }, { PHOTO, 3 }, { SPP, 2 } },
        { { W, 3 }, { H, 2 }, { BPS, 4 }, { PHOTO, 2 }, { SPP, 3 } },
    };
    for (const auto& tags : layouts) {
        TQvTiffGraphic picture;
        // 18 bytes covers the largest layout, 3x2 pixels with 3 samples of 8 bits each.
        const QString error = ErrorOf([&] { LoadBytes(picture, TinyTiff(tags, QByteArray(18, '\x55'))); });
        EXPECT_TRUE(
            error == QStringLiteral("no error") || error.startsWith(QStringLiteral("EQvTiffGraphicException: ")))
            << error.toStdString();
    }
    // The grey layout with 3 samples is read through the RGBA reader, not copied row by row.
    TQvTiffGraphic grey;
    // The 18 bytes form 3x2 triples. The checks expect the first sample of pixel (1,0), 0x40, and
    // of pixel (2,1), 0xff.
    LoadBytes(grey, TinyTiff(layouts[1], QByteArray::fromHex("102030405060708090a0b0c0d0e0f0ffeedd")));
    EXPECT_EQ(grey.PixelFormat(), TDibPixelFormat::dpf8BitGray);
    EXPECT_EQ(grey.Pixels(1, 0) & 0xFF, 0x40u);
    EXPECT_EQ(grey.Pixels(2, 1) & 0xFF, 0xFFu);
}

TEST(QvTiffGraphic, ResolutionInCentimetres)
{
    TESSARO_REQUIRE_PROGRAM("convert");
    Sandbox box;
    const QString file = Convert(box, "cm.tif",
        { "-size", "4x4", "xc:red", "-units", "PixelsPerCentimeter", "-density", "100", "-compress", "none" });
    TQvTiffGraphic picture;
    TMemoryStream stream;
    stream.LoadFromFile(file);
    picture.LoadFromStream(&stream);
    // 100 pixels per centimetre is reported as 254 per inch (100 * 2.54).
    EXPECT_EQ(picture.XResolution(), 254);
    EXPECT_EQ(picture.YResolution(), 254);
}

TEST(QvTiffGraphic, TerminateStopsEveryReader)
{
    TESSARO_REQUIRE_PROGRAM("convert");
    TESSARO_REQUIRE_PROGRAM("tiffcp");
    Sandbox box;
    const QString strips = Convert(box, "s.tif", { "-size", "64x64", "gradient:", "-depth", "8", "-compress", "lzw" });
    const QString tiles = Tiffcp(box, strips, "t.tif", { "-t", "-w", "16", "-l", "16" });
    for (const QString& file : { strips, tiles }) {
        TQvTiffGraphic picture;
        void* terminable = nullptr;
        // The interface is reached through QueryInterface, as a caller outside the class would
        // reach it. Terminate is called before loading, so both the strip and the tile reader must
        // stop with this message.
        ASSERT_EQ(picture.QueryInterface(ITerminable::IID, &terminable), S_OK);
        static_cast<ITerminable*>(terminable)->Terminate();
        EXPECT_TRUE(picture.Terminated());
        TMemoryStream stream;
        stream.LoadFromFile(file);
        EXPECT_EQ(ErrorOf([&] { picture.LoadFromStream(&stream); }),
            QStringLiteral("EQvTerminateException: TQvTiffGraphic: image loading terminated"));
    }
}

TEST(QvTiffGraphic, ThreadsDecodingAtOnceKeepTheirOwnErrors)
{
    TESSARO_REQUIRE_PROGRAM("convert");
    Sandbox box;
    const QByteArray good = testsupport::ReadFileBytes(
        Convert(box, "g.tif", { "-size", "96x64", "gradient:red-blue", "-depth", "8", "-compress", "zip" }));
    // Cutting the zip-compressed file in half makes loading fail. The error text from one thread
    // is the reference that every thread must reproduce.
    QByteArray bad = good;
    bad.truncate(bad.size() / 2);
    TQvTiffGraphic reference;
    LoadBytes(reference, good);
    QString referenceError = ErrorOf([&] {
        TQvTiffGraphic p;
        LoadBytes(p, bad);
    });
    ASSERT_NE(referenceError, QStringLiteral("no error"));

    std::atomic<int> mismatches { 0 };
    std::vector<std::thread> threads;
    // Three threads alternate good and bad loads by the parity of t+i, so failing and successful
    // decodes overlap. Each error must equal the reference, and each good decode must match two
    // reference pixels, including the bottom-right corner (95,63).
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 30; ++i) {
                TQvTiffGraphic picture;
                if ((t + i) % 2) {
                    if (ErrorOf([&] { LoadBytes(picture, bad); }) != referenceError)
                        ++mismatches;
                } else {
                    LoadBytes(picture, good);
                    if (picture.Pixels(40, 30) != reference.Pixels(40, 30)
                        || picture.Pixels(95, 63) != reference.Pixels(95, 63))
                        ++mismatches;
                }
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(QvTiffGraphic, RegistersForTifAndTiff)
{
    // Registering twice must still leave exactly one format entry, found for both .tif and
    // upper-case .TIFF.
    RegisterQvTiffGraphic();
    RegisterQvTiffGraphic();
    EXPECT_EQ(GraphicClassForFile(QStringLiteral("scan.TIFF")), GraphicClassOf<TQvTiffGraphic>());
    EXPECT_EQ(GraphicClassForFile(QStringLiteral("scan.tif")), GraphicClassOf<TQvTiffGraphic>());
    int items = 0;
    for (int i = 0; i < GraphicFormats()->Count(); ++i)
        items += GraphicFormats()->Items(i)->GraphicClass() == GraphicClassOf<TQvTiffGraphic>();
    EXPECT_EQ(items, 1);
    EXPECT_EQ(GraphicFormats()->FindByClass(GraphicClassOf<TQvTiffGraphic>())->FormatID(),
        MakeGUID("{E55A6EBA-197D-4654-8299-8FF2DC5ECAFF}"));
    UnregisterQvTiffGraphic();
}

} // namespace
