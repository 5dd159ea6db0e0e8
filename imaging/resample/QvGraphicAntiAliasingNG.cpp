/*
 * Shrinks a 32-bit picture by area averaging. Two span tables split the source's columns and rows
 * into one block per target pixel. Each target row sums the four bytes of every source pixel in
 * its blocks, then scales each sum by a whole-number reciprocal of the block's pixel count. An
 * optional pass then sharpens interior pixels in place. DrawAntiAliasedFast shrinks into a
 * temporary 32-bit bitmap and draws that when the rectangle allows, otherwise it lets the picture
 * draw itself.
 */
#include "imaging/resample/QvGraphicAntiAliasingNG.h"

#include "imaging/core/QvGraphicUtils.h"

#include <algorithm>
#include <vector>

namespace {

// Source pixels per target pixel along one axis; the spans add up to the source size.
std::vector<int> Spans(int sourceSize, int targetSize)
{
    // Each span is the difference of two rounded cumulative positions, so together they cover the
    // source exactly. Example: source 7 and target 3 give a step of 2.33, rounded positions 0, 2,
    // 5 and 7, and spans 2, 3 and 2.
    const double step = 1 / (double(targetSize) / double(sourceSize));
    std::vector<int> spans(static_cast<size_t>(targetSize));
    for (int i = 0; i < targetSize; ++i)
        spans[size_t(i)] = int(Round((i + 1) * step) - Round(i * step));
    return spans;
}

inline int Sharpened(int centre, int ul, int ur, int ll, int lr)
{
    // The centre is weighted 12 and each diagonal neighbour -1, then the total is divided by 8. On
    // a flat area this gives (12v - 4v) / 8 = v, so uniform regions stay unchanged.
    return std::clamp((12 * centre - ul - ur - ll - lr) / 8, 0, 255);
}

} // namespace

void ShrinkAreaAverage(IUnknown* Source, IUnknown* Target, bool Sharpen)
{
    auto source = CheckGraphic32(Source);
    auto target = CheckGraphic32(Target);
    const int sw = source->GetWidth(), sh = source->GetHeight();
    const int tw = target->GetWidth(), th = target->GetHeight();
    if (tw > sw || th > sh)
        throw Exception(QStringLiteral("QvGraphicAntiAliasingNG does not support up-sampling"));
    if (tw <= 0 || th <= 0)
        return;
    const std::vector<int> columnSpans = Spans(sw, tw);
    const std::vector<int> rowSpans = Spans(sh, th);

    // Holds four running channel sums per target column and is cleared for each target row.
    std::vector<uint32_t> sums(size_t(tw) * 4);
    int sy = 0;
    for (int ty = 0; ty < th; ++ty) {
        std::fill(sums.begin(), sums.end(), 0u);
        // Rounding may leave the last block a row short or long: stay inside the source.
        const int rowsInBlock = std::clamp(rowSpans[size_t(ty)], 0, sh - sy);
        for (int r = 0; r < rowsInBlock; ++r) {
            const auto* line = static_cast<const uint8_t*>(source->GetScanLine(sy + r));
            int sx = 0;
            for (int tx = 0; tx < tw; ++tx) {
                const int columnsInBlock = std::clamp(columnSpans[size_t(tx)], 0, sw - sx);
                uint32_t* s = &sums[size_t(tx) * 4];
                for (int c = 0; c < columnsInBlock; ++c) {
                    const uint8_t* p = line + size_t(sx + c) * 4;
                    s[0] += p[0];
                    s[1] += p[1];
                    s[2] += p[2];
                    s[3] += p[3];
                }
                sx += columnSpans[size_t(tx)];
            }
        }
        auto* out = static_cast<uint8_t*>(target->GetScanLine(ty));
        int sx = 0;
        for (int tx = 0; tx < tw; ++tx) {
            const int columnsInBlock = std::clamp(columnSpans[size_t(tx)], 0, sw - sx);
            sx += columnSpans[size_t(tx)];
            const int64_t n = int64_t(rowsInBlock) * columnsInBlock;
            if (n <= 0)
                continue;
            // The multiplier 65535 / n with a shift of 16 approximates sum / n without a division
            // per channel, and the result stays at most 255. Example: four pixels of 255 give 1020
            // * 16383 >> 16 = 254.
            const int64_t factor = 65535 / n;
            for (int c = 0; c < 4; ++c)
                out[size_t(tx) * 4 + size_t(c)] = uint8_t((int64_t(sums[size_t(tx) * 4 + size_t(c)]) * factor) >> 16);
        }
        // Advances by the unclamped span so that later blocks stay on the positions Spans
        // computed.
        sy += rowSpans[size_t(ty)];
    }

    // Only pixels with all four diagonal neighbours are sharpened, which needs at least 3 x 3.
    if (!Sharpen || th < 3 || tw < 3)
        return;
    // In place, top to bottom: the row above already holds sharpened values.
    for (int y = 1; y < th - 1; ++y) {
        const auto* above = static_cast<const uint8_t*>(target->GetScanLine(y - 1));
        auto* row = static_cast<uint8_t*>(target->GetScanLine(y));
        const auto* below = static_cast<const uint8_t*>(target->GetScanLine(y + 1));
        for (int x = 1; x < tw - 1; ++x)
            for (int c = 0; c < 4; ++c) {
                const size_t l = size_t(x - 1) * 4 + size_t(c), m = size_t(x) * 4 + size_t(c), r = size_t(x + 1) * 4 + size_t(c);
                row[m] = uint8_t(Sharpened(row[m], above[l], above[r], below[l], below[r]));
            }
    }
}

void DrawAntiAliasedFast(TCanvas* Canvas, const TRect& Rect, IGraphic* Graphic, bool Sharpen)
{
    if (!Canvas || !Graphic)
        return;
    const int w = Rect.Width(), h = Rect.Height();
    // Shrinks only when the rectangle fits inside the picture in both directions, because
    // ShrinkAreaAverage throws on up-sampling.
    if (w >= 4 && h >= 4 && w <= Graphic->GetWidth() && h <= Graphic->GetHeight()) {
        TQvBitmap shrunk;
        shrunk.SetPixelFormat(TPixelFormat::pf32bit);
        shrunk.SetSize(w, h);
        ShrinkAreaAverage(Graphic, shrunk.AsUnknown(), Sharpen);
        // The canvas is locked only for the draw, after the shrink is done.
        TCanvasLock lock(Canvas);
        shrunk.Draw(Canvas, Rect);
        return;
    }
    TCanvasLock lock(Canvas);
    Graphic->DrawToDC(Canvas->Handle(), Rect);
}
