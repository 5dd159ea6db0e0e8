#pragma once
// Pixel routines behind the 32-bit glyphs: alpha drawing, grey, lightened
// and re-coloured copies, and pictures tinted towards a colour.
//
// A 32-bit bitmap is a QImage of 32 bits per pixel; its pixels are read as
// A,R,G,B words (bytes B,G,R,A in memory), not premultiplied. Routines that
// change a bitmap change it in place and first convert it to
// QImage::Format_ARGB32 when it is another 32-bit format.
//
// GUI thread only (the tinted drawing reuses shared work bitmaps).

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>

#include "platform/vcl/GraphicsQt.h"

class QPainter;

// Amount added to one colour channel or to alpha.
using TPixelComponentAmount = int16_t;

// Draws a bitmap stretched into a rectangle of a canvas.
using TStretchProc = std::function<void(QPainter& canvas, const QRect& rect, const QImage& graphic)>;

// Raises Exception "SourceBitmap must have 32bit PixelFormat" unless the
// bitmap exists and has 32 bits per pixel.
void CheckBitmap32(const QImage* bitmap);

// One pixel helpers (pixel = alpha << 24 | red << 16 | green << 8 | blue).
uint32_t ColorToPixel32(TColor color);
inline int PixelAlpha(uint32_t pixel)
{
    return int(pixel >> 24);
}
uint32_t SetPixelAlpha(uint32_t pixel, int alpha);
int PixelLuminance(uint32_t pixel);
uint32_t GrayPixel(int luminance, int alpha);
uint32_t SwapRedBlue(uint32_t value);

// Blends the bitmap onto the canvas inside rect: each colour channel becomes
// (dst * (255 - a) + src * a + 255) div 256, the canvas alpha stays. A bitmap
// of another size than rect is first drawn into one of that size by stretch,
// or by nearest-pixel scaling when stretch is empty.
void DrawAlphaBitmap(QImage& canvas, const QRect& rect, const QImage& bitmap, const TStretchProc& stretch = {});
// The same onto any painter: the exact blend when the painter draws on a
// 32-bit QImage without scaling or rotation, else Qt's source-over drawing.
void DrawAlphaBitmap(QPainter& canvas, const QRect& rect, const QImage& bitmap, const TStretchProc& stretch = {});

// Every pixel becomes the grey of its luminance; alpha kept.
void GrayBitmap32(QImage& bitmap);
// colorDelta added to red, green and blue, alphaDelta to alpha, clamped.
void AdjustBitmap32Pixels(QImage& bitmap, int colorDelta, int alphaDelta);
// Every pixel becomes color with its own alpha moved by alphaDelta.
void ColorizeBitmap32(QImage& bitmap, TColor color, int alphaDelta);

// Draws picture at rect's top-left corner on canvas, tinted towards color:
// every covered pixel becomes (picture * amount + color * (255 - amount))
// div 256 per channel. A pixel is covered when its alpha is not 0, so a
// picture pixel of any colour is drawn. Only the part of the picture inside
// rect is drawn.
void DrawImageBlended(QImage& canvas, const QRect& rect, const QImage& picture, TColor color, int amount);
void DrawImageBlended(QPainter& canvas, const QRect& rect, const QImage& picture, TColor color, int amount);

struct TFontData {
    QString Name;
    int Size = 0;
    TColor Color = clWindowText;
    TFontStyles Style;
};

// Sets the font's name, size, colour and style in that order.
void SetFontData(TFont& font, const TFontData& data);
