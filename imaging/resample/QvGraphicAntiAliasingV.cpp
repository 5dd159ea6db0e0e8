#include "imaging/resample/QvGraphicAntiAliasingV.h"

#include "imaging/core/QvGraphicUtils.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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

// The taps of every target pixel along one axis, laid out flat: target pixel i reads the source
// pixels indices[first[i]] .. indices[first[i + 1] - 1] with the weights beside them. Weights are
// Round(kernel * 256), at most 256 in size, so two of them pack into one 32-bit pair for SSE2's
// multiply-add of 16-bit values.
struct TAxisWeights {
    std::vector<int> first;
    std::vector<int> indices;
    std::vector<int> weights;
    std::vector<int> sums;
    // Per target pixel: a multiplier m with (sum * m) >> 40 == sum / weight sum for every sum the
    // taps can give, or 0 where only a division is exact.
    std::vector<uint64_t> reciprocals;
};

constexpr int kReciprocalShift = 40;

uint64_t ExactReciprocal(int weightSum, int64_t largestSum)
{
    // m = ceil(2^40 / W) errs by less than sum / 2^40, which stays below the 1 / W that separates
    // sum / W from the next whole number while sum * W < 2^40.
    if (weightSum <= 0 || largestSum * weightSum >= (int64_t(1) << kReciprocalShift))
        return 0;
    return ((uint64_t(1) << kReciprocalShift) + uint64_t(weightSum) - 1) / uint64_t(weightSum);
}

TAxisWeights BuildWeights(int sourceSize, int targetSize, TResampleFilter filter, float support)
{
    // First and last target pixels sit on the first and last source pixels; a one-pixel target
    // takes the plain ratio instead of dividing by zero.
    const double scale = sourceSize == 1 || targetSize == 1 ? double(targetSize) / sourceSize
                                                            : double(targetSize - 1) / double(sourceSize - 1);
    const bool shrinking = scale < 1;
    const double width = shrinking ? support / scale : support;
    TAxisWeights result;
    result.first.reserve(size_t(targetSize) + 1);
    result.sums.assign(size_t(targetSize), 0);
    result.reciprocals.assign(size_t(targetSize), 0);
    for (int i = 0; i < targetSize; ++i) {
        result.first.push_back(int(result.indices.size()));
        const double center = i / scale;
        const int left = int(std::floor(center - width));
        const int right = int(std::ceil(center + width));
        int64_t magnitude = 0;
        for (int j = left; j <= right; ++j) {
            const double d = center - j;
            const float k = ResampleFilterKernel(filter, float(shrinking ? d * scale : d));
            const int weight = int(Round(double(k) * 256));
            if (weight == 0)
                continue;
            // Reflect once at the edges, then stay inside sources narrower than the window.
            int n = j < 0 ? -j : j >= sourceSize ? 2 * sourceSize - j - 1 : j;
            n = std::clamp(n, 0, sourceSize - 1);
            result.indices.push_back(n);
            result.weights.push_back(weight);
            result.sums[size_t(i)] += weight;
            magnitude += std::abs(weight);
        }
        result.reciprocals[size_t(i)] = ExactReciprocal(result.sums[size_t(i)], 255 * magnitude);
    }
    result.first.push_back(int(result.indices.size()));
    return result;
}

inline uint8_t Channel(int sum, int weightSum, uint64_t reciprocal)
{
    if (sum < 0)
        sum = 0;
    int value;
    if (reciprocal)
        value = int((uint64_t(sum) * reciprocal) >> kReciprocalShift);
    else
        value = weightSum != 0 ? sum / weightSum : sum >> 8;
    return uint8_t(std::min(value, 255));
}

// The four channel sums of one target pixel of a row: SSE2 multiplies two taps at a time, each
// pixel's bytes widened to 16 bits and interleaved with the other's.
inline __m128i RowSums(const uint32_t* line, const int* indices, const int* weights, int count)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    int t = 0;
    for (; t + 2 <= count; t += 2) {
        const __m128i p0 = _mm_cvtsi32_si128(int(line[indices[t]]));
        const __m128i p1 = _mm_cvtsi32_si128(int(line[indices[t + 1]]));
        const __m128i pair = _mm_unpacklo_epi8(_mm_unpacklo_epi8(p0, p1), zero);
        const __m128i w = _mm_set1_epi32(int(uint32_t(weights[t] & 0xFFFF) | uint32_t(weights[t + 1]) << 16));
        sums = _mm_add_epi32(sums, _mm_madd_epi16(pair, w));
    }
    if (t < count) {
        const __m128i pixel = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(line[indices[t]])), zero);
        const __m128i w = _mm_set1_epi32(weights[t] & 0xFFFF);
        sums = _mm_add_epi32(sums, _mm_madd_epi16(_mm_unpacklo_epi16(pixel, zero), w));
    }
    return sums;
}

// One target pixel from its four channel sums.
inline uint32_t PackChannels(const int* sums, int weightSum, uint64_t reciprocal)
{
    return uint32_t(Channel(sums[0], weightSum, reciprocal)) | uint32_t(Channel(sums[1], weightSum, reciprocal)) << 8
         | uint32_t(Channel(sums[2], weightSum, reciprocal)) << 16
         | uint32_t(Channel(sums[3], weightSum, reciprocal)) << 24;
}

void HorizontalPass(const uint32_t* line, const TAxisWeights& columns, uint32_t* out, int targetWidth)
{
    alignas(16) int sums[4];
    for (int i = 0; i < targetWidth; ++i) {
        const int first = columns.first[size_t(i)];
        const int count = columns.first[size_t(i) + 1] - first;
        _mm_store_si128(reinterpret_cast<__m128i*>(sums),
                        RowSums(line, &columns.indices[size_t(first)], &columns.weights[size_t(first)], count));
        out[i] = PackChannels(sums, columns.sums[size_t(i)], columns.reciprocals[size_t(i)]);
    }
}

// One target row from the weighted rows of the horizontal result, every channel of the row at
// once: sequential reads the compiler vectorises.
void VerticalPass(const std::vector<uint32_t>& work, int width, const TAxisWeights& rows, int y,
                  std::vector<int>& sums, uint32_t* out)
{
    std::fill(sums.begin(), sums.end(), 0);
    const int channels = width * 4;
    for (int t = rows.first[size_t(y)]; t < rows.first[size_t(y) + 1]; ++t) {
        const auto* in = reinterpret_cast<const uint8_t*>(&work[size_t(rows.indices[size_t(t)]) * size_t(width)]);
        const int weight = rows.weights[size_t(t)];
        int* sum = sums.data();
        for (int c = 0; c < channels; ++c)
            sum[c] += weight * int(in[c]);
    }
    const int weightSum = rows.sums[size_t(y)];
    const uint64_t reciprocal = rows.reciprocals[size_t(y)];
    for (int x = 0; x < width; ++x)
        out[x] = PackChannels(&sums[size_t(x) * 4], weightSum, reciprocal);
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

    const TAxisWeights columns = BuildWeights(sw, tw, Filter, Support);
    const TAxisWeights rows = BuildWeights(sh, th, Filter, Support);

    // Horizontal pass into rows of the target's width; the vertical pass then reads whole rows.
    // Each channel is summed in whole numbers and divided once, as with the taps kept per column,
    // so the result is the same to the bit.
    std::vector<uint32_t> work(size_t(sh) * size_t(tw));
    for (int y = 0; y < sh; ++y)
        HorizontalPass(static_cast<const uint32_t*>(source->GetScanLine(y)), columns, &work[size_t(y) * size_t(tw)], tw);
    std::vector<int> sums(size_t(tw) * 4);
    for (int y = 0; y < th; ++y)
        VerticalPass(work, tw, rows, y, sums, static_cast<uint32_t*>(target->GetScanLine(y)));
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
