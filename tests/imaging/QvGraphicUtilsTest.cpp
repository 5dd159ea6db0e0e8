/*
 * Tests the graphic helper functions: 32-bit depth checks, fitting a rectangle by flags, rotation
 * codes, alpha blending, pixel row converters, copying 24-bit pixels into 32-bit ones, reference
 * counting on bitmap adapters, and gradient fills. Most checks read errors through MessageOf, and
 * they build 32-bit pictures with the kit's MakeBitmap32, PixelAt, Bgra and Channel. The blend
 * test shows that Bgra takes blue, green, red and alpha in that order.
 */
#include "ImagingTestKit.h"

#include "imaging/core/QvDibGraphic.h"
#include "imaging/core/QvGradientFill.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace imagingtest;

namespace {

// Provides only IGraphicSite and no scan-line access, so CheckGraphic32 rejects it with the
// scan-line message rather than the depth message.
class TSiteOnly : public ComObject<IGraphicSite> {
public:
    TColor GetBackgroundColor() override { return 0; }
    void Changed() override {}
};

// Returns the message of any Exception that f throws, or an empty string when f throws nothing, so
// a missing error fails the comparison.
template <class F>
QString MessageOf(F&& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

} // namespace

TEST(QvGraphicUtils, DepthChecksRaiseBeforeTouchingAnything)
{
    TQvBitmap bitmap24;
    bitmap24.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap24.SetSize(2, 2);
    const QString wrongDepth = QStringLiteral("Graphic must have 32 bits per pixel");
    // DrawAlphaBlended fails the depth check even with a null canvas, so the check runs before the
    // canvas is used; the width still being 2 afterwards shows the rejected bitmap is untouched.
    EXPECT_EQ(MessageOf([&] { SetAlphaChannel(bitmap24.AsUnknown(), 0); }), wrongDepth);
    EXPECT_EQ(MessageOf([&] { RotateGraphic(bitmap24.AsUnknown(), 1); }), wrongDepth);
    EXPECT_EQ(MessageOf([&] { DrawAlphaBlended(nullptr, 0, 0, bitmap24.AsUnknown()); }), wrongDepth);
    EXPECT_EQ(bitmap24.Width(), 2);

    auto site = MakeComObject<TSiteOnly>();
    EXPECT_EQ(MessageOf([&] { CheckGraphic32(site.Get()); }),
              QStringLiteral("Source graphic must have scanline support (IScanlineSupport)"));
}

// From the rows: 0x02 shrinks 100 x 50 to 40 x 20 and keeps its aspect; adding 0x08 centres it at
// y 10..30, since (40 - 20) / 2 = 10; adding 0x01 lets it grow to 400 x 200; and a 30 x 20 source
// that already fits keeps its size, centred at (5, 10).
TEST(QvGraphicUtils, FitRectangleTable)
{
    struct Case {
        int sw, sh, dw, dh;
        uint32_t flags;
        TRect expected;
    };
    const Case cases[] = {
        {100, 50, 40, 40, 0x0A, Rect(0, 10, 40, 30)},
        {100, 50, 40, 40, 0x02, Rect(0, 0, 40, 20)},
        {100, 50, 40, 40, 0x01, Rect(0, 0, 40, 40)},
        {100, 50, 400, 400, 0x03, Rect(0, 0, 400, 200)},
        {100, 50, 400, 400, 0x0B, Rect(0, 100, 400, 300)},
        {30, 20, 40, 40, 0x0A, Rect(5, 10, 35, 30)},    // fits already: keeps its size
        {100, 50, 40, 40, 0x04, Rect(0, 0, 40, 40)},    // stretch
        {1, 1000, 10, 10, 0x02, Rect(0, 0, 1, 10)},     // width kept at least 1
        {0, 0, 10, 10, 0x0B, Rect(4, 4, 5, 5)},         // empty source: no division by zero
        {100000, 100000, 30000, 100000, 0x03, Rect(0, 0, 30000, 30000)},  // products beyond 32 bits
    };
    for (const Case& c : cases) {
        TRect r;
        // The 0 x 0 source is treated as at least 1 x 1 and centred at (10 - 1) / 2 = 4; the last
        // row's 100000 x 30000 product does not fit in 32 bits, yet the result is exactly 30000 x
        // 30000.
        CalcFitRectByFlags(c.sw, c.sh, c.dw, c.dh, c.flags, r);
        EXPECT_EQ(r, c.expected) << c.sw << "x" << c.sh << " into " << c.dw << "x" << c.dh << " flags " << c.flags;
    }
}

TEST(QvGraphicUtils, RotationCodes)
{
    // 3 x 2 picture, pixel value = 10 * row + column.
    auto make = [] { return MakeBitmap32(3, 2, [](int x, int y) { return uint32_t(10 * y + x); }); };
    struct Case {
        uint8_t code;
        int w, h;
        std::vector<uint32_t> rows;  // row-major result
    };
    const Case cases[] = {
        {1, 2, 3, {10, 0, 11, 1, 12, 2}},         // clockwise: top row = old left column, bottom to top
        {0, 2, 3, {2, 12, 1, 11, 0, 10}},         // counter-clockwise
        {2, 3, 2, {12, 11, 10, 2, 1, 0}},         // half turn
        {7, 3, 2, {0, 1, 2, 10, 11, 12}},         // unknown code: unchanged
    };
    for (const Case& c : cases) {
        auto bitmap = make();
        RotateGraphic(bitmap->AsUnknown(), c.code);
        ASSERT_EQ(bitmap->Width(), c.w) << int(c.code);
        ASSERT_EQ(bitmap->Height(), c.h) << int(c.code);
        std::vector<uint32_t> got;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                got.push_back(PixelAt(*bitmap, x, y) & 0xFFFFFF);
        EXPECT_EQ(got, c.rows) << int(c.code);
    }
    // A quarter turn keeps the alpha bytes, and an odd-height half turn reverses the middle row.
    auto alpha = MakeBitmap32(3, 3, [](int x, int y) { return Bgra(x, y, 0, 40 + x); });
    RotateGraphic(alpha->AsUnknown(), 1);
    EXPECT_EQ(Channel(PixelAt(*alpha, 0, 0), 3), 40);
    EXPECT_EQ(Channel(PixelAt(*alpha, 2, 2), 3), 42);
    RotateGraphic(alpha->AsUnknown(), 2);
    EXPECT_EQ(Channel(PixelAt(*alpha, 1, 1), 0), 1);
}

TEST(QvGraphicUtils, BlendIsExactAtBothEndsOfAlpha)
{
    QImage target(3, 1, QImage::Format_ARGB32);
    target.fill(qRgba(100, 150, 200, 77));
    auto picture = MakeBitmap32(3, 1, [](int x, int) {
        const int alphas[] = {0, 255, 128};
        return Bgra(10, 20, 30, alphas[x]);
    });
    {
        TCanvas canvas(&target);
        DrawAlphaBlended(&canvas, 0, 0, picture->AsUnknown());
    }
    // Worked value for alpha 128: red is (3840 + 255 + 12700) >> 8 = 65, green is 85 and blue is
    // 105; the canvas alpha of 77 is kept in all three pixels.
    EXPECT_EQ(target.pixel(0, 0), qRgba(100, 150, 200, 77));  // transparent: unchanged
    EXPECT_EQ(target.pixel(1, 0), qRgba(30, 20, 10, 77));     // opaque: the picture, canvas alpha kept
    // (c * a + 255 + t * (255 - a)) shr 8 with a = 128.
    EXPECT_EQ(target.pixel(2, 0), qRgba((30 * 128 + 255 + 100 * 127) >> 8, (20 * 128 + 255 + 150 * 127) >> 8,
                                        (10 * 128 + 255 + 200 * 127) >> 8, 77));
}

TEST(QvGraphicUtils, BlendIntoLargerRectKeepsTransparency)
{
    QImage target(4, 4, QImage::Format_ARGB32);
    target.fill(qRgba(0, 0, 255, 255));
    auto picture = MakeBitmap32(2, 2, [](int, int) { return Bgra(0, 0, 255, 0); });
    {
        TCanvas canvas(&target);
        DrawAlphaBlendedRect(&canvas, Rect(0, 0, 4, 4), picture->AsUnknown());
    }
    // The fully transparent 2 x 2 picture is enlarged over the whole 4 x 4 area, and pixel (2,2),
    // which lies in the enlarged part, still shows the blue canvas.
    EXPECT_EQ(target.pixel(2, 2), qRgba(0, 0, 255, 255));
}

TEST(QvGraphicUtils, RowConverters)
{
    const uint8_t rgb[] = {1, 2, 3, 4, 5, 6};
    uint8_t bgra[8] = {};
    // RGB to BGRA reverses each pixel's byte order and adds alpha 255, and converting back drops
    // the alpha again; the swap functions exchange only bytes 0 and 2, so the fourth byte (9)
    // stays where it is.
    RgbRowToBgra(rgb, bgra, 2);
    EXPECT_EQ(std::vector<uint8_t>(bgra, bgra + 8), (std::vector<uint8_t>{3, 2, 1, 255, 6, 5, 4, 255}));
    uint8_t back[6] = {};
    BgraRowToRgb(bgra, back, 2);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 6), std::vector<uint8_t>(rgb, rgb + 6));
    uint8_t row24[] = {1, 2, 3, 4, 5, 6};
    SwapRedBlue24(row24, 2);
    EXPECT_EQ(std::vector<uint8_t>(row24, row24 + 6), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
    uint8_t row32[] = {1, 2, 3, 9, 4, 5, 6, 9};
    SwapRedBlue32(row32, 2);
    EXPECT_EQ(std::vector<uint8_t>(row32, row32 + 8), (std::vector<uint8_t>{3, 2, 1, 9, 6, 5, 4, 9}));
    EXPECT_EQ(ClampByte(-5), 0);
    EXPECT_EQ(ClampByte(300), 255);
    EXPECT_EQ(ClampByte(77), 77);
}

TEST(QvGraphicUtils, CopyRgb24ToRgba32)
{
    TQvBitmap source;
    source.SetPixelFormat(TPixelFormat::pf24bit);
    source.SetSize(2, 1);
    // Source bytes 1, 2, 3 come out as Bgra(1, 2, 3, 255), so the bytes are copied in memory order
    // with an opaque alpha.
    auto* s = static_cast<uint8_t*>(source.ScanLine(0));
    for (int i = 0; i < 6; ++i)
        s[i] = uint8_t(i + 1);
    auto target = MakeBitmap32(2, 1, [](int, int) { return 0u; });
    CopyRgb24ToRgba32(source.AsUnknown(), target->AsUnknown());
    EXPECT_EQ(PixelAt(*target, 0, 0), Bgra(1, 2, 3, 255));
    EXPECT_EQ(PixelAt(*target, 1, 0), Bgra(4, 5, 6, 255));
    // A target of a different size raises an error instead of copying.
    auto wrongSize = MakeBitmap32(3, 1, [](int, int) { return 0u; });
    EXPECT_EQ(MessageOf([&] { CopyRgb24ToRgba32(source.AsUnknown(), wrongSize->AsUnknown()); }),
              QStringLiteral("Source and target graphic must have equal width and height"));
}

TEST(QvGraphicUtils, AdapterLivesAsLongAsItsReferences)
{
    // The flag is static because the local struct's destructor cannot capture a local variable,
    // and it is reset before the block runs.
    static bool freed = false;
    struct TWatchedBitmap : TBitmap {
        ~TWatchedBitmap() override { freed = true; }
    };
    freed = false;
    {
        // With true, the adapter deletes the bitmap once the last reference to it goes, here the
        // IScanLineSupport one released at the end of the block.
        auto adapter = MakeComObject<TQvBitmapAdapter>(new TWatchedBitmap, true);
        auto scanLines = QueryGraphicInterface<IScanLineSupport>(static_cast<IGraphic*>(adapter.Get()));
        ASSERT_TRUE(scanLines);
        EXPECT_TRUE(QueryGraphicInterface<IGraphicObject>(static_cast<IGraphic*>(adapter.Get())));
        adapter.Reset();
        EXPECT_FALSE(freed);  // still referenced as IScanLineSupport
    }
    EXPECT_TRUE(freed);

    // A picture's interfaces are not counted: releasing them leaves the picture alive.
    TQvBitmap bitmap;
    bitmap.SetSize(1, 1);
    {
        auto graphic = QueryGraphicInterface<IGraphic>(bitmap.AsUnknown());
        ASSERT_TRUE(graphic);
    }
    EXPECT_EQ(bitmap.Width(), 1);
    // RotateViaInterface returns false when the picture offers no rotation; the 3 x 2
    // TQvDibGraphic rotates and becomes 2 wide.
    EXPECT_FALSE(RotateViaInterface(bitmap.AsUnknown(), 1));  // a plain bitmap has no rotation
    TQvDibGraphic dib;
    dib.NewImage(3, 2, TDibPixelFormat::dpf32Bit, nullptr, 0, 0);
    EXPECT_TRUE(RotateViaInterface(dib.AsUnknown(), 1));
    EXPECT_EQ(dib.Width(), 2);
}

TEST(QvGraphicUtils, GradientEndsAndSolidFill)
{
    QImage image(100, 10, QImage::Format_ARGB32);
    image.fill(0);
    {
        QPainter painter(&image);
        // Colours are given as $00BBGGRR, so 0x0000FF is red; the checks allow a few levels of
        // tolerance at both ends and about 8 around 128 in the middle.
        GradientFillRect(&painter, Rect(0, 0, 100, 10), 0x0000FF, 0xFF0000, false, 255);  // red to blue ($00BBGGRR)
    }
    EXPECT_GT(qRed(image.pixel(0, 5)), 245);
    EXPECT_GT(qBlue(image.pixel(99, 5)), 245);
    EXPECT_NEAR(qRed(image.pixel(50, 5)), 128, 8);
    {
        QPainter painter(&image);
        // Equal start and end colours give a solid fill, checked exactly along the bottom row.
        GradientFillRect(&painter, Rect(0, 0, 100, 10), 0x00FF00, 0x00FF00, true, 255);
    }
    for (int x : {0, 50, 99})
        EXPECT_EQ(image.pixel(x, 9), qRgb(0, 255, 0));
}
