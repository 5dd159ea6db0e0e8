// One cross-fade frame at 1920x1080 against a plain memcpy of the same frame, the physical floor.
// A 60 Hz display leaves 16.7 ms a frame; composing must stay well under 4 ms on one core.

#include "effects/EffectKernels.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Frames {
    std::vector<uint8_t> oldPixels = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4, 0x20);
    std::vector<uint8_t> newPixels = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4, 0xC0);
    std::vector<uint8_t> workPixels = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4, 0);
    TTransitionBitmap oldBitmap{oldPixels.data(), kWidth, kHeight, kWidth * 4};
    TTransitionBitmap newBitmap{newPixels.data(), kWidth, kHeight, kWidth * 4};
    TTransitionBitmap workBitmap{workPixels.data(), kWidth, kHeight, kWidth * 4};
};

void CrossFadeFrame1080p(benchmark::State& state)
{
    Frames frames;
    const effects::TFrame frame{&frames.oldBitmap, &frames.newBitmap, &frames.workBitmap, TRect{0, 0, kWidth, kHeight}};
    double progress = 0.1;
    for (auto _ : state) {
        effects::ComposeFrame(effects::TEffectKind::CrossFade, frame, progress);
        benchmark::DoNotOptimize(frames.workPixels.data());
        progress = progress > 0.9 ? 0.1 : progress + 0.05;
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 4);
}

void MemcpyFrame1080p(benchmark::State& state)
{
    Frames frames;
    for (auto _ : state) {
        std::memcpy(frames.workPixels.data(), frames.newPixels.data(), frames.workPixels.size());
        benchmark::DoNotOptimize(frames.workPixels.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 4);
}

} // namespace

BENCHMARK(CrossFadeFrame1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(MemcpyFrame1080p)->Unit(benchmark::kMillisecond);
