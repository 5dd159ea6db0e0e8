#pragma once
// Drawing primitives shared by the print-outs and the print preview: inch rectangles turned into
// device pixels, the header and footer line, thumbnail captions and plain bitmap drawing. They
// draw on any canvas (a printer page or the preview's bitmap) on the thread that owns it.

#include "platform/vclgraphics/VclGraphics.h"

#include <QSizeF>
#include <QString>

struct TPrintRect;

// Header and footer lines are measured in this face and size; thumbnail captions in the other.
QString HeaderFontName();
QString CaptionFontName();
inline constexpr int HeaderFontPoints = 10;
inline constexpr int CaptionFontPoints = 8;

// The size in screen pixels of one line of text in the face at the given point size.
QSizeF MeasureText(const QString& FontName, int Points, const QString& Text);

// Each edge rounded from Scale x edge x the matching resolution.
TRect InchRectToDevice(const TPrintRect& Rect, int DpiX, int DpiY, float Scale);

// The text in the header face, sized so that one line is the rectangle's height, written at the
// rectangle's top left corner.
void DrawHeaderText(TCanvas* Canvas, const QString& Text, const TRect& Rect);
// The text in the caption face with lines of the given pixel height, centred in the rectangle and broken
// into words; a line that does not fit ends with an ellipsis. Ampersands are shown as they are.
void DrawCaptionText(TCanvas* Canvas, const QString& Text, const TRect& Rect, int FontHeight);
// The bitmap stretched into the rectangle with a plain copy (no smoothing).
void DrawBitmapToDevice(TCanvas* Canvas, TBitmap* Bitmap, const TRect& Rect);
// The same for an image's pixels.
void DrawImageToDevice(TCanvas* Canvas, const QImage& Image, const TRect& Rect);
