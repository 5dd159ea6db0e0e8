/*
 * Composes one frame of a transition in the work bitmap from the old and new bitmaps, inside a
 * rectangle that ClipFrameRect has fitted to all three. ComposeFrame clamps the progress to 0..1
 * and sends it to one kernel per effect family. The fades blend whole rows through BlendRow on the
 * fastest blend path. The other kernels decide per row which columns come from which picture and
 * copy them with copySpan, each bitmap addressed by its own Stride.
 */
#include "effects/EffectKernels.h"

#include "effects/BlendKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace effects {

namespace {

const uint32_t* row(const TTransitionBitmap& bitmap, int y)
{
    // The offset is computed in ptrdiff_t rather than int, so y times Stride is not limited to
    // int's range.
    return reinterpret_cast<const uint32_t*>(bitmap.Bits + static_cast<ptrdiff_t>(y) * bitmap.Stride);
}

uint32_t* mutableRow(const TTransitionBitmap& bitmap, int y)
{
    return reinterpret_cast<uint32_t*>(bitmap.Bits + static_cast<ptrdiff_t>(y) * bitmap.Stride);
}

// Copies a span of `count` pixels from a source row at column `sourceX` to the work row at `x`.
void copySpan(const TTransitionBitmap& source, int sourceY, int sourceX, const TFrame& frame, int y, int x, int count)
{
    // A zero or negative count, as the split kernels produce for an empty part, copies nothing.
    if (count > 0)
        std::memcpy(mutableRow(*frame.workBitmap, y) + x, row(source, sourceY) + sourceX, size_t(count) * 4);
}

int width(const TRect& r) { return r.Right - r.Left; }
int height(const TRect& r) { return r.Bottom - r.Top; }

int scaled(double progress, int extent)
{
    // lround rounds halves away from zero, so progress 0.5 of 101 gives 51; the clamp keeps the
    // result in 0..extent.
    return std::clamp(static_cast<int>(std::lround(progress * extent)), 0, extent);
}

void crossFade(const TFrame& f, double progress)
{
    // Progress 0..1 maps to weight 0..256; for example 0.3 gives lround(76.8) = 77, and 1 yields
    // the new picture exactly.
    const auto weight = static_cast<uint32_t>(std::lround(progress * 256));
    for (int y = f.rect.Top; y < f.rect.Bottom; ++y)
        BlendRow(row(*f.oldBitmap, y) + f.rect.Left, row(*f.newBitmap, y) + f.rect.Left,
                 mutableRow(*f.workBitmap, y) + f.rect.Left, width(f.rect), weight);
}

void fadeThroughBlack(const TFrame& f, double progress)
{
    // First half darkens the old picture, second half brightens the new one.
    const bool second = progress >= 0.5;
    const TTransitionBitmap& source = second ? *f.newBitmap : *f.oldBitmap;
    // Level runs from 1 to 0 over the first half and from 0 to 1 over the second. At progress 0.25
    // it is 0.5, so weight 128 halves each channel of the old picture, alpha included; at exactly
    // 0.5 the row is black.
    const double level = second ? (progress - 0.5) * 2 : 1 - progress * 2;
    const auto weight = static_cast<uint32_t>(std::lround(level * 256));
    std::vector<uint32_t> black(static_cast<size_t>(width(f.rect)), 0);
    for (int y = f.rect.Top; y < f.rect.Bottom; ++y)
        BlendRow(black.data(), row(source, y) + f.rect.Left, mutableRow(*f.workBitmap, y) + f.rect.Left,
                 width(f.rect), weight);
}

// The new picture covers a growing part of the frame from one edge; the old stays in place.
void wipe(const TFrame& f, double progress, TEffectKind kind)
{
    const int w = width(f.rect);
    const int h = height(f.rect);
    for (int y = f.rect.Top; y < f.rect.Bottom; ++y) {
        int newFrom = f.rect.Left;
        int newTo = f.rect.Left;
        switch (kind) {
        case TEffectKind::WipeLeft:  // the edge travels right to left
            // With w 100 and progress 0.25, the new picture covers the last 25 columns.
            newFrom = f.rect.Right - scaled(progress, w);
            newTo = f.rect.Right;
            break;
        case TEffectKind::WipeRight:
            newTo = f.rect.Left + scaled(progress, w);
            break;
        case TEffectKind::WipeUp:
            if (y >= f.rect.Bottom - scaled(progress, h))
                newTo = f.rect.Right;
            break;
        default:  // WipeDown
            if (y < f.rect.Top + scaled(progress, h))
                newTo = f.rect.Right;
            break;
        }
        // Old pixels go before the new span, new ones inside [newFrom, newTo) and old ones after;
        // empty parts copy nothing.
        copySpan(*f.oldBitmap, y, f.rect.Left, f, y, f.rect.Left, newFrom - f.rect.Left);
        copySpan(*f.newBitmap, y, newFrom, f, y, newFrom, newTo - newFrom);
        copySpan(*f.oldBitmap, y, newTo, f, y, newTo, f.rect.Right - newTo);
    }
}

// The new picture slides in from one edge and pushes the old one out at the other.
void push(const TFrame& f, double progress, TEffectKind kind)
{
    const int w = width(f.rect);
    const int h = height(f.rect);
    const int l = f.rect.Left;
    if (kind == TEffectKind::PushLeft || kind == TEffectKind::PushRight) {
        const int offset = scaled(progress, w);
        for (int y = f.rect.Top; y < f.rect.Bottom; ++y) {
            if (kind == TEffectKind::PushLeft) {
                // With w 100 and offset 30, work columns 0..69 take old columns 30..99 and work
                // columns 70..99 take new columns 0..29, all counted from Left.
                copySpan(*f.oldBitmap, y, l + offset, f, y, l, w - offset);
                copySpan(*f.newBitmap, y, l, f, y, l + w - offset, offset);
            } else {
                copySpan(*f.newBitmap, y, l + w - offset, f, y, l, offset);
                copySpan(*f.oldBitmap, y, l, f, y, l + offset, w - offset);
            }
        }
        return;
    }
    // Any kind other than PushLeft and PushRight is drawn as vertical, and any vertical kind other
    // than PushUp as PushDown.
    const int offset = scaled(progress, h);
    for (int y = f.rect.Top; y < f.rect.Bottom; ++y) {
        const int i = y - f.rect.Top;
        if (kind == TEffectKind::PushUp) {
            // The top h - offset rows take the old picture from offset rows lower; the bottom rows
            // take the new picture's first rows.
            if (i < h - offset)
                copySpan(*f.oldBitmap, y + offset, l, f, y, l, w);
            else
                copySpan(*f.newBitmap, f.rect.Top + i - (h - offset), l, f, y, l, w);
        } else {
            if (i < offset)
                copySpan(*f.newBitmap, f.rect.Top + h - offset + i, l, f, y, l, w);
            else
                copySpan(*f.oldBitmap, y - offset, l, f, y, l, w);
        }
    }
}

// Eight horizontal bands open from their tops at once.
void blinds(const TFrame& f, double progress)
{
    constexpr int kBands = 8;
    const int h = height(f.rect);
    // Band height rounds up, so h 100 gives 13 and eight bands span 104 rows, with the last cut to
    // 9. At progress 0.5, the first lround(6.5) = 7 rows of each band show the new picture.
    const int bandHeight = std::max(1, (h + kBands - 1) / kBands);
    const int shown = scaled(progress, bandHeight);
    for (int y = f.rect.Top; y < f.rect.Bottom; ++y) {
        const bool showNew = (y - f.rect.Top) % bandHeight < shown;
        copySpan(showNew ? *f.newBitmap : *f.oldBitmap, y, f.rect.Left, f, y, f.rect.Left, width(f.rect));
    }
}

// A circle of the new picture grows from the centre until it covers the corners.
void iris(const TFrame& f, double progress)
{
    const double cx = (f.rect.Left + f.rect.Right) / 2.0;
    const double cy = (f.rect.Top + f.rect.Bottom) / 2.0;
    // Half the diagonal, so at progress 1 every pixel centre, the corners' included, lies inside
    // the circle.
    const double radius = progress * std::hypot(width(f.rect) / 2.0, height(f.rect) / 2.0);
    for (int y = f.rect.Top; y < f.rect.Bottom; ++y) {
        const double dy = y + 0.5 - cy;
        // Pixels whose centres lie strictly inside the circle show the new picture.
        int from = f.rect.Left;
        int to = f.rect.Left;
        if (dy * dy < radius * radius) {
            const double half = std::sqrt(radius * radius - dy * dy);
            // from is the first column whose centre x + 0.5 lies strictly right of cx - half, and
            // to is the first column past those whose centres lie strictly left of cx + half. With
            // cx 5 and half 2 that gives columns 3..6.
            from = std::clamp(static_cast<int>(std::floor(cx - half - 0.5)) + 1, f.rect.Left, f.rect.Right);
            to = std::clamp(static_cast<int>(std::ceil(cx + half - 0.5)), from, f.rect.Right);
        }
        copySpan(*f.oldBitmap, y, f.rect.Left, f, y, f.rect.Left, from - f.rect.Left);
        copySpan(*f.newBitmap, y, from, f, y, from, to - from);
        copySpan(*f.oldBitmap, y, to, f, y, to, f.rect.Right - to);
    }
}

} // namespace

TRect ClipFrameRect(TRect rect, const TTransitionBitmap& a, const TTransitionBitmap& b, const TTransitionBitmap& c)
{
    const int w = std::min({a.Width, b.Width, c.Width});
    const int h = std::min({a.Height, b.Height, c.Height});
    // Right and Bottom are clamped against the already clamped Left and Top, so width and height
    // are never negative. For example, Left -5 and Right 900 against widths 800, 640 and 800 give
    // 0 and 640.
    rect.Left = std::clamp(rect.Left, 0, w);
    rect.Right = std::clamp(rect.Right, rect.Left, w);
    rect.Top = std::clamp(rect.Top, 0, h);
    rect.Bottom = std::clamp(rect.Bottom, rect.Top, h);
    return rect;
}

void BlendRow(const uint32_t* from, const uint32_t* to, uint32_t* out, int count, uint32_t weight)
{
    BlendRowWith(BestBlendPath(), from, to, out, count, weight);
}

void ComposeFrame(TEffectKind kind, const TFrame& frame, double progress)
{
    // The kernels rely on this range; scaled and the blend weights assume progress in 0..1.
    progress = std::clamp(progress, 0.0, 1.0);
    switch (kind) {
    case TEffectKind::CrossFade: crossFade(frame, progress); break;
    case TEffectKind::FadeThroughBlack: fadeThroughBlack(frame, progress); break;
    case TEffectKind::WipeLeft:
    case TEffectKind::WipeRight:
    case TEffectKind::WipeUp:
    case TEffectKind::WipeDown: wipe(frame, progress, kind); break;
    case TEffectKind::PushLeft:
    case TEffectKind::PushRight:
    case TEffectKind::PushUp:
    case TEffectKind::PushDown: push(frame, progress, kind); break;
    case TEffectKind::Blinds: blinds(frame, progress); break;
    case TEffectKind::Iris: iris(frame, progress); break;
    }
}

} // namespace effects
