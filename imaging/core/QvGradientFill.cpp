/*
 * Fills a rectangle on a painter with a linear gradient between two converted colours, or with one
 * solid colour when they match.
 */
#include "imaging/core/QvGradientFill.h"

#include "platform/vclgraphics/VclGraphics.h"

#include <QLinearGradient>
#include <QPainter>

void GradientFillRect(HDC DC, const TRect& Rect, TColor BeginColor, TColor EndColor, bool Vertical, int Bands)
{
    (void)Bands;
    // A null DC or an empty rectangle draws nothing.
    if (!DC || Rect.Width() <= 0 || Rect.Height() <= 0)
        return;
    const QRect area(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
    const QColor begin = QColor::fromRgb(ColorToRGBValue(BeginColor));
    const QColor end = QColor::fromRgb(ColorToRGBValue(EndColor));
    if (begin == end) {
        DC->fillRect(area, begin);
        return;
    }
    // The gradient runs from the top-left corner down the left edge or along the top edge.
    QLinearGradient gradient(QPointF(Rect.Left, Rect.Top),
                             Vertical ? QPointF(Rect.Left, Rect.Bottom) : QPointF(Rect.Right, Rect.Top));
    gradient.setColorAt(0, begin);
    gradient.setColorAt(1, end);
    DC->fillRect(area, gradient);
}
