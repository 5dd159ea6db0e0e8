// Thumbnails of a folder of 100 camera-sized photo-like JPEGs (4000 x 3000, 4:2:0, quality 90) at
// 128 pixels, once without EXIF thumbnails in the files and once with them (160 x 120), through
// the thumbnail reader as a list runs it (one worker per core, the owner's callback taking the
// embedded thumbnail when there is one and otherwise the picture, which libjpeg decodes reduced),
// beside `vipsthumbnail -s 128` run as one single-threaded process per core over its share of the
// folder. Both sides run as whole processes in alternating rounds. Goal without EXIF thumbnails at
// most 0.8.
// The figure depends on the machine's size: on eight processors the peer's eight processes contend
// for memory and the kernel (a third more processor time than on two), which flatters us (about
// 0.5); kept to two processors, as a small machine measured from outside, both sides spend their
// time in libjpeg and the figure is about 0.8. ImageMagick's inputs (4:4:4 at quality 90) gave
// the same figures as ours. The last comparison therefore runs both sides on two processors.

#include "bench/support/PairedRounds.h"
#include "bench/support/VipsThumbnails.h"
#include "imaging/codecs/QvJpegGraphic.h"
#include "imaging/core/QvGraphicRegistry.h"
#include "imaging/thumbnails/QvThumbReader.h"
#include "imaging/thumbnails/QvThumbUtils.h"
#include "tests/support/MemoryThumbItem.h"
#include "tests/support/PhotoLike.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace benchsupport;

namespace {

constexpr int kFiles = 100, kVariants = 4;
constexpr TSize kThumbSize { 128, 128 };

using Item = testsupport::MemoryThumbItem;

class List : public IThumbList {
public:
    explicit List(const QStringList& files)
    {
        for (const QString& file : files)
            items.push_back(std::make_unique<Item>(file));
    }
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return FindListedInterface<IThumbList>(this, iid, object) ? S_OK : E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    int GetCount() override { return int(items.size()); }
    void GetItem(int Index, ComPtr<IThumbItem>& Item) override
    {
        Item = ComPtr<IThumbItem>::Retain(items[size_t(Index)].get());
    }
    std::vector<std::unique_ptr<Item>> items;
};

// The owner's callback as a list has it: the embedded thumbnail when the file has a large enough
// one, else the whole picture.
void LoadForThumbnail(TObject*, const QString& FileName, TPicture* Picture, const TSize& Size, int)
{
    try {
        if (TGraphic* thumbnail = LoadThumbnail(FileName, Size)) {
            Picture->AdoptGraphic(thumbnail);
            return;
        }
    } catch (const Exception&) {
    }
    TGraphicClass graphicClass = GraphicClassForFile(FileName);
    if (!graphicClass)
        return;
    LoadPictureForThumbnail(graphicClass, FileName, Picture, Size);
}

bool RunReader(const QStringList& files, int threads)
{
    List list(files);
    TThumbReader reader(&list, LoadForThumbnail, nullptr);
    reader.SetThreadCount(threads);
    reader.SetThumbSize(kThumbSize);
    reader.SetBackgroundColor(clWhite);
    reader.SetAntiAliasingType(TAntiAliasingType::atSmart);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!reader.IsRunning())
            loop.quit();
    });
    reader.Start();
    poll.start();
    loop.exec();
    for (const auto& item : list.items)
        if (item->Thumb().width() != 128)
            return false;
    return true;
}

int ReaderJob(const std::string& folder, const std::string& threads)
{
    int argc = 1;
    char name[] = "bench_thumbnails";
    char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    RegisterQvJpegGraphic();
    return RunReader(JpegFilesOf(QString::fromStdString(folder)), std::stoi(threads)) ? 0 : 1;
}

// vipsthumbnail as one process per core, each over its share of the files.
int VipsJob(const std::string& folder, const std::string& out)
{
    return RunVipsThumbnailPerCore(JpegFilesOf(QString::fromStdString(folder)), 128, QString::fromStdString(out));
}

void WriteFolder(const QString& folder, const std::vector<QByteArray>& pictures)
{
    QDir().mkpath(folder);
    for (int i = 0; i < kFiles; ++i) {
        QFile file(QDir(folder).filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'))));
        const QByteArray& bytes = pictures[size_t(i % kVariants)];
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
    }
}

// Made in a process of its own: a child started later inherits the peak memory of the process
// that starts it, which must therefore stay small.
int MakeFoldersJob(const std::string& plain, const std::string& exif)
{
    std::vector<QByteArray> pictures, withExif;
    for (int v = 0; v < kVariants; ++v) {
        pictures.push_back(photolike::Jpeg(photolike::k12MP.width, photolike::k12MP.height, uint32_t(10 + v)));
        withExif.push_back(photolike::WithExifThumbnail(pictures.back(), photolike::Jpeg(160, 120, uint32_t(10 + v))));
    }
    WriteFolder(QString::fromStdString(plain), pictures);
    WriteFolder(QString::fromStdString(exif), withExif);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string job;
    std::vector<std::string> arguments;
    if (ParseJob(argc, argv, job, arguments)) {
        if (job == "reader" && arguments.size() == 2)
            return ReaderJob(arguments[0], arguments[1]);
        if (job == "vips" && arguments.size() == 2)
            return VipsJob(arguments[0], arguments[1]);
        if (job == "make-folders" && arguments.size() == 2)
            return MakeFoldersJob(arguments[0], arguments[1]);
        return 2;
    }
    if (!HasProgram("vipsthumbnail")) {
        std::printf("vipsthumbnail is missing: no comparison\n");
        return 0;
    }
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain")), exif = dir.filePath(QStringLiteral("exif"));
    if (!RunOnce(SelfJob("folders", "make-folders", {plain.toStdString(), exif.toStdString()})).ok)
        return 1;
    const std::string out = dir.filePath(QStringLiteral("out")).toStdString();
    QDir().mkpath(QString::fromStdString(out));
    const int cores = TThumbReader::DefaultThreadCount();
    std::printf("%d photo-like 4000 x 3000 JPEGs (%.1f MB each), thumbnails of 128 pixels, %d reader threads, "
                "%d vipsthumbnail processes\n\n",
                kFiles, double(QFileInfo(QDir(plain).filePath(QStringLiteral("IMG_0000.jpg"))).size()) / 1e6, cores, std::max(1, QThread::idealThreadCount()));
    const std::string peer = "vipsthumbnail -s 128, a process per core";
    RunPairedRounds({"100 thumbnails of 4000x3000 without EXIF thumbnails", 0.8, 5, 1},
                    SelfJob("TThumbReader", "reader", {plain.toStdString(), std::to_string(cores)}),
                    SelfJob(peer, "vips", {plain.toStdString(), out}));
    RunPairedRounds({"100 thumbnails of 4000x3000 with EXIF thumbnails", 1.0, 5, 1},
                    SelfJob("TThumbReader", "reader", {exif.toStdString(), std::to_string(cores)}),
                    SelfJob(peer, "vips", {exif.toStdString(), out}));
    if (cores > 2 && HasProgram("taskset")) {
        std::printf("the same on two processors, as on a two-core machine\n\n");
        RunPairedRounds({"100 thumbnails of 4000x3000 without EXIF thumbnails, two processors", 0.8, 5, 1},
                        OnProcessors(SelfJob("TThumbReader", "reader", {plain.toStdString(), "2"}), "0,1"),
                        OnProcessors(SelfJob(peer, "vips", {plain.toStdString(), out}), "0,1"));
    }
    return 0;
}
