/*
 * Works out where a tool-bar button's glyph, caption and drop-down arrow go, and draws them.
 * LayoutButtonContent turns sizes, margin and spacing into positions, and gets the caption's size
 * from a measuring function the caller supplies. TButtonGlyph::Draw passes it the glyph size and a
 * font-metrics measurer, then paints glyph, caption and arrow at the returned places. Each state's
 * picture is cut from a strip, mask or image list, given alpha 0 where transparent, and cached in
 * FPictures until a setter or an image-list change drops the cache. A disabled picture is either
 * recoloured from the strip's disabled cell or generated as an embossed silhouette in the
 * palette's highlight and shadow colours.
 */
#include "controls/buttons/TbButton97Glyph.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

#include "controls/buttons/QvGraphUtils.h"
#include "platform/vcl/GraphicsQt.h"

namespace {

constexpr QRgb kWhite = 0xFFFFFF;
constexpr QRgb kSilver = 0xC0C0C0;
constexpr QRgb kGrey = 0x808080;
constexpr QRgb kBlack = 0x000000;

inline QRgb Rgb(QRgb pixel)
{
    // Strips the alpha byte so colours compare by RGB alone, whatever image format the pixel came
    // from.
    return pixel & 0xFFFFFF;
}

int CaptionFlags(TAlignment alignment, bool wordWrap)
{
    // Text is always centred vertically in its bounds, and '&' marks a mnemonic instead of being
    // drawn; taCenter and any other value centre horizontally.
    int flags = Qt::AlignVCenter | Qt::TextShowMnemonic;
    flags |= alignment == taLeftJustify ? Qt::AlignLeft
        : alignment == taRightJustify   ? Qt::AlignRight
                                        : Qt::AlignHCenter;
    flags |= wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine;
    return flags;
}

// One row of a downward triangle: width pixels from x on row y.
void FillRow(QPainter& painter, int x, int y, int width, const QColor& color)
{
    painter.fillRect(QRect(x, y, width, 1), color);
}

// The downward triangle (left, top), (left + 4, top), (left + 2, top + 2),
// outlined and filled the way GDI draws it: rows of 5, 3 and 1 pixels.
void FillArrowTriangle(QPainter& painter, int left, int top, const QColor& color)
{
    // Each row is 2 pixels narrower and 1 pixel further right, so the triangle is 5 wide and 3
    // high with its tip at left + 2.
    FillRow(painter, left, top, 5, color);
    FillRow(painter, left + 1, top + 1, 3, color);
    FillRow(painter, left + 2, top + 2, 1, color);
}

} // namespace

// Positions are computed relative to the rectangle's top-left and shifted by Rect.topLeft() +
// Offset at the end. Margin -1 centres the content, and Spacing -1 spreads the room that is left
// over.
TButtonContentLayout LayoutButtonContent(const TButtonLayoutParams& p, const TMeasureText& measure)
{
    const int clientW = p.Rect.width();
    const int clientH = p.Rect.height();
    const int gw = p.Glyph.width();
    const int gh = p.Glyph.height();
    const bool hasGlyph = gw != 0 && gh != 0;
    const int aw = p.DrawArrow ? p.ArrowWidth : 0;
    // The arrow is 3 rows high, which matches the rows that FillArrowTriangle draws.
    const int ah = p.DrawArrow ? 3 : 0;

    TButtonLayout layout = p.Layout;
    bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
    // A top or bottom layout with no glyph falls back to glyph-left, so the caption and arrow sit
    // side by side.
    if (!horizontal && !hasGlyph) {
        layout = blGlyphLeft;
        horizontal = true;
    }

    // In horizontal layouts the arrow's width is taken from the text room. With word wrap the
    // glyph, the spacing (4 when -1) and two margins are also taken, so the caption breaks at the
    // width it really gets. Example: client 100, arrow 9, glyph 16, spacing 4, margin -1 gives 100
    // - 9 - 20 - 8 = 63.
    int textWidth = clientW - (horizontal ? aw : 0);
    if (p.WordWrap) {
        if (horizontal && hasGlyph)
            textWidth -= gw + (p.Spacing == -1 ? 4 : p.Spacing);
        textWidth -= 2 * (p.Margin != -1 ? p.Margin : p.Spacing != -1 ? p.Spacing : 4);
    }
    // Without a measuring function the caption takes no room.
    const QSize text = measure ? measure(textWidth) : QSize(0, 0);
    const int tw = text.width();
    const int th = text.height();

    int gx = 0, gy = 0, tx = 0, ty = 0, ax = 0;
    if (horizontal) {
        // Glyph and text are centred across the layout, rounding odd leftovers up: client height
        // 20 with glyph 16 gives (4 + 1) / 2 = 2. In vertical layouts the arrow follows the
        // glyph's right edge, or the text's right edge when there is no glyph.
        gy = (clientH - gh + 1) / 2;
        ty = (clientH - th + 1) / 2;
    } else {
        gx = (clientW - gw - aw + 1) / 2;
        tx = (clientW - tw + 1) / 2;
        ax = hasGlyph ? gx + gw : tx + tw;
    }

    // Spacing counts only when both the glyph and the caption have a size; otherwise it is 0, so
    // the -1 spread case below cannot arise then.
    int s = (tw == 0 || th == 0 || !hasGlyph) ? 0 : p.Spacing;
    int m = p.Margin;
    // Known spacing centres the whole block: client 100, glyph 16, spacing 4, text 40, arrow 9
    // gives a total of 69 and m = (31 + 1) / 2 = 16. When both are -1, margin and spacing each
    // take a third of the free room: (100 - 65) / 3 = 11. With margin 4 and spacing -1, the text
    // is centred in what remains: free 71, s = (71 - 40) / 2 = 15.
    if (m == -1 && s != -1) {
        const int total = horizontal ? gw + s + tw + aw : gh + s + th;
        m = ((horizontal ? clientW : clientH) - total + 1) / 2;
    } else if (m == -1) {
        const int total = horizontal ? gw + tw + aw : gh + th;
        m = ((horizontal ? clientW : clientH) - total) / 3;
        s = m;
    } else if (s == -1) {
        const int free = horizontal ? clientW - (m + gw + aw) : clientH - (m + gh);
        s = horizontal ? (free - tw) / 2 : (free - th) / 2;
    }

    // Glyph-left runs glyph, spacing, text, arrow from the left margin. Glyph-right works back
    // from an arrow set against the right margin. Top and bottom set only y, because the x values
    // were centred above.
    switch (layout) {
    case blGlyphLeft:
        gx = m;
        tx = m + gw + s;
        ax = tx + tw;
        break;
    case blGlyphRight:
        ax = clientW - m - aw;
        gx = ax - gw;
        tx = gx - s - tw;
        break;
    case blGlyphTop:
        gy = m;
        ty = m + gh + s;
        break;
    case blGlyphBottom:
        gy = clientH - m - gh;
        ty = gy - s - th;
        break;
    }
    // The arrow box starts one pixel past the edge of the glyph or text it follows.
    ax += 1;
    // The arrow is centred vertically on the glyph, or on the text when there is no glyph: a glyph
    // 16 high at gy 2 puts it at 2 + (16 - 3) / 2 = 8.
    const int ay = hasGlyph ? gy + (gh - ah) / 2 : ty + (th - ah) / 2;

    const QPoint base = p.Rect.topLeft() + p.Offset;
    TButtonContentLayout result;
    result.GlyphPos = QPoint(gx, gy) + base;
    result.ArrowPos = QPoint(ax, ay) + base;
    result.TextBounds = QRect(QPoint(tx, ty) + base, QSize(tw, th));
    return result;
}

void DrawDropdownArrow97(
    QPainter& painter, int x, int y, int arrowWidth, bool enabled, const QColor& color, const QPalette& palette)
{
    // cx is the middle of the arrow box, and each triangle spans cx - 2 to cx + 2. A disabled
    // arrow draws a highlight copy one pixel right and down, then a shadow copy over it, for an
    // etched look; an enabled arrow uses the given colour, not the palette.
    const int cx = x + arrowWidth / 2;
    if (!enabled) {
        FillArrowTriangle(painter, cx - 1, y + 1, ColorToQColor(clBtnHighlight, &palette));
        FillArrowTriangle(painter, cx - 2, y, ColorToQColor(clBtnShadow, &palette));
        return;
    }
    FillArrowTriangle(painter, cx - 2, y, color);
}

int GlyphCellOfState(TButtonState97 state, int numGlyphs)
{
    // The disabled state uses cell 1 only when the strip has two or more cells; -1 tells
    // MakePicture to generate one. Other states use their own index when the strip has it, else
    // cell 0: bsMouseIn (4) in a 3-cell strip draws cell 0.
    if (state == bsDisabled)
        return numGlyphs >= 2 ? 1 : -1;
    return int(state) < numGlyphs ? int(state) : 0;
}

TButtonGlyph::TButtonGlyph() = default;

void TButtonGlyph::SetGlyph(const QImage& value)
{
    DropPictures();
    FGlyph = value;
    // GlyphChanged(true) samples the new strip's bottom-left colour as the transparent colour;
    // RecountGlyphs then derives the cell count from the strip's shape.
    GlyphChanged(true);
    RecountGlyphs();
}

void TButtonGlyph::SetGlyphMask(const QImage& value)
{
    DropPictures();
    FGlyphMask = value;
    GlyphChanged(false);
}

void TButtonGlyph::SetGlyph32A(const QImage& value)
{
    // The check runs before the old picture is replaced, so a rejected picture leaves the glyph
    // unchanged.
    if (!value.isNull())
        CheckBitmap32(&value);
    DropPictures();
    FGlyph32A = value;
    GlyphChanged(false);
    RecountGlyphs();
}

void TButtonGlyph::SetUseGlyph32A(bool value)
{
    DropPictures();
    FUseGlyph32A = value;
    GlyphChanged(false);
    RecountGlyphs();
}

void TButtonGlyph::SetImages(TCustomImageList* value)
{
    // Setting the same list does nothing. Otherwise the old list's Change connection is dropped
    // before the new one is made, so only the current list's changes reach GlyphChanged.
    if (FImages == value)
        return;
    QObject::disconnect(FImagesLink);
    FImages = value;
    if (value)
        FImagesLink = QObject::connect(value, &TCustomImageList::Change, [this] { GlyphChanged(false); });
    RecountGlyphs();
}

void TButtonGlyph::SetImageIndex(int value)
{
    FImageIndex = value;
    // Without an image list the index does not affect any picture, so no change is reported.
    if (FImages)
        GlyphChanged(false);
}

void TButtonGlyph::SetNumGlyphs(int value)
{
    ApplyNumGlyphs(value);
}

void TButtonGlyph::SetOldDisabledStyle(bool value)
{
    if (FOldDisabledStyle == value)
        return;
    FOldDisabledStyle = value;
    GlyphChanged(false);
}

void TButtonGlyph::ApplyNumGlyphs(int value)
{
    DropPictures();
    // With an image list there is always exactly one cell; a strip allows 1 to 5 cells, and any
    // other value becomes 1.
    FNumGlyphs = (!FImages && value >= 1 && value <= 5) ? value : 1;
    GlyphChanged(false);
}

void TButtonGlyph::RecountGlyphs()
{
    int count = 1;
    // The count is width / height when the strip is a whole number of square cells: 80×16 gives 5,
    // 96×16 gives 6 and falls back to 1, and 50×16 gives 1. The 32-bit glyph always counts as 1.
    if (!FUseGlyph32A && FGlyph.width() > 0 && FGlyph.height() > 0 && FGlyph.width() % FGlyph.height() == 0) {
        count = FGlyph.width() / FGlyph.height();
        if (count > 5)
            count = 1;
    }
    ApplyNumGlyphs(count);
}

void TButtonGlyph::GlyphChanged(bool fromGlyph)
{
    // Only a new strip resets the transparent colour; mask, list or flag changes keep it. Pictures
    // are dropped before OnChange, so an owner that redraws in OnChange gets fresh ones.
    if (fromGlyph && !FGlyph.isNull())
        FTransparentColor = Rgb(FGlyph.pixel(0, FGlyph.height() - 1));
    DropPictures();
    if (OnChange)
        OnChange();
}

void TButtonGlyph::DropPictures()
{
    for (QImage& picture : FPictures)
        picture = QImage();
}

QSize TButtonGlyph::GlyphSize() const
{
    if (FImages)
        return QSize(FImages->Width(), FImages->Height());
    if (FUseGlyph32A)
        return FGlyph32A.size();
    if (FGlyph.isNull())
        return QSize(0, 0);
    // Cell width is the strip width divided by the cell count, truncated.
    return QSize(FGlyph.width() / FNumGlyphs, FGlyph.height());
}

bool TButtonGlyph::HasSource() const
{
    if (FImages)
        return FImageIndex >= 0 && FImageIndex < FImages->Count();
    if (FUseGlyph32A)
        return !FGlyph32A.isNull();
    return FGlyph.width() > 0 && FGlyph.height() > 0;
}

// The picture of one cell with alpha 0 where it is transparent: by the
// image list's own mask, by GlyphMask (white = transparent), or else by
// the colour of the cell's bottom-left pixel. *mask receives the opacity
// (alpha 255 = opaque) when asked for.
QImage TButtonGlyph::SourceCell(int cell, QImage* mask) const
{
    if (FImages) {
        // An image-list picture keeps its own alpha, and the cell argument is ignored.
        QImage picture = FImages->GetImage(FImageIndex).convertToFormat(QImage::Format_ARGB32);
        if (mask)
            *mask = picture;
        return picture;
    }
    const QSize size = GlyphSize();
    const QRect rect(QPoint(cell * size.width(), 0), size);
    QImage picture = FGlyph.copy(rect).convertToFormat(QImage::Format_ARGB32);
    const QImage maskCell
        = FGlyphMask.isNull() ? QImage() : FGlyphMask.copy(rect).convertToFormat(QImage::Format_RGB32);
    // The key is the bottom-left pixel of this cell, not FTransparentColor from the whole strip.
    const QRgb key = Rgb(picture.pixel(0, picture.height() - 1));
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            // A mask pixel of grey 128 or lighter marks a transparent pixel. Transparent pixels
            // keep their RGB with alpha 0, and all others get alpha 255.
            const bool transparent = maskCell.isNull() ? Rgb(line[x]) == key : qGray(maskCell.pixel(x, y)) >= 128;
            line[x] = transparent ? Rgb(line[x]) : (line[x] | 0xFF000000u);
        }
    }
    if (mask)
        *mask = picture;
    return picture;
}

QImage TButtonGlyph::StatePicture(TButtonState97 state, const QPalette& palette)
{
    // The 32-bit glyph without a list gets no picture here, because Draw composes it directly. The
    // palette is read only when a picture is first made, so new colours need DropPictures.
    if (!HasSource() || (FUseGlyph32A && !FImages))
        return {};
    QImage& picture = FPictures[int(state)];
    if (picture.isNull())
        picture = MakePicture(state, palette);
    return picture;
}

QImage TButtonGlyph::MakePicture(TButtonState97 state, const QPalette& palette) const
{
    // An image list has a single picture, so its disabled state always goes to the generated
    // silhouette.
    const int numGlyphs = FImages ? 1 : FNumGlyphs;
    const int cell = GlyphCellOfState(state, numGlyphs);
    const QRgb face = Rgb(ColorToQColor(clBtnFace, &palette).rgb());
    const QRgb highlight = Rgb(ColorToQColor(clBtnHighlight, &palette).rgb());
    const QRgb shadow = Rgb(ColorToQColor(clBtnShadow, &palette).rgb());

    // Non-disabled states are the source cell unchanged; the palette colours above matter only for
    // the disabled picture.
    if (state != bsDisabled)
        return SourceCell(cell, nullptr);

    const QSize size = GlyphSize();
    // The picture is one pixel larger each way to leave room for the highlight offset by (1, 1).
    QImage picture(size.width() + 1, size.height() + 1, QImage::Format_ARGB32);
    picture.fill(0);

    // Transparency here is tested against FTransparentColor. White becomes highlight, grey becomes
    // shadow, and other colours are kept.
    if (cell >= 0) {
        // A disabled cell is given: recolour white and grey, keep its mask.
        const QRect rect(QPoint(cell * size.width(), 0), size);
        const QImage source = FGlyph.copy(rect).convertToFormat(QImage::Format_RGB32);
        const QImage maskCell
            = FGlyphMask.isNull() ? QImage() : FGlyphMask.copy(rect).convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                QRgb c = Rgb(source.pixel(x, y));
                const bool transparent
                    = maskCell.isNull() ? c == FTransparentColor : qGray(maskCell.pixel(x, y)) >= 128;
                if (transparent)
                    continue;
                if (c == kWhite)
                    c = highlight;
                else if (c == kGrey)
                    c = shadow;
                picture.setPixel(x, y, c | 0xFF000000u);
            }
        return picture;
    }

    // Generated: an embossed silhouette of the marked pixels.
    QImage source;
    // The silhouette is built from cell 0 of the strip, or from the image-list picture with its
    // own alpha.
    if (FImages) {
        source = FImages->GetImage(FImageIndex).convertToFormat(QImage::Format_ARGB32);
    } else {
        const QRect rect(QPoint(0, 0), size);
        source = FGlyph.copy(rect).convertToFormat(QImage::Format_ARGB32);
        const QImage maskCell
            = FGlyphMask.isNull() ? QImage() : FGlyphMask.copy(rect).convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                const QRgb c = Rgb(source.pixel(x, y));
                const bool transparent
                    = maskCell.isNull() ? c == FTransparentColor : qGray(maskCell.pixel(x, y)) >= 128;
                source.setPixel(x, y, transparent ? c : (c | 0xFF000000u));
            }
    }
    QImage work(picture.size(), QImage::Format_RGB32);
    work.fill(face);
    // The old style marks only black pixels; the default marks every opaque pixel that is neither
    // white nor silver.
    auto marked = [&](int x, int y) {
        const QRgb p = source.pixel(x, y);
        if (qAlpha(p) == 0)
            return false;
        const QRgb c = Rgb(p);
        return FOldDisabledStyle ? c == kBlack : (c != kWhite && c != kSilver);
    };
    // Highlight goes at (x + 1, y + 1) first and shadow at (x, y) second, so shadow wins where
    // they overlap and highlight shows only below and right of the shape.
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            if (marked(x, y))
                work.setPixel(x + 1, y + 1, highlight);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            if (marked(x, y))
                work.setPixel(x, y, shadow);
    // Every pixel still in the face colour becomes transparent, so a highlight or shadow equal to
    // the face colour would vanish.
    for (int y = 0; y < work.height(); ++y)
        for (int x = 0; x < work.width(); ++x) {
            const QRgb c = Rgb(work.pixel(x, y));
            if (c != face)
                picture.setPixel(x, y, c | 0xFF000000u);
        }
    return picture;
}

void TButtonGlyph::Draw32A(QPainter& painter, const QPoint& pos, bool disabled) const
{
    QImage picture = FGlyph32A;
    if (disabled) {
        // Greying works on the local QImage, so FGlyph32A itself stays as set.
        GrayBitmap32(picture);
        AdjustBitmap32Pixels(picture, 30, -50);
    }
    DrawAlphaBitmap(painter, QRect(pos, picture.size()), picture);
}

TButtonContentLayout TButtonGlyph::Draw(QPainter& painter, const TDrawParams& params, const QPalette& palette)
{
    const int flags = CaptionFlags(params.Alignment, params.WordWrap);
    const QFontMetrics metrics(painter.font());
    const bool hasCaption = params.DrawCaption && !params.Caption.isEmpty();

    TButtonLayoutParams layoutParams;
    layoutParams.Rect = params.Rect;
    layoutParams.Offset = params.Offset;
    // With DrawGlyph off, the layout is computed as if there were no glyph.
    layoutParams.Glyph = params.DrawGlyph ? GlyphSize() : QSize(0, 0);
    layoutParams.DrawArrow = params.DrawArrow;
    layoutParams.ArrowWidth = params.ArrowWidth;
    layoutParams.Layout = params.Layout;
    layoutParams.Margin = params.Margin;
    layoutParams.Spacing = params.Spacing;
    layoutParams.WordWrap = params.WordWrap;
    const TButtonContentLayout layout = LayoutButtonContent(layoutParams, [&](int width) {
        if (!hasCaption)
            return QSize(0, 0);
        // Vertical alignment flags are removed for measuring, and the width is clamped at 0, so a
        // cramped button never measures with a negative width.
        return metrics.boundingRect(QRect(0, 0, std::max(width, 0), 0), flags & ~Qt::AlignVertical_Mask, params.Caption)
            .size();
    });

    const bool disabled = params.State == bsDisabled;
    if (params.DrawGlyph && HasSource()) {
        if (!FImages && FUseGlyph32A) {
            // The 32-bit path does not use the cache and clears it on every draw.
            DropPictures();
            Draw32A(painter, layout.GlyphPos, disabled);
        } else {
            const QImage picture = StatePicture(params.State, palette);
            if (!picture.isNull())
                painter.drawImage(layout.GlyphPos, picture);
        }
    }

    if (hasCaption) {
        painter.save();
        // A disabled caption is drawn in highlight offset by (1, 1), then in shadow on top, like
        // the disabled arrow; save and restore keep the painter's pen.
        if (disabled) {
            painter.setPen(ColorToQColor(clBtnHighlight, &palette));
            painter.drawText(layout.TextBounds.translated(1, 1), flags, params.Caption);
            painter.setPen(ColorToQColor(clBtnShadow, &palette));
        } else {
            painter.setPen(params.FontColor);
        }
        painter.drawText(layout.TextBounds, flags, params.Caption);
        painter.restore();
    }

    if (params.DrawArrow)
        DrawDropdownArrow97(
            painter, layout.ArrowPos.x(), layout.ArrowPos.y(), params.ArrowWidth, !disabled, params.FontColor, palette);
    return layout;
}
