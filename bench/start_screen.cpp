// The start screen of a show of 1,000 slides over 100 camera-sized JPEGs (4000 x 3000, quality 90,
// with 160 x 120 EXIF thumbnails, as the thumbnail benchmark makes them), with a thumbnail callback
// that reads the EXIF thumbnail: the time until the screen is shown and the time until every
// thumbnail is drawn, beside `vipsthumbnail -s 64` on the same 1,000 paths (its figure includes
// starting the program and writing the small JPEGs). Goals: shown in under half a second, every
// thumbnail no slower than vipsthumbnail.

#include "imaging/codecs/QvJpegGraphic.h"
#include "imaging/core/QvGraphicRegistry.h"
#include "imaging/thumbnails/QvThumbUtils.h"
#include "playback/StartScreen.h"
#include "tests/support/PhotoLike.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Four distinct pictures are cycled over 100 files (file i holds variant i % 4), and the 1,000
// slides cycle over those 100 files, so each file appears ten times in the show.
constexpr int kWidth = 4000, kHeight = 3000, kFiles = 100, kSlides = 1000, kVariants = 4;
constexpr int kExifWidth = 160, kExifHeight = 120, kThumb = 64;

struct Pictures {
    QTemporaryDir dir;
    QStringList slides; // 1,000 paths over the 100 files

    // Each variant is built once: a 4000 x 3000 JPEG carrying a 160 x 120 EXIF thumbnail made from
    // the same seed. A failed or short write aborts the whole run.
    Pictures()
    {
        QStringList files;
        std::vector<QByteArray> pictures;
        for (int v = 0; v < kVariants; ++v)
            pictures.push_back(photolike::WithExifThumbnail(
                photolike::Jpeg(kWidth, kHeight, uint32_t(v)), photolike::Jpeg(kExifWidth, kExifHeight, uint32_t(v))));
        for (int i = 0; i < kFiles; ++i) {
            const QString path = dir.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
            QFile file(path);
            const QByteArray& bytes = pictures[size_t(i % kVariants)];
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                std::abort();
            files << path;
        }
        for (int i = 0; i < kSlides; ++i)
            slides << files[i % kFiles];
    }
};

// The static instance writes the files on first use and keeps them for the life of the process.
// Both benchmarks call this before their timed loops, so making the files is never timed.
Pictures& ThePictures()
{
    static Pictures pictures;
    return pictures;
}

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "bench_start_screen";
    static char* argv[] = { name, nullptr };
    // The application is made once per process; setenv with overwrite 0 keeps a platform the
    // caller has already chosen.
    static std::unique_ptr<QApplication> app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return std::make_unique<QApplication>(argc, argv);
    }();
    RegisterQvJpegGraphic();
}

// The EXIF thumbnail, as the plain-file callbacks read it.
void LoadExifThumbnail(TObject*, const QString& fileName, TPicture* picture, const TSize& size, int)
{
    // The picture is changed only when LoadThumbnail returns a graphic; otherwise it stays as it
    // was.
    if (TGraphic* thumbnail = LoadThumbnail(fileName, size))
        picture->AdoptGraphic(thumbnail);
}

void FileInfo(TObject*, const QString& fileName, int64_t& fileSize, TDateTime& fileDate)
{
    const QFileInfo info(fileName);
    fileSize = info.size();
    // Seconds since the Unix epoch are divided by 86400 to get days, and 25569 is added to move
    // them onto TDateTime's day count; a timestamp of 86400 gives 25570.0.
    fileDate = info.lastModified().toSecsSinceEpoch() / 86400.0 + 25569.0;
}

struct Times {
    double shown = 0;
    double drawn = 0;
};

Times RunStartScreen()
{
    TSlideShow show;
    for (const QString& path : ThePictures().slides)
        show.AddFile(path)->SetCaption(QStringLiteral("{SlideInfo:FileName}"));
    TStartScreenCallbacks callbacks;
    callbacks.OnLoadThumbnail = LoadExifThumbnail;
    callbacks.OnGetFileInfo = FileInfo;

    Times times;
    QElapsedTimer clock;
    // The clock starts before the form is built, so "shown" covers construction plus one pass of
    // the event loop.
    clock.start();
    TStartScreenForm form(nullptr, QStringLiteral("FullScreen"), &show, nullptr, nullptr, callbacks);
    form.show();
    QCoreApplication::processEvents();
    times.shown = clock.nsecsElapsed() / 1e9;
    // True only when no thumbnail item is still invalid; the scan runs from the last item down and
    // stops at the first invalid one.
    const auto allChanged = [&] {
        for (int i = form.ThumbList()->Count() - 1; i >= 0; --i)
            if (form.ThumbList()->Item(i)->GetInvalid())
                return false;
        return true;
    };
    // Waiting up to 5 ms for events on each pass keeps the loop from spinning while thumbnails
    // load.
    while (!allChanged())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // The last repaints.
    QCoreApplication::processEvents();
    times.drawn = clock.nsecsElapsed() / 1e9;
    // The form is destroyed after this returns, so its teardown is outside both figures.
    return times;
}

// The output pattern puts every small JPEG in a temporary folder that is removed on return. The
// time includes starting the process. On a crash or a nonzero exit, its standard error comes back
// through `error`, and the time is still returned.
double RunVips(QString& error)
{
    QTemporaryDir out;
    QProcess process;
    QStringList args { QStringLiteral("-s"), QString::number(kThumb), QStringLiteral("-o"),
        out.filePath(QStringLiteral("%s.jpg")) };
    args << ThePictures().slides;
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral("vipsthumbnail"), args);
    process.waitForFinished(-1);
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        error = QString::fromLocal8Bit(process.readAllStandardError());
    return seconds;
}

// Averages handed on to BM_Ratio, which is registered last and so runs after the two benchmarks
// that fill them.
double g_shown = 0, g_drawn = 0, g_vips = 0;

void BM_StartScreen(benchmark::State& state)
{
    EnsureApplication();
    ThePictures();
    double shown = 0, drawn = 0;
    for (auto _ : state) {
        const Times times = RunStartScreen();
        // With manual time, each iteration reports the time until every thumbnail is drawn; the
        // "shown" time goes only into the shown_ms counter.
        state.SetIterationTime(times.drawn);
        shown += times.shown;
        drawn += times.drawn;
    }
    g_shown = shown / double(state.iterations());
    g_drawn = drawn / double(state.iterations());
    state.counters["shown_ms"] = g_shown * 1000;
}

void BM_vipsthumbnail(benchmark::State& state)
{
    // Without vipsthumbnail on the PATH, g_vips stays 0 and BM_Ratio prints no comparison.
    if (QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail")).isEmpty()) {
        state.SkipWithError("needs vipsthumbnail");
        return;
    }
    ThePictures();
    double total = 0;
    for (auto _ : state) {
        QString error;
        const double seconds = RunVips(error);
        if (!error.isEmpty()) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    g_vips = total / double(state.iterations());
}

void BM_Ratio(benchmark::State& state)
{
    // Nothing is timed here; the single iteration only prints the summary.
    for (auto _ : state) { }
    std::printf("start screen of %d slides: shown after %.0f ms (goal under 500), every thumbnail drawn after %.0f ms\n",
        kSlides, g_shown * 1000, g_drawn * 1000);
    // The ratio is printed only when vipsthumbnail has run without error, which also keeps it from
    // dividing by zero.
    if (g_vips > 0)
        std::printf("vipsthumbnail on the same paths: %.0f ms; start screen %.2f x vipsthumbnail (goal 1.0 or less)\n",
            g_vips * 1000, g_drawn / g_vips);
}

} // namespace

// Three runs each: every run of either side rebuilds the whole screen or reruns the whole program.
BENCHMARK(BM_StartScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_vipsthumbnail)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ratio)->Iterations(1);
