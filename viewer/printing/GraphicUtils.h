#pragma once
// Rendering any picture into a plain bitmap, for printing and for the print preview. Runs on the
// thread that owns the picture.

#include "platform/vclgraphics/VclGraphics.h"

#include <memory>

// A new bitmap of the picture's size and the given pixel format, filled with BkColor (unless it
// is clNone) with the picture stretched onto it; null for no picture and after any failure.
std::unique_ptr<TBitmap> GraphicToBitmap(TGraphic* Graphic, TColor BkColor, TPixelFormat PixelFormat);
// GraphicToBitmap on white with 32 bits per pixel.
std::unique_ptr<TBitmap> GraphicToPrintBitmap(TGraphic* Graphic);
