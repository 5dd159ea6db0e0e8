/*
 * Tests for the 32-bit bitmap helpers, run on raw ARGB32 words rather than QColor values so that
 * each channel can be checked exactly. Solid builds a filled image and Pixel reads one word back.
 * The tests cover the format check, the per-pixel helpers, alpha drawing onto an image or through
 * a painter, grey/adjust/colorize, tinted drawing and font data. Expected values come from the
 * integer formulas quoted in the tests, with clamping traced through the individual cases.
 */
#include "controls/buttons/QvGraphUtils.h"
#include "platform/vcl/SysUtils.h"
#include "tests/support/TestSupport.h"

#include <QPainter>

namespace {

QImage Solid(int w, int h, uint32_t pixel)
{
    // ARGB32 makes fill(uint) store the given word as it is, so every pixel equals pixel bit for
    // bit.
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(pixel);
    return image;
}

uint32_t Pixel(const QImage& image, int x, int y)
{
    // Reads the raw 32-bit word with no bounds check, so x and y must lie inside the image and the
    // image must be a 32-bit format.
    return reinterpret_cast<const uint32_t*>(image.constScanLine(y))[x];
}

} // namespace

TEST(QvGraphUtils, CheckRefusesAnythingButThirtyTwoBits)
{
    // A 24-bit image, a null image and a null pointer must all fail with the same message.
    const QImage rgb888(4, 4, QImage::Format_RGB888);
    const QImage null;
    for (const QImage* image : { &rgb888, &null, static_cast<const QImage*>(nullptr) }) {
        try {
            CheckBitmap32(image);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("SourceBitmap must have 32bit PixelFormat"));
        }
    }
    const QImage argb(4, 4, QImage::Format_ARGB32);
    // ARGB32 passes the check.
    EXPECT_NO_THROW(CheckBitmap32(&argb));

    // A failed check leaves the bitmap unchanged.
    QImage wrong(2, 2, QImage::Format_RGB888);
    wrong.fill(Qt::red);
    // Keeps a copy, so the later comparison shows that the throwing GrayBitmap32 changed no pixel.
    const QImage before = wrong;
    EXPECT_THROW(GrayBitmap32(wrong), Exception);
    EXPECT_EQ(wrong, before);
}

TEST(QvGraphUtils, PixelHelpers)
{
    struct Case {
        uint32_t pixel;
        int luminance;
    };
    // (green * 174 + red * 61 + blue * 21) div 256
    const Case cases[] = {
        { 0xFFFFFFFF, 255 },
        { 0xFF00FF00, 173 },
        { 0xFFFF0000, 60 },
        { 0xFF0000FF, 20 },
        { 0x00000000, 0 },
        { 0x80102030, (0x20 * 174 + 0x10 * 61 + 0x30 * 21) / 256 },
    };
    // The coefficients sum to 256, so white gives exactly 255, while full green alone gives
    // 255*174/256 = 173.
    for (const Case& c : cases)
        EXPECT_EQ(PixelLuminance(c.pixel), c.luminance) << std::hex << c.pixel;

    // The first argument becomes all three channels (100 = 0x64) and the second becomes alpha (40
    // = 0x28).
    EXPECT_EQ(GrayPixel(100, 40), 0x28646464u);
    EXPECT_EQ(SwapRedBlue(0x00123456), 0x00563412u);
    // Alpha is clamped to 0..255 here (300 becomes 0xFF, and -5 becomes 0x00 below), while the RGB
    // bytes stay as they are.
    EXPECT_EQ(SetPixelAlpha(0x11223344, 300), 0xFF223344u);
    EXPECT_EQ(SetPixelAlpha(0x11223344, -5), 0x00223344u);
    // $00BBGGRR becomes A,R,G,B with full alpha.
    EXPECT_EQ(ColorToPixel32(0x00332211), 0xFF112233u);
}

TEST(QvGraphUtils, AlphaBlendFormulaEveryValue)
{
    // (d * (255 - a) + s * a + 255) div 256 for every channel, canvas alpha kept.
    QImage canvas(256, 3, QImage::Format_ARGB32);
    QImage bitmap(256, 3, QImage::Format_ARGB32);
    for (int x = 0; x < 256; ++x) {
        // Row 0 holds a grey ramp with alpha 0x7F under a fully transparent white bitmap, so the
        // canvas must come through unchanged, including its own alpha.
        reinterpret_cast<uint32_t*>(canvas.scanLine(0))[x]
            = 0x7F000000u | uint32_t(x) << 16 | uint32_t(x) << 8 | uint32_t(x);
        reinterpret_cast<uint32_t*>(bitmap.scanLine(0))[x] = 0x00FFFFFFu; // alpha 0
        // Row 1 draws an opaque grey ramp on opaque black. With a = 255 the formula gives (x*255 +
        // 255)/256 = x for every x.
        reinterpret_cast<uint32_t*>(canvas.scanLine(1))[x] = 0xFF000000u;
        reinterpret_cast<uint32_t*>(bitmap.scanLine(1))[x]
            = 0xFF000000u | uint32_t(x) << 16 | uint32_t(x) << 8 | uint32_t(x);
        // Row 2 sweeps the bitmap alpha from 0 to 255 over one fixed pair of colours. At x = 128
        // the red channel is (32*127 + 192*128 + 255)/256 = 112.
        reinterpret_cast<uint32_t*>(canvas.scanLine(2))[x] = 0xFF204060u;
        reinterpret_cast<uint32_t*>(bitmap.scanLine(2))[x] = uint32_t(x) << 24 | 0x00C08040u;
    }
    // Every canvas row is checked, so one wrong rounding at any alpha value fails the test.
    DrawAlphaBitmap(canvas, canvas.rect(), bitmap);
    for (int x = 0; x < 256; ++x) {
        // alpha 0 keeps d, alpha 255 gives s
        ASSERT_EQ(Pixel(canvas, x, 0), 0x7F000000u | uint32_t(x) * 0x010101u) << x;
        ASSERT_EQ(Pixel(canvas, x, 1), 0xFF000000u | uint32_t(x) * 0x010101u) << x;
        const auto blend = [x](uint32_t d, uint32_t s) { return (d * (255 - x) + s * x + 255) / 256; };
        const uint32_t expected = 0xFF000000u | blend(0x20, 0xC0) << 16 | blend(0x40, 0x80) << 8 | blend(0x60, 0x40);
        ASSERT_EQ(Pixel(canvas, x, 2), expected) << x;
    }
}

TEST(QvGraphUtils, AlphaDrawScalesFirstAndUsesTheStretchProcedure)
{
    QImage small = Solid(16, 16, 0xFF0000FF);
    reinterpret_cast<uint32_t*>(small.scanLine(0))[0] = 0xFFFF0000;
    QImage canvas = Solid(40, 40, 0xFF000000);
    // Draws the 16 x 16 image into a 32 x 32 rectangle at (4,4), so the target covers x and y
    // 4..35.
    DrawAlphaBitmap(canvas, QRect(4, 4, 32, 32), small);
    // Each source pixel covers 2 x 2 target pixels.
    EXPECT_EQ(Pixel(canvas, 4, 4), 0xFFFF0000u);
    EXPECT_EQ(Pixel(canvas, 5, 5), 0xFFFF0000u);
    EXPECT_EQ(Pixel(canvas, 6, 6), 0xFF0000FFu);
    EXPECT_EQ(Pixel(canvas, 35, 35), 0xFF0000FFu);
    // (36,36) lies just past the target rectangle and keeps the black background.
    EXPECT_EQ(Pixel(canvas, 36, 36), 0xFF000000u);

    int calls = 0;
    QRect seen;
    // A stretch procedure replaces the default scaling. It receives the painter, the target
    // rectangle and the unscaled source, and whatever it paints ends up on the canvas.
    const TStretchProc stretch = [&](QPainter& p, const QRect& r, const QImage& g) {
        ++calls;
        seen = r;
        EXPECT_EQ(g.size(), QSize(16, 16));
        p.fillRect(r, QColor(0, 255, 0));
    };
    DrawAlphaBitmap(canvas, QRect(0, 0, 32, 32), small, stretch);
    // The procedure must be called exactly once, with the target rectangle unchanged and the
    // source still 16 x 16.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, QRect(0, 0, 32, 32));
    EXPECT_EQ(Pixel(canvas, 10, 10), 0xFF00FF00u);
}

TEST(QvGraphUtils, AlphaDrawThroughAPainterOnAnImageIsExact)
{
    QImage canvas = Solid(8, 8, 0xFF102030);
    QImage bitmap = Solid(2, 2, 0x80F0E0D0);
    QPainter painter(&canvas);
    // The painter's translation applies: rectangle (1,1) plus (3,3) lands on canvas pixels
    // (4,4)-(5,5).
    painter.translate(3, 3);
    DrawAlphaBitmap(painter, QRect(1, 1, 2, 2), bitmap);
    // The painter must end before the canvas pixels are read.
    painter.end();
    const auto blend = [](uint32_t d, uint32_t s) { return (d * (255 - 0x80) + s * 0x80 + 255) / 256; };
    EXPECT_EQ(Pixel(canvas, 4, 4), 0xFF000000u | blend(0x10, 0xF0) << 16 | blend(0x20, 0xE0) << 8 | blend(0x30, 0xD0));
    // (3,3) is outside the translated rectangle, so it keeps the background.
    EXPECT_EQ(Pixel(canvas, 3, 3), 0xFF102030u);
}

TEST(QvGraphUtils, GreyAdjustAndColorize)
{
    struct Case {
        const char* name;
        uint32_t pixel;
        std::function<void(QImage&)> op;
        uint32_t expected;
    };
    const Case cases[] = {
        { "grey keeps alpha", 0x4000FF00, [](QImage& b) { GrayBitmap32(b); }, 0x40ADADADu },
        { "adjust clamps (alpha 40, red 240)", 0x28F00A00, [](QImage& b) { AdjustBitmap32Pixels(b, 30, -50); },
            0x00FF281Eu },
        { "adjust downwards", 0xFF102030, [](QImage& b) { AdjustBitmap32Pixels(b, -0x20, 0); }, 0xFF000010u },
        { "colorize keeps own alpha", 0x7F123456, [](QImage& b) { ColorizeBitmap32(b, 0x00332211, 0); }, 0x7F112233u },
        { "colorize moves alpha", 0x7F123456, [](QImage& b) { ColorizeBitmap32(b, 0x00332211, 200); }, 0xFF112233u },
    };
    for (const Case& c : cases) {
        QImage bitmap = Solid(3, 2, c.pixel);
        c.op(bitmap);
        // (2,1) is the last pixel of the 3 x 2 image, which shows that the operation reaches the
        // whole bitmap.
        EXPECT_EQ(Pixel(bitmap, 2, 1), c.expected) << c.name;
    }
}

TEST(QvGraphUtils, ImageBlendedTintsCoveredPixelsOnly)
{
    QImage canvas = Solid(6, 6, 0xFF101010);
    QImage picture = Solid(4, 4, 0xFFC08040);
    // Alpha 0 marks a pixel as not covered, so the canvas under it stays untouched.
    reinterpret_cast<uint32_t*>(picture.scanLine(0))[0] = 0x00FFFFFF; // not covered
    reinterpret_cast<uint32_t*>(picture.scanLine(0))[1] = 0xFF203241; // the old key colour: still drawn
    // The rectangle is taller than the picture, so only 3 x 4 pixels are drawn, at canvas x 1..3
    // and y 1..4. The key colour is given as $00BBGGRR.
    DrawImageBlended(canvas, QRect(1, 1, 3, 10), picture, 0x000000FF /* red */, 178);
    // Each channel mixes 178/256 of the picture with 77/256 of the key. For red 0x20 with key
    // 0xFF: (32*178 + 255*77)/256 = 98.
    const auto tint = [](uint32_t p, uint32_t k) { return (p * 178 + k * (255 - 178)) / 256; };
    EXPECT_EQ(Pixel(canvas, 1, 1), 0xFF101010u);
    EXPECT_EQ(Pixel(canvas, 2, 1), 0xFF000000u | tint(0x20, 0xFF) << 16 | tint(0x32, 0) << 8 | tint(0x41, 0));
    EXPECT_EQ(Pixel(canvas, 3, 2), 0xFF000000u | tint(0xC0, 0xFF) << 16 | tint(0x80, 0) << 8 | tint(0x40, 0));
    // Only the intersection of picture (4 x 4) and rectangle (3 wide) is drawn.
    EXPECT_EQ(Pixel(canvas, 4, 2), 0xFF101010u);
    // The last covered row (canvas y 4) is tinted like the row above it.
    EXPECT_EQ(Pixel(canvas, 3, 4), Pixel(canvas, 3, 2));
    EXPECT_EQ(Pixel(canvas, 3, 5), 0xFF101010u);
}

TEST(QvGraphUtils, SetFontDataSetsNameSizeColourAndStyle)
{
    TFont font;
    QStringList order;
    font.OnChange = [&](TObject*) { order << QStringLiteral("change"); };
    // The braced list fills name, size, colour and style in that order.
    SetFontData(font, TFontData { QStringLiteral("Serif"), 8, 0x000000FF, { fsBold, fsItalic } });
    EXPECT_EQ(font.Name(), QStringLiteral("Serif"));
    EXPECT_EQ(font.Size(), 8);
    EXPECT_EQ(font.Color(), 0x000000FF);
    EXPECT_TRUE(font.Style().Contains(fsBold));
    EXPECT_TRUE(font.Style().Contains(fsItalic));
    EXPECT_FALSE(font.Style().Contains(fsUnderline));
    // The bold style carries over into the converted QFont.
    EXPECT_EQ(FontToQFont(font).bold(), true);
}
