// Opening a project of 2,000 camera-sized JPEGs (photo-like 4000 x 3000 pictures at quality 90;
// "--files N" and "--rounds N" for a shorter run) in the editor with slide thumbnails on, until
// every 48-pixel slide thumbnail is made, beside `vipsthumbnail -s 48` over the same files as one
// single-threaded process per core. Both sides run as whole processes in alternating rounds, ours
// from the program's start to its last thumbnail. Once without EXIF thumbnails in the files (goal
// at most 1.5) and once with them, as cameras write them; the editor then takes those.
// The files are hard links to eight different pictures, so that 2,000 of them take the room of
// eight.

#include "bench/support/BenchFiles.h"
#include "bench/support/PairedRounds.h"
#include "bench/support/VipsThumbnails.h"
#include "editor/Main.h"
#include "imaging/core/GraphicLib.h"
#include "platform/registry/Registry.h"
#include "tests/support/PhotoLike.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace benchsupport;

namespace {

constexpr int kVariants = 8;

// The editor opens the folder's project with slide thumbnails on and ends when the last is made.
int EditorJob(const std::string& projectText)
{
    QTemporaryDir settings;
    ::setenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit().constData(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    {
        TRegistry registry;
        if (!registry.OpenKey(RegistryRootKey + GeneralSettingsSection, true))
            return 1;
        registry.WriteString(QStringLiteral("SlideThumbnails"), QStringLiteral("True"));
    }
    int argc = 1;
    char name[] = "bench_editor_thumbnails";
    char* argv[] = { name, nullptr };
    QApplication app(argc, argv);
    RegisterAllFormats();
    bool complete = false;
    {
        TMainForm form;
        if (!form.LoadProject(QString::fromStdString(projectText)))
            return 1;
        auto done = [&] {
            for (int i = 0; i < form.SlideList->Count(); ++i)
                if (form.SlideList->Node(i)->GetInvalid())
                    return false;
            return true;
        };
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(2);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done() || !form.SlideList->SlideThumbReader()->IsRunning())
                loop.quit();
        });
        poll.start();
        loop.exec();
        complete = done();
        for (int i = 0; complete && i < form.SlideList->Count(); ++i)
            complete
                = std::max(form.SlideList->Node(i)->Thumbnail().width(), form.SlideList->Node(i)->Thumbnail().height())
                == 48;
    }
    UnregisterAllFormats();
    return complete ? 0 : 1;
}

// vipsthumbnail as one process per core, each over its share of the files.
int VipsJob(const std::string& folder, const std::string& out)
{
    return RunVipsThumbnailPerCore(JpegFilesOf(QString::fromStdString(folder)), 48, QString::fromStdString(out));
}

// `count` names over the eight pictures, and the project that lists them.
bool WriteFolder(const QString& folder, const std::vector<QByteArray>& pictures, int count)
{
    QDir().mkpath(folder);
    QStringList variants;
    for (int v = 0; v < kVariants; ++v) {
        const QString path = QDir(folder).filePath(QStringLiteral("source%1.bin").arg(v));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(pictures[size_t(v)]) != pictures[size_t(v)].size())
            return false;
        variants << path;
    }
    TSlideShow show;
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(folder).filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        if (::link(QFile::encodeName(variants[i % kVariants]).constData(), QFile::encodeName(path).constData()) != 0)
            return false;
        show.Add()->SetFileName(path);
    }
    show.SaveToFile(QDir(folder).filePath(QStringLiteral("project.ss")));
    return true;
}

// Made in a process of its own: a child started later inherits the peak memory of the process
// that starts it, which must therefore stay small.
int MakeFoldersJob(const std::string& plain, const std::string& exif, const std::string& count)
{
    std::vector<QByteArray> pictures, withExif;
    for (int v = 0; v < kVariants; ++v) {
        pictures.push_back(photolike::Jpeg(photolike::k12MP.width, photolike::k12MP.height, uint32_t(20 + v)));
        withExif.push_back(photolike::WithExifThumbnail(pictures.back(), photolike::Jpeg(160, 120, uint32_t(20 + v))));
    }
    return WriteFolder(QString::fromStdString(plain), pictures, std::stoi(count))
            && WriteFolder(QString::fromStdString(exif), withExif, std::stoi(count))
        ? 0
        : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string job;
    std::vector<std::string> arguments;
    if (ParseJob(argc, argv, job, arguments)) {
        if (job == "editor" && arguments.size() == 1)
            return EditorJob(arguments[0]);
        if (job == "vips" && arguments.size() == 2)
            return VipsJob(arguments[0], arguments[1]);
        if (job == "make-folders" && arguments.size() == 3)
            return MakeFoldersJob(arguments[0], arguments[1], arguments[2]);
        return 2;
    }
    if (!HasProgram("vipsthumbnail")) {
        std::printf("vipsthumbnail is missing: no comparison\n");
        return 0;
    }
    const int files = IntOption(argc, argv, "--files", 2000);
    const int rounds = IntOption(argc, argv, "--rounds", 3);
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain")), exif = dir.filePath(QStringLiteral("exif"));
    if (!RunOnce(SelfJob("folders", "make-folders", { plain.toStdString(), exif.toStdString(), std::to_string(files) }))
             .ok) {
        std::printf("could not make the pictures\n");
        return 1;
    }
    const std::string out = dir.filePath(QStringLiteral("out")).toStdString();
    QDir().mkpath(QString::fromStdString(out));
    std::printf("A project of %d photo-like 4000 x 3000 JPEGs (%.1f MB each), slide thumbnails of 48 pixels, "
                "%d vipsthumbnail processes\n\n",
        files, double(QFileInfo(QDir(plain).filePath(QStringLiteral("source0.bin"))).size()) / 1e6,
        std::max(1, QThread::idealThreadCount()));
    const std::string peer = "vipsthumbnail -s 48, a process per core";
    RunPairedRounds({ "Opening the project until every slide thumbnail is made, no EXIF thumbnails", 1.5, rounds, 1 },
        SelfJob("editor", "editor", { (plain + QStringLiteral("/project.ss")).toStdString() }),
        SelfJob(peer, "vips", { plain.toStdString(), out }));
    RunPairedRounds({ "The same with EXIF thumbnails in the files", 1.5, rounds, 1 },
        SelfJob("editor", "editor", { (exif + QStringLiteral("/project.ss")).toStdString() }),
        SelfJob(peer, "vips", { exif.toStdString(), out }));
    return 0;
}
