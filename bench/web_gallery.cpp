// A web gallery of 200 camera-sized JPEGs (photo-like 4000 x 3000 pictures at quality 90;
// "--files N" and "--rounds N" for a shorter run): 800 x 600 pictures and 75 x 75 thumbnails, both
// anti-aliased, through the web gallery deployer with the shipped "Classic" style, beside
// vipsthumbnail making the same two sizes of the same files, one single-threaded process per core
// for each size. Both sides run as whole processes in alternating rounds; ours is timed from the
// deployer's start to its end inside the process. Once by wall time (goal at most 1.0) and once by
// the processor time both sides spend (user and system, the peer's processes summed).
// The files are hard links to eight different pictures, so that 200 of them take the room of eight.

#include "bench/support/BenchFiles.h"
#include "bench/support/PairedRounds.h"
#include "bench/support/VipsThumbnails.h"
#include "foundation/documents/SlideShow4.h"
#include "imaging/core/GraphicLib.h"
#include "platform/html/HtmlDocument.h"
#include "tests/support/PhotoLike.h"
#include "viewer/output/Deploy.h"
#include "viewer/output/UniDeployers.h"

#include "TessaroConfig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace benchsupport;

namespace {

constexpr int kVariants = 8;
constexpr int kWidth = 800, kHeight = 600, kThumb = 75;

double ProcessorSeconds(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The deployer builds the gallery of the folder's pictures into `out`.
int GalleryJob(const std::string& folder, const std::string& out, bool processorTime)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int argc = 1;
    char name[] = "bench_web_gallery";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    InitializeHtmlParser();
    RegisterAllFormats();
    int result = 1;
    {
        TSlideShow show;
        for (const QString& file : JpegFilesOf(QString::fromStdString(folder)))
            show.AddFile(file)->SetCaption(QStringLiteral("A caption"));
        TWebGallerySettings settings;
        settings.SetStyle(QStringLiteral("Classic"));
        settings.SetThumbnailColumnCount(4);
        settings.SetThumbnailRowCount(4);
        for (TConvertSettings* convert : {settings.ImageConvertSettings(), settings.ThumbnailConvertSettings()}) {
            convert->SetConvertImages(true);
            convert->SetResizeImages(true);
            convert->SetUseAntiAliasing(true);
        }
        settings.ImageConvertSettings()->SetImageWidth(kWidth);
        settings.ImageConvertSettings()->SetImageHeight(kHeight);
        settings.ThumbnailConvertSettings()->SetImageWidth(kThumb);
        settings.ThumbnailConvertSettings()->SetImageHeight(kThumb);
        TNamingSettings naming;
        const QString resources = QStringLiteral(TESSARO_SOURCE_DIR "/resources");
        QElapsedTimer timer;
        timer.start();
        ComPtr<IExecutableCode> deployer = ComPtr<IExecutableCode>::Adopt(
            new TWebGalleryDeployer(resources, QString::fromStdString(out), &show, &settings, &naming));
        try {
            deployer->Execute();
            result = QDir(QString::fromStdString(out) + QStringLiteral("/Thumbs")).count() >= uint(show.Count())
                ? 0
                : 1;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
        }
        ReportJobSeconds(processorTime ? ProcessorSeconds(RUSAGE_SELF) : double(timer.nsecsElapsed()) / 1e9);
    }
    UnregisterAllFormats();
    return result;
}

// vipsthumbnail at both sizes, each as one process per core over its share of the files.
int VipsJob(const std::string& folder, const std::string& out, bool processorTime)
{
    const QStringList files = JpegFilesOf(QString::fromStdString(folder));
    int failed = 0;
    for (const int size : {kWidth, kThumb}) {
        const QString target = QString::fromStdString(out) + QStringLiteral("/%1").arg(size);
        QDir().mkpath(target);
        failed += RunVipsThumbnailPerCore(files, size, target);
    }
    if (processorTime)
        ReportJobSeconds(ProcessorSeconds(RUSAGE_CHILDREN));
    return failed == 0 ? 0 : 1;
}

// Made in a process of its own: a child started later inherits the peak memory of the process
// that starts it, which must therefore stay small.
int MakeFolderJob(const std::string& folder, const std::string& count)
{
    const QString dir = QString::fromStdString(folder);
    QDir().mkpath(dir);
    QStringList variants;
    for (int v = 0; v < kVariants; ++v) {
        const QByteArray bytes = photolike::Jpeg(photolike::k12MP.width, photolike::k12MP.height, uint32_t(40 + v));
        const QString path = QDir(dir).filePath(QStringLiteral("source%1.bin").arg(v));
        if (!WriteFileBytes(path, bytes))
            return 1;
        variants << path;
    }
    for (int i = 0; i < std::stoi(count); ++i) {
        const QString path = QDir(dir).filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        if (::link(QFile::encodeName(variants[i % kVariants]).constData(), QFile::encodeName(path).constData()) != 0)
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string job;
    std::vector<std::string> arguments;
    if (ParseJob(argc, argv, job, arguments)) {
        if (job == "gallery" && arguments.size() == 3)
            return GalleryJob(arguments[0], arguments[1], arguments[2] == "cpu");
        if (job == "vips" && arguments.size() == 3)
            return VipsJob(arguments[0], arguments[1], arguments[2] == "cpu");
        if (job == "make-folder" && arguments.size() == 2)
            return MakeFolderJob(arguments[0], arguments[1]);
        return 2;
    }
    if (!HasProgram("vipsthumbnail")) {
        std::printf("vipsthumbnail is missing: no comparison\n");
        return 0;
    }
    const int files = IntOption(argc, argv, "--files", 200);
    const int rounds = IntOption(argc, argv, "--rounds", 5);
    QTemporaryDir dir;
    const std::string pictures = dir.filePath(QStringLiteral("pictures")).toStdString();
    if (!RunOnce(SelfJob("folder", "make-folder", {pictures, std::to_string(files)})).ok) {
        std::printf("could not make the pictures\n");
        return 1;
    }
    const QString outs = dir.filePath(QStringLiteral("out"));
    const std::string ours = (outs + QStringLiteral("/gallery")).toStdString();
    const std::string theirs = (outs + QStringLiteral("/vips")).toStdString();
    // Each run starts from an empty output, so that no side replaces what the other wrote.
    const auto settle = [outs] {
        QDir(outs).removeRecursively();
        QDir().mkpath(outs);
        ::sync();
    };
    std::printf("A web gallery of %d photo-like 4000 x 3000 JPEGs: %d x %d pictures and %d x %d thumbnails; "
                "%d processor(s)\n\n",
        files, kWidth, kHeight, kThumb, kThumb, std::max(1, QThread::idealThreadCount()));
    const std::string peer = "vipsthumbnail, both sizes, a process per core";
    for (const std::string figure : {"wall", "cpu"}) {
        TComparison comparison{figure == "wall" ? "Web gallery build, wall time"
                                                : "Web gallery build, processor time (user + system)",
            1.0, rounds, 1, settle};
        RunPairedRounds(comparison, SelfJob("web gallery", "gallery", {pictures, ours, figure}),
            SelfJob(peer, "vips", {pictures, theirs, figure}));
    }
    return 0;
}
