#include "imaging/thumbnails/QvPictureLoader.h"

#include "imaging/core/QvGraphicRegistry.h"
#include "imaging/core/QvGraphicUtils.h"

#include <QFileInfo>
#include <QObject>

#include <utility>

// ---- TLoadingThread ----------------------------------------------------------------------------

TLoadingThread::TLoadingThread(TPicture* Picture, const QString& FileName, TGraphic* Graphic)
    : TQvThread(true)
    , picture_(Picture)
    , graphic_(Graphic)
    , fileName_(FileName)
{
    // Asked here, on the GUI thread, so that stopping never has to query a graphic mid-decode.
    if (auto terminable = QueryGraphicInterface<ITerminable>(GraphicAsUnknown(graphic_.get())))
        terminable_ = terminable.Get();
}

TLoadingThread::~TLoadingThread() = default;

void TLoadingThread::StopGraphic()
{
    if (terminable_)
        terminable_->Terminate();
}

std::unique_ptr<TGraphic> TLoadingThread::TakeGraphic()
{
    if (!Finished() && Running())
        return nullptr;
    return loaded_.load(std::memory_order_acquire) ? std::move(graphic_) : nullptr;
}

void TLoadingThread::Execute()
{
    running_.store(true);
    // Pairs with Cancel, which terminates before it looks at the running flag: either this
    // thread sees the request, or the loader sees the load running and stops the graphic.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (Terminated()) {
        running_.store(false);
        return;
    }
    try {
        graphic_->LoadFromFile(fileName_);
        loaded_.store(!Terminated(), std::memory_order_release);
    } catch (...) {
        // A decoding error or a stopped decode: the picture stays empty.
    }
    running_.store(false, std::memory_order_release);
    if (!Terminated() && OnLoadEnded)
        OnLoadEnded();
}

// ---- TPictureLoader ----------------------------------------------------------------------------

TPictureLoader::TPictureLoader()
    : picture_(std::make_unique<TPicture>())
    , receiver_(std::make_unique<QObject>())
{
}

TPictureLoader::~TPictureLoader()
{
    Cancel();
}

void TPictureLoader::Load(const QString& FileName)
{
    Cancel();
    fileName_ = FileName;
    const TGraphicClass graphicClass = GraphicClassForFile(FileName);
    if (!graphicClass)
        throw EInvalidGraphic(QStringLiteral("Unknown picture file extension (.%1)").arg(QFileInfo(FileName).suffix()));
    picture_->SetGraphic(nullptr);

    std::unique_ptr<TGraphic> graphic(graphicClass->Create());
    thread_ = new TLoadingThread(picture_.get(), FileName, graphic.release());
    const uint64_t generation = ++generation_;
    QObject* receiver = receiver_.get();
    // The end of the load is posted, not synchronised: the GUI thread never has to serve the
    // worker while it stops it, and OnLoaded runs outside the worker's lifetime.
    thread_->OnLoadEnded = [this, receiver, generation] {
        QMetaObject::invokeMethod(
            receiver, [this, generation] { LoadEnded(generation); }, Qt::QueuedConnection);
    };
    if (priority_ != TThreadPriority::tpNormal)
        thread_->SetPriority(priority_);
    thread_->Resume();
}

void TPictureLoader::Cancel()
{
    if (!thread_)
        return;
    // Whatever the old thread still posts is stale from here on.
    ++generation_;
    TLoadingThread* thread = std::exchange(thread_, nullptr);
    thread->Terminate();
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (thread->Running())
        thread->StopGraphic();
    delete thread; // terminates and waits for the end of the load
}

void TPictureLoader::SetPriority(TThreadPriority Value)
{
    priority_ = Value;
    if (thread_)
        thread_->SetPriority(Value);
}

void TPictureLoader::LoadEnded(uint64_t Generation)
{
    if (Generation != generation_ || !thread_)
        return;
    // The thread posted this as its last step; it has left the graphic alone since.
    thread_->WaitFor();
    if (std::unique_ptr<TGraphic> graphic = thread_->TakeGraphic())
        picture_->AdoptGraphic(graphic.release());
    if (OnLoaded)
        OnLoaded(this, fileName_, picture_.get());
}
