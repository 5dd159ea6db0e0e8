#pragma once
// TPictureLoader: loads one picture file at a time on a background thread into a picture it owns,
// so that a preview stays responsive while large pictures decode. A new request cancels the
// running one; a picture class that answers ITerminable is told to stop decoding at once.
//
// Threads: the loader is made, used and destroyed on the GUI thread, and OnLoaded runs there.
// TLoadingThread only decodes the file into its own graphic (QImage work); the loader's picture is
// filled on the GUI thread when the load ends, so a cancelled load never touches it.

#include "foundation/documents/QvGraphicInterfaces.h"
#include "foundation/threads/QvThread.h"
#include "platform/vclgraphics/VclGraphics.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QObject;

// Loads one file into a graphic of its own. Made suspended on the GUI thread, which resumes it,
// may ask it to stop (StopGraphic, then delete) and takes the graphic once it has ended.
class TLoadingThread : public TQvThread {
public:
    // Takes ownership of Graphic. Picture is the target the loader fills; it is not owned.
    TLoadingThread(TPicture* Picture, const QString& FileName, TGraphic* Graphic);
    ~TLoadingThread() override;
    const char* className() const override { return "TLoadingThread"; }

    // True while the graphic is loading.
    bool Running() const { return running_.load(std::memory_order_acquire); }
    // Asks the graphic to stop decoding, when it answers ITerminable. Any thread.
    void StopGraphic();
    // The loaded graphic, once the thread has ended; null when loading failed or was stopped.
    std::unique_ptr<TGraphic> TakeGraphic();
    TPicture* Picture() const { return picture_; }
    const QString& FileName() const { return fileName_; }

    // Called on the loading thread when the load has ended (not when the thread was told to stop).
    std::function<void()> OnLoadEnded;

protected:
    void Execute() override;

private:
    TPicture* picture_;
    std::unique_ptr<TGraphic> graphic_;
    ITerminable* terminable_ = nullptr;
    QString fileName_;
    std::atomic<bool> running_ { false };
    std::atomic<bool> loaded_ { false };
};

class TPictureLoader : public TObject {
public:
    TPictureLoader();
    // Cancels a running load; OnLoaded is not called for it.
    ~TPictureLoader() override;
    TPictureLoader(const TPictureLoader&) = delete;
    TPictureLoader& operator=(const TPictureLoader&) = delete;
    const char* className() const override { return "TPictureLoader"; }

    // Cancels any running load and starts loading FileName. An extension no picture class reads
    // raises EInvalidGraphic "Unknown picture file extension (.%s)" and leaves the picture as it
    // was. Otherwise the picture is emptied and OnLoaded follows when the load ends (with an empty
    // picture when the file could not be read).
    void Load(const QString& FileName);
    // Stops a running load without calling OnLoaded for it; no effect without one.
    void Cancel();

    TThreadPriority Priority() const { return priority_; }
    void SetPriority(TThreadPriority Value);
    TPicture* Picture() const { return picture_.get(); }
    const QString& FileName() const { return fileName_; }

    // Runs on the GUI thread for the load that is still current. The handler may call Load or
    // Cancel; it must not free the loader.
    TLoadPictureEvent OnLoaded;

private:
    void LoadEnded(uint64_t Generation);

    QString fileName_;
    std::unique_ptr<TPicture> picture_;
    TLoadingThread* thread_ = nullptr;
    TThreadPriority priority_ = TThreadPriority::tpNormal;
    // Counts the requests; a load that ends delivers only when it is still the newest one.
    uint64_t generation_ = 0;
    // Receives the end of each load on the GUI thread; calls queued to it die with it.
    std::unique_ptr<QObject> receiver_;
};
