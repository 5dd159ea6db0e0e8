#pragma once
// Two-colour gradient fill of a rectangle, for panel and slide backgrounds. Works on any painter
// on the thread that owns it.

#include "platform/vclgraphics/GraphicsTypes.h"

// Fills Rect from BeginColor (left or top) to EndColor (right or bottom); equal colours give a
// solid fill. The platform's smooth gradient is always available here, so Bands (the strip count
// of the fallback without one) does not change the result.
void GradientFillRect(HDC DC, const TRect& Rect, TColor BeginColor, TColor EndColor, bool Vertical, int Bands);
