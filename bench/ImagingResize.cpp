// Lanczos3 downscale of a 24-megapixel picture to 1920 x 1080: the graphics module's resampler
// (and the program's own) side by side with libvips and ImageMagick on the same input, each on
// one thread. libvips runs in this process on the pixels in memory when its library is at hand
// (the fair comparison), and as the `vips resize` program; the programs' figures include starting
// up, mapping or reading an uncompressed input file and writing 8 MB of output.

// libvips (through GLib) must come before Qt, whose `signals` keyword it uses as a name.
#ifdef TESSARO_HAVE_VIPS
#include <vips/vips.h>
#endif

#include "imaging/resample/QvGraphicAntiAliasingV.h"
#include "imaging/resample/QvGraphicAntiAliasingV2.h"
#include "imaging/core/QvGraphicUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>
#include <cmath>
#include <memory>

namespace {

constexpr int kSourceWidth = 6000, kSourceHeight = 4000, kTargetWidth = 1920, kTargetHeight = 1080;

uint32_t PhotoLike(int x, int y)
{
    uint32_t seed = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
    seed ^= seed >> 13;
    seed *= 0x5bd1e995u;
    const int noise = int(seed >> 28) - 8;
    auto clamp = [](int v) { return uint32_t(std::max(0, std::min(255, v))); };
    const int r = 255 * x / kSourceWidth, g = 255 * y / kSourceHeight;
    const int b = int(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.03));
    return clamp(b + noise) | clamp(g + noise) << 8 | clamp(r + noise) << 16 | 0xFF000000u;
}

TQvBitmap& Source()
{
    static std::unique_ptr<TQvBitmap> source = [] {
        auto bitmap = std::make_unique<TQvBitmap>();
        bitmap->SetPixelFormat(TPixelFormat::pf32bit);
        bitmap->SetSize(kSourceWidth, kSourceHeight);
        for (int y = 0; y < kSourceHeight; ++y) {
            auto* row = static_cast<uint32_t*>(bitmap->ScanLine(y));
            for (int x = 0; x < kSourceWidth; ++x)
                row[x] = PhotoLike(x, y);
        }
        return bitmap;
    }();
    return *source;
}

std::unique_ptr<TQvBitmap> Target()
{
    auto target = std::make_unique<TQvBitmap>();
    target->SetPixelFormat(TPixelFormat::pf32bit);
    target->SetSize(kTargetWidth, kTargetHeight);
    return target;
}

// The source as a binary PPM and as a libvips native file, made once per run.
struct ExternalInput {
    QTemporaryDir dir;
    QString ppm, vips;
    ExternalInput()
    {
        ppm = dir.filePath(QStringLiteral("source.ppm"));
        vips = dir.filePath(QStringLiteral("source.v"));
        QFile file(ppm);
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("P6\n%1 %2\n255\n").arg(kSourceWidth).arg(kSourceHeight).toLatin1());
        QByteArray row(kSourceWidth * 3, 0);
        for (int y = 0; y < kSourceHeight; ++y) {
            const auto* pixels = static_cast<const uint32_t*>(Source().ScanLine(y));
            for (int x = 0; x < kSourceWidth; ++x) {
                row[3 * x] = char(pixels[x] >> 16);
                row[3 * x + 1] = char(pixels[x] >> 8);
                row[3 * x + 2] = char(pixels[x]);
            }
            file.write(row);
        }
        file.close();
        if (!QStandardPaths::findExecutable(QStringLiteral("vips")).isEmpty())
            QProcess::execute(QStringLiteral("vips"), {QStringLiteral("copy"), ppm, vips});
    }
};

ExternalInput& Input()
{
    static ExternalInput input;
    return input;
}

// Runs a program per iteration and reports its wall time.
void RunProgram(benchmark::State& state, const QString& program, const QStringList& arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        state.SkipWithError(("needs " + program.toStdString()).c_str());
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VIPS_CONCURRENCY"), QStringLiteral("1"));
    environment.insert(QStringLiteral("MAGICK_THREAD_LIMIT"), QStringLiteral("1"));
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(environment);
        const auto start = std::chrono::steady_clock::now();
        process.start(program, arguments);
        process.waitForFinished(-1);
        const auto end = std::chrono::steady_clock::now();
        if (process.exitCode() != 0) {
            state.SkipWithError(process.readAllStandardError().toStdString().c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

void BM_QvGraphicDLL_Lanczos3(benchmark::State& state)
{
    TQvBitmap& source = Source();
    auto target = Target();
    for (auto _ : state)
        StretchFilteredDLL(source.AsUnknown(), target->AsUnknown(), TResampleFilter::rfLanczos3, 0);
}

void BM_Program_Lanczos3(benchmark::State& state)
{
    TQvBitmap& source = Source();
    auto target = Target();
    for (auto _ : state)
        StretchFiltered(source.AsUnknown(), target->AsUnknown(), TResampleFilter::rfLanczos3, 0);
}

void BM_Vips_Lanczos3(benchmark::State& state)
{
    const QString out = Input().dir.filePath(QStringLiteral("vips-out.v"));
    RunProgram(state, QStringLiteral("vips"),
               {QStringLiteral("resize"), Input().vips, out, QString::number(double(kTargetWidth) / kSourceWidth),
                QStringLiteral("--vscale"), QString::number(double(kTargetHeight) / kSourceHeight),
                QStringLiteral("--kernel"), QStringLiteral("lanczos3")});
}

void BM_ImageMagick_Lanczos(benchmark::State& state)
{
    const QString out = Input().dir.filePath(QStringLiteral("magick-out.ppm"));
    RunProgram(state, QStringLiteral("convert"),
               {QStringLiteral("-limit"), QStringLiteral("thread"), QStringLiteral("1"), Input().ppm,
                QStringLiteral("-filter"), QStringLiteral("Lanczos"), QStringLiteral("-resize"),
                QStringLiteral("%1x%2!").arg(kTargetWidth).arg(kTargetHeight), out});
}

#ifdef TESSARO_HAVE_VIPS
void BM_LibVips_Lanczos3_InProcess(benchmark::State& state)
{
    static const bool started = [] {
        if (VIPS_INIT("bench_ImagingResize") != 0)
            return false;
        vips_concurrency_set(1);
        vips_cache_set_max(0);
        return true;
    }();
    if (!started) {
        state.SkipWithError("libvips did not start");
        return;
    }
    TQvBitmap& source = Source();
    const size_t bytes = size_t(kSourceWidth) * kSourceHeight * 4;
    std::vector<uint8_t> pixels(bytes);
    for (int y = 0; y < kSourceHeight; ++y)
        std::memcpy(&pixels[size_t(y) * kSourceWidth * 4], source.ScanLine(y), size_t(kSourceWidth) * 4);
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_memory(pixels.data(), bytes, kSourceWidth, kSourceHeight, 4, VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        if (vips_resize(in, &out, double(kTargetWidth) / kSourceWidth, "vscale", double(kTargetHeight) / kSourceHeight,
                        "kernel", VIPS_KERNEL_LANCZOS3, nullptr) != 0) {
            g_object_unref(in);
            state.SkipWithError(vips_error_buffer());
            return;
        }
        size_t length = 0;
        void* result = vips_image_write_to_memory(out, &length);
        benchmark::DoNotOptimize(result);
        g_free(result);
        g_object_unref(out);
        g_object_unref(in);
    }
}
BENCHMARK(BM_LibVips_Lanczos3_InProcess)->Unit(benchmark::kMillisecond)->MinTime(2);
#endif

} // namespace

BENCHMARK(BM_QvGraphicDLL_Lanczos3)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Vips_Lanczos3)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK(BM_ImageMagick_Lanczos)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK(BM_Program_Lanczos3)->Unit(benchmark::kMillisecond)->MinTime(2);
