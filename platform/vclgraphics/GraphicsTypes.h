#pragma once
// The component library's small geometry and colour types, without any drawing: usable by code
// that only names them (interface declarations, settings). Safe on any thread.

#include <cstdint>

class QPainter;

// A stored colour: $00BBGGRR, top byte $FF for a system colour, $1FFFFFFF for "no colour".
using TColor = int32_t;

// A drawing target. Our device contexts are painters on a paint device.
using HDC = QPainter*;

struct TPoint {
    int X = 0;
    int Y = 0;
    friend constexpr bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
    int cx = 0;
    int cy = 0;
    friend constexpr bool operator==(const TSize&, const TSize&) = default;
};

// Right and Bottom lie outside the rectangle, as in the component library.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    constexpr int Width() const { return Right - Left; }
    constexpr int Height() const { return Bottom - Top; }
    friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

constexpr TRect Rect(int left, int top, int right, int bottom) { return TRect{left, top, right, bottom}; }
constexpr TRect Bounds(int left, int top, int width, int height)
{
    return TRect{left, top, left + width, top + height};
}
constexpr TPoint Point(int x, int y) { return TPoint{x, y}; }
