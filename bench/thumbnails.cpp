// Thumbnails of a folder of 100 camera-sized JPEGs (4000 x 3000, 4:2:0, quality 90) at 128
// pixels: once with EXIF thumbnails (160 x 120) in the files and once without, through the
// thumbnail reader as a list would run it (one worker thread, the owner's callback taking the
// embedded thumbnail when there is one and otherwise the picture, which libjpeg decodes reduced
// to the least of 1/2, 1/4, 1/8 that still covers the thumbnail), side by side with
// `vipsthumbnail -s 128` on the same folder. vipsthumbnail's figure includes starting the program
// once per folder and writing its 100 small JPEGs. Goals: no slower than vipsthumbnail with EXIF
// thumbnails, within 2 x without.

#include "imaging/core/QvGraphicRegistry.h"
#include "imaging/codecs/QvJpegGraphic.h"
#include "imaging/thumbnails/QvThumbReader.h"
#include "imaging/thumbnails/QvThumbUtils.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int kWidth = 4000, kHeight = 3000, kFiles = 100, kVariants = 4;
constexpr int kExifWidth = 160, kExifHeight = 120;
constexpr TSize kThumbSize { 128, 128 };

uint32_t PhotoLike(int x, int y, int w, int h, int variant)
{
    uint32_t seed = uint32_t(x + variant) * 73856093u ^ uint32_t(y) * 19349663u;
    seed ^= seed >> 13;
    seed *= 0x5bd1e995u;
    const int noise = int(seed >> 28) - 8;
    auto clamp = [](int v) { return uint32_t(std::max(0, std::min(255, v))); };
    const int r = 255 * x / w, g = 255 * y / h;
    const int b = int(128 + 100 * std::sin((x + 40 * variant) * 0.05 * 4000 / w) * std::cos(y * 0.03 * 3000 / h));
    return clamp(b + noise) | clamp(g + noise) << 8 | clamp(r + noise) << 16 | 0xFF000000u;
}

QByteArray EncodeJpeg(int w, int h, int variant)
{
    TQvJpegGraphic picture;
    picture.NewImage(w, h, TDibPixelFormat::dpf32Bit, nullptr, 72, 72);
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<uint32_t*>(picture.ScanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = PhotoLike(x, y, w, h, variant);
    }
    picture.SetQuality(90);
    TMemoryStream stream;
    picture.SaveToStream(&stream);
    return QByteArray(reinterpret_cast<const char*>(stream.Memory()), int(stream.Size()));
}

void PutU16(QByteArray& out, uint16_t v)
{
    out.append(char(v & 0xFF)).append(char(v >> 8));
}
void PutU32(QByteArray& out, uint32_t v)
{
    PutU16(out, uint16_t(v & 0xFFFF));
    PutU16(out, uint16_t(v >> 16));
}
void PutEntry(QByteArray& out, uint16_t tag, uint16_t type, uint32_t value)
{
    PutU16(out, tag);
    PutU16(out, type);
    PutU32(out, 1);
    PutU32(out, value);
}

// The file with an APP1 "Exif" segment right after the start of image, as cameras write it: an
// Intel-order TIFF block whose first directory holds the orientation and whose second directory
// points to the JPEG thumbnail.
QByteArray WithExifThumbnail(const QByteArray& jpeg, const QByteArray& thumbnail)
{
    QByteArray tiff("II*\0", 4);
    PutU32(tiff, 8);
    PutU16(tiff, 1); // IFD0 at 8: one entry, then the offset of IFD1
    PutEntry(tiff, 0x0112, 3, 1);
    PutU32(tiff, 26);
    PutU16(tiff, 3); // IFD1 at 26: compression, thumbnail offset and length
    PutEntry(tiff, 0x0103, 3, 6);
    PutEntry(tiff, 0x0201, 4, 68);
    PutEntry(tiff, 0x0202, 4, uint32_t(thumbnail.size()));
    PutU32(tiff, 0);
    tiff.append(thumbnail);
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    const int length = body.size() + 2;
    segment.append(char(length >> 8)).append(char(length & 0xFF));
    return jpeg.left(2) + segment + body + jpeg.mid(2);
}

struct Folders {
    QTemporaryDir dir;
    QString exif, plain;
    QStringList exifFiles, plainFiles;

    Folders()
    {
        exif = dir.filePath(QStringLiteral("exif"));
        plain = dir.filePath(QStringLiteral("plain"));
        QDir().mkpath(exif);
        QDir().mkpath(plain);
        std::vector<QByteArray> pictures, thumbnails;
        for (int v = 0; v < kVariants; ++v) {
            pictures.push_back(EncodeJpeg(kWidth, kHeight, v));
            thumbnails.push_back(EncodeJpeg(kExifWidth, kExifHeight, v));
        }
        for (int i = 0; i < kFiles; ++i) {
            const QString name = QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            const size_t v = size_t(i % kVariants);
            exifFiles << Write(exif + QLatin1Char('/') + name, WithExifThumbnail(pictures[v], thumbnails[v]));
            plainFiles << Write(plain + QLatin1Char('/') + name, pictures[v]);
        }
    }

    static QString Write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
        return path;
    }
};

Folders& TheFolders()
{
    static Folders folders;
    return folders;
}

// The reader needs the GUI thread's event loop for its synchronised calls.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "bench_thumbnails";
    static char* argv[] = { name, nullptr };
    static std::unique_ptr<QGuiApplication> app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return std::make_unique<QGuiApplication>(argc, argv);
    }();
    RegisterQvJpegGraphic();
}

class Item : public IThumbItem {
public:
    explicit Item(QString file)
        : file_(std::move(file))
    {
    }
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return FindListedInterface<IThumbItem>(this, iid, object) ? S_OK : E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    QString GetFileName() override { return file_; }
    TSize GetThumbSize() override { return size_; }
    void SetThumbSize(const TSize& Size) override { size_ = Size; }
    TColor GetBackgroundColor() override { return color_; }
    void SetBackgroundColor(TColor Color) override { color_ = Color; }
    TDateTime GetFileDate() override { return date_; }
    void SetFileDate(TDateTime Date) override { date_ = Date; }
    void SaveThumbnail(TBitmap* Bitmap) override { thumb_ = Bitmap->Image().copy(); }
    void LoadThumbnail(TBitmap* Bitmap) override { Bitmap->SetImage(thumb_); }
    bool IsEmpty() override { return thumb_.isNull(); }
    bool GetInvalid() override { return false; }
    void Clear() override { thumb_ = QImage(); }
    void Lock() override { mutex_.lock(); }
    void Unlock() override { mutex_.unlock(); }
    void Changed() override { }
    const QImage& Thumb() const { return thumb_; }

private:
    QString file_;
    TSize size_;
    TColor color_ = clNone;
    TDateTime date_ = 0;
    QImage thumb_;
    std::mutex mutex_;
};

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
    std::unique_ptr<TGraphic> graphic(graphicClass->Create());
    // Only a thumbnail is made of it: libjpeg may decode it reduced.
    if (auto* jpeg = dynamic_cast<TQvJpegGraphic*>(graphic.get()))
        jpeg->SetMinimumLoadSize(Size);
    graphic->LoadFromFile(FileName);
    Picture->AdoptGraphic(graphic.release());
}

double RunReader(const QStringList& files)
{
    List list(files);
    TThumbReader reader(&list, LoadForThumbnail, nullptr);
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
    const auto start = std::chrono::steady_clock::now();
    reader.Start();
    poll.start();
    loop.exec();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const auto& item : list.items)
        if (item->Thumb().width() != 128)
            std::abort();
    return seconds;
}

double RunVips(const QString& folder, const QStringList& files, QString& error)
{
    QTemporaryDir out;
    QProcess process;
    QStringList args { QStringLiteral("-s"), QStringLiteral("128"), QStringLiteral("-o"),
        out.filePath(QStringLiteral("%s.jpg")) };
    args << files;
    process.setWorkingDirectory(folder);
    const auto start = std::chrono::steady_clock::now();
    process.start(QStringLiteral("vipsthumbnail"), args);
    process.waitForFinished(-1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        error = QString::fromLocal8Bit(process.readAllStandardError());
    return seconds;
}

enum Kind { kExif = 0, kPlain = 1 };
double g_ours[2] = {}, g_vips[2] = {};

void BM_TThumbReader(benchmark::State& state)
{
    EnsureApplication();
    const Kind kind = Kind(state.range(0));
    const QStringList& files = kind == kExif ? TheFolders().exifFiles : TheFolders().plainFiles;
    double total = 0;
    for (auto _ : state) {
        const double seconds = RunReader(files);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    g_ours[kind] = total / double(state.iterations());
    state.SetLabel(kind == kExif ? "with EXIF thumbnails" : "without");
}

void BM_vipsthumbnail(benchmark::State& state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail")).isEmpty()) {
        state.SkipWithError("needs vipsthumbnail");
        return;
    }
    const Kind kind = Kind(state.range(0));
    const QString folder = kind == kExif ? TheFolders().exif : TheFolders().plain;
    const QStringList& files = kind == kExif ? TheFolders().exifFiles : TheFolders().plainFiles;
    double total = 0;
    for (auto _ : state) {
        QString error;
        const double seconds = RunVips(folder, files, error);
        if (!error.isEmpty()) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    g_vips[kind] = total / double(state.iterations());
    state.SetLabel(kind == kExif ? "with EXIF thumbnails" : "without");
}

void BM_Ratio(benchmark::State& state)
{
    for (auto _ : state) { }
    const char* names[2] = { "with EXIF thumbnails", "without EXIF thumbnails" };
    const double goals[2] = { 1.0, 2.0 };
    for (int kind = 0; kind < 2; ++kind) {
        if (g_vips[kind] <= 0)
            continue;
        std::printf("%s: TThumbReader %.0f ms, vipsthumbnail %.0f ms for %d files: %.2f x vipsthumbnail (goal %.1f)\n",
            names[kind], g_ours[kind] * 1000, g_vips[kind] * 1000, kFiles, g_ours[kind] / g_vips[kind], goals[kind]);
    }
}

} // namespace

BENCHMARK(BM_TThumbReader)->Arg(kExif)->Arg(kPlain)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_vipsthumbnail)->Arg(kExif)->Arg(kPlain)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Ratio)->Iterations(1);
