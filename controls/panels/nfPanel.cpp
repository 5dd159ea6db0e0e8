/*
 * Paints a bevelled panel by drawing nested rings inward from the widget's edge. The order is the
 * outer bevel, then a border ring in the panel colour, then the inner bevel, and finally a fill of
 * whatever is left. Frame3D shrinks a shared TFrameRect as it draws, so each later stage starts
 * inside the earlier ones. The setters repaint only when the result would look different.
 */
#include "controls/panels/nfPanel.h"

#include <QPainter>
#include <QPen>

TnfCustomPanel::TnfCustomPanel(QWidget* parent)
    : QWidget(parent)
{
    // The panel fills its own background unless ParentBackground is set, and SetParentBackground
    // keeps this attribute in step with that.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TnfCustomPanel::SetBevelColor(TColor& field, TColor value, TPanelBevel bevel)
{
    // Nothing is repainted when the colour is unchanged, or when that bevel is bvNone and the
    // colour is not drawn.
    if (field == value)
        return;
    field = value;
    if (bevel != bvNone)
        update();
}

void TnfCustomPanel::SetHighlightBevelInnerColor(TColor value)
{
    SetBevelColor(FHighlightBevelInnerColor, value, FBevelInner);
}

void TnfCustomPanel::SetShadowBevelInnerColor(TColor value)
{
    SetBevelColor(FShadowBevelInnerColor, value, FBevelInner);
}

void TnfCustomPanel::SetHighlightBevelOuterColor(TColor value)
{
    SetBevelColor(FHighlightBevelOuterColor, value, FBevelOuter);
}

void TnfCustomPanel::SetShadowBevelOuterColor(TColor value)
{
    SetBevelColor(FShadowBevelOuterColor, value, FBevelOuter);
}

void TnfCustomPanel::SetBevelInner(TPanelBevel value)
{
    if (FBevelInner != value) {
        FBevelInner = value;
        update();
    }
}

void TnfCustomPanel::SetBevelOuter(TPanelBevel value)
{
    if (FBevelOuter != value) {
        FBevelOuter = value;
        update();
    }
}

void TnfCustomPanel::SetBevelWidth(int value)
{
    // Values below 1 become 1.
    if (value < 1)
        value = 1;
    if (FBevelWidth != value) {
        FBevelWidth = value;
        update();
    }
}

void TnfCustomPanel::SetBorderWidth(int value)
{
    // Values below 0 become 0, which means no border ring.
    if (value < 0)
        value = 0;
    if (FBorderWidth != value) {
        FBorderWidth = value;
        update();
    }
}

void TnfCustomPanel::SetColor(TColor value)
{
    if (FColor != value) {
        FColor = value;
        update();
    }
}

void TnfCustomPanel::SetParentBackground(bool value)
{
    FParentBackground = value;
    setAttribute(Qt::WA_OpaquePaintEvent, !value);
    update();
}

void Frame3D(QPainter& canvas, TFrameRect& rect, const QColor& topColor, const QColor& bottomColor, int count)
{
    QPen pen;
    pen.setWidth(1);
    pen.setCapStyle(Qt::FlatCap);
    // The rect arrives with exclusive right and bottom edges; they are made inclusive for drawing
    // and made exclusive again after the loop. Trace for {0,0,10,10} with count 1: the ring is
    // drawn from 0 to 9, and the rect leaves as {1,1,9,9}.
    --rect.Right;
    --rect.Bottom;
    for (int i = 0; i < count; ++i) {
        pen.setColor(topColor);
        canvas.setPen(pen);
        canvas.drawLine(rect.Left, rect.Bottom, rect.Left, rect.Top);
        canvas.drawLine(rect.Left, rect.Top, rect.Right, rect.Top);
        pen.setColor(bottomColor);
        canvas.setPen(pen);
        canvas.drawLine(rect.Right, rect.Top, rect.Right, rect.Bottom);
        canvas.drawLine(rect.Right, rect.Bottom, rect.Left - 1, rect.Bottom);
        canvas.drawPoint(rect.Right, rect.Top);
        ++rect.Left;
        ++rect.Top;
        --rect.Right;
        --rect.Bottom;
    }
    ++rect.Right;
    ++rect.Bottom;
}

namespace {

void BevelColors(
    const QPalette& palette, TPanelBevel bevel, TColor highlight, TColor shadow, QColor& top, QColor& bottom)
{
    top = ColorToQColor(highlight, &palette);
    bottom = ColorToQColor(shadow, &palette);
    // A lowered bevel swaps the colours, so the highlight falls on the right and bottom. bvRaised
    // and bvSpace are drawn alike.
    if (bevel == bvLowered)
        std::swap(top, bottom);
}

} // namespace

void TnfCustomPanel::PaintTo(QPainter& canvas)
{
    TFrameRect rect { 0, 0, width(), height() };
    QColor top, bottom;
    // Antialiasing is off so that each one-pixel line covers exactly one row or column of pixels.
    canvas.setRenderHint(QPainter::Antialiasing, false);
    if (FBevelOuter != bvNone) {
        BevelColors(palette(), FBevelOuter, FHighlightBevelOuterColor, FShadowBevelOuterColor, top, bottom);
        Frame3D(canvas, rect, top, bottom, FBevelWidth);
    }
    const QColor color = ColorToQColor(FColor, &palette());
    // The border ring is drawn even at width 0, in which case the loop draws nothing.
    Frame3D(canvas, rect, color, color, FBorderWidth);
    if (FBevelInner != bvNone) {
        BevelColors(palette(), FBevelInner, FHighlightBevelInnerColor, FShadowBevelInnerColor, top, bottom);
        Frame3D(canvas, rect, top, bottom, FBevelWidth);
    }
    // Trace for a 100x50 panel with a raised outer bevel of width 1 and a border of 2: the rect
    // becomes {3,3,97,47}, and a 94x44 area is filled. If the rings use up the whole panel,
    // nothing is filled.
    if (!FParentBackground && rect.Right > rect.Left && rect.Bottom > rect.Top)
        canvas.fillRect(QRect(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top), color);
}

void TnfCustomPanel::paintEvent(QPaintEvent*)
{
    QPainter canvas(this);
    PaintTo(canvas);
}
