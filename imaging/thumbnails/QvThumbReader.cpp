#include "imaging/thumbnails/QvThumbReader.h"

#include "imaging/thumbnails/QvThumbUtils.h"
#include "platform/vcl/GraphicsQt.h"

#include <memory>
#include <utility>

// ---- TThumbInfo --------------------------------------------------------------------------------

void TThumbInfo::Assign(IThumbItem* Item)
{
    if (!Item) {
        Clear();
        return;
    }
    FileName = Item->GetFileName();
    ThumbSize = Item->GetThumbSize();
    BackgroundColor = Item->GetBackgroundColor();
    FileDate = Item->GetFileDate();
    IsEmpty = Item->IsEmpty();
    Invalid = Item->GetInvalid();
}

void TThumbInfo::Clear()
{
    *this = TThumbInfo();
}

// ---- TThumbReader ------------------------------------------------------------------------------

TThumbReader::TThumbReader(IThumbList* List, TLoadThumbnailEvent OnLoadThumbnail, TGetFileInfoEvent OnGetFileInfo)
    : list_(ComPtr<IThumbList>::Retain(List))
    , onLoadThumbnail_(std::move(OnLoadThumbnail))
    , onGetFileInfo_(std::move(OnGetFileInfo))
{
}

TThumbReader::~TThumbReader()
{
    Stop();
    list_ = nullptr;
}

void TThumbReader::Start()
{
    Stop();
    // The worker may not touch the GUI palette: it gets the colour as a plain value.
    thread_ = new TThumbThread(this, thumbSize_, ColorToRGB(backgroundColor_), antiAliasingType_, currentIndex_);
    if (priority_ != TThreadPriority::tpNormal)
        thread_->SetPriority(priority_);
    thread_->Resume();
}

void TThumbReader::Stop()
{
    TThumbThread* thread = std::exchange(thread_, nullptr);
    if (!thread)
        return;
    // Called from inside one of the worker's synchronised calls, waiting for the worker would
    // wait for this very call to return: let it end on its own instead.
    if (thread->InSynchronizedCall()) {
        thread->Abandon();
        return;
    }
    delete thread;
}

bool TThumbReader::IsRunning() const
{
    return thread_ && thread_->Running();
}

void TThumbReader::SetCurrentIndex(int Index)
{
    currentIndex_ = Index;
    if (thread_)
        thread_->SetCurrentIndex(Index);
}

void TThumbReader::SetPriority(TThreadPriority Value)
{
    priority_ = Value;
    if (thread_)
        thread_->SetPriority(Value);
}

// ---- TThumbThread ------------------------------------------------------------------------------

TThumbThread::TThumbThread(TThumbReader* Reader, const TSize& ThumbSize, TColor BackgroundColor,
    TAntiAliasingType AntiAliasingType, int CurrentIndex)
    : TQvThread(true)
    , reader_(Reader)
    , list_(Reader->List())
    , onLoadThumbnail_(Reader->OnLoadThumbnail())
    , onGetFileInfo_(Reader->OnGetFileInfo())
    , thumbSize_(ThumbSize)
    , backgroundColor_(BackgroundColor)
    , antiAliasingType_(AntiAliasingType)
    , currentIndex_(CurrentIndex)
{
}

TThumbThread::~TThumbThread() = default;

void TThumbThread::Abandon()
{
    SetFreeOnTerminate(true);
    Terminate();
}

void TThumbThread::Execute()
{
    // No per-thread component-object set-up exists on this platform.
    struct ClearRunning {
        std::atomic<bool>& flag;
        ~ClearRunning() { flag.store(false, std::memory_order_release); }
    } clearRunning { running_ };
    Walk();
}

void TThumbThread::SyncUnlessTerminated(const std::function<void()>& method)
{
    if (Terminated())
        return;
    Synchronize([&] {
        if (Terminated())
            return;
        ++syncDepth_;
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave { syncDepth_ };
        method();
    });
}

void TThumbThread::Walk()
{
    count_ = 0;
    SyncUnlessTerminated([this] { count_ = list_ ? list_->GetCount() : 0; });
    // A current index other than 0 (kept by the reader from before a restart) is served first.
    int lastSeen = 0;
    for (int i = 0; i < count_; ++i) {
        if (Terminated())
            return;
        for (int current = CurrentIndex(); current != lastSeen; current = CurrentIndex()) {
            lastSeen = current;
            if (current < 0 || current >= count_)
                continue;
            for (int j = current; j < count_ && CurrentIndex() == lastSeen; ++j) {
                if (Terminated())
                    return;
                ProcessItem(j);
            }
        }
        ProcessItem(i);
    }
}

TDateTime TThumbThread::FileDateOf(const QString& FileName)
{
    int64_t size = 0;
    TDateTime date = 0;
    if (onGetFileInfo_) {
        // A file that cannot be looked at keeps the date unknown; the walk goes on.
        try {
            onGetFileInfo_(reader_, FileName, size, date);
        } catch (...) {
            date = 0;
        }
    }
    return date;
}

bool TThumbThread::IsStale()
{
    if (info_.IsEmpty || info_.Invalid)
        return true;
    if (info_.ThumbSize.cx != thumbSize_.cx || info_.ThumbSize.cy != thumbSize_.cy)
        return true;
    if (info_.BackgroundColor != backgroundColor_)
        return true;
    return info_.FileDate != FileDateOf(info_.FileName);
}

void TThumbThread::ProcessItem(int Index)
{
    workIndex_.store(Index, std::memory_order_relaxed);
    item_ = nullptr;
    SyncUnlessTerminated([this, Index] {
        ComPtr<IThumbItem> item;
        list_->GetItem(Index, item);
        item_ = item.Get();
        info_.Assign(item_);
    });
    if (Terminated() || !item_ || !IsStale())
        return;

    std::unique_ptr<TBitmap> bitmap;
    {
        TPicture picture;
        if (onLoadThumbnail_) {
            try {
                onLoadThumbnail_(reader_, info_.FileName, &picture, thumbSize_, Index);
            } catch (...) {
                picture.SetGraphic(nullptr);
            }
        }
        // A picture that cannot be drawn leaves its row as it was, like one that cannot be loaded.
        if (picture.Graphic() && !Terminated()) {
            try {
                bitmap.reset(MakeThumbnailBitmap(picture.Graphic(), thumbSize_, backgroundColor_, antiAliasingType_));
            } catch (...) {
                bitmap.reset();
            }
        }
    }
    if (!bitmap)
        return;

    const TDateTime fileDate = FileDateOf(info_.FileName);
    item_->Lock();
    try {
        item_->SaveThumbnail(bitmap.get());
        item_->SetThumbSize(thumbSize_);
        item_->SetBackgroundColor(backgroundColor_);
        item_->SetFileDate(fileDate);
    } catch (...) {
        item_->Unlock();
        throw;
    }
    item_->Unlock();
    SyncUnlessTerminated([this] { item_->Changed(); });
}
