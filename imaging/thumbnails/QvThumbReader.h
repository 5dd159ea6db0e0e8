#pragma once
// Thumbnails made in the background. A list view that shows thumbnails exposes itself as
// IThumbList and its rows as IThumbItem and owns a TThumbReader. The reader's worker thread walks
// the rows, skips those whose stored thumbnail still matches the size, colour and file date, asks
// the owner to load each picture (OnLoadThumbnail: an embedded thumbnail or the whole picture),
// makes the thumbnail bitmap and stores it in the row. The user's current row is served first.
//
// Threads: the reader is made, driven and destroyed on the GUI thread. The worker reads the list
// and the rows' facts, and calls each row's Changed, on the GUI thread through synchronised
// calls; it writes a row's thumbnail and facts on its own thread inside the row's Lock/Unlock.
// OnLoadThumbnail and OnGetFileInfo are called on the worker thread.
//
// Owners stop the reader before any change of their rows and start it again afterwards. Stop
// never deadlocks with a worker that waits for the GUI thread, also when it is called from inside
// one of the worker's synchronised calls (a row's Changed, for example).

#include "foundation/documents/QvGraphicInterfaces.h"
#include "foundation/threads/QvThread.h"
#include "platform/com/ComBase.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vclgraphics/VclGraphics.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

class TThumbThread;


// One row of a list that shows thumbnails. Implementers do not count references.
class IThumbItem : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{251E8267-185C-4276-A3C4-04BD5F972441}");
    // The picture file.
    virtual QString GetFileName() = 0;
    // The size the stored thumbnail was made for.
    virtual TSize GetThumbSize() = 0;
    virtual void SetThumbSize(const TSize& Size) = 0;
    // The background the stored thumbnail was made with.
    virtual TColor GetBackgroundColor() = 0;
    virtual void SetBackgroundColor(TColor Color) = 0;
    // The file's date when the stored thumbnail was made.
    virtual TDateTime GetFileDate() = 0;
    virtual void SetFileDate(TDateTime Date) = 0;
    // Stores a copy of Bitmap as the thumbnail.
    virtual void SaveThumbnail(TBitmap* Bitmap) = 0;
    // Fills Bitmap with the stored thumbnail.
    virtual void LoadThumbnail(TBitmap* Bitmap) = 0;
    // No thumbnail stored.
    virtual bool IsEmpty() = 0;
    // The row asks to be redone.
    virtual bool GetInvalid() = 0;
    // Drops the thumbnail and its facts.
    virtual void Clear() = 0;
    // Guard the row while the worker writes it.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // The thumbnail was replaced: the view repaints the row and clears its invalid flag.
    virtual void Changed() = 0;

protected:
    ~IThumbItem() = default;
};

// A list that shows thumbnails. Implementers do not count references.
class IThumbList : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{A2957726-3F07-4B7A-8CDF-129868915563}");
    virtual int GetCount() = 0;
    // The row at Index, or empty.
    virtual void GetItem(int Index, ComPtr<IThumbItem>& Item) = 0;

protected:
    ~IThumbList() = default;
};

// A copy of one row's facts, taken on the GUI thread.
struct TThumbInfo {
    // A value no real colour has, so a default copy never matches a reader's colour.
    static constexpr TColor NoColor = TColor(0x1FFFFFFF);

    QString FileName;
    TSize ThumbSize { 0, 0 };
    TColor BackgroundColor = NoColor;
    TDateTime FileDate = 0;
    bool IsEmpty = true;
    bool Invalid = true;

    // Copies the six facts from the row; a null row gives the defaults.
    void Assign(IThumbItem* Item);
    // Restores the defaults.
    void Clear();
};

// Owns the worker that makes a list's thumbnails. GUI thread only.
class TThumbReader : public TObject {
public:
    TThumbReader(IThumbList* List, TLoadThumbnailEvent OnLoadThumbnail, TGetFileInfoEvent OnGetFileInfo);
    // Stops the worker and releases the list.
    ~TThumbReader() override;
    TThumbReader(const TThumbReader&) = delete;
    TThumbReader& operator=(const TThumbReader&) = delete;
    const char* className() const override { return "TThumbReader"; }

    // Stops a running worker and starts a new one with the present size, colour and
    // anti-aliasing type, beginning at the current index.
    void Start();
    // Stops and frees the worker.
    void Stop();
    // True while a worker exists and is inside its run.
    bool IsRunning() const;
    // The row the user looks at, served before the rest. Kept for the next worker as well.
    void SetCurrentIndex(int Index);
    int CurrentIndex() const { return currentIndex_; }

    IThumbList* List() const { return list_.Get(); }
    // The present worker, or null.
    TThumbThread* Thread() const { return thread_; }

    // Priority also changes a running worker at once; the other settings take effect at the
    // next Start.
    TThreadPriority Priority() const { return priority_; }
    void SetPriority(TThreadPriority Value);
    const TSize& ThumbSize() const { return thumbSize_; }
    void SetThumbSize(const TSize& Value) { thumbSize_ = Value; }
    TColor BackgroundColor() const { return backgroundColor_; }
    void SetBackgroundColor(TColor Value) { backgroundColor_ = Value; }
    TAntiAliasingType AntiAliasingType() const { return antiAliasingType_; }
    void SetAntiAliasingType(TAntiAliasingType Value) { antiAliasingType_ = Value; }

    const TLoadThumbnailEvent& OnLoadThumbnail() const { return onLoadThumbnail_; }
    const TGetFileInfoEvent& OnGetFileInfo() const { return onGetFileInfo_; }

private:
    ComPtr<IThumbList> list_;
    TThumbThread* thread_ = nullptr;
    TThreadPriority priority_ = TThreadPriority::tpNormal;
    TSize thumbSize_ { 64, 64 };
    TColor backgroundColor_ = clWindow;
    TAntiAliasingType antiAliasingType_ = TAntiAliasingType::atNone;
    int currentIndex_ = 0;
    TLoadThumbnailEvent onLoadThumbnail_;
    TGetFileInfoEvent onGetFileInfo_;
};

// The worker of a TThumbReader. Made suspended and destroyed by the reader on the GUI thread.
// The settings are a snapshot taken at creation, the colour already resolved to a plain value.
class TThumbThread : public TQvThread {
public:
    TThumbThread(TThumbReader* Reader, const TSize& ThumbSize, TColor BackgroundColor,
        TAntiAliasingType AntiAliasingType, int CurrentIndex);
    ~TThumbThread() override;
    const char* className() const override { return "TThumbThread"; }

    // Written by the GUI thread, read by the worker before each row.
    void SetCurrentIndex(int Index) { currentIndex_.store(Index, std::memory_order_relaxed); }
    int CurrentIndex() const { return currentIndex_.load(std::memory_order_relaxed); }
    bool Running() const { return running_.load(std::memory_order_acquire); }
    // The index of the row being worked on (-1 before the first).
    int WorkIndex() const { return workIndex_.load(std::memory_order_relaxed); }

    const TSize& ThumbSize() const { return thumbSize_; }
    TColor BackgroundColor() const { return backgroundColor_; }
    TAntiAliasingType AntiAliasingType() const { return antiAliasingType_; }

    // GUI thread: whether the GUI thread is inside one of this worker's synchronised calls now.
    bool InSynchronizedCall() const { return syncDepth_ > 0; }
    // GUI thread: lets a worker that is waiting for the GUI thread finish on its own and free
    // itself, touching neither its reader nor the list again.
    void Abandon();

protected:
    void Execute() override;

private:
    void Walk();
    void ProcessItem(int Index);
    bool IsStale();
    TDateTime FileDateOf(const QString& FileName);
    // Runs `method` on the GUI thread unless the worker was asked to stop.
    void SyncUnlessTerminated(const std::function<void()>& method);

    TThumbReader* reader_;
    IThumbList* list_; // not counted: the reader holds the list
    TLoadThumbnailEvent onLoadThumbnail_;
    TGetFileInfoEvent onGetFileInfo_;
    TSize thumbSize_;
    TColor backgroundColor_;
    TAntiAliasingType antiAliasingType_;
    // Set from creation (so a worker just started counts as running) until its run ends.
    std::atomic<bool> running_ { true };
    std::atomic<int> currentIndex_;
    int count_ = 0;
    std::atomic<int> workIndex_ { -1 };
    // Rows are not counted; the list keeps them while the worker runs (owners stop the reader
    // before changing rows).
    IThumbItem* item_ = nullptr;
    TThumbInfo info_;
    int syncDepth_ = 0; // GUI thread only
};
