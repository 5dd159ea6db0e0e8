#include "imaging/resample/QvGraphicAntiAliasingV.h"

#include "imaging/core/QvGraphicUtils.h"

#include <algorithm>
#include <cmath>
#include <vector>

float ResampleFilterSupport(TResampleFilter Filter)
{
    switch (Filter) {
    case TResampleFilter::rfBox: return 0.5f;
    case TResampleFilter::rfTriangle:
    case TResampleFilter::rfHermite: return 1;
    case TResampleFilter::rfBell: return 1.5f;
    case TResampleFilter::rfBSpline:
    case TResampleFilter::rfMitchell: return 2;
    case TResampleFilter::rfLanczos3: return 3;
    }
    return 0;
}

namespace {

long double Sinc(long double x)
{
    if (x == 0)
        return 1;
    x *= 3.14159265358979323846264338327950288L;
    return std::sin(x) / x;
}

} // namespace

float ResampleFilterKernel(TResampleFilter Filter, float x)
{
    const long double t = std::fabs(static_cast<long double>(x));
    switch (Filter) {
    case TResampleFilter::rfBox: return (x > -0.5f && x <= 0.5f) ? 1.0f : 0.0f;
    case TResampleFilter::rfTriangle: return t < 1 ? float(1 - t) : 0;
    case TResampleFilter::rfHermite: return t < 1 ? float((2 * t - 3) * t * t + 1) : 0;
    case TResampleFilter::rfBell:
        if (t < 0.5L)
            return float(0.75L - t * t);
        if (t < 1.5L)
            return float(0.5L * (t - 1.5L) * (t - 1.5L));
        return 0;
    case TResampleFilter::rfBSpline:
        if (t < 1)
            return float(0.5L * t * t * t - t * t + 2.0L / 3.0L);
        if (t < 2)
            return float((2 - t) * (2 - t) * (2 - t) / 6);
        return 0;
    case TResampleFilter::rfLanczos3: return t < 3 ? float(Sinc(t) * Sinc(t / 3)) : 0;
    case TResampleFilter::rfMitchell:
        if (t < 1)
            return float((7 * t * t * t - 12 * t * t + 16.0L / 3.0L) / 6);
        if (t < 2)
            return float((-7.0L / 3.0L * t * t * t + 12 * t * t - 20 * t + 32.0L / 3.0L) / 6);
        return 0;
    }
    return 0;
}

namespace {

struct Tap {
    int index;
    int weight;
};

// The taps of every target pixel along one axis, with their weight sums.
struct Contributions {
    std::vector<std::vector<Tap>> taps;
    std::vector<int> sums;
};

Contributions BuildContributions(int sourceSize, int targetSize, TResampleFilter filter, float support)
{
    // First and last target pixels sit on the first and last source pixels; a one-pixel target
    // takes the plain ratio instead of dividing by zero.
    const double scale = sourceSize == 1 || targetSize == 1 ? double(targetSize) / sourceSize
                                                            : double(targetSize - 1) / double(sourceSize - 1);
    const bool shrinking = scale < 1;
    const double width = shrinking ? support / scale : support;
    Contributions result;
    result.taps.resize(size_t(targetSize));
    result.sums.assign(size_t(targetSize), 0);
    for (int i = 0; i < targetSize; ++i) {
        const double center = i / scale;
        const int left = int(std::floor(center - width));
        const int right = int(std::ceil(center + width));
        auto& taps = result.taps[size_t(i)];
        taps.reserve(size_t(right - left + 1));
        for (int j = left; j <= right; ++j) {
            const double d = center - j;
            const float k = ResampleFilterKernel(filter, float(shrinking ? d * scale : d));
            const int weight = int(Round(double(k) * 256));
            if (weight == 0)
                continue;
            // Reflect once at the edges, then stay inside sources narrower than the window.
            int n = j < 0 ? -j : j >= sourceSize ? 2 * sourceSize - j - 1 : j;
            n = std::clamp(n, 0, sourceSize - 1);
            taps.push_back(Tap{n, weight});
            result.sums[size_t(i)] += weight;
        }
    }
    return result;
}

inline uint8_t Channel(int sum, int weightSum)
{
    if (sum < 0)
        sum = 0;
    const int value = weightSum != 0 ? sum / weightSum : sum >> 8;
    return uint8_t(std::min(value, 255));
}

inline uint32_t Filter(const std::vector<Tap>& taps, int weightSum, const uint32_t* pixels)
{
    int b = 0, g = 0, r = 0, a = 0;
    for (const Tap& tap : taps) {
        const uint32_t p = pixels[tap.index];
        b += int(p & 0xFF) * tap.weight;
        g += int((p >> 8) & 0xFF) * tap.weight;
        r += int((p >> 16) & 0xFF) * tap.weight;
        a += int(p >> 24) * tap.weight;
    }
    return uint32_t(Channel(b, weightSum)) | uint32_t(Channel(g, weightSum)) << 8
         | uint32_t(Channel(r, weightSum)) << 16 | uint32_t(Channel(a, weightSum)) << 24;
}

} // namespace

void StretchFiltered(IUnknown* Source, IUnknown* Target, TResampleFilter Filter, float Support)
{
    auto source = CheckGraphic32(Source);
    auto target = CheckGraphic32(Target);
    if (Support == 0)
        Support = ResampleFilterSupport(Filter);
    const int sw = source->GetWidth(), sh = source->GetHeight();
    const int tw = target->GetWidth(), th = target->GetHeight();
    if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0)
        return;

    const Contributions columns = BuildContributions(sw, tw, Filter, Support);
    const Contributions rows = BuildContributions(sh, th, Filter, Support);

    // Horizontal pass: all source rows of one target column lie together.
    std::vector<uint32_t> work(size_t(sh) * size_t(tw));
    for (int y = 0; y < sh; ++y) {
        const auto* line = static_cast<const uint32_t*>(source->GetScanLine(y));
        for (int i = 0; i < tw; ++i)
            work[size_t(i) * size_t(sh) + size_t(y)] = ::Filter(columns.taps[size_t(i)], columns.sums[size_t(i)], line);
    }
    // Vertical pass along each work column into the target rows.
    std::vector<uint32_t*> targetRows(static_cast<size_t>(th));
    for (int y = 0; y < th; ++y)
        targetRows[size_t(y)] = static_cast<uint32_t*>(target->GetScanLine(y));
    for (int i = 0; i < tw; ++i) {
        const uint32_t* column = &work[size_t(i) * size_t(sh)];
        for (int y = 0; y < th; ++y)
            targetRows[size_t(y)][i] = ::Filter(rows.taps[size_t(y)], rows.sums[size_t(y)], column);
    }
}

namespace {

bool Is32Bit(IGraphic* graphic)
{
    auto scanLines = QueryGraphicInterface<IScanLineSupport>(graphic);
    return scanLines && scanLines->GetBitsPerPixel() == 32;
}

} // namespace

void DrawAntiAliased(TCanvas* Canvas, const TRect& Rect, IGraphic* Graphic, TResampleFilter Filter)
{
    if (!Canvas || !Graphic)
        return;
    if (Rect.Width() < 4 || Rect.Height() < 4) {
        TCanvasLock lock(Canvas);
        Graphic->DrawToDC(Canvas->Handle(), Rect);
        return;
    }
    TQvBitmap copy;
    IUnknown* source = Graphic;
    if (!Is32Bit(Graphic)) {
        copy.Assign(Graphic);
        source = copy.AsUnknown();
    }
    TQvBitmap target;
    target.SetPixelFormat(TPixelFormat::pf32bit);
    target.SetSize(Rect.Width(), Rect.Height());
    for (int y = 0; y < target.Height(); ++y)
        std::fill_n(static_cast<uint32_t*>(target.ScanLine(y)), target.Width(), 0xFFFFFFFFu);
    StretchFiltered(source, target.AsUnknown(), Filter, 0);
    TCanvasLock lock(Canvas);
    TCanvasLock targetLock(target.Canvas());
    target.Draw(Canvas, Rect);
}
