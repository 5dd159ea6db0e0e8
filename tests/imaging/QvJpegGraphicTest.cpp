/*
 * Checks the JPEG picture class against libjpeg's cjpeg and djpeg, ImageMagick's convert and
 * identify, and hand-built byte files. Covered areas are decoding, CMYK input, JFIF density,
 * saving, errors and truncation warnings, termination, reuse of pooled buffers, decoding on
 * several threads, signature sniffing, the Exif thumbnail path, registration and Assign. Files are
 * made in a sandbox and fed through memory streams. Decoded pixels are compared channel by channel
 * with MaxDifference. Tests that run an outside program first check that it is present, using
 * TESSARO_REQUIRE_PROGRAM.
 */
#include "imaging/codecs/QvExifThumbReader.h"
#include "imaging/core/QvGraphicRegistry.h"
#include "imaging/codecs/QvJpegGraphic.h"
#include "imaging/core/PictureLoadWarnings.h"
#include "platform/vclgraphics/PixelBuffer.h"
#include "tests/imaging/CodecTestKit.h"
#include "tests/support/PhotoLike.h"

#include <QImage>

#include <algorithm>
#include <cstring>
#include <thread>

using namespace codectest;

namespace {

QByteArray FileBytes(const QString& path) { return testsupport::ReadFileBytes(path); }

// Rewinds the stream after filling it, because WriteBuffer leaves the position at the end and the
// load reads from the current position.
void LoadBytes(TQvJpegGraphic& picture, const QByteArray& bytes)
{
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    stream.SetPosition(0);
    picture.LoadFromStream(&stream);
}

QByteArray SaveBytes(TQvJpegGraphic& picture)
{
    TMemoryStream stream;
    picture.SaveToStream(&stream);
    return stream.ToByteArray();
}

// The message of the JPEG error a call raises; empty when it raises none.
template <class F>
QString JpegError(F&& call)
{
    // Only EQvJpegGraphicException is caught, so termination and stream exceptions still propagate
    // to the test.
    try {
        call();
    } catch (const EQvJpegGraphicException& e) {
        return e.Message();
    }
    return QString();
}

// A JPEG of the pattern written by cjpeg with the given options.
QString Cjpeg(const testsupport::Sandbox& sandbox, const QString& name, const QStringList& options, int width = 37,
              int height = 21)
{
    const QString source = sandbox.FilePath(name + QStringLiteral(".ppm"));
    // The pattern is saved as PPM because cjpeg reads PPM input. EXPECT_TRUE is non-fatal, so a
    // failed save still goes on to run cjpeg.
    EXPECT_TRUE(Pattern(width, height, 200).save(source, "PPM"));
    const QString file = sandbox.FilePath(name + QStringLiteral(".jpg"));
    // The caller's switches go first, and the input file goes last, after -outfile.
    RunProgram(QStringLiteral("cjpeg"), options + QStringList{QStringLiteral("-outfile"), file, source});
    return file;
}

// djpeg's decoding of a file (PPM or PGM).
QImage Djpeg(const testsupport::Sandbox& sandbox, const QString& file)
{
    const QString out = sandbox.FilePath(QStringLiteral("djpeg.pnm"));
    RunProgram(QStringLiteral("djpeg"), {QStringLiteral("-outfile"), out, file});
    // QImage recognises PPM and PGM from the file contents, so djpeg's grey or colour output both
    // load.
    return QImage(out);
}

// The largest difference between the picture and an image, red, green and blue; 256 when the
// sizes differ. Grey pictures compare their grey value with each channel.
int MaxDifference(const TQvJpegGraphic& picture, const QImage& image)
{
    // 256 is larger than any possible channel difference (0 to 255), so a size mismatch fails
    // every tolerance the tests use.
    if (picture.Width() != image.width() || picture.Height() != image.height())
        return 256;
    int worst = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb expected = image.pixel(x, y);
            uint32_t c;
            if (picture.PixelFormat() == TDibPixelFormat::dpf8BitGray) {
                const uint8_t grey = static_cast<const uint8_t*>(picture.ConstScanLine(y))[x];
                // Multiplying by 0x010101 copies the grey byte into all three channels. For
                // example, 0x80 becomes 0x808080, so grey compares against each channel of the
                // image.
                c = uint32_t(grey) * 0x010101u;
            } else {
                // A 32-bit pixel is read as one word, with red in bits 16 to 23, green in 8 to 15
                // and blue in 0 to 7. The top byte is not compared.
                c = static_cast<const uint32_t*>(picture.ConstScanLine(y))[x];
            }
            worst = std::max({worst, std::abs(int((c >> 16) & 0xFF) - qRed(expected)),
                              std::abs(int((c >> 8) & 0xFF) - qGreen(expected)),
                              std::abs(int(c & 0xFF) - qBlue(expected))});
        }
    return worst;
}

bool AllOpaque(const TQvJpegGraphic& picture)
{
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            if (static_cast<const uint8_t*>(picture.ConstScanLine(y))[4 * x + 3] != 255)
                return false;
    return true;
}

// Sets the JFIF density fields of a file that starts with the standard APP0 segment.
QByteArray WithDensity(QByteArray file, uint8_t unit, uint16_t x, uint16_t y)
{
    // Offsets follow the standard JFIF header: SOI (2 bytes), APP0 marker (2), length (2),
    // "JFIF\0" (5) and version (2) put the unit at 13. X follows at 14 and Y at 16, both
    // big-endian.
    file[13] = char(unit);
    file[14] = char(x >> 8), file[15] = char(x);
    file[16] = char(y >> 8), file[17] = char(y);
    return file;
}

// The start-of-frame markers of a file (0xC0 baseline, 0xC2 progressive, ...).
QList<int> FrameMarkers(const QByteArray& file)
{
    QList<int> markers;
    // The scan starts after the 2-byte SOI. Requiring i + 3 < size keeps the two length bytes
    // readable.
    for (qsizetype i = 2; i + 3 < file.size();) {
        // A byte other than 0xFF where a marker should be ends the walk instead of guessing.
        if (uint8_t(file[i]) != 0xFF)
            break;
        const int marker = uint8_t(file[i + 1]);
        // SOS is followed by entropy-coded data with no length field, so the walk stops there.
        if (marker == 0xDA)
            break;
        // Of C0 to CF, C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning) are not
        // frame headers.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            markers.append(marker);
        // The segment length counts its own two bytes but not the marker. A length of 16 therefore
        // moves i forward by 18.
        i += 2 + (uint8_t(file[i + 2]) << 8 | uint8_t(file[i + 3]));
    }
    return markers;
}

// A stream that takes only so many bytes.
class TShortStream : public TMemoryStream {
public:
    explicit TShortStream(int64_t room) : room_(room) {}
    int64_t Write(const void* buffer, int64_t count) override
    {
        // Each write takes at most what room is left, and room_ falls to 0 and stays there. Later
        // writes return fewer bytes than asked, which the encoder sees as a failed write.
        const int64_t taken = std::min(count, room_);
        room_ -= taken;
        return TMemoryStream::Write(buffer, taken);
    }

private:
    int64_t room_;
};

} // namespace

TEST(TQvJpegGraphic, DecodesAsDjpegDoes)
{
    // Each case is encoded by cjpeg with its options, then decoded by the class and by djpeg. The
    // test checks the pixel format, the colour space value, the detail strings and an exact pixel
    // match.
    TESSARO_REQUIRE_PROGRAM("cjpeg");
    TESSARO_REQUIRE_PROGRAM("djpeg");
    testsupport::Sandbox sandbox;
    struct Case {
        const char* name;
        QStringList options;
        TDibPixelFormat format;
        uint8_t colorSpace;
        QStringList details;
    };
    const Case cases[] = {
        {"colour", {QStringLiteral("-quality"), QStringLiteral("90")}, TDibPixelFormat::dpf32Bit, 3, {}},
        {"4:4:4", {QStringLiteral("-sample"), QStringLiteral("1x1")}, TDibPixelFormat::dpf32Bit, 3, {}},
        {"progressive", {QStringLiteral("-progressive")}, TDibPixelFormat::dpf32Bit, 3, {}},
        {"restarts", {QStringLiteral("-restart"), QStringLiteral("1")}, TDibPixelFormat::dpf32Bit, 3, {}},
        {"RGB", {QStringLiteral("-rgb")}, TDibPixelFormat::dpf32Bit, 2, {QStringLiteral("RGB")}},
        {"grey", {QStringLiteral("-grayscale")}, TDibPixelFormat::dpf8BitGray, 1, {QStringLiteral("Grayscale")}},
        {"grey progressive", {QStringLiteral("-grayscale"), QStringLiteral("-progressive")},
         TDibPixelFormat::dpf8BitGray, 1, {QStringLiteral("Grayscale")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = Cjpeg(sandbox, QStringLiteral("p"), c.options);
        TQvJpegGraphic picture;
        picture.LoadFromFile(file);
        EXPECT_EQ(picture.PixelFormat(), c.format);
        EXPECT_EQ(picture.ColorSpace(), c.colorSpace);
        QStringList details;
        // The detail strings name the colour space for RGB and grey files, and the list stays
        // empty for the YCbCr cases.
        for (int i = 0; i < picture.GetFormatDetails()->Count(); ++i)
            details.append(picture.GetFormatDetails()->Strings(i));
        EXPECT_EQ(details, c.details);
        // The same libjpeg with the same settings: not one value may differ.
        EXPECT_EQ(MaxDifference(picture, Djpeg(sandbox, file)), 0);
        // Only 32-bit output has an alpha byte to check; grey pictures store one byte per pixel.
        if (c.format == TDibPixelFormat::dpf32Bit) {
            EXPECT_TRUE(AllOpaque(picture));
        }
        EXPECT_EQ(picture.GetFormatName(), QStringLiteral("JPEG"));
    }
}

TEST(TQvJpegGraphic, DecodesAdobeCmyk)
{
    TESSARO_REQUIRE_PROGRAM("convert");
    testsupport::Sandbox sandbox;
    // ImageMagick writes CMYK JPEGs inverted, with Adobe's marker, as editors do.
    const QString source = sandbox.FilePath(QStringLiteral("s.png"));
    // Pattern(40, 24, 30) produces the source image whose CMYK encoding is decoded below.
    ASSERT_TRUE(Pattern(40, 24, 30).save(source));
    const QString file = sandbox.FilePath(QStringLiteral("cmyk.jpg"));
    RunProgram(QStringLiteral("convert"),
               {source, QStringLiteral("-colorspace"), QStringLiteral("CMYK"), QStringLiteral("-quality"),
                QStringLiteral("100"), file});
    TQvJpegGraphic picture;
    picture.LoadFromFile(file);
    EXPECT_EQ(picture.ColorSpace(), 5);  // stored as YCCK, decoded to CMYK
    EXPECT_EQ(picture.GetFormatDetails()->Strings(0), QStringLiteral("YCCK (CMYK)"));
    // Up to 3 levels of difference from ImageMagick's own decode are allowed.
    EXPECT_LE(MaxDifference(picture, MagickDecode(file)), 3);
    EXPECT_TRUE(AllOpaque(picture));

    // No ink is white; full cyan-free magenta and yellow with no black is red.
    struct Case {
        const char* colour;
        QRgb expected;
    };
    // Each flat colour is encoded at full quality without chroma subsampling, so only the colour
    // conversion can cause a difference larger than 1.
    for (const Case& c : {Case{"cmyk(0,0,0,0)", qRgb(255, 255, 255)}, Case{"cmyk(0,255,255,0)", qRgb(255, 0, 0)},
                          Case{"cmyk(0,0,0,255)", qRgb(0, 0, 0)}}) {
        SCOPED_TRACE(c.colour);
        const QString flat = sandbox.FilePath(QStringLiteral("flat.jpg"));
        RunProgram(QStringLiteral("convert"),
                   {QStringLiteral("-size"), QStringLiteral("16x16"), QStringLiteral("xc:") + c.colour,
                    QStringLiteral("-colorspace"), QStringLiteral("CMYK"), QStringLiteral("-quality"),
                    QStringLiteral("100"), QStringLiteral("-sampling-factor"), QStringLiteral("1x1"), flat});
        TQvJpegGraphic one;
        one.LoadFromFile(flat);
        QImage expected(16, 16, QImage::Format_RGB32);
        expected.fill(c.expected);
        EXPECT_LE(MaxDifference(one, expected), 1);
    }
}

TEST(TQvJpegGraphic, ResolutionFromTheJfifDensity)
{
    TESSARO_REQUIRE_PROGRAM("cjpeg");
    testsupport::Sandbox sandbox;
    const QByteArray file = FileBytes(Cjpeg(sandbox, QStringLiteral("d"), {}));
    TQvJpegGraphic unknown;
    // A picture made with zero resolutions reports the class's default resolution, and the unit-0
    // case below expects a load to give that same value.
    unknown.NewImage(1, 1, TDibPixelFormat::dpf32Bit, nullptr, 0, 0);
    struct Case {
        uint8_t unit;
        uint16_t x, y;
        uint16_t expectedX, expectedY;
    };
    // Unit 1 is dots per inch and passes through unchanged. Unit 2 is dots per centimetre,
    // converted by multiplying by 2.54 and rounding: 100 gives 254, 39 gives 99.06 then 99, 59
    // gives 149.86 then 150, and 1 gives 2.54 then 3.
    for (const Case& c : {Case{1, 72, 300, 72, 300}, Case{2, 100, 39, 254, 99}, Case{2, 59, 1, 150, 3},
                          Case{0, 1, 1, unknown.XResolution(), unknown.YResolution()}}) {
        SCOPED_TRACE(c.unit);
        TQvJpegGraphic picture;
        LoadBytes(picture, WithDensity(file, c.unit, c.x, c.y));
        EXPECT_EQ(picture.XResolution(), c.expectedX);
        EXPECT_EQ(picture.YResolution(), c.expectedY);
    }
}

TEST(TQvJpegGraphic, SavesWhatDjpegReadsBack)
{
    TESSARO_REQUIRE_PROGRAM("djpeg");
    testsupport::Sandbox sandbox;
    TQvJpegGraphic picture;
    // The picture is 45 x 30 with resolution 150 by 75. The two different values show that X and Y
    // are written separately.
    picture.NewImage(45, 30, TDibPixelFormat::dpf32Bit, nullptr, 150, 75);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 45; ++x)
            static_cast<uint32_t*>(picture.ScanLine(y))[x] = qRgb(x * 5, y * 8, 200 - x * 2);

    // Quality 80, baseline, with the picture's resolution in JFIF dots per inch.
    const QByteArray baseline = SaveBytes(picture);
    // By default the file is baseline, so exactly one SOF0 frame marker appears before the scan.
    EXPECT_EQ(FrameMarkers(baseline), QList<int>{0xC0});
    EXPECT_EQ(baseline.mid(6, 5), QByteArray("JFIF\0", 5));
    // These are the five density bytes, in the same places WithDensity writes them: unit, then X
    // and Y.
    EXPECT_EQ(baseline.mid(13, 5), QByteArray::fromHex("010096004b"));
    const QString path = sandbox.WriteFile(QStringLiteral("ours.jpg"), baseline);
    const QImage decoded = Djpeg(sandbox, path);
    EXPECT_LE(MaxDifference(picture, decoded), 8);  // a lossy copy of smooth gradients
    TQvJpegGraphic back;
    LoadBytes(back, baseline);
    // Reloading the saved file uses the same libjpeg as djpeg, so not one value may differ.
    EXPECT_EQ(MaxDifference(back, decoded), 0);
    EXPECT_EQ(back.XResolution(), 150);

    picture.SetProgressive(true);
    picture.SetOptimizeCoding(true);
    picture.SetQuality(95);
    // Progressive mode with optimised Huffman coding at quality 95 must produce an SOF2 frame
    // instead of SOF0.
    const QByteArray progressive = SaveBytes(picture);
    EXPECT_EQ(FrameMarkers(progressive), QList<int>{0xC2});
    LoadBytes(back, progressive);
    // The progressive file is compared with the baseline file's djpeg decode, so each save stays
    // within 8 of the same source.
    EXPECT_LE(MaxDifference(back, decoded), 8);
    // ImageMagick reads the quality back from the quantisation tables.
    const QString progressivePath = sandbox.WriteFile(QStringLiteral("progressive.jpg"), progressive);
    // identify prints the estimated quality and the interlace mode for each file in turn, so the
    // baseline file must read 80 None and the progressive one 95 JPEG.
    EXPECT_EQ(RunProgram(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%Q %[interlace]|"),
                                                      path, progressivePath}),
              QByteArray("80 None|95 JPEG|"));

    // A grey picture is written with one component.
    TQvJpegGraphic grey;
    grey.NewImage(8, 8, TDibPixelFormat::dpf8BitGray, nullptr, 96, 96);
    // One non-zero pixel gives the one-component file some content.
    static_cast<uint8_t*>(grey.ScanLine(3))[4] = 200;
    LoadBytes(back, SaveBytes(grey));
    EXPECT_EQ(back.PixelFormat(), TDibPixelFormat::dpf8BitGray);
    // The colour space is the same value the grey cases in DecodesAsDjpegDoes expect.
    EXPECT_EQ(back.ColorSpace(), 1);

    // A 24-bit picture takes its three bytes per pixel.
    TQvJpegGraphic rgb24;
    rgb24.NewImage(9, 2, TDibPixelFormat::dpf24Bit, nullptr, 96, 96);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 9; ++x)
            std::memcpy(static_cast<uint8_t*>(rgb24.ScanLine(y)) + 3 * x, "\x10\x80\xF0", 3);
    LoadBytes(back, SaveBytes(rgb24));
    // This is pixel 4 of row 1 after the reload, which decodes to 4 bytes per pixel.
    const uint8_t* pixel = static_cast<const uint8_t*>(back.ConstScanLine(1)) + 4 * 4;
    EXPECT_NEAR(pixel[0], 0x10, 8);
    EXPECT_NEAR(pixel[1], 0x80, 8);
    EXPECT_NEAR(pixel[2], 0xF0, 8);

    // One-bit, 4-bit grey, 4-bit and 8-bit palette formats are all refused when saving, with the
    // same message.
    for (const TDibPixelFormat format : {TDibPixelFormat::dpf1Bit, TDibPixelFormat::dpf4BitGray,
                                         TDibPixelFormat::dpf4Bit, TDibPixelFormat::dpf8Bit}) {
        TQvJpegGraphic palette;
        palette.NewImage(4, 4, format, nullptr, 96, 96);
        EXPECT_EQ(JpegError([&] { SaveBytes(palette); }), QStringLiteral("JPEG image must be TrueColor or Grayscale"));
    }
}

TEST(TQvJpegGraphic, ReportsLibjpegErrorsAndTruncation)
{
    TESSARO_REQUIRE_PROGRAM("cjpeg");
    testsupport::Sandbox sandbox;
    const QByteArray file = FileBytes(Cjpeg(sandbox, QStringLiteral("e"), {}, 64, 64));
    TQvJpegGraphic picture;
    // The error message quotes the first two bytes of the stream.
    EXPECT_EQ(JpegError([&] { LoadBytes(picture, "BM%s%n%d"); }), QStringLiteral("Not a JPEG file: starts with 0x42 0x4d"));
    EXPECT_EQ(JpegError([&] { LoadBytes(picture, QByteArray()); }), QStringLiteral("Empty input file"));
    // Only the first 100 bytes are kept, which is too little to load; the test checks just that
    // some error is raised.
    EXPECT_EQ(JpegError([&] { LoadBytes(picture, file.left(100)); }).isEmpty(), false);

    // A file cut inside its image data still loads, the missing part filled in grey, and says so
    // to whoever asked; a whole file says nothing.
    {
        // The scope collects load warnings while it is alive, which lets the test see them; the
        // load itself does not throw.
        const TPictureLoadWarningScope warnings;
        // The file is cut at two thirds of its size, inside the image data. The 64 x 64 size is
        // still known from the frame header.
        LoadBytes(picture, file.left(file.size() * 2 / 3));
        EXPECT_EQ(warnings.Warnings(), QStringList{QStringLiteral("Premature end of JPEG file")});
    }
    EXPECT_EQ(picture.Width(), 64);
    EXPECT_EQ(picture.Height(), 64);
    const uint32_t top = static_cast<const uint32_t*>(picture.ConstScanLine(0))[0];
    const uint32_t bottom = static_cast<const uint32_t*>(picture.ConstScanLine(63))[63];
    // The undecoded bottom-right pixel is mid grey with full alpha, while the decoded top-left
    // pixel differs from it.
    EXPECT_EQ(bottom, 0xFF808080u);
    EXPECT_NE(top, bottom);
    {
        const TPictureLoadWarningScope warnings;
        LoadBytes(picture, file);
        EXPECT_TRUE(warnings.Warnings().isEmpty()) << qPrintable(warnings.Warnings().join(u'\n'));
    }

    // Corrupt frame header: a picture of height 0.
    QByteArray corrupt = file;
    const qsizetype sof = corrupt.indexOf(QByteArray::fromHex("ffc0"));
    ASSERT_GT(sof, 0);
    // In SOF0, the marker (2), length (2) and precision (1) come first, so sof + 5 and sof + 6
    // hold the big-endian height, set here to 0.
    corrupt[sof + 5] = 0;
    corrupt[sof + 6] = 0;
    EXPECT_FALSE(JpegError([&] { LoadBytes(picture, corrupt); }).isEmpty());

    // A picture over the pixel ceiling is refused before it is decoded.
    const int64_t ceiling = MaxImagePixels();
    // The new limit is 64 x 63 = 4032 pixels, one row short of the 4096 in the 64 x 64 file.
    // EXPECT is used instead of ASSERT so that the old ceiling is always restored, which keeps
    // other tests unaffected.
    SetMaxImagePixels(64 * 63);
    EXPECT_EQ(JpegError([&] { LoadBytes(picture, file); }), QStringLiteral("TQvJpegGraphic: image is not valid"));
    SetMaxImagePixels(ceiling);

    // A destination that stops taking bytes is libjpeg's write error.
    LoadBytes(picture, file);
    TShortStream full(1000);
    EXPECT_EQ(JpegError([&] { picture.SaveToStream(&full); }),
              QStringLiteral("Output file write error --- out of disk space?"));
}

TEST(TQvJpegGraphic, TerminatedLoadStopsBeforeItsFirstRow)
{
    TESSARO_REQUIRE_PROGRAM("cjpeg");
    testsupport::Sandbox sandbox;
    const QByteArray file = FileBytes(Cjpeg(sandbox, QStringLiteral("t"), {}));
    TQvJpegGraphic picture;
    // Termination is reached through the COM-style interface of the picture, not through a direct
    // member.
    ComPtr<ITerminable> terminable = QueryGraphicInterface<ITerminable>(picture.AsUnknown());
    ASSERT_TRUE(terminable);
    EXPECT_FALSE(terminable->Terminated());
    terminable->Terminate();
    // Two attempts show that the terminated state persists: a second load is refused as well.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            LoadBytes(picture, file);
            ADD_FAILURE() << "loaded";
        } catch (const EQvTerminateException& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("TQvJpegGraphic: image loading terminated"));
        }
    }
    EXPECT_TRUE(picture.Terminated());
}

// The decoder writes into memory that is not cleared first (it may be a reused buffer); a load
// that stops early leaves no trace of what the memory held before.
TEST(TQvJpegGraphic, AStoppedLoadShowsNothingOfAReusedBuffer)
{
    // A 1024 x 1024 photo-like file is large enough to need exactly the pooled buffer of size
    // bytes at 4 bytes per pixel.
    const QByteArray file = photolike::Jpeg(1024, 1024, 7);
    const size_t size = size_t(1024) * 1024 * 4;
    // The pool is emptied first so that the 0xAB-filled buffer below is the only pooled memory.
    ReleasePooledPixelBuffers();
    {
        // The buffer is filled with 0xAB and returned to the pool at the end of the block, as the
        // ASSERT that follows confirms.
        TPixelBuffer old = AllocatePixelBuffer(size);
        std::memset(old.get(), 0xAB, size);
    }
    ASSERT_EQ(PooledPixelBytes(), size);
    TQvJpegGraphic picture;
    // Terminating before the load makes the decoder stop before writing any row into the buffer it
    // took from the pool.
    picture.Terminate();
    EXPECT_THROW(LoadBytes(picture, file), EQvTerminateException);
    EXPECT_EQ(PooledPixelBytes(), 0u); // the decoder took the old buffer
    ASSERT_EQ(picture.Width(), 1024);
    const auto* bits = static_cast<const uint8_t*>(picture.ConstScanLine(0));
    // Every byte of the picture must be zero, so none of the 0xAB fill shows through.
    EXPECT_EQ(std::count(bits, bits + size, uint8_t(0)), std::ptrdiff_t(size));
}

TEST(TQvJpegGraphic, ThreadsDecodeTheSameAsOne)
{
    TESSARO_REQUIRE_PROGRAM("cjpeg");
    testsupport::Sandbox sandbox;
    const QByteArray file = FileBytes(Cjpeg(sandbox, QStringLiteral("m"), {QStringLiteral("-progressive")}, 300, 200));
    // The bad file keeps the first 400 bytes, then adds 300 0xFF bytes and an EOI marker. Its
    // loads may fail or decode damaged data, which runs libjpeg's error path alongside good loads.
    const QByteArray bad = file.left(400) + QByteArray(300, '\xFF') + QByteArray::fromHex("ffd9");
    TQvJpegGraphic single;
    LoadBytes(single, file);
    const QByteArray expected(static_cast<const char*>(single.ConstScanLine(0)),
                              qsizetype(single.BytesPerRow()) * single.Height());
    std::vector<std::thread> threads;
    std::atomic<int> same{0};
    // There are four threads doing five loads each. Only the two even threads load the good file,
    // so exactly 10 matching results are expected. Exceptions on the odd threads are swallowed by
    // continue.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                TQvJpegGraphic picture;
                try {
                    LoadBytes(picture, t % 2 ? bad : file);
                } catch (const EQvJpegGraphicException&) {
                    continue;
                }
                if (t % 2 == 0
                    && QByteArray(static_cast<const char*>(picture.ConstScanLine(0)),
                                  qsizetype(picture.BytesPerRow()) * picture.Height())
                        == expected)
                    ++same;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(same.load(), 10);
}

TEST(TQvJpegGraphic, SignatureTestAndThumbnailShortcut)
{
    TESSARO_REQUIRE_PROGRAM("cjpeg");
    testsupport::Sandbox sandbox;
    const QByteArray jfif = FileBytes(Cjpeg(sandbox, QStringLiteral("main"), {}, 64, 48));
    const QByteArray thumb = FileBytes(Cjpeg(sandbox, QStringLiteral("thumb"), {}, 16, 12));
    // A camera file: SOI, APP1 "Exif" with an IFD1 pointing at the thumbnail, then the main image
    // without its own SOI and APP0.
    QByteArray tiff = QByteArray::fromHex("49492a0008000000" "0000" "0e000000" "0300"
                                          "03010300010000000600" "0000"
                                          "0102040001000000" "38000000"
                                          "0202040001000000");
    // The thumbnail length and then four zero bytes are appended to the fixed bytes.
    PutU32LE(tiff, uint32_t(thumb.size()));
    PutU32LE(tiff, 0);
    // The TIFF part must be 0x38 bytes long so that the appended thumbnail lines up with the fixed
    // bytes.
    ASSERT_EQ(tiff.size(), 0x38);
    const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff + thumb;
    QByteArray camera = QByteArray::fromHex("ffd8ffe1");
    // The APP1 length is big-endian and counts its own two bytes as well as the Exif payload.
    camera.append(char((exif.size() + 2) >> 8)).append(char(exif.size() + 2));
    // Skipping 2 + 2 + 16 = 20 bytes drops the SOI, the APP0 marker and the 16-byte APP0 segment,
    // so the main image's tables and data follow the APP1.
    camera += exif + jfif.mid(2 + 2 + 16);

    TQvJpegGraphic picture;
    TMemoryStream stream;
    // Two junk bytes come before the file, and probing starts at position 2 to show the probe
    // reads from the current position and then returns to it.
    stream.WriteBuffer("ab", 2);
    stream.WriteBuffer(jfif.constData(), jfif.size());
    stream.SetPosition(2);
    EXPECT_TRUE(picture.CanLoadFromStream(&stream));
    EXPECT_EQ(stream.Position(), 2);
    TMemoryStream cameraStream;
    cameraStream.WriteBuffer(camera.constData(), camera.size());
    cameraStream.SetPosition(0);
    // The probe rejects a file that opens with APP1 instead of APP0, although a load still accepts
    // it.
    EXPECT_FALSE(picture.CanLoadFromStream(&cameraStream));
    EXPECT_EQ(cameraStream.Position(), 0);
    // A short stream moves back by what it could read.
    TMemoryStream tiny;
    tiny.WriteBuffer("\xFF\xD8\xFF", 3);
    tiny.SetPosition(1);
    EXPECT_FALSE(picture.CanLoadFromStream(&tiny));
    EXPECT_EQ(tiny.Position(), 1);

    // Chosen by extension, the camera file loads whole; as a thumbnail source it gives the small one.
    LoadBytes(picture, camera);
    EXPECT_EQ(picture.Width(), 64);
    ComPtr<IThumbnailSource> source = QueryGraphicInterface<IThumbnailSource>(picture.AsUnknown());
    ASSERT_TRUE(source);
    cameraStream.SetPosition(0);
    source->LoadThumbnail(&cameraStream);
    EXPECT_EQ(picture.Width(), 16);
    EXPECT_EQ(picture.Height(), 12);
    stream.SetPosition(2);
    // A plain JFIF file has no Exif thumbnail, so the thumbnail reader's own exception propagates.
    EXPECT_THROW(source->LoadThumbnail(&stream), EExifThumbReaderException);
}

TEST(TQvJpegGraphic, RegistrationAndAssign)
{
    RegisterQvJpegGraphic();
    // Extension matching ignores case, as "b.JPEG" shows, and "jpe" is accepted as well.
    for (const char* name : {"a.jpg", "b.JPEG", "c.jpe"})
        EXPECT_EQ(GraphicClassForFile(QString::fromLatin1(name)), GraphicClassOf<TQvJpegGraphic>()) << name;
    const TGraphicFormatItem* item = GraphicFormats()->FindByClass(GraphicClassOf<TQvJpegGraphic>());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->FormatID(), MakeGUID("{6B56FBE1-DC10-4A9A-AC6C-C84D28BBB08E}"));
    EXPECT_EQ(TPicture::GraphicClassForExtension(QStringLiteral("jpe")), GraphicClassOf<TQvJpegGraphic>());
    // After unregistering, "jpg" no longer maps to this class.
    UnregisterQvJpegGraphic();
    EXPECT_NE(TPicture::GraphicClassForExtension(QStringLiteral("jpg")), GraphicClassOf<TQvJpegGraphic>());

    TQvJpegGraphic source;
    source.NewImage(3, 2, TDibPixelFormat::dpf32Bit, nullptr, 96, 96);
    source.SetQuality(55);
    source.SetProgressive(true);
    source.SetOptimizeCoding(true);
    TQvJpegGraphic copy;
    // Assign copies the encoder settings as well as the pixels.
    copy.Assign(&source);
    EXPECT_EQ(copy.Quality(), 55);
    EXPECT_TRUE(copy.Progressive());
    EXPECT_TRUE(copy.OptimizeCoding());
    EXPECT_EQ(copy.Width(), 3);
    // A new picture's default quality is 80, the same value identify reported for the default save
    // earlier.
    EXPECT_EQ(TQvJpegGraphic().Quality(), 80);
}
