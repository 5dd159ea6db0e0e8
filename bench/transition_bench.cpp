// One cross-fade frame at 1920 x 1080 of two photo-like pictures, beside the memory floor: the
// average of the same two frames with AVX2 (_mm256_avg_epu8), which reads and writes as much
// memory and does the least arithmetic any blend can. Each side runs as a process in alternating
// rounds and times 200 frames after a warm-up, quoting its median frame. Goal at most 1.3.

#include "bench/support/PairedRounds.h"
#include "effects/EffectKernels.h"
#include "tests/support/PhotoLike.h"

#include <immintrin.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace benchsupport;

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kWarmupFrames = 20, kFrames = 200;

struct Frames {
    std::vector<uint32_t> oldPixels, newPixels, workPixels;
    TTransitionBitmap oldBitmap, newBitmap, workBitmap;

    Frames()
        : oldPixels(size_t(kWidth) * kHeight), newPixels(size_t(kWidth) * kHeight), workPixels(size_t(kWidth) * kHeight)
    {
        const photolike::TPhotoLike a(kWidth, kHeight, 1), b(kWidth, kHeight, 2);
        for (int y = 0; y < kHeight; ++y) {
            a.Row(y, &oldPixels[size_t(y) * kWidth]);
            b.Row(y, &newPixels[size_t(y) * kWidth]);
        }
        oldBitmap = {reinterpret_cast<uint8_t*>(oldPixels.data()), kWidth, kHeight, kWidth * 4};
        newBitmap = {reinterpret_cast<uint8_t*>(newPixels.data()), kWidth, kHeight, kWidth * 4};
        workBitmap = {reinterpret_cast<uint8_t*>(workPixels.data()), kWidth, kHeight, kWidth * 4};
    }
};

// The median time of one frame.
double TimeFrames(const std::function<void(int)>& frame)
{
    std::vector<double> seconds;
    for (int i = 0; i < kWarmupFrames + kFrames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        frame(i);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (i >= kWarmupFrames)
            seconds.push_back(elapsed);
    }
    return Median(seconds);
}

int CrossFadeJob()
{
    Frames frames;
    const effects::TFrame frame{&frames.oldBitmap, &frames.newBitmap, &frames.workBitmap, TRect{0, 0, kWidth, kHeight}};
    ReportJobSeconds(TimeFrames([&](int i) {
        effects::ComposeFrame(effects::TEffectKind::CrossFade, frame, 0.1 + 0.8 * (i % 17) / 16.0);
    }));
    return frames.workPixels[kWidth * 10 + 10] == 0 ? 1 : 0;
}

__attribute__((target("avx2"))) void AverageFrame(const uint32_t* a, const uint32_t* b, uint32_t* out, size_t count)
{
    for (size_t i = 0; i + 8 <= count; i += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_avg_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i))));
}

int AverageJob()
{
    if (!__builtin_cpu_supports("avx2"))
        return 1;
    Frames frames;
    ReportJobSeconds(TimeFrames([&](int) {
        AverageFrame(frames.oldPixels.data(), frames.newPixels.data(), frames.workPixels.data(),
                     frames.workPixels.size());
    }));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string job;
    std::vector<std::string> arguments;
    if (ParseJob(argc, argv, job, arguments)) {
        if (job == "cross-fade")
            return CrossFadeJob();
        if (job == "average")
            return AverageJob();
        return 2;
    }
    std::printf("two photo-like 1920 x 1080 frames; each side's median of %d frames per round\n\n", kFrames);
    return RunPairedRounds({"1920x1080 cross-fade frame", 1.3, 9, 1}, SelfJob("ComposeFrame CrossFade", "cross-fade"),
                           SelfJob("average of two frames, AVX2", "average"))
        ? 0
        : 1;
}
