// Building a program output of a show with TESSARO_BENCH_DEPLOY_COUNT (default 200) camera-size
// pictures (12 megapixels, about 4 MB each, copied unconverted, no start screen) beside a plain
// `cp` of the program and the same files to the same disk, and beside `cp --reflink=never` (on a
// file system that shares extents plain cp copies nothing, and the byte copy is the fair peer).
// Pictures that are copied unchanged are never decoded, so their bodies are random bytes behind a
// JPEG start marker. Files go to TMPDIR.
//
// Both sides run as whole processes in alternating rounds. Before every run the last output is
// removed and the file system's dirty pages are written back, untimed, so that neither side pays
// for the other's write-back; neither side's figure includes getting its own data to the disk.
// Our figure is the build itself (the deployer's Execute), measured inside the process; its peak
// memory is the whole process's. A last comparison sets the build as it runs (the output flushed
// to the disk before it takes its name) beside the same build without that flush, which is what
// the flush costs.

#include "bench/support/BenchFiles.h"
#include "bench/support/PairedRounds.h"
#include "foundation/documents/SlideShow4.h"
#include "viewer/output/Deploy.h"
#include "viewer/output/UniDeployers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <random>

using namespace benchsupport;

namespace {

constexpr qint64 kPictureBytes = 4 * 1024 * 1024;

int PictureCount()
{
    const QByteArray value = qgetenv("TESSARO_BENCH_DEPLOY_COUNT");
    return value.isEmpty() ? 200 : std::max(1, value.toInt());
}

QStringList PicturesOf(const QString& folder)
{
    QStringList files;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files, QDir::Name))
        files << info.absoluteFilePath();
    return files;
}

// Made in a process of its own: a child started later inherits the peak memory of the process
// that starts it, which must therefore stay small.
int MakeSourcesJob(const QString& folder)
{
    QDir().mkpath(folder);
    std::mt19937 random(12);
    QByteArray bytes(kPictureBytes, Qt::Uninitialized);
    for (int i = 0; i < PictureCount(); ++i) {
        auto* words = reinterpret_cast<uint32_t*>(bytes.data());
        for (qint64 k = 0; k < kPictureBytes / 4; ++k)
            words[k] = random();
        bytes[0] = char(0xFF);
        bytes[1] = char(0xD8);
        QFile file(QDir(folder).filePath(QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return 1;
    }
    return 0;
}

// One build of "Trip.exe" in `out` from the pictures in `sources`; prints the build's time.
int DeployJob(
    const QString& sources, const QString& program, const QString& programFolder, const QString& out, bool sync)
{
    TBaseDeployer::SyncOutputs = sync;
    TSlideShow show;
    const QStringList files = PicturesOf(sources);
    for (const QString& file : files)
        show.AddFile(file);
    TConvertSettings convert;
    TNamingSettings naming;
    QElapsedTimer timer;
    timer.start();
    ComPtr<IExecutableCode>::Adopt(
        new TExeSlideShowDeployer(programFolder, program, out, "Trip.exe", "Trip.ssr", &show, &convert, &naming, false))
        ->Execute();
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (QFileInfo(QDir(out).filePath(QStringLiteral("Trip.exe"))).size() < qint64(files.size()) * kPictureBytes)
        return 1;
    ReportJobSeconds(seconds);
    return 0;
}

// Empties the output folders and writes the file system's dirty pages back.
void Settle(const QString& root, const QStringList& outputs)
{
    for (const QString& folder : outputs) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }
    SyncFileSystemOf(root);
}

} // namespace

int main(int argc, char** argv)
{
    std::string job;
    std::vector<std::string> arguments;
    if (ParseJob(argc, argv, job, arguments)) {
        const auto argument = [&arguments](size_t i) { return QString::fromStdString(arguments[i]); };
        if (job == "make-sources" && arguments.size() == 1)
            return MakeSourcesJob(argument(0));
        if (job == "deploy" && arguments.size() == 5)
            return DeployJob(argument(0), argument(1), argument(2), argument(3), argument(4) == u"sync");
        return 2;
    }

    QTemporaryDir root;
    const QString sources = root.filePath(QStringLiteral("src"));
    const QString programFolder = root.filePath(QStringLiteral("prog"));
    const QString out = root.filePath(QStringLiteral("out"));
    const QString copy = root.filePath(QStringLiteral("copy"));
    QDir().mkpath(programFolder);
    if (!RunOnce(SelfJob("sources", "make-sources", { sources.toStdString() })).ok)
        return 1;
    // The program copied is this benchmark's own file.
    const std::string program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toStdString();
    const QStringList pictures = PicturesOf(sources);
    std::printf("%lld pictures of %lld MB and a program of %.1f MB, written to %s\n\n", qint64(pictures.size()),
        kPictureBytes / (1024 * 1024), double(QFileInfo(QString::fromStdString(program)).size()) / 1e6,
        qPrintable(root.path()));

    const auto deploy = [&](const std::string& label, const char* sync) {
        return SelfJob(label, "deploy", { sources.toStdString(), program, programFolder.toStdString(), out.toStdString(), sync });
    };
    const TCommand ours = deploy("TExeSlideShowDeployer", "sync");
    const auto cp = [&](const std::string& label, std::vector<std::string> options) {
        TCommand command { label, { "cp" }, {} };
        command.arguments.insert(command.arguments.end(), options.begin(), options.end());
        command.arguments.push_back(program);
        for (const QString& picture : pictures)
            command.arguments.push_back(picture.toStdString());
        command.arguments.push_back(copy.toStdString());
        return command;
    };
    TComparison comparison { "Program output of the show beside cp of the program and the pictures", 1.5, 5, 1 };
    comparison.settle = [&] { Settle(root.path(), { out, copy }); };
    comparison.printRounds = true;
    RunPairedRounds(comparison, ours, cp("cp", {}));
    comparison.work = "The same beside cp --reflink=never";
    RunPairedRounds(comparison, ours, cp("cp --reflink=never", { "--reflink=never" }));
    comparison.work = "The build with its flush to the disk beside the same build without it";
    comparison.goal = 1.5;
    RunPairedRounds(comparison, ours, deploy("TExeSlideShowDeployer without flush", "nosync"));
    return 0;
}
