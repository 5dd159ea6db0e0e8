#pragma once
// The area-average shrink: every target pixel is the average of its block of source pixels,
// integer arithmetic only, with an optional sharpening pass. Used for fast anti-aliased drawing
// and by the print preview. Runs on the thread that owns both pictures.

#include "foundation/documents/QvGraphicInterfaces.h"
#include "platform/vclgraphics/VclGraphics.h"

// Both pictures 32-bit; a Target wider or higher than Source raises
// "QvGraphicAntiAliasingNG does not support up-sampling".
void ShrinkAreaAverage(IUnknown* Source, IUnknown* Target, bool Sharpen);

// Shrinks Graphic into Rect when Rect is at least 4 x 4 and no larger than the picture;
// otherwise draws the picture plainly.
void DrawAntiAliasedFast(TCanvas* Canvas, const TRect& Rect, IGraphic* Graphic, bool Sharpen);
