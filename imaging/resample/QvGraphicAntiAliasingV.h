#pragma once
// The program's own filtered resampler: 32-bit pictures resized with one of seven filters,
// 8-bit fixed-point weights computed once per target column and row. Used by the animated GIF
// picture. Runs on the thread that owns both pictures.

#include "foundation/documents/QvGraphicInterfaces.h"
#include "platform/vclgraphics/VclGraphics.h"

#include <cstdint>

enum class TResampleFilter : uint8_t { rfBox, rfTriangle, rfHermite, rfBell, rfBSpline, rfLanczos3, rfMitchell };

// The filter's default support (half width).
float ResampleFilterSupport(TResampleFilter Filter);
// The kernel in single precision, with wider intermediates.
float ResampleFilterKernel(TResampleFilter Filter, float x);

// Both pictures must have 32 bits per pixel; Support 0 takes the filter's default. Resizes Source
// into Target at Target's size; enlarging works too.
void StretchFiltered(IUnknown* Source, IUnknown* Target, TResampleFilter Filter, float Support);

// Draws Graphic into Rect resampled with the filter (plainly when Rect is narrower or lower than
// 4 pixels). A picture of another depth is first copied into a 32-bit bitmap.
void DrawAntiAliased(TCanvas* Canvas, const TRect& Rect, IGraphic* Graphic, TResampleFilter Filter);
