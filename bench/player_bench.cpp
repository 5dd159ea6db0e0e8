// The player's two costs a person sees, each beside its floor:
// - one slide change at 1920x1080 with a 12-megapixel JPEG: load, fit, the old and the new snapshot
//   (SlideChange1080p) beside djpeg decoding the same file whole (DjpegWholeDecode);
// - a 1.5 s cross fade at 1920x1080 run by the standard effect library on one core, its frames counted
//   (CrossFadeRun1080p: counter "frames_per_second", goal 55 or more) beside a memcpy of one frame
//   (MemcpyFrame1080p: compare with the counter "ms_per_frame").

#include "imaging/core/GraphicLib.h"
#include "imaging/core/QvDibGraphic.h"
#include "imaging/panel/ImagePanelLite.h"
#include "platform/vclgraphics/VclGraphics.h"
#include "playback/TransitionContainer.h"
#include "playback/TransitionHelpers.h"
#include "playback/TransitionLibs.h"

#include "TessaroConfig.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <atomic>
#include <cstring>
#include <vector>

namespace {

// Every benchmark here works on this frame size; one 32-bit frame is 1920 * 1080 * 4 = 8,294,400
// bytes, the size of each pixel buffer below.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A 4000 x 3000 photograph-like JPEG, made once.
const QString& CameraJpeg()
{
    // Static so the folder and its file outlive every benchmark; the lambda below runs only on the
    // first call, and later calls return the same path.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("camera.jpg"));
        QImage image(4000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] = qRgb((x * 7 + y) & 255, (y * 3 + (x >> 3)) & 255, ((x ^ y) >> 2) & 255);
        }
        image.save(file, "JPEG", 90);
        return file;
    }();
    return path;
}

// Loads the effect libraries lazily on the first call and keeps them in a static. If loading
// leaves the list empty, each later call tries again.
ComPtr<ITransitionLibraryList>& Libraries()
{
    static ComPtr<ITransitionLibraryList> libraries;
    if (!libraries) {
        const QString folder = QStringLiteral(TESSARO_EFFECTS_BUILD_DIR);
        LoadTransitionLibraries(folder + QStringLiteral("/Effects.ini"), folder, false, libraries);
    }
    return libraries;
}

// The result is empty when the library has no effect of that name. The duration is set only when
// the effect offers ITransitionEffectDuration.
ComPtr<ITransitionEffect> CrossFade(int durationMs)
{
    ComPtr<ITransitionEffect> effect;
    FindTransitionEffect(Libraries().Get(), QStringLiteral("Standard.Fades.Cross fade"), effect);
    if (effect)
        if (auto duration = effect.As<ITransitionEffectDuration>())
            duration->SetDuration(durationMs);
    return effect;
}

void SlideChange1080p(benchmark::State& state)
{
    TTransitionContainer container;
    auto* panel = new TImagePanelLite(&container);
    panel->SetBorderStyle(bsNone);
    panel->SetFit(true);
    panel->SetUseCacheBitmap(true);
    container.Loaded();
    auto* layout = new QVBoxLayout(container.Site());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    container.resize(kWidth, kHeight);
    container.show();
    TPicture picture;
    // Each transition asks for a fresh cross fade, so no effect state carries over between
    // iterations.
    container.OnGetTransitionEffect = [](QObject*, ComPtr<ITransitionEffect>& effect) { effect = CrossFade(1500); };
    // The new slide shows the picture loaded at the top of the current iteration.
    container.OnCustomizeNewSlide = [&](QObject*, QWidget*) { panel->SetPicture(&picture); };
    const QString& file = CameraJpeg();
    for (auto _ : state) {
        picture.LoadFromFile(file);
        container.StartTransition(); // old snapshot, the new slide fitted, new snapshot
        // Stopping the transition is left out of the timing, so each measured round holds only the
        // load, the fit and the two snapshots.
        state.PauseTiming();
        container.StopTransition();
        state.ResumeTiming();
    }
    // Shows which size was loaded; 4000 means the whole picture, not a reduced decode.
    state.counters["picture_width"] = picture.Width();
}

// The decode runs in a child process, so only wall time means anything; hence UseRealTime in its
// registration. A djpeg that cannot start fails the wait and ends the benchmark with an error.
void DjpegWholeDecode(benchmark::State& state)
{
    const QString& file = CameraJpeg();
    for (auto _ : state) {
        QProcess djpeg;
        djpeg.start(QStringLiteral("djpeg"), { QStringLiteral("-outfile"), QStringLiteral("/dev/null"), file });
        if (!djpeg.waitForFinished(60000) || djpeg.exitCode() != 0) {
            state.SkipWithError("djpeg failed or is missing");
            return;
        }
    }
}

// Counts the frames an effect hands to the screen.
class TCountingSite : public ComObject<ITransitionSite> {
public:
    HRESULT Notify1() override { return S_OK; }
    HRESULT Notify2() override { return S_OK; }
    // Each call counts as one frame handed to the screen.
    HRESULT InvalidateRect(TRect) override
    {
        ++frames;
        return S_OK;
    }
    HRESULT Lock() override { return S_OK; }
    HRESULT Unlock() override { return S_OK; }
    std::atomic<int> frames { 0 };
};

void CrossFadeRun1080p(benchmark::State& state)
{
    // Three separate frames with a stride of kWidth * 4: the old and the new one filled with
    // different grey levels, and a zeroed one the effect draws into.
    std::vector<uint8_t> oldPixels(size_t(kWidth) * kHeight * 4, 0x20);
    std::vector<uint8_t> newPixels(size_t(kWidth) * kHeight * 4, 0xC0);
    std::vector<uint8_t> workPixels(size_t(kWidth) * kHeight * 4, 0);
    const TTransitionBitmap oldBitmap { oldPixels.data(), kWidth, kHeight, kWidth * 4 };
    const TTransitionBitmap newBitmap { newPixels.data(), kWidth, kHeight, kWidth * 4 };
    const TTransitionBitmap workBitmap { workPixels.data(), kWidth, kHeight, kWidth * 4 };
    const TRect rect { 0, 0, kWidth, kHeight };
    int frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        // A new site and effect per iteration, so each run's frame count starts at zero.
        auto site = MakeComObject<TCountingSite>();
        ComPtr<ITransitionEffect> effect = CrossFade(1500);
        if (!effect) {
            state.SkipWithError("no standard effect library");
            return;
        }
        effect->Initialize(site.Get(), nullptr, &oldBitmap, &newBitmap, &workBitmap, rect, rect);
        QElapsedTimer clock;
        clock.start();
        effect->Execute(); // on this thread: one core
        // Only Execute is timed; Initialize and Finalize fall outside the clock. Seconds and
        // frames add up over the two iterations set at registration.
        seconds += clock.nsecsElapsed() / 1e9;
        effect->Finalize();
        frames += site->frames;
    }
    // Example: two runs of 1.5 s totalling 180 frames in 3.0 s give 60 frames a second and 16.7 ms
    // a frame. The guards give 0 when nothing ran.
    state.counters["frames_per_second"] = seconds > 0 ? frames / seconds : 0;
    state.counters["ms_per_frame"] = frames > 0 ? seconds * 1000 / frames : 0;
}

void MemcpyFrame1080p(benchmark::State& state)
{
    std::vector<uint8_t> source(size_t(kWidth) * kHeight * 4, 0xC0);
    std::vector<uint8_t> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), target.size());
        benchmark::DoNotOptimize(target.data());
    }
}

} // namespace

BENCHMARK(SlideChange1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DjpegWholeDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CrossFadeRun1080p)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(MemcpyFrame1080p)->Unit(benchmark::kMillisecond);

// The picture classes and the panel need a GUI application and the registered formats.
int main(int argc, char** argv)
{
    // Keeps a platform the caller chose and otherwise falls back to offscreen, so the benchmark
    // runs without a display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    InitializeQvDibGraphic();
    RegisterAllFormats();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The library list is released before the libraries are unloaded; teardown runs in the reverse
    // order of set-up.
    Libraries() = nullptr;
    UnloadTransitionLibraries();
    UnregisterAllFormats();
    FinalizeQvDibGraphic();
    return 0;
}
