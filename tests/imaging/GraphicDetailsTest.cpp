/*
 * Exercises the picture-detail helpers: byte-size and colour-depth texts, the file, image and
 * format captions of a loaded picture, and resizing of pictures into DIBs, JPEGs and fitted
 * bitmaps. Inputs are built in memory, either as BMP bytes that Bmp24 produces and a sandbox
 * writes to a file, or as uniformly coloured 32-bit DIBs from Dib32, so expected sizes and pixel
 * colours follow from simple arithmetic. Tests that load files register the BMP or JPEG codec
 * before any load. The last test uses MeanColourDifference to compare copies made from a reduced
 * JPEG decode against copies made from a full decode.
 */
#include "imaging/core/GraphicDetails.h"
#include "imaging/codecs/QvBmpGraphic.h"
#include "imaging/core/QvDibGraphic.h"
#include "imaging/codecs/QvJpegGraphic.h"
#include "tests/imaging/CodecTestKit.h"
#include "tests/imaging/ImagingTestKit.h"
#include "tests/support/PhotoLike.h"
#include "tests/support/TestSupport.h"

#include <QLocale>

#include <cstdio>
#include <cstring>

using namespace codectest;
using namespace imagingtest;

namespace {

// A 24-bit bottom-up BMP file of the given size, grey throughout.
QByteArray Bmp24(int width, int height)
{
    // Each BMP row is padded to a multiple of four bytes: width 800 gives 2400 bytes unchanged,
    // width 5 gives 15 rounded up to 16.
    const int rowBytes = (width * 3 + 3) & ~3;
    // The 40-byte info header: size, width, height, one plane and 24 bits, then no compression,
    // the image size, the resolution and two zero colour counts.
    QByteArray h;
    for (const uint32_t v : { 40u, uint32_t(width), uint32_t(height) })
        PutU32LE(h, v);
    PutU16LE(h, 1);
    PutU16LE(h, 24);
    for (const uint32_t v : { 0u, uint32_t(rowBytes * height), 3780u, 3780u, 0u, 0u })
        PutU32LE(h, v);
    // The 14-byte file header; the total size and the pixel offset 54 both count these 14 bytes
    // plus the 40 of the info header.
    QByteArray f("BM");
    PutU32LE(f, uint32_t(54 + rowBytes * height));
    PutU32LE(f, 0);
    PutU32LE(f, 54);
    // Every pixel byte is 0x80, so the picture is a uniform grey.
    return f + h + QByteArray(rowBytes * height, char(0x80));
}

std::unique_ptr<TQvDibGraphic> Dib32(int width, int height, uint32_t pixel)
{
    auto dib = std::make_unique<TQvDibGraphic>();
    // ScanLine rows are filled as uint32_t words, which relies on the 32-bit format chosen here.
    dib->NewImage(width, height, TDibPixelFormat::dpf32Bit, nullptr, 96, 96);
    for (int y = 0; y < height; ++y)
        std::fill_n(static_cast<uint32_t*>(dib->ScanLine(y)), width, pixel);
    return dib;
}

// A picture whose alpha channel counts, as a PNG with transparency is.
class TAlphaDib : public TQvDibGraphic {
public:
    // Reporting gcAlphaChannel makes the resize composite transparent pixels over the background
    // colour, which TransparentPixelsTakeTheBackgroundColour checks.
    TGraphicCapabilities GetCapabilities() override { return GraphicCapabilitySet(gcAlphaChannel); }
};

} // namespace

TEST(GraphicDetails, ByteSizesHaveThreeDigitsAndNoExponent)
{
    // Worked through 1024-byte units with three significant digits: 999999 / 1024 = 976.6 gives
    // 977KB, 1000000 / 1048576 = 0.9537 gives 0.954MB, and 2^62 / 2^40 = 4194304 stays whole in
    // TB.
    const struct {
        int64_t size;
        const char* text;
    } cases[] = {
        { 0, "0 bytes" },
        { 1023, "1,023 bytes" },
        { 1024, "1KB" },
        { 999999, "977KB" },
        { 1000000, "0.954MB" },
        { 1048576, "1MB" },
        { 5000000000LL, "4.66GB" },
        { 1090000000000LL, "1015GB" }, // "%.3g" alone would print 1.02E+03
        { int64_t(1) << 62, "4194304TB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatByteSize(c.size), QString::fromLatin1(c.text)) << c.size;
}

TEST(GraphicDetails, ColourDepthTexts)
{
    // Depths without a name, 0 and negative, yield an empty text; AppendPart then drops an empty
    // part together with its separator, as the last three checks show.
    const struct {
        int bits;
        const char* text;
    } cases[] = { { 32, "True color-32bit" }, { 24, "True color" }, { 16, "65536 colors" }, { 8, "256 colors" },
        { 1, "2 colors" }, { 0, "" }, { -3, "" } };
    for (const auto& c : cases)
        EXPECT_EQ(BitDepthText(c.bits), QString::fromLatin1(c.text)) << c.bits;
    EXPECT_EQ(AppendPart("a", "", ", "), "a");
    EXPECT_EQ(AppendPart("", "b", ", "), "b");
    EXPECT_EQ(AppendPart("a", "b", ", "), "a, b");
}

TEST(GraphicDetails, PictureTextsOfABmpFile)
{
    testsupport::Sandbox sandbox;
    // A fixed US English locale makes the thousands separator and the M/D/YY date predictable;
    // line-end code sets it back to the system locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    RegisterQvBmpGraphic();
    const QString fileName = sandbox.WriteFile("holiday.bmp", Bmp24(800, 600));

    TPicture picture;
    picture.LoadFromFile(fileName);
    QString fileText, imageText, formatText, details;
    // 1440054 is the real size of this file, 54 header bytes plus 600 rows of 2400; divided by
    // 1048576 it gives 1.37MB. The 50 appears as the percentage in the image text.
    GetPictureInfoTexts(fileName, picture.Graphic(), 50, EncodeDate(2024, 5, 17) + EncodeTime(14, 3, 9, 0), 1440054,
        fileText, imageText, formatText, details);
    EXPECT_EQ(formatText, "BMP");
    EXPECT_EQ(imageText, "800x600, True color, 50%");
    EXPECT_EQ(fileText, QString::fromUtf8("holiday.bmp   (1.37MB \u2022 5/17/24 2:03:09 PM)"));

    // A missing file with zero date and size reads as no data, and a zoom of -1 leaves the
    // percentage out.
    GetPictureInfoTexts(
        sandbox.FilePath("gone.bmp"), picture.Graphic(), -1, 0, 0, fileText, imageText, formatText, details);
    EXPECT_EQ(fileText, "gone.bmp   (no data...)");
    EXPECT_EQ(imageText, "800x600, True color");

    // An empty file name clears all four texts even though a graphic is passed.
    GetPictureInfoTexts(QString(), picture.Graphic(), -1, 0, 0, fileText, imageText, formatText, details);
    EXPECT_TRUE(fileText.isEmpty() && imageText.isEmpty() && formatText.isEmpty() && details.isEmpty());
    QLocale::setDefault(QLocale::system());
}

TEST(GraphicDetails, ResizedCopiesShrinkButNeverEnlarge)
{
    // A picture is fitted into 640 x 480 only when resize is set and it is larger: 1000 x 1000 is
    // bound by the height to 480 x 480, 1280 x 480 by the width to 640 x 240, and 300 x 200 is
    // copied as it is.
    const struct {
        int width, height;
        bool resize;
        int expectedWidth, expectedHeight;
    } cases[] = {
        { 1000, 1000, true, 480, 480 },
        { 300, 200, true, 300, 200 },
        { 1000, 1000, false, 1000, 1000 },
        { 1280, 480, true, 640, 240 },
    };
    for (const auto& c : cases) {
        for (const bool antiAlias : { false, true }) {
            auto source = Dib32(c.width, c.height, Bgra(10, 20, 30, 255));
            TQvDibGraphic target;
            ResizeIntoDib(source.get(), &target, c.resize, 640, 480, 0xFFFFFF, antiAlias);
            EXPECT_EQ(target.Width(), c.expectedWidth) << c.width << "x" << c.height;
            EXPECT_EQ(target.Height(), c.expectedHeight);
            EXPECT_EQ(target.PixelFormat(), TDibPixelFormat::dpf32Bit);
            // The source is one colour, so the middle pixel must keep 30, 20, 10 in its low three
            // bytes with and without antialiasing.
            EXPECT_EQ(target.Pixels(c.expectedWidth / 2, c.expectedHeight / 2) & 0xFFFFFF, 0x1E140Au);
        }
    }
}

TEST(GraphicDetails, ResizedJpegSavesWithItsQuality)
{
    auto source = Dib32(1000, 1000, Bgra(200, 100, 50, 255));
    // 1000 x 1000 fits into 640 x 480 as 480 x 480; the JPEG keeps quality 80, and saving it and
    // loading it back from the start of the stream keeps that size.
    std::unique_ptr<TQvJpegGraphic> jpeg(CreateResizedJpeg(source.get(), true, 640, 480, 0xFFFFFF, 80, true));
    EXPECT_EQ(jpeg->Width(), 480);
    EXPECT_EQ(jpeg->Quality(), 80);
    TMemoryStream stream;
    jpeg->SaveToStream(&stream);
    stream.SetPosition(0);
    TQvJpegGraphic loaded;
    loaded.LoadFromStream(&stream);
    EXPECT_EQ(loaded.Width(), 480);
    EXPECT_EQ(loaded.Height(), 480);

    TBitmap plain; // answers none of the picture interfaces
    plain.SetSize(4, 4);
    // A TBitmap answers none of the picture interfaces, so CreateResizedJpeg must throw; the
    // delete only runs if it returns.
    try {
        delete CreateResizedJpeg(&plain, true, 2, 2, 0xFFFFFF, 80, false);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Graphic object (TBitmap) must implement IGraphic");
    }
}

TEST(GraphicDetails, TransparentPixelsTakeTheBackgroundColour)
{
    TAlphaDib source;
    // Every pixel is zero, black with zero alpha, so the resized result must show only the
    // background colour.
    source.NewImage(400, 400, TDibPixelFormat::dpf32Bit, nullptr, 96, 96);
    for (int y = 0; y < 400; ++y)
        std::fill_n(static_cast<uint32_t*>(source.ScanLine(y)), 400, 0u); // black, fully transparent
    for (const bool antiAlias : { false, true }) {
        TQvDibGraphic target;
        ResizeIntoDib(&source, &target, true, 100, 100, 0x0000FF /* red */, antiAlias);
        ASSERT_EQ(target.Width(), 100);
        // The background TColor 0x0000FF comes out as 0xFF0000 in the DIB's pixel word, whose
        // channel byte order is the opposite.
        EXPECT_EQ(target.Pixels(50, 50) & 0xFFFFFF, 0xFF0000u) << antiAlias;
    }
}

TEST(GraphicDetails, TargetsWithoutTheImageInterfacesAreRefused)
{
    // A TQvBitmap target lacks INewImageSupport, so ResizeIntoDib refuses it with this message.
    auto source = Dib32(10, 10, 0xFFFFFFFF);
    TQvBitmap bitmap;
    try {
        ResizeIntoDib(source.get(), &bitmap, true, 5, 5, 0xFFFFFF, false);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Graphic object must implement INewImageSupport");
    }
}

TEST(GraphicDetails, FittedBitmapIsCentredAndTwentyFourBit)
{
    testsupport::Sandbox sandbox;
    RegisterQvBmpGraphic();
    const QString fileName = sandbox.WriteFile("wide.bmp", Bmp24(400, 100));
    for (const bool antiAlias : { false, true }) {
        // 400 x 100 fitted into 200 x 200 halves to 200 x 50, and the result is 24-bit whichever
        // resampling is used.
        std::unique_ptr<TBitmap> bitmap(LoadFittedBitmap(fileName, 200, 200, 0xFFFFFF, antiAlias));
        EXPECT_EQ(bitmap->Width(), 200);
        EXPECT_EQ(bitmap->Height(), 50);
        EXPECT_EQ(bitmap->PixelFormat(), TPixelFormat::pf24bit);
    }
    // An unknown extension throws EInvalidGraphic rather than returning null.
    EXPECT_THROW(LoadFittedBitmap(sandbox.FilePath("missing.xyz"), 10, 10, 0, false), EInvalidGraphic);
}

namespace {

// Mean difference of the colour channels of two 32-bit pixel sources of the same size.
double MeanColourDifference(const QImage& a, const QImage& b)
{
    // Both images are converted to RGB32 so each pixel's bytes are laid out alike; the sizes must
    // match, since y is read with x's dimensions.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const uint8_t*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const uint8_t*>(y.constScanLine(row));
        // The fourth byte of each pixel, the one RGB32 fills with 0xFF on little-endian machines,
        // is skipped, so only colour differences count.
        for (int i = 0; i < x.width() * 4; ++i)
            if (i % 4 != 3)
                sum += std::abs(int(p[i]) - int(q[i]));
    }
    // Averaged over three channels per pixel, so 1.0 means one level of difference per channel on
    // average.
    return sum / (3.0 * x.width() * x.height());
}

QImage ImageOf(TQvDibGraphic& picture)
{
    QImage image(picture.Width(), picture.Height(), QImage::Format_RGB32);
    for (int y = 0; y < picture.Height(); ++y)
        std::memcpy(image.scanLine(y), picture.ConstScanLine(y), size_t(picture.Width()) * 4);
    return image;
}

} // namespace

// Copies of a large JPEG decode it at a reduced scale that stays at least twice the copy's size;
// the copy keeps its size and differs from one made of the whole picture by little.
TEST(GraphicDetails, ResizedCopiesOfJpegFilesDecodeReduced)
{
    testsupport::Sandbox sandbox;
    RegisterQvJpegGraphic();
    const QByteArray photo = photolike::Jpeg(photolike::k2MP.width, photolike::k2MP.height, 7);
    const QString fileName = sandbox.WriteFile("photo.jpg", photo);
    TQvJpegGraphic whole;
    whole.LoadFromFile(fileName);
    struct Case {
        int box;
        int decodedWidth;
    };
    // 1600 x 1200: 400 fits to 400 x 300, twice that is 1/2 exactly; 90 fits to 90 x 68.
    const Case cases[] = {{700, 1600}, {400, 800}, {300, 800}, {150, 400}, {90, 200}};
    // Traced the same way: box 150 fits to 150 x 113 and needs 300 x 225, which 1/8 (200 x 150)
    // falls short of, so 1/4 at 400 wide is chosen; box 700 needs 1400 wide, more than 1/2 gives,
    // so all 1600 are decoded.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        TQvJpegGraphic reduced;
        reduced.SetFittedLoadSize(TSize{c.box, c.box});
        reduced.LoadFromFile(fileName);
        EXPECT_EQ(reduced.Width(), c.decodedWidth);
        // UnreducedSize keeps the file's full 1600 x 1200 whatever scale was decoded.
        EXPECT_EQ(reduced.UnreducedSize().cx, 1600);
        EXPECT_EQ(reduced.UnreducedSize().cy, 1200);

        std::unique_ptr<TQvJpegGraphic> expected(CreateResizedJpeg(&whole, true, c.box, c.box, 0xFFFFFF, 80, true));
        std::unique_ptr<TQvJpegGraphic> copy(CreateResizedJpeg(&reduced, true, c.box, c.box, 0xFFFFFF, 80, true));
        // Equal dimensions are required before comparing, since MeanColourDifference reads both
        // images with the first one's size.
        ASSERT_EQ(copy->Width(), expected->Width());
        ASSERT_EQ(copy->Height(), expected->Height());
        const double difference = MeanColourDifference(ImageOf(*copy), ImageOf(*expected));
        // The printed ratio is 1600 / decodedWidth, for example 2 for an 800-wide decode.
        std::printf("copy into %d pixels from a 1/%d decode: mean difference %.2f levels\n", c.box,
                    1600 / c.decodedWidth, difference);
        EXPECT_LE(difference, 1.5);

        // LoadFittedBitmap from the file must agree with the full-decode copy in size and within
        // the same 1.5 levels.
        std::unique_ptr<TBitmap> fitted(LoadFittedBitmap(fileName, c.box, c.box, 0xFFFFFF, true));
        ASSERT_EQ(fitted->Width(), expected->Width());
        ASSERT_EQ(fitted->Height(), expected->Height());
        EXPECT_LE(MeanColourDifference(fitted->Image(), ImageOf(*expected)), 1.5);
    }
    // Without a resize the copy stands for the whole picture.
    TQvJpegGraphic reduced;
    // Box 100 fits to 100 x 75 and needs 200 x 150, so the decode is 1/8 at 200 wide, yet the
    // unresized copy comes out 1600 wide.
    reduced.SetFittedLoadSize(TSize{100, 100});
    reduced.LoadFromFile(fileName);
    std::unique_ptr<TQvJpegGraphic> unresized(CreateResizedJpeg(&reduced, false, 0, 0, 0xFFFFFF, 80, true));
    EXPECT_EQ(unresized->Width(), 1600);
}
