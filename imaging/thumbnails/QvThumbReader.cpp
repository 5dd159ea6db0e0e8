#include "imaging/thumbnails/QvThumbReader.h"

#include "imaging/thumbnails/QvThumbUtils.h"
#include "platform/vcl/GraphicsQt.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

// ---- TThumbQueue -------------------------------------------------------------------------------

// The walk over the rows, shared by the workers of one Start: each worker asks for the next row
// and says when it is done with it. The order is the one a single worker walks: before each row,
// a change of the current index starts a sweep from the new current row to the end (given up as
// soon as the index changes again), and the main sweep goes on after it. The first row of the
// walk and of each jump is made alone, so that it shows first; after it the workers share the
// rows. A row that another worker is still busy with is passed over: that worker finishes it.
// Any worker thread; the current index is also written by the GUI thread.
class TThumbQueue {
public:
    explicit TThumbQueue(int CurrentIndex)
        : currentIndex_(CurrentIndex)
    {
    }

    void SetCurrentIndex(int Index) { currentIndex_.store(Index, std::memory_order_relaxed); }
    int CurrentIndex() const { return currentIndex_.load(std::memory_order_relaxed); }

    // The row count read by the first worker; the rows do not change while the workers run.
    void SetCount(int Count)
    {
        std::lock_guard lock(mutex_);
        if (count_ >= 0)
            return;
        count_ = std::max(Count, 0);
        busy_.assign(size_t(count_), false);
    }

    static constexpr int kWalkOver = -1;
    static constexpr int kWait = -2;

    // The next row to work on; kWalkOver when there is none left; kWait while the first row of
    // the walk or of a jump is still being made: that row is the one the user looks at, and it
    // shows first.
    int Next()
    {
        std::lock_guard lock(mutex_);
        if (head_ >= 0)
            return kWait;
        for (;;) {
            const int current = CurrentIndex();
            if (current != lastSeen_) {
                lastSeen_ = current;
                sweep_ = current >= 0 && current < count_ ? current : -1;
                headNext_ = sweep_ >= 0;
            }
            int index = -1;
            if (sweep_ >= 0 && sweep_ < count_)
                index = sweep_++;
            else if (main_ < count_)
                index = main_++;
            else
                return kWalkOver;
            if (!busy_[size_t(index)]) {
                busy_[size_t(index)] = true;
                ++busyCount_;
                if (std::exchange(headNext_, false))
                    head_ = index;
                return index;
            }
        }
    }

    void Done(int Index)
    {
        {
            std::lock_guard lock(mutex_);
            busy_[size_t(Index)] = false;
            --busyCount_;
            if (head_ == Index)
                head_ = -1;
        }
        changed_.notify_all();
    }

    // Waits a little for a row to be done.
    void WaitForChange(std::chrono::milliseconds wait)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, wait);
    }

    // True when no row is being worked on; otherwise waits a little for a change first.
    bool WaitUntilIdle(std::chrono::milliseconds wait)
    {
        std::unique_lock lock(mutex_);
        if (busyCount_ == 0)
            return true;
        changed_.wait_for(lock, wait, [this] { return busyCount_ == 0; });
        return false;
    }

private:
    std::atomic<int> currentIndex_;
    std::mutex mutex_;
    int count_ = -1;
    int lastSeen_ = 0;  // a current index other than 0 kept from before a restart is served first
    int sweep_ = -1;
    int main_ = 0;
    std::vector<bool> busy_;
    int busyCount_ = 0;
    bool headNext_ = true;  // the next row handed out is served alone
    int head_ = -1;
    std::condition_variable changed_;
};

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

int TThumbReader::DefaultThreadCount()
{
    return std::clamp(QThread::idealThreadCount(), 1, 8);
}

void TThumbReader::SetThreadCount(int Value)
{
    threadCount_ = std::clamp(Value, 1, 8);
}

void TThumbReader::Start()
{
    Stop();
    auto queue = std::make_shared<TThumbQueue>(currentIndex_);
    // The workers may not touch the GUI palette: they get the colour as a plain value.
    const TColor color = ColorToRGB(backgroundColor_);
    for (int i = 0; i < threadCount_; ++i) {
        threads_.push_back(new TThumbThread(this, thumbSize_, color, antiAliasingType_, queue, i == 0));
        if (priority_ != TThreadPriority::tpNormal)
            threads_.back()->SetPriority(priority_);
    }
    for (TThumbThread* thread : threads_)
        thread->Resume();
}

void TThumbReader::Stop()
{
    const std::vector<TThumbThread*> threads = std::exchange(threads_, {});
    // None takes another row while the others are waited for.
    for (TThumbThread* thread : threads)
        thread->Terminate();
    for (TThumbThread* thread : threads) {
        // Called from inside one of this worker's synchronised calls, waiting for the worker
        // would wait for this very call to return: let it end on its own instead.
        if (thread->InSynchronizedCall())
            thread->Abandon();
        else
            delete thread;
    }
}

bool TThumbReader::IsRunning() const
{
    return std::any_of(threads_.begin(), threads_.end(), [](TThumbThread* thread) { return thread->Running(); });
}

void TThumbReader::SetCurrentIndex(int Index)
{
    currentIndex_ = Index;
    if (!threads_.empty())
        threads_.front()->SetCurrentIndex(Index);
}

void TThumbReader::SetPriority(TThreadPriority Value)
{
    priority_ = Value;
    for (TThumbThread* thread : threads_)
        thread->SetPriority(Value);
}

// ---- TThumbThread ------------------------------------------------------------------------------

TThumbThread::TThumbThread(TThumbReader* Reader, const TSize& ThumbSize, TColor BackgroundColor,
    TAntiAliasingType AntiAliasingType, std::shared_ptr<TThumbQueue> Queue, bool Leads)
    : TQvThread(true)
    , reader_(Reader)
    , list_(Reader->List())
    , onLoadThumbnail_(Reader->OnLoadThumbnail())
    , onGetFileInfo_(Reader->OnGetFileInfo())
    , thumbSize_(ThumbSize)
    , backgroundColor_(BackgroundColor)
    , antiAliasingType_(AntiAliasingType)
    , queue_(std::move(Queue))
    , leads_(Leads)
{
}

TThumbThread::~TThumbThread() = default;

void TThumbThread::SetCurrentIndex(int Index)
{
    queue_->SetCurrentIndex(Index);
}

int TThumbThread::CurrentIndex() const
{
    return queue_->CurrentIndex();
}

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
    if (Terminated())
        return;
    queue_->SetCount(count_);
    while (!Terminated()) {
        const int index = queue_->Next();
        if (index == TThumbQueue::kWait) {
            queue_->WaitForChange(std::chrono::milliseconds(20));
            continue;
        }
        if (index < 0) {
            // The first worker's run ends with the walk: it waits for the rows still being
            // worked on (a jump meanwhile may give it rows again).
            if (!leads_ || queue_->WaitUntilIdle(std::chrono::milliseconds(20)))
                return;
            continue;
        }
        struct Release {
            TThumbQueue& queue;
            int index;
            ~Release() { queue.Done(index); }
        } release{*queue_, index};
        ProcessItem(index);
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
