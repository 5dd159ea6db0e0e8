// Printing TESSARO_BENCH_PRINT_COUNT (default 100) slides of 12-megapixel photo-like JPEGs into a
// PDF file (Letter paper, fitted to the page inside 0.5 in margins) beside img2pdf of the same
// files onto Letter pages, which puts the JPEG data into the file as it is. Goal: at most 3 times
// img2pdf's time. The pictures are a few photo-like scenes repeated under their own names, so
// that making them takes seconds, not minutes; each file is still read and decoded on its own.
// Files go to TMPDIR.
//
// Both sides run as whole processes in alternating rounds; before every run the last output is
// removed and the file system's dirty pages are written back, untimed. The figures are the
// processes' wall times, so both pay for starting up. img2pdf is skipped when it is missing
// (Debian package img2pdf).
#include "bench/support/BenchFiles.h"
#include "bench/support/PairedRounds.h"
#include "foundation/persistence/QvRegIniFile.h"
#include "imaging/core/GraphicLib.h"
#include "platform/printing/Printers.h"
#include "tests/support/PhotoLike.h"
#include "viewer/printing/PrintPreviewOut.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace benchsupport;

namespace {

constexpr int kScenes = 6;
const QString kKey = QStringLiteral("\\Software\\Quorvel Software\\Tessaro 2\\PrintPreview");

int PictureCount()
{
    const QByteArray value = qgetenv("TESSARO_BENCH_PRINT_COUNT");
    return value.isEmpty() ? 100 : std::max(1, value.toInt());
}

QStringList PicturesOf(const QString& folder)
{
    QStringList files;
    for (const QFileInfo& info : QDir(folder).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
        files << info.absoluteFilePath();
    return files;
}

// Made in a process of its own, so that the parent's peak memory stays small.
int MakeSourcesJob(const QString& folder)
{
    QDir().mkpath(folder);
    QByteArray scenes[kScenes];
    for (int i = 0; i < kScenes; ++i)
        scenes[i] = photolike::Jpeg(photolike::k12MP.width, photolike::k12MP.height, uint32_t(101 + i));
    for (int i = 0; i < PictureCount(); ++i) {
        if (!WriteFileBytes(QDir(folder).filePath(QStringLiteral("slide-%1.jpg").arg(i, 4, 10, QLatin1Char('0'))),
                            scenes[i % kScenes]))
            return 1;
    }
    return 0;
}

// One print-out of the pictures into `pdf`, as the program prints a list of slides.
int PrintJob(int argc, char** argv, const QString& sources, const QString& pdf, const QString& settings)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("XDG_CONFIG_HOME", settings.toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    RegisterAllFormats();
    {
        TQvRegistryIniFile ini(kKey);
        ini.WriteInteger(QString(), QStringLiteral("Mode"), 0);
        ini.WriteFloat(QString(), QStringLiteral("FMargins"), 0.5);
    }
    Printer()->OnAskFileName = nullptr;
    Printer()->SelectPdfPrinter(pdf);
    Printer()->SetPageSize(QPageSize(QPageSize::Letter));
    const QStringList files = PicturesOf(sources);
    try {
        TFilesPrintOut(kKey, QStringLiteral("slides"), files).Print();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return QFileInfo(pdf).size() > 0 ? 0 : 1;
}

void Settle(const QString& root, const QStringList& outputs)
{
    for (const QString& file : outputs)
        QFile::remove(file);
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
        if (job == "print" && arguments.size() == 3)
            return PrintJob(argc, argv, argument(0), argument(1), argument(2));
        return 2;
    }
    if (!HasProgram("img2pdf")) {
        std::printf("img2pdf is not installed (Debian package img2pdf): skipped\n");
        return 0;
    }
    QTemporaryDir root;
    const QString sources = root.filePath(QStringLiteral("src"));
    const QString settings = root.filePath(QStringLiteral("config"));
    const QString ours = root.filePath(QStringLiteral("ours.pdf"));
    const QString peer = root.filePath(QStringLiteral("peer.pdf"));
    QDir().mkpath(settings);
    if (!RunOnce(SelfJob("sources", "make-sources", {sources.toStdString()})).ok)
        return 1;
    const QStringList pictures = PicturesOf(sources);
    std::printf("%lld photo-like JPEGs of %dx%d in %s\n\n", qint64(pictures.size()), photolike::k12MP.width,
                photolike::k12MP.height, qPrintable(root.path()));

    TCommand img2pdf{"img2pdf", {"img2pdf", "--pagesize", "Letter", "-o", peer.toStdString()}, {}};
    for (const QString& picture : pictures)
        img2pdf.arguments.push_back(picture.toStdString());
    TComparison comparison{"Printing the slides into a PDF file beside img2pdf", 3.0, 5, 1};
    comparison.settle = [&] { Settle(root.path(), {ours, peer}); };
    comparison.printRounds = true;
    RunPairedRounds(comparison,
                    SelfJob("TFilesPrintOut", "print", {sources.toStdString(), ours.toStdString(), settings.toStdString()}),
                    img2pdf);
    return 0;
}
