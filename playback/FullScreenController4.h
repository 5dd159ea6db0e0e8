#pragma once
// TFullScreenController: the player without its window. It owns the player's copy of the show, the
// current picture, the slide timer and the show timer, both sound players and both transition-point
// timers, and decides every slide change: stepping by the user's commands, by the slide timer, at the
// end of a slide's playlist and at points spread over a synchronised playlist. It reaches the window
// only through IFullScreenView; the window hands the transition container's events back to it.
//
// Made by TFullScreenForm (or a test) and used on the main thread only: the slide timer, the point
// timers and the sound players deliver their events there. Every event it serves catches what its
// work raises and hands the message to the view's error log, so a failure never stops the show.

#include "foundation/documents/QvGraphicInterfaces.h"
#include "foundation/documents/SlideShow4.h"
#include "platform/com/Com.h"
#include "platform/vcl/Classes.h"
#include "playback/TransitionInterfaces.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TFilterGraphCollection;
class TIntervalTimer;
class TQvDirectShowPlayer3;
class TQvWndTransitionPointTimer;

// Copies the slide file's bytes into Stream.
using TGetFileStreamEvent = std::function<void(TObject* Sender, const QString& FileName, TStream* Stream)>;
// Prints the current slide's picture.
using TPrintPictureEvent = std::function<void(
    TObject* Sender, TPicture* Picture, const QString& FileName, int64_t FileSize, TDateTime FileDate)>;

// The four callbacks that hide where a player's media come from; each may be absent.
struct TFullScreenCallbacks {
    TLoadPictureEvent OnLoadPicture;
    TGetFileStreamEvent OnGetFileStream;
    TGetFileInfoEvent OnGetFileInfo;
    TPrintPictureEvent OnPrintPicture;
};

// The default media access of a player without callbacks. Anything but a regular file (a folder,
// FIFO, device or socket) counts as missing, so nothing is opened that could block.
// Raises "Slide item "%s" not found" for a missing file; else loads it by its extension.
void DefaultLoadPicture(const QString& fileName, TPicture* picture);
// Raises "Slide item "%s" not found" for a missing file; else copies its bytes into the stream.
void DefaultGetFileStream(const QString& fileName, TStream* stream);
// Size -1 and date 0 for a missing file.
void DefaultGetFileInfo(const QString& fileName, int64_t& fileSize, TDateTime& fileDate);

// What the controller asks of the player's window. Main thread.
class IFullScreenView {
public:
    // Runs the transition container's StartTransition; the container's events come back through
    // the controller's hooks below.
    virtual void StartTransition() = 0;
    virtual void StopTransition() = 0;
    virtual bool InTransition() const = 0;
    // Pauses the running effect when it can pause; otherwise ends a running transition at once.
    virtual void PauseTransition(bool paused) = 0;
    // The Shift key is held: the next slide change runs without an effect.
    virtual bool ShiftHeld() const = 0;
    // Shows the picture and the slide's appearance, components and labels. Raises on failure.
    virtual void CustomizeNewSlide(TPicture* picture) = 0;
    virtual void UpdateCommands() = 0;
    virtual void UpdateCursor() = 0;
    virtual void ShowPlayerMessage(const QString& text, bool autoHide) = 0;
    // Adds a line to the error log and shows it.
    virtual void ShowErrorLog(const QString& text) = 0;
    // Closes the player with the modal result (1 OK, 2 Cancel).
    virtual void CloseView(int modalResult) = 0;
    // The size a picture of pictureSize pixels takes on the screen under the slide's settings: the
    // slide's picture is loaded no larger than covers it. Without a screen every picture stays whole.
    virtual TSize ShownPictureSize(const TSize& pictureSize, const TSlideProperties* props) const
    {
        (void)props;
        return pictureSize;
    }

protected:
    ~IFullScreenView() = default;
};

class TFullScreenController {
public:
    // Copies the show (shuffled when it shuffles without synchronisation). Sender is handed to
    // the callbacks. Libraries and filter graphs may be null.
    TFullScreenController(IFullScreenView* view, TObject* sender, const TSlideShow* slideShow, int slideIndex,
        TPicture* picture, ITransitionLibraryList* transitionLibraries, const TFilterGraphCollection* filterGraphs,
        TFullScreenCallbacks callbacks);
    ~TFullScreenController();
    TFullScreenController(const TFullScreenController&) = delete;
    TFullScreenController& operator=(const TFullScreenController&) = delete;

    // The window is shown: the start slide, the show timer and the background sound.
    void Start();
    // The window closes: every clean-up step runs even when an earlier one fails; failures are
    // only logged. Nothing advances afterwards.
    void Shutdown();

    // ---- Stepping (no range check: callers pass valid indexes) ----
    void GoToSlide(int index);
    void NextSlide();
    void PrevSlide();
    // The command forms obey ManualAdvance and the synchronisation; during a transition Next and
    // Prev end the transition instead of moving.
    void NextCommand();
    void PrevCommand();
    void FirstSlide();
    void LastSlide();
    // A typed slide number, counted from 1, whatever ManualAdvance and the synchronisation say.
    void GoToSlideNumber(double value);

    // ---- Transition container hooks ----
    void GetTransitionEffect(ComPtr<ITransitionEffect>& effect);
    void TransitionStarted();
    void CustomizeNewSlide();
    void TransitionEnded();

    // ---- Command state ----
    bool Paused() const { return paused_; }
    void SetPaused(bool value);
    bool Muted() const { return muted_; }
    void SetMuted(bool value);
    int Volume() const { return volume_; }
    // Clamped to 0..100.
    void SetVolume(int value);
    void ApplyVolume();
    bool EffectTimeShown() const { return effectTimeShown_; }
    void SetEffectTimeShown(bool value) { effectTimeShown_ = value; }

    // ---- Picture commands ----
    // The current slide's bytes through the stream callback or the default copy.
    void GetSlideFileStream(TStream* stream);
    // Size and date of a file through the information callback or the file system.
    void GetFileInfo(const QString& fileName, int64_t& fileSize, TDateTime& fileDate);
    // Loads a picture through the load callback or the default loader. Its errors name the file;
    // a picture that loads only in part (a truncated JPEG) is kept, and what its format warned
    // about goes to the error log with the file's name.
    void LoadPicture(const QString& fileName, TPicture* picture);
    bool CanPrint() const { return bool(callbacks_.OnPrintPicture); }
    // Loads the slide's picture afresh, turns it by the slide's rotation and hands it to the print
    // callback.
    void PrintCurrentPicture();
    // The slide's picture was loaded reduced to its place on the screen (JPEG): what hands it on
    // (copy, print) loads it whole again.
    bool PictureReduced() const { return pictureReduced_; }
    // Loads the current slide's picture whole through the load callback and turns it by the slide's
    // rotation and by the turns given since it was shown.
    void LoadWholeSlidePicture(TPicture* picture);
    // The shown picture was turned (1 clockwise, 0 counter-clockwise, 2 half a turn).
    void NoteRotation(uint8_t code) { userTurns_ = (userTurns_ + (code == 1 ? 1 : code == 0 ? 3 : 2)) % 4; }
    // A reduced picture no longer covers its place (the window grew, Fit or Stretch changed): loads
    // it again for its place now, turned as shown, keeping the reported load time. True when it did.
    bool ReloadIfTooSmall();

    // ---- State ----
    TSlideShow* Show() const { return show_.get(); }
    int CurrentIndex() const { return currentIndex_; }
    // The slide at the current index; null outside the show.
    TSlideItem* CurrentSlide() const;
    TSlideProperties* CurrentSlideProperties() const;
    TPicture* CurrentPicture() const { return currentPicture_.get(); }
    int SyncState() const { return syncState_; }
    int SyncLastIndex() const { return syncLastIndex_; }
    int LoadTime() const { return loadTime_; }
    int TransitionTime() const { return transitionTime_; }
    bool Closed() const { return closed_; }
    TIntervalTimer* SlideTimer() const { return slideTimer_.get(); }
    TIntervalTimer* ShowTimer() const { return showTimer_.get(); }
    TQvDirectShowPlayer3* SlidePlayer() const { return slidePlayer_.get(); }
    TQvDirectShowPlayer3* BackPlayer() const { return backPlayer_.get(); }
    TQvWndTransitionPointTimer* SlideTransitionPointTimer() const { return slidePointTimer_.get(); }
    TQvWndTransitionPointTimer* BackTransitionPointTimer() const { return backPointTimer_.get(); }

    // Runs one piece of event work; what it raises goes to the error log.
    void Guarded(const std::function<void()>& work);
    // The error log's line for a failure.
    void HandleError(const QString& message);

private:
    void Close(int modalResult);
    void StartSlide();
    void LoadSlidePicture();
    // Loads the slide's picture into the current picture, reduced to its place on the screen.
    void LoadPlacedPicture(const TSlideItem* slide);
    // The least size of the slide's picture in the file's orientation for its place now, with the
    // slide's rotation and the turns the user gave it.
    TSize LeastSizeFor(const TSize& fileSize, TSlideRotation rotation) const;
    void AfterTransition();
    void StartAutomaticAdvance();
    void StopPreviousSound();
    void StartSlideSound();
    void StartBackgroundSound();
    void SetupBackgroundSync();
    void SetupSlideSync();
    void LeaveSlideSpan();
    void SlidePlaylistEnded(bool emptyPlaylist);
    void BackLoopComplete();
    void LeaveBackgroundSync();
    void WirePlayers(const TFilterGraphCollection* filterGraphs);

    IFullScreenView* view_;
    TObject* sender_;
    std::unique_ptr<TSlideShow> show_;
    TPicture* preloadedPicture_;
    ComPtr<ITransitionLibraryList> libraries_;
    TFullScreenCallbacks callbacks_;
    std::unique_ptr<TPicture> currentPicture_;
    std::unique_ptr<TIntervalTimer> slideTimer_;
    std::unique_ptr<TIntervalTimer> showTimer_;
    std::unique_ptr<TQvDirectShowPlayer3> slidePlayer_;
    std::unique_ptr<TQvDirectShowPlayer3> backPlayer_;
    std::unique_ptr<TQvWndTransitionPointTimer> slidePointTimer_;
    std::unique_ptr<TQvWndTransitionPointTimer> backPointTimer_;

    int startIndex_;
    int currentIndex_ = -1;
    bool firstSlide_ = false;
    bool inGoTo_ = false;
    bool advanceAtPlaylistEnd_ = false;
    int syncState_ = 0;
    int syncFirstIndex_ = -1;
    bool backgroundSynchronised_ = false; // SetupBackgroundSync saw a length
    int syncLastIndex_ = -1;
    QElapsedTimer clock_;
    int64_t slideStartTick_ = 0;
    int64_t transitionStartTick_ = 0;
    int loadTime_ = 0;
    int transitionTime_ = 0;
    bool pictureReduced_ = false;
    TSize fileImageSize_ {0, 0};   // of the current picture's file, when its load asked for a size
    TSize loadedImageSize_ {0, 0}; // as loaded, before any turn
    int userTurns_ = 0;            // clockwise quarter turns since the picture was shown
    bool paused_ = false;
    // Which sound players play again when the pause ends.
    bool resumeSlidePlayer_ = false;
    bool resumeBackPlayer_ = false;
    bool muted_ = false;
    int volume_ = 100;
    bool effectTimeShown_ = false;
    bool closed_ = false;
    bool shutDown_ = false;
};
