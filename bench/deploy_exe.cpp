// Building a program output of a show with TESSARO_BENCH_DEPLOY_COUNT (default 200) camera-size
// pictures (12 megapixels, about 4 MB each, copied unconverted, no start screen) beside a plain
// `cp` of the program and the same files to the same disk. Pictures that are copied unchanged are
// never decoded, so their bodies are random bytes behind a JPEG start marker. Prints both times,
// their ratio and the process's peak memory. Files go to TMPDIR.
#include "foundation/documents/SlideShow4.h"
#include "viewer/output/Deploy.h"
#include "viewer/output/UniDeployers.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <random>

namespace {

constexpr qint64 kPictureBytes = 4 * 1024 * 1024;

int PictureCount()
{
    const QByteArray value = qgetenv("TESSARO_BENCH_DEPLOY_COUNT");
    return value.isEmpty() ? 200 : std::max(1, value.toInt());
}

void WritePicture(const QString& path, std::mt19937& random)
{
    QByteArray bytes(kPictureBytes, Qt::Uninitialized);
    auto* words = reinterpret_cast<uint32_t*>(bytes.data());
    for (qint64 i = 0; i < kPictureBytes / 4; ++i)
        words[i] = random();
    bytes[0] = char(0xFF);
    bytes[1] = char(0xD8);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

long PeakMemoryMB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

double TimeCp(const QStringList& options, const QString& program, const QStringList& files, const QString& target)
{
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    QElapsedTimer timer;
    timer.start();
    QProcess cp;
    cp.start(QStringLiteral("cp"), options + QStringList { program } + files + QStringList { target });
    cp.waitForFinished(-1);
    return timer.nsecsElapsed() / 1e9;
}

void BM_DeployExecutableVersusCp(benchmark::State& state)
{
    QTemporaryDir root;
    const QString sources = root.filePath("src");
    QDir().mkpath(sources);
    std::mt19937 random(12);
    TSlideShow show;
    QStringList files;
    for (int i = 0; i < PictureCount(); ++i) {
        const QString path = sources + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        WritePicture(path, random);
        show.AddFile(path);
        files << path;
    }
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString programFolder = root.filePath("prog");
    QDir().mkpath(programFolder);
    TConvertSettings convert;
    TNamingSettings naming;

    double deploySeconds = 0, cpSeconds = 0, cpBytesSeconds = 0;
    for (auto _ : state) {
        QDir(root.filePath("out")).removeRecursively();
        QElapsedTimer timer;
        timer.start();
        ComPtr<IExecutableCode>::Adopt(new TExeSlideShowDeployer(programFolder, program, root.filePath("out"),
                                           "Trip.exe", "Trip.ssr", &show, &convert, &naming, false))
            ->Execute();
        deploySeconds = timer.nsecsElapsed() / 1e9;

        cpSeconds = TimeCp({}, program, files, root.filePath("copy"));
        // A file system that shares extents makes the default cp nearly free; the byte copy is the
        // fair comparison there.
        cpBytesSeconds = TimeCp({ QStringLiteral("--reflink=never") }, program, files, root.filePath("copy2"));
    }
    state.counters["deploy_s"] = deploySeconds;
    state.counters["cp_s"] = cpSeconds;
    state.counters["cp_bytes_s"] = cpBytesSeconds;
    state.counters["ratio"] = deploySeconds / cpSeconds;
    state.counters["ratio_bytes"] = deploySeconds / cpBytesSeconds;
    state.counters["peak_MB"] = double(PeakMemoryMB());
    std::printf("program output %.2f s, cp %.2f s (ratio %.2f), cp --reflink=never %.2f s (ratio %.2f), "
                "peak memory %ld MB (%d pictures of %lld MB)\n",
        deploySeconds, cpSeconds, deploySeconds / cpSeconds, cpBytesSeconds, deploySeconds / cpBytesSeconds,
        PeakMemoryMB(), PictureCount(), kPictureBytes / (1024 * 1024));
}
BENCHMARK(BM_DeployExecutableVersusCp)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
