// Decoding a 24-megapixel JPEG (6000 x 4000, 4:2:0, quality 90, made by this benchmark with
// cjpeg-equivalent settings) with TQvJpegGraphic, side by side with libjpeg-turbo's own `djpeg`
// on the same file, writing to /dev/null. Both use the same libjpeg with the same default
// settings, so the difference is our stream adapter, the module boundary and the row conversion
// into 32-bit pixels; djpeg's figure includes starting the program. Goal: within 1.2 x djpeg.

#include "imaging/core/GraphicSpecific.h"
#include "imaging/codecs/QvJpegGraphic.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

uint32_t PhotoLike(int x, int y)
{
    uint32_t seed = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
    seed ^= seed >> 13;
    seed *= 0x5bd1e995u;
    const int noise = int(seed >> 28) - 8;
    auto clamp = [](int v) { return uint32_t(std::max(0, std::min(255, v))); };
    const int r = 255 * x / kWidth, g = 255 * y / kHeight;
    const int b = int(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.03));
    return clamp(b + noise) | clamp(g + noise) << 8 | clamp(r + noise) << 16 | 0xFF000000u;
}

struct Input {
    QTemporaryDir dir;
    QString file;
    Input()
    {
        file = dir.filePath(QStringLiteral("photo.jpg"));
        TQvJpegGraphic picture;
        picture.NewImage(kWidth, kHeight, TDibPixelFormat::dpf32Bit, nullptr, 300, 300);
        for (int y = 0; y < kHeight; ++y) {
            auto* row = static_cast<uint32_t*>(picture.ScanLine(y));
            for (int x = 0; x < kWidth; ++x)
                row[x] = PhotoLike(x, y);
        }
        picture.SetQuality(90);
        picture.SaveToFile(file);
    }
};

Input& TheInput()
{
    static Input input;
    return input;
}

double g_oursSeconds = 0, g_djpegSeconds = 0;

void BM_TQvJpegGraphic_Decode24MP(benchmark::State& state)
{
    const QString file = TheInput().file;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TQvJpegGraphic picture;
        picture.LoadFromFile(file);
        benchmark::DoNotOptimize(picture.ConstScanLine(kHeight - 1));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    g_oursSeconds = total / double(state.iterations());
}

void BM_djpeg_Decode24MP(benchmark::State& state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("djpeg")).isEmpty()) {
        state.SkipWithError("needs djpeg");
        return;
    }
    const QString file = TheInput().file;
    double total = 0;
    for (auto _ : state) {
        QProcess process;
        const auto start = std::chrono::steady_clock::now();
        process.start(QStringLiteral("djpeg"), { QStringLiteral("-outfile"), QStringLiteral("/dev/null"), file });
        process.waitForFinished(-1);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (process.exitCode() != 0) {
            state.SkipWithError(process.readAllStandardError().toStdString().c_str());
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    g_djpegSeconds = total / double(state.iterations());
}

void BM_Ratio(benchmark::State& state)
{
    for (auto _ : state) { }
    if (g_djpegSeconds > 0) {
        state.counters["ours_ms"] = g_oursSeconds * 1000;
        state.counters["djpeg_ms"] = g_djpegSeconds * 1000;
        state.counters["ratio"] = g_oursSeconds / g_djpegSeconds;
        std::printf("TQvJpegGraphic %.1f ms, djpeg %.1f ms: %.2f x djpeg (goal 1.2)\n", g_oursSeconds * 1000,
            g_djpegSeconds * 1000, g_oursSeconds / g_djpegSeconds);
    }
}

// A 1024-pixel copy of the same file at quality 80, as the outputs make it: decode, Lanczos3
// shrink, encode to a file. Reported beside vipsthumbnail and ImageMagick doing the same job.
double RunTimed(benchmark::State& state, const std::function<bool()>& job)
{
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!job()) {
            state.SkipWithError("the tool failed or is missing");
            return 0;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    return total / double(state.iterations());
}

bool RunTool(const QString& program, const QStringList& arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return false;
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitCode() == 0;
}

void BM_CreateResizedJpeg_1024(benchmark::State& state)
{
    const QString file = TheInput().file;
    const QString out = TheInput().dir.filePath(QStringLiteral("ours-1024.jpg"));
    RunTimed(state, [&] {
        TQvJpegGraphic picture;
        picture.LoadFromFile(file);
        std::unique_ptr<TQvJpegGraphic> copy(CreateResizedJpeg(&picture, true, 1024, 1024, 0xFFFFFF, 80, true));
        copy->SaveToFile(out);
        return copy->Width() == 1024;
    });
}

void BM_vipsthumbnail_1024(benchmark::State& state)
{
    const QString file = TheInput().file;
    const QString out = TheInput().dir.filePath(QStringLiteral("vips-1024.jpg"));
    RunTimed(state, [&] {
        return RunTool(QStringLiteral("vipsthumbnail"),
            { file, QStringLiteral("-s"), QStringLiteral("1024"), QStringLiteral("-o"),
                out + QStringLiteral("[Q=80]") });
    });
}

void BM_ImageMagick_1024(benchmark::State& state)
{
    const QString file = TheInput().file;
    const QString out = TheInput().dir.filePath(QStringLiteral("magick-1024.jpg"));
    RunTimed(state, [&] {
        return RunTool(QStringLiteral("convert"),
            { file, QStringLiteral("-resize"), QStringLiteral("1024x1024"), QStringLiteral("-quality"),
                QStringLiteral("80"), out });
    });
}

} // namespace

BENCHMARK(BM_TQvJpegGraphic_Decode24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_djpeg_Decode24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Ratio)->Iterations(1);
BENCHMARK(BM_CreateResizedJpeg_1024)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_vipsthumbnail_1024)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ImageMagick_1024)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);
