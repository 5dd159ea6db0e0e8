#include "viewer/webgallery/WebGalleryMedia.h"

#include "foundation/documents/SlideShow4.h"
#include "foundation/documents/SlideShowUtils4.h"
#include "imaging/codecs/QvJpegGraphic.h"
#include "imaging/core/GraphicDetails.h"
#include "imaging/core/QvGraphicRegistry.h"
#include "platform/threads/WorkerThreads.h"
#include "platform/vcl/Classes.h"
#include "platform/vclgraphics/VclGraphics.h"
#include "viewer/output/BuildReads.h"
#include "viewer/output/Deploy.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

int WebGalleryConversionThreads = 0;

namespace {

constexpr int kMostThreads = 8;
constexpr uint8_t kJpegQuality = 80;
// How long the writing thread waits for a finished picture before it looks at the stop request.
constexpr std::chrono::milliseconds kStopPoll{250};

// What the threads need of one TConvertSettings, copied before they start.
struct TCopySpec {
    bool convert = false;
    bool resize = false;
    int width = 0;
    int height = 0;
    TColor background = 0xFFFFFF;
    bool antiAlias = false;

    explicit TCopySpec(const TConvertSettings* settings)
        : convert(settings->ConvertImages())
        , resize(settings->ResizeImages())
        , width(settings->ImageWidth())
        , height(settings->ImageHeight())
        , background(settings->BkColor())
        , antiAlias(settings->UseAntiAliasing())
    {
    }

    // Fitted before the picture is turned, so a quarter turn fits it into the box turned too.
    TSize Box(TSlideRotation rotation) const
    {
        const bool quarter = rotation == sr90Right || rotation == sr90Left;
        return quarter ? TSize{height, width} : TSize{width, height};
    }
};

// One picture file in one turn: the two files made of it.
struct TJob {
    QString source;
    TSlideRotation rotation = srNone;
    QString picture;  // name inside Images
    QString thumb;    // name inside Thumbs
};

struct TResult {
    size_t job = 0;
    QByteArray picture;  // the converted JPEG files
    QByteArray thumb;
    std::exception_ptr error;
};

QString WithExtension(const QString& name, const QString& extension)
{
    if (extension.isEmpty())
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    return (dot < 0 ? name : name.left(dot)) + extension;
}

// Decodes that a stop request cuts short: the JPEG pictures being loaded.
class TLoads {
public:
    void Add(TQvJpegGraphic* jpeg)
    {
        std::lock_guard lock(mutex_);
        loads_.push_back(jpeg);
        if (stopped_)
            jpeg->Terminate();
    }
    void Remove(TQvJpegGraphic* jpeg)
    {
        std::lock_guard lock(mutex_);
        loads_.erase(std::find(loads_.begin(), loads_.end(), jpeg));
    }
    void StopAll()
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        for (TQvJpegGraphic* jpeg : loads_)
            jpeg->Terminate();
    }

private:
    std::mutex mutex_;
    std::vector<TQvJpegGraphic*> loads_;
    bool stopped_ = false;
};

// Loads the picture once for both copies: reduced, where JPEG can, only as far as the larger
// copy allows (as LoadPictureForFittedCopy does for one copy). Only converted copies need it.
void LoadForCopies(TPicture& picture, const TJob& job, const TCopySpec& pictureSpec, const TCopySpec& thumbSpec,
    TLoads& loads)
{
    int width = 0, height = 0;
    bool fitted = true;
    for (const TCopySpec* spec : {&pictureSpec, &thumbSpec}) {
        if (!spec->convert)
            continue;
        fitted = fitted && spec->resize && spec->antiAlias;
        const TSize box = spec->Box(job.rotation);
        width = std::max(width, box.cx);
        height = std::max(height, box.cy);
    }
    if (!fitted || GraphicClassForFile(job.source) != GraphicClassOf<TQvJpegGraphic>()) {
        picture.LoadFromFile(job.source);
        return;
    }
    auto jpeg = std::make_unique<TQvJpegGraphic>();
    jpeg->SetFittedLoadSize(TSize{width, height});
    loads.Add(jpeg.get());
    try {
        jpeg->LoadFromFile(job.source);
    } catch (...) {
        loads.Remove(jpeg.get());
        throw;
    }
    loads.Remove(jpeg.get());
    picture.AdoptGraphic(jpeg.release());
}

QByteArray EncodeCopy(TGraphic* graphic, const TCopySpec& spec, TSlideRotation rotation)
{
    const TSize box = spec.Box(rotation);
    std::unique_ptr<TQvJpegGraphic> jpeg(
        CreateResizedJpeg(graphic, spec.resize, box.cx, box.cy, spec.background, kJpegQuality, spec.antiAlias));
    RotateSlideGraphic(jpeg.get(), rotation);
    TMemoryStream stream;
    jpeg->SaveToStream(&stream);
    return stream.ToByteArray();
}

TResult Convert(size_t index, const TJob& job, const TCopySpec& pictureSpec, const TCopySpec& thumbSpec, TLoads& loads)
{
    TResult result;
    result.job = index;
    try {
        if (pictureSpec.convert || thumbSpec.convert) {
            TPicture picture;
            LoadForCopies(picture, job, pictureSpec, thumbSpec, loads);
            if (pictureSpec.convert)
                result.picture = EncodeCopy(picture.Graphic(), pictureSpec, job.rotation);
            if (thumbSpec.convert)
                result.thumb = EncodeCopy(picture.Graphic(), thumbSpec, job.rotation);
        }
    } catch (...) {
        result.error = std::current_exception();
    }
    return result;
}

// The conversion threads: each takes the next job and hands its result over; they end when the
// jobs run out or when asked to stop: a JPEG decode in hand is cut short, other work finishes.
class TConverters {
public:
    TConverters(const std::vector<TJob>& jobs, const TCopySpec& pictureSpec, const TCopySpec& thumbSpec)
        : jobs_(jobs)
        , pictureSpec_(pictureSpec)
        , thumbSpec_(thumbSpec)
    {
        const int cores = std::min(kMostThreads, std::max(1, QThread::idealThreadCount()));
        const int wanted = WebGalleryConversionThreads > 0 ? WebGalleryConversionThreads : cores;
        const size_t count = std::min(size_t(wanted), jobs.size());
        threads_.reserve(count);
        for (size_t i = 0; i < count; ++i)
            if (!StartThread(threads_, [this] { Run(); }))
                break;
    }

    ~TConverters()
    {
        stop_ = true;
        loads_.StopAll();
        for (std::thread& thread : threads_)
            thread.join();
    }

    TConverters(const TConverters&) = delete;
    TConverters& operator=(const TConverters&) = delete;

    // The next finished result, or false when none came within the wait.
    bool Take(TResult& result, std::chrono::milliseconds wait)
    {
        std::unique_lock lock(mutex_);
        if (!finished_.wait_for(lock, wait, [this] { return !results_.empty(); }))
            return false;
        result = std::move(results_.front());
        results_.pop_front();
        return true;
    }

private:
    void Run()
    {
        while (!stop_) {
            const size_t index = next_++;
            if (index >= jobs_.size())
                return;
            TResult result = Convert(index, jobs_[index], pictureSpec_, thumbSpec_, loads_);
            {
                std::lock_guard lock(mutex_);
                results_.push_back(std::move(result));
            }
            finished_.notify_one();
        }
    }

    const std::vector<TJob>& jobs_;
    const TCopySpec pictureSpec_;
    const TCopySpec thumbSpec_;
    std::atomic<size_t> next_{0};
    std::atomic<bool> stop_{false};
    TLoads loads_;
    std::mutex mutex_;
    std::condition_variable finished_;
    std::deque<TResult> results_;
    std::vector<std::thread> threads_;
};

void WriteCopy(IStorage* storage, const QString& name, bool converted, const QByteArray& bytes, const QString& source,
    ITerminable* task)
{
    if (!converted) {
        CopyFileToStorage(storage, source, name, task);
        return;
    }
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    stream.SetPosition(0);
    WriteStreamToStorage(storage, &stream, name);
}

// Names every slide's two files; a slide repeating an earlier file in the same turn gets its
// names and no job of its own. A turned slide keeps apart from the same file unturned.
std::vector<TJob> AssignGalleryNames(const TSlideShow& show, const TCopySpec& pictureSpec,
    const TCopySpec& thumbSpec, const TNamingSettings* naming, TGalleryMediaNames& names)
{
    const QString pictureExt = pictureSpec.convert ? QStringLiteral(".jpg") : QString();
    const QString thumbExt = thumbSpec.convert ? QStringLiteral(".jpg") : QString();
    TStringList keys, pictures, thumbs;
    std::vector<TJob> jobs;
    for (int i = 0; i < show.Count(); ++i) {
        const TSlideItem* slide = show.Items(i);
        const QString file = slide->FileName();
        if (file.isEmpty()) {
            names.pictures.append(QString());
            names.thumbs.append(QString());
            continue;
        }
        const TSlideRotation rotation = pictureSpec.convert || thumbSpec.convert ? slide->Rotation() : srNone;
        const QString key = rotation == srNone ? file : file + QChar(0) + QString::number(int(rotation));
        const QString name = LocalFilePart(file);
        const QString picture
            = MakeUniqueOutputName(key, WithExtension(name, pictureExt), &keys, &pictures, naming);
        const QString thumb = MakeUniqueOutputName(key, WithExtension(name, thumbExt), &keys, &thumbs, naming);
        if (keys.IndexOf(key) < 0)
            jobs.push_back(TJob{file, rotation, picture, thumb});
        keys.Add(key);
        pictures.Add(picture);
        thumbs.Add(thumb);
        names.pictures.append(picture);
        names.thumbs.append(thumb);
    }
    return jobs;
}

} // namespace

TGalleryMediaNames WriteGalleryMedia(IStorage* Images, IStorage* Thumbs, const TSlideShow& Show,
    const TWebGallerySettings* Settings, ITerminable* Task, const TTaskProgressEvent& OnProgress,
    const TNamingSettings* Naming)
{
    const TCopySpec pictureSpec(Settings->ImageConvertSettings());
    const TCopySpec thumbSpec(Settings->ThumbnailConvertSettings());
    TGalleryMediaNames names;
    const std::vector<TJob> jobs = AssignGalleryNames(Show, pictureSpec, thumbSpec, Naming, names);

    Report(OnProgress, 0, 0);
    TConverters converters(jobs, pictureSpec, thumbSpec);
    for (size_t written = 0; written < jobs.size();) {
        TResult result;
        if (!converters.Take(result, kStopPoll)) {
            CheckTerminated(Task);
            continue;
        }
        if (result.error)
            std::rethrow_exception(result.error);
        const TJob& job = jobs[result.job];
        // Noted here: the conversion threads read it outside the build's record.
        NoteBuildRead(job.source);
        CheckTerminated(Task);
        WriteCopy(Images, job.picture, pictureSpec.convert, result.picture, job.source, Task);
        CheckTerminated(Task);
        WriteCopy(Thumbs, job.thumb, thumbSpec.convert, result.thumb, job.source, Task);
        ++written;
        Report(OnProgress, 1, uint8_t(written * 100 / jobs.size()));
    }
    Report(OnProgress, 2, 100);
    return names;
}
