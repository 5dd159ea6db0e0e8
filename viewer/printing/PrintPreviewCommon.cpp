#include "viewer/printing/PrintPreviewCommon.h"

#include "platform/vcl/Graphics.h"
#include "viewer/printing/PrintPreviewParams.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

// A font of the face whose line (ascent + descent) is LineHeight pixels high, as the component
// library's positive font heights are.
QFont FontWithLineHeight(const QString& face, double lineHeight)
{
    QFont reference(face);
    reference.setPixelSize(100);
    const double referenceHeight = QFontMetricsF(reference).height();
    QFont font(face);
    font.setPixelSize(std::max(1, int(std::lround(lineHeight * 100.0 / referenceHeight))));
    return font;
}

} // namespace

QString HeaderFontName() { return QStringLiteral("Courier New"); }
QString CaptionFontName() { return QStringLiteral("Tahoma"); }

QSizeF MeasureText(const QString& FontName, int Points, const QString& Text)
{
    QFont font(FontName);
    font.setPixelSize(MulDiv(Points, ScreenPixelsPerInch(), 72));
    const QFontMetricsF metrics(font);
    return QSizeF(metrics.horizontalAdvance(Text), metrics.height());
}

TRect InchRectToDevice(const TPrintRect& Rect, int DpiX, int DpiY, float Scale)
{
    return TRect{int(Round(double(Scale * Rect.Left * float(DpiX)))), int(Round(double(Scale * Rect.Top * float(DpiY)))),
                 int(Round(double(Scale * Rect.Right * float(DpiX)))),
                 int(Round(double(Scale * Rect.Bottom * float(DpiY))))};
}

void DrawHeaderText(TCanvas* Canvas, const QString& Text, const TRect& Rect)
{
    QPainter* painter = Canvas->Handle();
    if (!painter || Rect.Height() <= 0)
        return;
    painter->save();
    painter->setFont(FontWithLineHeight(HeaderFontName(), Rect.Height()));
    painter->setPen(Qt::black);
    painter->drawText(QPointF(Rect.Left, Rect.Top + QFontMetricsF(painter->font()).ascent()), Text);
    painter->restore();
}

void DrawCaptionText(TCanvas* Canvas, const QString& Text, const TRect& Rect, int FontHeight)
{
    QPainter* painter = Canvas->Handle();
    if (!painter || Rect.Width() <= 0 || Rect.Height() <= 0 || FontHeight <= 0)
        return;
    // The height is a line's, as the caption rectangle was measured.
    const QFont font = FontWithLineHeight(CaptionFontName(), FontHeight);
    const QFontMetricsF metrics(font);
    const double width = Rect.Width();

    // Break into lines at word boundaries; keep the lines that fit in the height. A line is cut
    // with an ellipsis only when it is too wide (a long word) or takes the rest of the text.
    struct TLine {
        QString text;
        bool cut;
    };
    QTextLayout layout(Text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<TLine> lines;
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (!lines.isEmpty() && y + metrics.height() > Rect.Height() + 0.5) {
            // No room for this line: the last shown one takes the rest of the text.
            lines.last().text += Text.mid(line.textStart());
            lines.last().cut = true;
            break;
        }
        lines.append({Text.mid(line.textStart(), line.textLength()), line.naturalTextWidth() > width});
        y += metrics.height();
    }
    layout.endLayout();

    painter->save();
    painter->setFont(font);
    painter->setPen(Qt::black);
    painter->setClipRect(QRect(Rect.Left, Rect.Top, Rect.Width(), Rect.Height()));
    double top = Rect.Top;
    for (const TLine& line : lines) {
        const QString trimmed = line.text.trimmed();
        const QString shown = line.cut ? metrics.elidedText(trimmed, Qt::ElideRight, width) : trimmed;
        const double x = Rect.Left + (width - metrics.horizontalAdvance(shown)) / 2;
        painter->drawText(QPointF(x, top + metrics.ascent()), shown);
        top += metrics.height();
    }
    painter->restore();
}

void DrawBitmapToDevice(TCanvas* Canvas, TBitmap* Bitmap, const TRect& Rect)
{
    if (Bitmap)
        DrawImageToDevice(Canvas, Bitmap->Image(), Rect);
}

void DrawImageToDevice(TCanvas* Canvas, const QImage& Image, const TRect& Rect)
{
    DrawImagePlain(Canvas->Handle(), Rect, Image, false);
}
