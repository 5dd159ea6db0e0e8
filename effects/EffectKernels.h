#pragma once
// The drawing of the standard effects: each kernel composes one frame of the work bitmap from the
// old and the new picture at a progress between 0 (all old) and 1 (all new), inside a rectangle.
// Pure functions over plain 32-bit bitmaps, safe on any thread.

#include "playback/TransitionInterfaces.h"

namespace effects {

enum class TEffectKind {
    CrossFade,
    FadeThroughBlack,
    WipeLeft,
    WipeRight,
    WipeUp,
    WipeDown,
    PushLeft,
    PushRight,
    PushUp,
    PushDown,
    Blinds,
    Iris,
};

struct TFrame {
    const TTransitionBitmap* oldBitmap;
    const TTransitionBitmap* newBitmap;
    const TTransitionBitmap* workBitmap;
    TRect rect;  // already clipped to all three bitmaps
};

// The rectangle clipped to the three bitmaps.
TRect ClipFrameRect(TRect rect, const TTransitionBitmap& a, const TTransitionBitmap& b, const TTransitionBitmap& c);

void ComposeFrame(TEffectKind kind, const TFrame& frame, double progress);

// Blends two rows of pixels: weight 0 gives `from`, weight 256 gives `to`, exactly.
void BlendRow(const uint32_t* from, const uint32_t* to, uint32_t* out, int count, uint32_t weight);

} // namespace effects
