#include "QvGraphics/QvGraphicDLL/QvResample.h"

#include "QvGraphics/QvGraphicDLL/QvGraphicDLL.h"

#include <immintrin.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace qvresample {

namespace {

constexpr int kPhases = 100;

double Sinc(double x)
{
    if (x == 0)
        return 1;
    x *= M_PI;
    return std::sin(x) / x;
}

// Mitchell-Netravali (B = C = 1/3) with its coefficients rounded to single precision.
constexpr double kM1 = double(float(7.0 / 6.0)), kM2 = double(float(12.0 / 6.0)), kM3 = double(float(16.0 / 18.0));
constexpr double kM4 = double(float(-7.0 / 18.0)), kM5 = double(float(12.0 / 6.0)), kM6 = double(float(20.0 / 6.0));
constexpr double kM7 = double(float(32.0 / 18.0));

} // namespace

double Kernel(int filter, double x)
{
    const double t = std::fabs(x);
    switch (filter) {
    case 0: return (x > -0.5 && x <= 0.5) ? 1.0 : 0.0;
    case 1: return t < 1 ? 1 - t : 0;
    case 2: return t < 1 ? (2 * t - 3) * t * t + 1 : 0;
    case 3:
        if (t < 0.5)
            return 0.75 - t * t;
        if (t < 1.5)
            return 0.5 * (t - 1.5) * (t - 1.5);
        return 0;
    case 4:
        if (t < 1)
            return 0.5 * t * t * t - t * t + 2.0 / 3.0;
        if (t < 2)
            return (2 - t) * (2 - t) * (2 - t) / 6;
        return 0;
    case 5: return t < 3 ? Sinc(t) * Sinc(t / 3) : 0;
    case 6:
        if (t < 1)
            return kM1 * t * t * t - kM2 * t * t + kM3;
        if (t < 2)
            return kM4 * t * t * t + kM5 * t * t - kM6 * t + kM7;
        return 0;
    default: return 0;
    }
}

double DefaultSupport(int filter)
{
    static const double supports[] = {0.5, 1, 1, 1.5, 2, 3, 2};
    return filter >= 0 && filter <= 6 ? supports[filter] : 0;
}

namespace {

// The filter along one axis: per target pixel its first source tap and its phase's weights.
struct Axis {
    int sourceSize = 0;
    int targetSize = 0;
    int taps = 0;     // K + 1 taps per target pixel
    int padding = 0;  // mirrored pixels kept on each side of a line
    std::vector<int32_t> weights;  // kPhases x taps
    std::vector<int32_t> first;    // per target pixel, already shifted by `padding`
    std::vector<uint16_t> phase;   // per target pixel
};

void BuildAxis(Axis& axis, int sourceSize, int targetSize, int filter, double support)
{
    axis.sourceSize = sourceSize;
    axis.targetSize = targetSize;
    // The first and last target pixels sit on the first and last source pixels. A one-pixel
    // target has no such span and takes the plain size ratio.
    double scale = sourceSize == 1 || targetSize == 1 ? double(targetSize) / sourceSize
                                                      : double(targetSize - 1) / double(sourceSize - 1);
    const bool shrinking = scale < 1;
    const double width = shrinking ? support / scale : support;
    const int K = 2 * int(std::floor(width));
    axis.taps = K + 1;
    axis.weights.assign(size_t(kPhases) * size_t(axis.taps), 0);
    std::vector<double> raw(size_t(axis.taps));
    for (int p = 0; p < kPhases; ++p) {
        const double f = p * 0.01;
        const double c = std::floor(f + 0.5);
        const int from = int(std::ceil(c - width));
        const int to = int(std::floor(c + width));
        double sum = 0;
        int count = 0;
        for (int j = from; j <= to && count < axis.taps; ++j, ++count) {
            raw[size_t(count)] = shrinking ? Kernel(filter, (f - j) * scale) : Kernel(filter, f - j);
            sum += raw[size_t(count)];
        }
        int32_t* w = &axis.weights[size_t(p) * size_t(axis.taps)];
        if (sum == 0) {
            // A phase that the kernel misses entirely (the box's open end) takes its nearest tap.
            const int nearest = std::clamp(int(std::lround(f - from)), 0, axis.taps - 1);
            w[nearest] = 65536;
            continue;
        }
        for (int k = 0; k < count; ++k)
            w[k] = int32_t(std::trunc(raw[size_t(k)] * 65536.0 / sum + 0.5));
    }
    axis.padding = axis.taps + 2;
    axis.first.resize(size_t(targetSize));
    axis.phase.resize(size_t(targetSize));
    const double step = 1 / scale;
    for (int i = 0; i < targetSize; ++i) {
        const double x = i * step;
        const double fraction = x - std::trunc(x);
        axis.phase[size_t(i)] = uint16_t(std::clamp(int(std::trunc(fraction * 100)), 0, kPhases - 1));
        const int firstTap = int(std::ceil(std::floor(x + 0.5) - width));
        // Taps beyond the padding would read outside the line; they only occur far off the picture.
        axis.first[size_t(i)] = std::clamp(firstTap, -axis.padding, sourceSize + axis.padding - axis.taps) + axis.padding;
    }
}

// Mirror index without repeating the edge pixel, clamped into the line for lines shorter than
// the filter window.
inline int Mirror(int j, int size)
{
    if (j < 0)
        j = -j;
    else if (j >= size)
        j = 2 * size - j - 2;
    return std::clamp(j, 0, size - 1);
}

// Fills the padding of a line whose pixels sit at [padding, padding + size).
template <class Pixel>
void PadLine(Pixel* line, int size, int padding)
{
    for (int k = 1; k <= padding; ++k) {
        line[padding - k] = line[padding + Mirror(-k, size)];
        line[padding + size - 1 + k] = line[padding + Mirror(size - 1 + k, size)];
    }
}

inline uint8_t Store(int32_t sum)
{
    if (sum < 0)
        return 0;
    sum >>= 16;
    return uint8_t(sum > 255 ? 255 : sum);
}

// Filters one padded line into `count` outputs written `stride` pixels apart.
template <int Channels>
struct Filter;

// The 32-bit row filter with SSE4.1: one tap is four channel products in one register. Exactly
// the same arithmetic as the plain version below.
__attribute__((target("sse4.1"))) void RunPixelsSse41(const Axis& axis, const uint32_t* line, uint32_t* out,
                                                      size_t stride)
{
    const int taps = axis.taps;
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < axis.targetSize; ++i) {
        const uint32_t* p = line + axis.first[size_t(i)];
        const int32_t* w = &axis.weights[size_t(axis.phase[size_t(i)]) * size_t(taps)];
        __m128i even = zero, odd = zero;
        int k = 0;
        for (; k + 1 < taps; k += 2) {
            const __m128i p0 = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(int(p[k])));
            const __m128i p1 = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(int(p[k + 1])));
            even = _mm_add_epi32(even, _mm_mullo_epi32(p0, _mm_set1_epi32(w[k])));
            odd = _mm_add_epi32(odd, _mm_mullo_epi32(p1, _mm_set1_epi32(w[k + 1])));
        }
        if (k < taps)
            even = _mm_add_epi32(even, _mm_mullo_epi32(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(int(p[k]))), _mm_set1_epi32(w[k])));
        // Negative sums become 0, then shr 16, then at most 255.
        const __m128i sum = _mm_srai_epi32(_mm_max_epi32(_mm_add_epi32(even, odd), zero), 16);
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(sum, zero), zero);
        out[size_t(i) * stride] = uint32_t(_mm_cvtsi128_si32(packed));
    }
}

bool HaveSse41()
{
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse4.1") != 0;
    }();
    return have;
}

template <>
struct Filter<4> {
    using Pixel = uint32_t;
    static void Run(const Axis& axis, const uint32_t* line, uint32_t* out, size_t stride)
    {
        if (HaveSse41()) {
            RunPixelsSse41(axis, line, out, stride);
            return;
        }
        const int taps = axis.taps;
        for (int i = 0; i < axis.targetSize; ++i) {
            const auto* p = reinterpret_cast<const uint8_t*>(line + axis.first[size_t(i)]);
            const int32_t* w = &axis.weights[size_t(axis.phase[size_t(i)]) * size_t(taps)];
            int32_t b = 0, g = 0, r = 0, a = 0;
            for (int k = 0; k < taps; ++k, p += 4) {
                b += p[0] * w[k];
                g += p[1] * w[k];
                r += p[2] * w[k];
                a += p[3] * w[k];
            }
            out[size_t(i) * stride] = uint32_t(Store(b)) | uint32_t(Store(g)) << 8 | uint32_t(Store(r)) << 16
                                    | uint32_t(Store(a)) << 24;
        }
    }
};

template <>
struct Filter<1> {
    using Pixel = uint8_t;
    static void Run(const Axis& axis, const uint8_t* line, uint8_t* out, size_t stride)
    {
        const int taps = axis.taps;
        for (int i = 0; i < axis.targetSize; ++i) {
            const uint8_t* p = line + axis.first[size_t(i)];
            const int32_t* w = &axis.weights[size_t(axis.phase[size_t(i)]) * size_t(taps)];
            int32_t sum = 0;
            for (int k = 0; k < taps; ++k)
                sum += p[k] * w[k];
            out[size_t(i) * stride] = Store(sum);
        }
    }
};

// Cores that resampling may borrow beyond the calling thread's own. Every resampling thread holds
// one core of the budget, its caller's included, so that when callers on every core resample at
// once (the web gallery's converters, the print-out's pages) they find none left.
class TBorrowedCores {
public:
    explicit TBorrowedCores(int wanted)
    {
        int free = Free().fetch_sub(1, std::memory_order_relaxed) - 1;
        while (free > 0 && !Free().compare_exchange_weak(free, free - std::min(free, wanted)))
            ;
        count_ = std::max(0, std::min(free, wanted));
    }
    ~TBorrowedCores() { Free().fetch_add(1 + count_, std::memory_order_relaxed); }
    TBorrowedCores(const TBorrowedCores&) = delete;
    TBorrowedCores& operator=(const TBorrowedCores&) = delete;
    int Count() const { return count_; }

private:
    // May go below 0 while more callers resample than there are cores.
    static std::atomic<int>& Free()
    {
        static std::atomic<int> free{std::min(UsableCores(), 8)};
        return free;
    }
    // The cores this process may run on: a process pinned to one core resamples on it alone.
    static int UsableCores()
    {
        cpu_set_t set;
        if (::sched_getaffinity(0, sizeof(set), &set) == 0)
            return CPU_COUNT(&set);
        return int(std::thread::hardware_concurrency());
    }
    int count_ = 0;
};

// Runs work(part, begin, end) over [0, count) in `parts` bands, the first on this thread. A band
// whose thread cannot be started runs here too, so the result never depends on the threads.
template <class Work>
void RunBands(int count, int parts, const Work& work)
{
    const auto begin = [count, parts](int part) { return int(int64_t(count) * part / parts); };
    std::vector<std::thread> threads;
    std::vector<int> leftOver;
    threads.reserve(size_t(parts));
    leftOver.reserve(size_t(parts));
    for (int part = 1; part < parts; ++part) {
        try {
            threads.emplace_back([&work, part, from = begin(part), to = begin(part + 1)] { work(part, from, to); });
        } catch (const std::system_error&) {
            leftOver.push_back(part);
        }
    }
    work(0, 0, begin(1));
    for (const int part : leftOver)
        work(part, begin(part), begin(part + 1));
    for (std::thread& thread : threads)
        thread.join();
}

// Pictures from a megapixel on are resampled in bands on borrowed cores: the player's quality
// scaling of a photo otherwise keeps one core busy for tens of milliseconds while the user waits.
constexpr int64_t kBandedPixels = int64_t(1) << 20;

template <int Channels>
int32_t StretchChannels(IScanLineCallback* source, IScanLineCallback* target, int filter, double support)
{
    using Pixel = typename Filter<Channels>::Pixel;
    const int sw = source->GetWidth(), sh = source->GetHeight();
    const int tw = target->GetWidth(), th = target->GetHeight();
    if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0)
        return QVG_INVALID_ARGUMENT;

    Axis horizontal, vertical;
    BuildAxis(horizontal, sw, tw, filter, support);
    BuildAxis(vertical, sh, th, filter, support);

    // Rows are reached only through the picture's own scan-line addresses.
    std::vector<const Pixel*> sourceRows(static_cast<size_t>(sh));
    std::vector<Pixel*> targetRows(static_cast<size_t>(th));
    for (int y = 0; y < sh; ++y)
        if (!(sourceRows[size_t(y)] = static_cast<const Pixel*>(source->GetScanLine(y))))
            return QVG_INVALID_ARGUMENT;
    for (int y = 0; y < th; ++y)
        if (!(targetRows[size_t(y)] = static_cast<Pixel*>(target->GetScanLine(y))))
            return QVG_INVALID_ARGUMENT;

    const bool banded = std::max(int64_t(sw) * sh, int64_t(tw) * th) >= kBandedPixels;
    const TBorrowedCores borrowed(banded ? 7 : 0);
    const int parts = 1 + borrowed.Count();

    // Horizontal pass into the transposed intermediate: one padded line per target column. Every
    // band has its own line buffer, taken here so that a failure stays on this thread.
    const size_t columnLength = size_t(sh) + 2 * size_t(vertical.padding);
    const size_t lineLength = size_t(sw) + 2 * size_t(horizontal.padding);
    std::unique_ptr<Pixel[]> columns(new Pixel[size_t(tw) * columnLength]);
    std::unique_ptr<Pixel[]> lines(new Pixel[lineLength * size_t(parts)]);
    RunBands(sh, parts, [&](int part, int begin, int end) {
        Pixel* line = lines.get() + lineLength * size_t(part);
        for (int y = begin; y < end; ++y) {
            std::memcpy(line + horizontal.padding, sourceRows[size_t(y)], size_t(sw) * sizeof(Pixel));
            PadLine(line, sw, horizontal.padding);
            Filter<Channels>::Run(horizontal, line, columns.get() + vertical.padding + y, columnLength);
        }
    });

    // Vertical pass along the transposed lines into a second intermediate, then into the target.
    std::unique_ptr<Pixel[]> result(new Pixel[size_t(tw) * size_t(th)]);
    RunBands(tw, parts, [&](int, int begin, int end) {
        for (int x = begin; x < end; ++x) {
            Pixel* column = columns.get() + size_t(x) * columnLength;
            PadLine(column, sh, vertical.padding);
            Filter<Channels>::Run(vertical, column, result.get() + size_t(x) * size_t(th), 1);
        }
    });
    constexpr int kBlock = 16;
    RunBands((th + kBlock - 1) / kBlock, parts, [&](int, int begin, int end) {
        for (int y0 = begin * kBlock; y0 < std::min(th, end * kBlock); y0 += kBlock) {
            const int y1 = std::min(th, y0 + kBlock);
            for (int x = 0; x < tw; ++x) {
                const Pixel* from = result.get() + size_t(x) * size_t(th);
                for (int y = y0; y < y1; ++y)
                    targetRows[size_t(y)][x] = from[y];
            }
        }
    });
    return QVG_OK;
}

} // namespace

int32_t Stretch(IScanLineCallback* source, IScanLineCallback* target, int32_t filter, float support, int channels)
{
    if (!source || !target || filter < 0 || filter > 6)
        return QVG_INVALID_ARGUMENT;
    const int bits = channels * 8;
    if (source->GetBitsPerPixel() != bits || target->GetBitsPerPixel() != bits)
        return QVG_INVALID_ARGUMENT;
    const double filterSupport = support == 0 ? DefaultSupport(filter) : double(support);
    if (!(filterSupport > 0))
        return QVG_INVALID_ARGUMENT;
    return channels == 4 ? StretchChannels<4>(source, target, filter, filterSupport)
                         : StretchChannels<1>(source, target, filter, filterSupport);
}

} // namespace qvresample
