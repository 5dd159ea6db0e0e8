/*
 * Checks button content layout and glyph handling. LayoutButtonContent places the glyph, caption
 * and dropdown arrow for each layout, margin and spacing. TButtonGlyph counts cells in a strip,
 * picks the cell for a state, and builds disabled pictures either from a strip cell or by
 * embossing. It applies key-colour or mask transparency, takes pictures from an image list, and
 * rejects non-32-bit alpha pictures. The layout tests pass a callback that returns the caption
 * size for a given wrap width, so every expected coordinate can be traced by hand from the case
 * comments.
 */
#include "controls/buttons/TbButton97Glyph.h"
#include "platform/vcl/SysUtils.h"
#include "tests/support/TestSupport.h"

#include <QPainter>
#include <QPalette>

namespace {

// Returns its argument unchanged.
QSize Fixed(QSize size)
{
    return size;
}

// A palette whose button colours are easy to tell apart.
QPalette TestPalette()
{
    QPalette pal;
    pal.setColor(QPalette::Button, QColor(0xC0, 0xC0, 0xC0));
    pal.setColor(QPalette::Light, QColor(0xFF, 0xFF, 0xFF));
    pal.setColor(QPalette::Dark, QColor(0x80, 0x80, 0x80));
    return pal;
}

} // namespace

// Vertically, the glyph sits at 5 + (40 - 16 + 1) div 2 = 17 and the caption at 5 + (40 - 12 + 1)
// div 2 = 19 in the glyph-left and glyph-right cases. Without an arrow, ArrowPos lies one pixel
// past the caption's right edge (55 + 30 + 1 = 86).
TEST(ButtonLayout, PlacesGlyphTextAndArrowForEachLayout)
{
    struct Case {
        const char* name;
        TButtonLayout layout;
        int margin, spacing;
        bool arrow;
        QPoint glyph, arrowPos;
        QRect text;
    };
    // Client 100 x 40 at (10, 5), glyph 16 x 16, caption 30 x 12.
    const Case cases[] = {
        // M = (100 - (16 + 4 + 30) + 1) div 2 = 25
        { "left centred", blGlyphLeft, -1, 4, false, { 35, 17 }, { 86, 25 }, { 55, 19, 30, 12 } },
        // M = S = (100 - 46) div 3 = 18
        { "left spread", blGlyphLeft, -1, -1, false, { 28, 17 }, { 93, 25 }, { 62, 19, 30, 12 } },
        // margin 2, S = (100 - (2 + 16) - 30) div 2 = 26; no arrow: arrow y = glyph y + 16 div 2
        { "left margin", blGlyphLeft, 2, -1, false, { 12, 17 }, { 85, 25 }, { 54, 19, 30, 12 } },
        // with arrow 9: M = (100 - 59 + 1) div 2 = 21; arrow y = 12 + (16 - 3) div 2
        { "left arrow", blGlyphLeft, -1, 4, true, { 31, 17 }, { 82, 23 }, { 51, 19, 30, 12 } },
        // right: arrow x = 100 - 3 - 0, glyph x = 97 - 16, text x = 81 - 4 - 30
        { "right margin 3", blGlyphRight, 3, 4, false, { 91, 17 }, { 108, 25 }, { 57, 19, 30, 12 } },
        // top: M = (40 - (16 + 4 + 12) + 1) div 2 = 4; glyph x = (100 - 16 + 1) div 2 = 42
        { "top centred", blGlyphTop, -1, 4, false, { 52, 9 }, { 69, 17 }, { 45, 29, 30, 12 } },
        // bottom margin 1: glyph y = 40 - 1 - 16 = 23; text y = 23 - 4 - 12 = 7
        { "bottom margin", blGlyphBottom, 1, 4, false, { 52, 28 }, { 69, 36 }, { 45, 12, 30, 12 } },
    };
    // Each case starts from default params, so only the fields set here differ between cases.
    for (const Case& c : cases) {
        TButtonLayoutParams p;
        p.Rect = QRect(10, 5, 100, 40);
        p.Glyph = QSize(16, 16);
        p.DrawArrow = c.arrow;
        p.Layout = c.layout;
        p.Margin = c.margin;
        p.Spacing = c.spacing;
        // The size callback ignores the width it is offered, because no case word-wraps.
        const TButtonContentLayout l = LayoutButtonContent(p, [](int) { return Fixed(QSize(30, 12)); });
        EXPECT_EQ(l.GlyphPos, c.glyph) << c.name;
        EXPECT_EQ(l.TextBounds, c.text) << c.name;
        EXPECT_EQ(l.ArrowPos, c.arrowPos) << c.name;
    }
}

TEST(ButtonLayout, OffsetWordWrapWidthAndMissingGlyph)
{
    TButtonLayoutParams p;
    p.Rect = QRect(0, 0, 100, 22);
    p.Offset = QPoint(1, 1);
    p.Glyph = QSize(16, 16);
    p.WordWrap = true;
    p.Margin = 3;
    p.Spacing = 4;
    p.DrawArrow = true;
    int askedWidth = -1;
    // With WordWrap on, the layout asks the callback for the caption size at the width left over
    // for text, which is captured here.
    LayoutButtonContent(p, [&](int width) {
        askedWidth = width;
        return QSize(20, 10);
    });
    // 100 - arrow 9 - (16 + 4) - 2 * margin 3
    EXPECT_EQ(askedWidth, 65);

    // A vertical layout without a glyph is laid out as glyph-left; no
    // spacing without a glyph.
    p = TButtonLayoutParams();
    p.Rect = QRect(0, 0, 50, 22);
    p.Layout = blGlyphTop;
    const TButtonContentLayout l = LayoutButtonContent(p, [](int) { return QSize(20, 10); });
    // The y value is (22 - 10 + 1) div 2 = 6.
    EXPECT_EQ(l.TextBounds, QRect(15, 6, 20, 10)); // M = (50 - 20 + 1) div 2 = 15

    // Glyph only, pressed offset.
    p = TButtonLayoutParams();
    p.Rect = QRect(1, 1, 21, 20);
    p.Offset = QPoint(1, 1);
    p.Glyph = QSize(16, 16);
    const TButtonContentLayout g = LayoutButtonContent(p, [](int) { return QSize(0, 0); });
    // x = 1 + 1 + (21 - 16 + 1) div 2 = 5; y = 1 + 1 + (20 - 16 + 1) div 2 = 4. The offset adds
    // one in each direction.
    EXPECT_EQ(g.GlyphPos, QPoint(1 + 1 + 3, 1 + 1 + 2));
}

TEST(ButtonGlyph, GlyphCountFromTheStrip)
{
    struct Case {
        int width, height, count;
    };
    // In these cases, a width that is a whole multiple of the height, up to 5 cells, gives that
    // count. 6 cells (96), a remainder (40) or an empty picture gives 1.
    const Case cases[] = { { 64, 16, 4 }, { 96, 16, 1 }, { 40, 16, 1 }, { 16, 16, 1 }, { 80, 16, 5 }, { 0, 0, 1 } };
    for (const Case& c : cases) {
        TButtonGlyph glyph;
        glyph.SetGlyph(c.width ? QImage(c.width, c.height, QImage::Format_RGB32) : QImage());
        EXPECT_EQ(glyph.NumGlyphs(), c.count) << c.width << "x" << c.height;
    }
    TButtonGlyph glyph;
    glyph.SetGlyph(QImage(64, 16, QImage::Format_RGB32));
    glyph.SetNumGlyphs(2); // a later explicit count wins
    EXPECT_EQ(glyph.NumGlyphs(), 2);
    // Cell width is the strip width divided by the count: 64 / 2 = 32.
    EXPECT_EQ(glyph.GlyphSize(), QSize(32, 16));
    // A count of 0 is raised to 1.
    glyph.SetNumGlyphs(0);
    EXPECT_EQ(glyph.NumGlyphs(), 1);
}

TEST(ButtonGlyph, StateCells)
{
    struct Case {
        TButtonState97 state;
        int numGlyphs, cell;
    };
    // -1 means no cell exists for the state, as with disabled on a single glyph, where the picture
    // is generated instead. A state with no cell in a 4-cell strip, like bsMouseIn, falls back to
    // cell 0.
    const Case cases[] = {
        { bsUp, 1, 0 },
        { bsDown, 2, 0 },
        { bsExclusive, 2, 0 },
        { bsMouseIn, 2, 0 },
        { bsDisabled, 2, 1 },
        { bsDisabled, 1, -1 },
        { bsExclusive, 4, 3 },
        { bsMouseIn, 5, 4 },
        { bsMouseIn, 4, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GlyphCellOfState(c.state, c.numGlyphs), c.cell) << c.state << " of " << c.numGlyphs;
}

TEST(ButtonGlyph, TwoGlyphStripRecoloursTheDisabledCell)
{
    // Cell 0 red on a green key; cell 1 white, grey and black on the key.
    QImage strip(8, 4, QImage::Format_RGB32);
    strip.fill(QColor(0, 255, 0));
    strip.setPixel(1, 1, qRgb(255, 0, 0));
    strip.setPixel(5, 1, qRgb(255, 255, 255));
    strip.setPixel(6, 1, qRgb(128, 128, 128));
    strip.setPixel(7, 1, qRgb(0, 0, 0));
    TButtonGlyph glyph;
    glyph.SetGlyph(strip);
    // 8 wide and 4 high gives two 4 x 4 cells.
    ASSERT_EQ(glyph.NumGlyphs(), 2);
    const QPalette pal = TestPalette();

    const QImage up = glyph.StatePicture(bsDown, pal);
    ASSERT_EQ(up.size(), QSize(4, 4));
    EXPECT_EQ(up.pixel(1, 1), qRgb(255, 0, 0));
    // The green fill is the key colour; the red pixel stays opaque.
    EXPECT_EQ(qAlpha(up.pixel(0, 0)), 0); // the key colour is transparent

    const QImage disabled = glyph.StatePicture(bsDisabled, pal);
    ASSERT_EQ(disabled.size(), QSize(5, 5)); // one wider and higher
    // Strip pixel (5, 1) is x = 1 in cell 1. White is mapped to the palette's Light and grey to
    // Dark.
    EXPECT_EQ(disabled.pixel(1, 1), qRgb(255, 255, 255)); // white -> button highlight
    EXPECT_EQ(disabled.pixel(2, 1), qRgb(128, 128, 128)); // grey -> button shadow
    EXPECT_EQ(disabled.pixel(3, 1), qRgb(0, 0, 0));
    EXPECT_EQ(qAlpha(disabled.pixel(0, 0)), 0);
    // The extra column and row added to the disabled picture stay transparent.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(qAlpha(disabled.pixel(4, i)), 0);
        EXPECT_EQ(qAlpha(disabled.pixel(i, 4)), 0);
    }
}

// 7 x 3 is not a whole number of cells, so this strip is one glyph with no disabled cell, and the
// disabled picture is generated.
TEST(ButtonGlyph, GeneratedDisabledEmbossNewAndOldStyle)
{
    // One glyph on a magenta key: black, silver, white and dark blue pixels.
    QImage strip(7, 3, QImage::Format_RGB32);
    strip.fill(QColor(255, 0, 255));
    strip.setPixel(0, 0, qRgb(0, 0, 0));
    strip.setPixel(2, 0, qRgb(0xC0, 0xC0, 0xC0));
    strip.setPixel(4, 0, qRgb(255, 255, 255));
    strip.setPixel(0, 1, qRgb(0, 0, 0x80));
    QPalette pal = TestPalette();
    pal.setColor(QPalette::Button, QColor(0xD4, 0xD0, 0xC8));

    TButtonGlyph glyph;
    glyph.SetGlyph(strip);
    const QImage embossed = glyph.StatePicture(bsDisabled, pal);
    // Like the strip-cell case, the generated picture is one pixel wider and higher than the
    // glyph.
    ASSERT_EQ(embossed.size(), QSize(8, 4));
    // Marked: (0,0) black and (0,1) blue; shadow in place, highlight at +1,+1.
    EXPECT_EQ(embossed.pixel(0, 0), qRgb(0x80, 0x80, 0x80));
    EXPECT_EQ(embossed.pixel(0, 1), qRgb(0x80, 0x80, 0x80));
    EXPECT_EQ(embossed.pixel(1, 1), qRgb(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(embossed.pixel(1, 2), qRgb(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(qAlpha(embossed.pixel(2, 0)), 0); // silver not marked
    EXPECT_EQ(qAlpha(embossed.pixel(4, 0)), 0); // white not marked
    EXPECT_EQ(qAlpha(embossed.pixel(7, 3)), 0);

    glyph.SetOldDisabledStyle(true);
    const QImage old = glyph.StatePicture(bsDisabled, pal);
    EXPECT_EQ(old.pixel(0, 0), qRgb(0x80, 0x80, 0x80));
    EXPECT_EQ(old.pixel(1, 1), qRgb(0xFF, 0xFF, 0xFF));
    // The old style marks only black, so the dark blue pixel and its highlight are gone.
    EXPECT_EQ(qAlpha(old.pixel(0, 1)), 0); // only black pixels in the old style
    EXPECT_EQ(qAlpha(old.pixel(1, 2)), 0);
}

TEST(ButtonGlyph, MaskStripDecidesTransparency)
{
    QImage strip(2, 2, QImage::Format_RGB32);
    strip.fill(QColor(10, 20, 30));
    QImage mask(2, 2, QImage::Format_RGB32);
    // White mask pixels are transparent; black ones show the glyph.
    mask.fill(Qt::white);
    mask.setPixel(1, 0, qRgb(0, 0, 0));
    TButtonGlyph glyph;
    glyph.SetGlyph(strip);
    glyph.SetGlyphMask(mask);
    const QImage up = glyph.StatePicture(bsUp, TestPalette());
    EXPECT_EQ(qAlpha(up.pixel(0, 0)), 0);
    EXPECT_EQ(up.pixel(1, 0), qRgb(10, 20, 30));
}

TEST(ButtonGlyph, ImageListSourceAndMissingIndex)
{
    TCustomImageList list(12, 10);
    QImage picture(12, 10, QImage::Format_ARGB32);
    picture.fill(qRgba(1, 2, 3, 255));
    // The list holds one picture, so 0 is the only valid index.
    list.Add(picture);
    TButtonGlyph glyph;
    glyph.SetImages(&list);
    // With a list set, the glyph size comes from the list, not from a strip.
    EXPECT_EQ(glyph.GlyphSize(), QSize(12, 10));
    // -1 and an out-of-range 1 both leave no source and produce a null picture.
    for (int index : { -1, 1 }) {
        glyph.SetImageIndex(index);
        EXPECT_FALSE(glyph.HasSource());
        EXPECT_TRUE(glyph.StatePicture(bsUp, TestPalette()).isNull());
    }
    glyph.SetImageIndex(0);
    EXPECT_EQ(glyph.StatePicture(bsUp, TestPalette()).pixel(3, 3), qRgb(1, 2, 3));

    // The caption still leaves room for the list's picture size.
    glyph.SetImageIndex(-1);
    QImage canvas(100, 22, QImage::Format_ARGB32);
    canvas.fill(0);
    QPainter painter(&canvas);
    TButtonGlyph::TDrawParams params;
    params.Rect = canvas.rect();
    params.Caption = QStringLiteral("Text");
    params.Margin = 2;
    const TButtonContentLayout l = glyph.Draw(painter, params, TestPalette());
    // margin 2 + list width 12 + spacing 4. The list's size is reserved even though index -1 draws
    // nothing.
    EXPECT_EQ(l.TextBounds.left(), 2 + 12 + 4);
}

TEST(ButtonGlyph, Glyph32AMustBe32BitsAndDisabledIsGreyLightAndFaded)
{
    TButtonGlyph glyph;
    QImage alpha(2, 1, QImage::Format_ARGB32);
    alpha.setPixel(0, 0, qRgba(0, 255, 0, 255));
    alpha.setPixel(1, 0, qRgba(255, 0, 0, 40));
    glyph.SetGlyph32A(alpha);
    glyph.SetUseGlyph32A(true);
    try {
        // RGB888 is 24-bit, so this call must throw.
        glyph.SetGlyph32A(QImage(2, 2, QImage::Format_RGB888));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("SourceBitmap must have 32bit PixelFormat"));
    }
    // The rejected call left the earlier alpha picture in place.
    EXPECT_EQ(glyph.Glyph32A(), alpha); // previous picture stays

    QImage canvas(4, 3, QImage::Format_ARGB32);
    // Opaque black, so the blend below has 0 as the background term.
    canvas.fill(0xFF000000);
    QPainter painter(&canvas);
    TButtonGlyph::TDrawParams params;
    params.Rect = canvas.rect();
    params.State = bsDisabled;
    params.DrawCaption = false;
    const TButtonContentLayout l = glyph.Draw(painter, params, TestPalette());
    painter.end();
    // Green: grey 173 + 30 = 203 at alpha 205.
    const int value = (0 * (255 - 205) + 203 * 205 + 255) / 256;
    EXPECT_EQ(canvas.pixel(l.GlyphPos), qRgb(value, value, value));
    // Alpha 40 - 50 clamps to 0: the canvas shows through.
    EXPECT_EQ(canvas.pixel(l.GlyphPos + QPoint(1, 0)), qRgb(0, 0, 0));
}
