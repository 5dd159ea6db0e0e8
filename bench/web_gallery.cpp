// A web gallery of 200 camera-sized JPEGs (800 x 600, quality 90): the pictures converted at
// 800 x 600 and thumbnails at 100 x 100, through BuildWebGallery with the shipped "Classic" style,
// side by side with vipsthumbnail making the same two sizes of the same files (two runs of the
// program over the folder, writing 400 JPEGs). The share of the build spent writing pages is the
// time after the last thumbnail's progress report.

#include "TessaroConfig.h"
#include "foundation/documents/SlideShow4.h"
#include "imaging/codecs/QvJpegGraphic.h"
#include "foundation/storage/QvDiskStorage.h"
#include "platform/html/HtmlDocument.h"
#include "viewer/output/Deploy.h"
#include "viewer/webgallery/WebGalleryBuilder.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int kFiles = 200, kWidth = 800, kHeight = 600, kThumb = 100;

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct TFixture {
    QTemporaryDir dir;
    QString pictures;
    QStringList files;
};

TFixture& Fixture()
{
    static std::unique_ptr<QGuiApplication> app = [] {
        static int argc = 1;
        static char name[] = "bench_web_gallery";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QGuiApplication>(argc, argv);
    }();
    static TFixture fixture = [] {
        InitializeHtmlParser();
        RegisterQvJpegGraphic();
        TFixture f;
        f.pictures = f.dir.filePath("pictures");
        QDir().mkpath(f.pictures);
        for (int i = 0; i < kFiles; ++i) {
            QImage image(kWidth, kHeight, QImage::Format_RGB32);
            QPainter painter(&image);
            QLinearGradient gradient(0, 0, kWidth, kHeight);
            gradient.setColorAt(0, QColor::fromHsv(i % 360, 200, 220));
            gradient.setColorAt(1, QColor::fromHsv((i * 37) % 360, 120, 60));
            painter.fillRect(image.rect(), gradient);
            painter.drawText(40, 80, QStringLiteral("Picture number %1").arg(i));
            painter.end();
            const QString file = QStringLiteral("%1/photo %2.jpg").arg(f.pictures).arg(i, 3, 10, QLatin1Char('0'));
            image.save(file, "JPEG", 90);
            f.files << file;
        }
        return f;
    }();
    return fixture;
}

double bestGallery = 0, bestPages = 0, bestVips = 0;

void KeepBest(double& best, double value) { best = best == 0 ? value : std::min(best, value); }

void BM_BuildWebGallery(benchmark::State& state)
{
    TFixture& fixture = Fixture();
    TSlideShow show;
    for (const QString& file : fixture.files)
        show.AddFile(file)->SetCaption(QStringLiteral("A caption"));
    TWebGallerySettings settings;
    settings.SetStyle(QStringLiteral("Classic"));
    settings.SetThumbnailColumnCount(4);
    settings.SetThumbnailRowCount(4);
    for (TConvertSettings* convert : {settings.ImageConvertSettings(), settings.ThumbnailConvertSettings()}) {
        convert->SetConvertImages(true);
        convert->SetResizeImages(true);
    }
    settings.ImageConvertSettings()->SetImageWidth(kWidth);
    settings.ImageConvertSettings()->SetImageHeight(kHeight);
    settings.ThumbnailConvertSettings()->SetImageWidth(kThumb);
    settings.ThumbnailConvertSettings()->SetImageHeight(kThumb);
    TNamingSettings naming;
    const QString styles = QStringLiteral(TESSARO_SOURCE_DIR "/resources/WebGallery");
    for (auto _ : state) {
        QTemporaryDir out;
        ComPtr<IStorage> storage = ComPtr<IStorage>::Adopt(new TDiskStorage(out.path()));
        Clock::time_point lastMedia;
        const auto progress = [&](TObject*, int, uint8_t, const QString&) { lastMedia = Clock::now(); };
        const auto start = Clock::now();
        BuildWebGallery(storage.Get(), &show, &settings, nullptr, progress, &naming, styles);
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        KeepBest(bestGallery, Ms(end - start));
        KeepBest(bestPages, Ms(end - lastMedia));
    }
}

void BM_vipsthumbnail(benchmark::State& state)
{
    TFixture& fixture = Fixture();
    for (auto _ : state) {
        QTemporaryDir out;
        const auto start = Clock::now();
        const QStringList sizes = {QStringLiteral("%1x%2").arg(kWidth).arg(kHeight), QStringLiteral("%1x%1").arg(kThumb)};
        for (const QString& size : sizes) {
            QDir().mkpath(out.filePath(size));
            QStringList args = {QStringLiteral("-s"), size, QStringLiteral("-o"),
                out.filePath(size) + QStringLiteral("/%s.jpg[Q=80]")};
            args << fixture.files;
            QProcess::execute(QStringLiteral("vipsthumbnail"), args);
        }
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        KeepBest(bestVips, Ms(end - start));
    }
}

void BM_Ratio(benchmark::State& state)
{
    for (auto _ : state) {
    }
    if (bestVips > 0)
        std::printf("BuildWebGallery %.0f ms (pages %.0f ms, %.1f %%), vipsthumbnail %.0f ms for %d files: "
                    "%.2f x vipsthumbnail\n",
            bestGallery, bestPages, 100 * bestPages / bestGallery, bestVips, kFiles, bestGallery / bestVips);
}

} // namespace

BENCHMARK(BM_BuildWebGallery)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_vipsthumbnail)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ratio)->Iterations(1);
