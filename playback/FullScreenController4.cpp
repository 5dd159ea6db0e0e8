/*
 * Runs the full-screen show on the player's own copy of the slide show, deciding every slide
 * change and loading each slide's picture no larger than its place on the screen needs. Control
 * comes in through Start, the user's commands, the view's transition hooks, and the events of the
 * slide timer, the two transition-point timers and the two sound players; all event work runs
 * inside Guarded, so a failure ends up in the view's error log. syncState_ decides what moves the
 * show: 0 means the slide timer and the commands, 1 means points spread over the background
 * playlist, and 2 means points spread over one slide's playlist across a span of slides. closed_
 * stops any further advance once Close or Shutdown has run. The free Default functions give media
 * access when no callback is set, and they count only regular files as present.
 */
#include "playback/FullScreenController4.h"

#include "foundation/QvUtils/QvUtils.h"
#include "foundation/documents/QvPlaylistCollection.h"
#include "foundation/documents/SlideShowUtils4.h"
#include "foundation/media/QvMediaInfo.h"
#include "imaging/core/PictureLoadSize.h"
#include "imaging/core/PictureLoadWarnings.h"
#include "imaging/core/QvGraphicUtils.h"
#include "platform/vclgraphics/VclGraphics.h"
#include "playback/FullScreenRules4.h"
#include "playback/FullScreenTimer4.h"
#include "playback/QvDirectShowPlayer3.h"
#include "playback/QvFilterGraphCollection.h"
#include "playback/QvWndTransitionPointTimer.h"
#include "playback/TransitionHelpers.h"

#include <QLoggingCategory>

#include <algorithm>
#include <filesystem>
#include <utility>

// Messages that cannot reach the view go to this category: a ShowErrorLog that raises, and failing
// clean-up steps in Shutdown.
Q_LOGGING_CATEGORY(lcPlayer, "tessaro.playback.player")

namespace {

// Only a regular file is a slide file: opening a FIFO or a device would block the show.
bool IsRegularFile(const QString& fileName)
{
    // An empty name counts as missing without asking the file system.
    if (fileName.isEmpty())
        return false;
    std::error_code error;
    // The error_code overload turns a failing status query into false instead of an exception, so
    // an unreadable path also reads as missing.
    return std::filesystem::is_regular_file(std::filesystem::path(fileName.toStdString()), error);
}

// Being noreturn lets callers write a bare if before the real work.
[[noreturn]] void RaiseNotFound(const QString& fileName)
{
    throw Exception(QStringLiteral("Slide item \"%s\" not found"), { fileName });
}

QString MessageOf(const std::exception& e)
{
    // An Exception gives its own Message; any other std::exception falls back to what(), read as
    // UTF-8.
    if (const auto* exception = dynamic_cast<const Exception*>(&e))
        return exception->Message();
    return QString::fromUtf8(e.what());
}

// A decoder's message says what is wrong, seldom in which file; the log must say both.
QString NamingFile(const QString& fileName, const QString& message)
{
    // This keeps a name from appearing twice: a message for x.jpg that already contains x.jpg is
    // kept as it is, otherwise it becomes "x.jpg": followed by the message.
    if (message.contains(fileName))
        return message;
    return Format(QStringLiteral("\"%s\": %s"), { fileName, message });
}

// Turns a picture by clockwise quarter turns (0 to 3), as a slide's rotation turns it.
void TurnGraphic(TGraphic* graphic, int turns)
{
    static const TSlideRotation kTurns[4] = {srNone, sr90Right, sr180, sr90Left};
    // turns % 4 keeps the index in the table for non-negative counts; for example 5 turns gives
    // index 1, which is sr90Right.
    RotateSlideGraphic(graphic, kTurns[turns % 4]);
}

} // namespace

void DefaultLoadPicture(const QString& fileName, TPicture* picture)
{
    if (!IsRegularFile(fileName))
        RaiseNotFound(fileName);
    picture->LoadFromFile(fileName);
}

void DefaultGetFileStream(const QString& fileName, TStream* stream)
{
    if (!IsRegularFile(fileName))
        RaiseNotFound(fileName);
    // The file is opened for reading while others are denied writing, so its bytes cannot change
    // during the copy.
    TFileStream source(fileName, fmOpenRead | fmShareDenyWrite);
    CopyStreamContents(&source, stream);
}

void DefaultGetFileInfo(const QString& fileName, int64_t& fileSize, TDateTime& fileDate)
{
    if (!IsRegularFile(fileName)) {
        // These are the same values GetFileInfo presets before it asks a callback.
        fileSize = -1;
        fileDate = 0;
        return;
    }
    fileSize = FileSizeByName(fileName);
    fileDate = GetFileDateTime(fileName);
}

// ---- Construction ----------------------------------------------------------------------------

TFullScreenController::TFullScreenController(IFullScreenView* view, TObject* sender, const TSlideShow* slideShow,
    int slideIndex, TPicture* picture, ITransitionLibraryList* transitionLibraries,
    const TFilterGraphCollection* filterGraphs, TFullScreenCallbacks callbacks)
    : view_(view)
    , sender_(sender)
    , show_(std::make_unique<TSlideShow>())
    , preloadedPicture_(picture)
    , libraries_(ComPtr<ITransitionLibraryList>::Retain(transitionLibraries))
    , callbacks_(std::move(callbacks))
    , currentPicture_(std::make_unique<TPicture>())
    , slideTimer_(std::make_unique<TIntervalTimer>())
    , showTimer_(std::make_unique<TIntervalTimer>())
    , startIndex_(slideIndex)
{
    // slideStartTick_ and transitionStartTick_ are millisecond readings on this clock.
    clock_.start();
    slideTimer_->SetOnTimer([this](TObject*) {
        // A tick that was queued before Close must not move the show.
        if (!closed_)
            Guarded([this] { NextSlide(); });
    });
    showTimer_->SetInterval(-1);

    // The controller shuffles and steps through this copy, so the caller's show keeps its order.
    show_->Assign(slideShow);
    show_->SoundDisabled = slideShow->SoundDisabled;
    // Shuffling happens only without synchronisation, and NextSlide shuffles again at each wrap
    // under the same condition.
    if (show_->AutoShuffle() && show_->Synchronization() == snNone)
        ShuffleSlideShow(show_.get());
    // This provisional 1 blocks the commands and the slide timer for the first slide; Start drops
    // it back to 0 when SetupBackgroundSync finds no length.
    if (show_->Synchronization() == snBackgroundPlaylist
        && show_->BackgroundSoundProperties()->PlaylistCollection()->Count() > 0)
        syncState_ = 1;

    // The players must exist before ApplyVolume sets their volumes.
    WirePlayers(filterGraphs);
    ApplyVolume();
}

TFullScreenController::~TFullScreenController()
{
    Shutdown();
}

void TFullScreenController::WirePlayers(const TFilterGraphCollection* filterGraphs)
{
    slidePlayer_ = std::make_unique<TQvDirectShowPlayer3>(nullptr);
    backPlayer_ = std::make_unique<TQvDirectShowPlayer3>(nullptr);
    slidePointTimer_ = std::make_unique<TQvWndTransitionPointTimer>(nullptr);
    backPointTimer_ = std::make_unique<TQvWndTransitionPointTimer>(nullptr);
    // Both players ask GetMediaDuration for each path in their playlists.
    const auto duration = [](TObject*, const QString& path, double& seconds) { seconds = GetMediaDuration(path); };
    // Both players start without loop or shuffle; StartSlideSound and StartBackgroundSound set
    // these for each playlist.
    for (TQvDirectShowPlayer3* player : { slidePlayer_.get(), backPlayer_.get() }) {
        player->SetFilterGraphCollection(filterGraphs);
        player->SetLoop(false);
        player->SetShuffle(false);
        player->OnGetMediaDuration = duration;
    }
    // Each point timer reads the position of its own player.
    slidePointTimer_->SetMediaPosition(slidePlayer_.get());
    backPointTimer_->SetMediaPosition(backPlayer_.get());

    slidePointTimer_->SetOnTransitionPoint([this](TObject*, int, int) {
        // Each point timer moves the show only in its own sync state, so a point that arrives
        // after leaving that state does nothing.
        if (syncState_ == 2 && !closed_)
            Guarded([this] { NextSlide(); });
    });
    backPointTimer_->SetOnTransitionPoint([this](TObject*, int, int) {
        if (syncState_ == 1 && !closed_)
            Guarded([this] { NextSlide(); });
    });
    // Passing true removes the finished playlist from the player; the loop-end path below passes
    // false and leaves it playing.
    slidePlayer_->OnPlaylistComplete = [this](TObject*) { Guarded([this] { SlidePlaylistEnded(true); }); };
    // A repeating playlist never ends; inside a synchronised span its loop end stands for the end.
    slidePlayer_->OnLoopComplete = [this](TObject*) {
        if (syncState_ == 2 && slidePlayer_->Loop())
            Guarded([this] { SlidePlaylistEnded(false); });
    };
    backPlayer_->OnLoopComplete = [this](TObject*) { Guarded([this] { BackLoopComplete(); }); };
}

// ---- Errors ----------------------------------------------------------------------------------

void TFullScreenController::Guarded(const std::function<void()>& work)
{
    try {
        // Every exception, standard or not, ends in HandleError, so none reaches the timer or
        // player event that called.
        work();
    } catch (const std::exception& e) {
        HandleError(MessageOf(e));
    } catch (...) {
        HandleError(QStringLiteral("Unknown error"));
    }
}

void TFullScreenController::HandleError(const QString& message)
{
    try {
        // If the error log itself raises, the message goes to lcPlayer instead, so HandleError
        // never raises.
        view_->ShowErrorLog(message);
    } catch (...) {
        qCWarning(lcPlayer) << "Player error:" << message;
    }
}

// ---- Start and end ---------------------------------------------------------------------------

void TFullScreenController::Start()
{
    // While this is set, LoadSlidePicture uses the preloaded picture and GetTransitionEffect gives
    // no effect.
    firstSlide_ = true;
    Guarded([this] { GoToSlide(startIndex_); });
    firstSlide_ = false;
    if (show_->ShowTimer())
        showTimer_->Start();
    // The background sound starts after the first slide, so SetupBackgroundSync spreads its points
    // from currentIndex_ onward.
    Guarded([this] { StartBackgroundSound(); });
    // Synchronisation with the background playlist holds only once its length is known; without
    // it nothing would ever move the show.
    if (syncState_ == 1 && !backgroundSynchronised_) {
        // The first slide's automatic advance was skipped while syncState_ was 1, so it is started
        // here.
        syncState_ = 0;
        syncLastIndex_ = -1;
        Guarded([this] { StartAutomaticAdvance(); });
    }
    // Runs last, once the sync state is final.
    Guarded([this] { view_->UpdateCommands(); });
}

void TFullScreenController::Shutdown()
{
    // The destructor calls Shutdown again after the window's call; the second call does nothing.
    if (shutDown_)
        return;
    shutDown_ = true;
    // closed_ is set first, so the events raised while things stop do not advance the show.
    closed_ = true;
    // A step that fails is logged, and the next step still runs.
    const auto step = [](const char* what, const std::function<void()>& work) {
        try {
            work();
        } catch (const std::exception& e) {
            qCWarning(lcPlayer) << "Closing the player:" << what << MessageOf(e);
        } catch (...) {
            qCWarning(lcPlayer) << "Closing the player:" << what;
        }
    };
    step("slide timer", [this] { slideTimer_->Stop(); });
    step("show timer", [this] { showTimer_->Stop(); });
    step("transition points", [this] {
        slidePointTimer_->Stop();
        backPointTimer_->Stop();
    });
    step("transition", [this] { view_->StopTransition(); });
    // This stops the slide player only when the current slide's sound type asks for it; the next
    // step stops both players anyway.
    step("slide sound", [this] { StopPreviousSound(); });
    step("sound players", [this] {
        slidePlayer_->Stop();
        backPlayer_->Stop();
    });
}

void TFullScreenController::Close(int modalResult)
{
    if (closed_)
        return;
    // closed_ is set before CloseView, so events raised while the view closes do not advance the
    // show.
    closed_ = true;
    slideTimer_->Stop();
    view_->CloseView(modalResult);
}

// ---- Stepping --------------------------------------------------------------------------------

TSlideItem* TFullScreenController::CurrentSlide() const
{
    // currentIndex_ is -1 before the first slide, which gives null here.
    if (currentIndex_ < 0 || currentIndex_ >= show_->Count())
        return nullptr;
    return show_->Items(currentIndex_);
}

TSlideProperties* TFullScreenController::CurrentSlideProperties() const
{
    // Without a current slide, the show's global properties answer.
    if (TSlideItem* slide = CurrentSlide())
        return slide->GetEffectiveSlideProperties();
    return show_->GlobalSlideProperties();
}

void TFullScreenController::GoToSlide(int index)
{
    // While inGoTo_ is set, a TransitionEnded raised by stopping the old transition skips
    // AfterTransition for that slide; it is reset on failure before the rethrow.
    inGoTo_ = true;
    try {
        slideTimer_->Stop();
        view_->StopTransition();
        currentIndex_ = index;
    } catch (...) {
        inGoTo_ = false;
        throw;
    }
    inGoTo_ = false;
    // A wrap or a typed number can leave a synchronised span; its points must not move the new slide.
    if (syncState_ == 2 && (index < syncFirstIndex_ || index > syncLastIndex_))
        LeaveSlideSpan();

    // With PreTimer on, AfterTransition subtracts the time since this mark from the interval.
    slideStartTick_ = clock_.elapsed();
    transitionTime_ = 0;
    const TSlideProperties* props = CurrentSlideProperties();
    // SlidePlaylistEnded reads this to decide whether the slide advances when its playlist ends.
    advanceAtPlaylistEnd_ = props->AutomaticAdvance() && props->AutomaticMode() == amPlaylist;
    StartSlide();
}

void TFullScreenController::StartSlide()
{
    // currentIndex_ already names the new slide, so it is the new slide's sound type that decides
    // whether the running sound stops.
    StopPreviousSound();
    // This separates a failed picture load, after which the show moves on, from a failed
    // transition start after a good load, which is only logged.
    bool loadFailed = true;
    QString failure;
    try {
        LoadSlidePicture();
        loadFailed = false;
        view_->StartTransition();
    } catch (const std::exception& e) {
        failure = MessageOf(e);
    } catch (...) {
        failure = QStringLiteral("Unknown error");
    }
    // The slide's sound starts even when the picture or the transition failed.
    Guarded([this] { StartSlideSound(); });
    if (failure.isEmpty())
        return;
    HandleError(failure);
    // The interval is set here because CustomizeNewSlide, which sets it otherwise during the
    // transition, was not reached: the transition was never started.
    if (loadFailed && !closed_) {
        // The previous view stays, but the show moves on as if the slide had been shown.
        slideTimer_->SetInterval(CurrentSlideProperties()->Interval());
        Guarded([this] {
            view_->UpdateCommands();
            StartAutomaticAdvance();
        });
    }
}

void TFullScreenController::LoadSlidePicture()
{
    loadTime_ = 0;
    pictureReduced_ = false;
    // A new slide starts without user turns, and LoadPlacedPicture applies none.
    userTurns_ = 0;
    // The preloaded picture is taken as it is: no size is asked, so pictureReduced_ stays false
    // and it is never reloaded.
    if (firstSlide_ && preloadedPicture_) {
        currentPicture_->Assign(preloadedPicture_);
        return;
    }
    const TSlideItem* slide = CurrentSlide();
    // A slide without a file shows an empty picture, and no error is raised.
    if (!slide || slide->FileName().isEmpty()) {
        currentPicture_->SetGraphic(nullptr);
        return;
    }
    try {
        QElapsedTimer loading;
        loading.start();
        LoadPlacedPicture(slide);
        // The load time includes the turns LoadPlacedPicture applies.
        loadTime_ = int(loading.elapsed());
    } catch (...) {
        // The picture is cleared so no part of a failed load or of the previous slide stays in
        // currentPicture_; StartSlide then handles the error.
        currentPicture_->SetGraphic(nullptr);
        throw;
    }
}

void TFullScreenController::LoadPlacedPicture(const TSlideItem* slide)
{
    pictureReduced_ = false;
    // Sizes are reset first, so a failed load leaves none of the previous picture's sizes.
    fileImageSize_ = loadedImageSize_ = TSize {0, 0};
    const TSlideRotation rotation = slide->Rotation();
    TSize fileSize {0, 0};
    {
        // Whatever the callback loads the picture with decodes it for its place on the screen.
        const TPictureLoadSizeScope scope([this, &fileSize, rotation](const TSize& imageSize) {
            // This records the file's own size; if the loader never asks, it stays 0 by 0 and
            // pictureReduced_ stays false.
            fileSize = imageSize;
            return LeastSizeFor(imageSize, rotation);
        });
        // The scope ends with the block, so loads made elsewhere are not reduced.
        LoadPicture(slide->FileName(), currentPicture_.get());
    }
    fileImageSize_ = fileSize;
    loadedImageSize_ = TSize {currentPicture_->Width(), currentPicture_->Height()};
    // For example, a 4000 by 3000 file loaded at 1000 by 750 counts as reduced.
    pictureReduced_ = fileImageSize_.cx > 0
        && (loadedImageSize_.cx != fileImageSize_.cx || loadedImageSize_.cy != fileImageSize_.cy);
    // The turns come after the sizes are taken, so loadedImageSize_ stays in the file's
    // orientation, as LeastSizeFor returns it.
    RotateSlideGraphic(currentPicture_->Graphic(), rotation);
    // A reload keeps the turns the user gave the picture; a new slide starts without any.
    TurnGraphic(currentPicture_->Graphic(), userTurns_);
}

TSize TFullScreenController::LeastSizeFor(const TSize& fileSize, TSlideRotation rotation) const
{
    // The view places the turned picture; the file is decoded before the slide's and the user's
    // turns.
    const bool quarter = (rotation == sr90Right || rotation == sr90Left) != (userTurns_ % 2 == 1);
    // An odd total of quarter turns swaps the sides; sr90Right with one user turn makes two
    // quarter turns and needs no swap.
    const TSize turned = quarter ? TSize {fileSize.cy, fileSize.cx} : fileSize;
    const TSize shown = view_->ShownPictureSize(turned, CurrentSlideProperties());
    // For example, a 4000 by 3000 file under sr90Right is asked for as 3000 by 4000; if the view
    // answers 810 by 1080, the file needs at least 1080 by 810.
    return quarter ? TSize {shown.cy, shown.cx} : shown;
}

bool TFullScreenController::ReloadIfTooSmall()
{
    const TSlideItem* slide = CurrentSlide();
    // A picture that was loaded whole never needs a reload.
    if (!pictureReduced_ || !slide)
        return false;
    const TSize least = LeastSizeFor(fileImageSize_, slide->Rotation());
    // The load is kept only when both sides still cover the place.
    if (loadedImageSize_.cx >= least.cx && loadedImageSize_.cy >= least.cy)
        return false;
    try {
        // loadTime_ is left unchanged here, and LoadPlacedPicture keeps userTurns_.
        LoadPlacedPicture(slide);
    } catch (...) {
        currentPicture_->SetGraphic(nullptr);
        throw;
    }
    return true;
}

void TFullScreenController::LoadWholeSlidePicture(TPicture* picture)
{
    const TSlideItem* slide = CurrentSlide();
    if (!slide || slide->FileName().isEmpty())
        return;
    // Unlike LoadPlacedPicture, this load opens no TPictureLoadSizeScope.
    LoadPicture(slide->FileName(), picture);
    RotateSlideGraphic(picture->Graphic(), slide->Rotation());
    TurnGraphic(picture->Graphic(), userTurns_);
}

void TFullScreenController::NextSlide()
{
    if (closed_)
        return;
    // DecideNextSlide chooses from the slide count, the current index, and the show's repeat and
    // close settings.
    const TNextSlideStep step = DecideNextSlide(show_->Count(), currentIndex_, show_->AutoRepeat(), show_->AutoClose());
    switch (step.Action) {
    case TNextSlideAction::naNone:
        return;
    case TNextSlideAction::naClose:
        // The modal result is 1, which means OK to the view.
        Close(1);
        return;
    case TNextSlideAction::naGoTo:
        GoToSlide(step.Index);
        return;
    case TNextSlideAction::naWrap:
        // A wrap shuffles again under the constructor's condition, and index 0 is then the first
        // slide of the new order.
        if (show_->AutoShuffle() && show_->Synchronization() == snNone)
            ShuffleSlideShow(show_.get());
        GoToSlide(0);
        return;
    }
}

void TFullScreenController::PrevSlide()
{
    const int index = DecidePrevSlide(show_->Count(), currentIndex_);
    // A negative index means there is no earlier slide to go to.
    if (index >= 0)
        GoToSlide(index);
}

void TFullScreenController::NextCommand()
{
    // The command is ignored when manual advance is off or either kind of synchronisation is
    // running.
    if (!CurrentSlideProperties()->ManualAdvance() || syncState_ != 0)
        return;
    // A press during a transition only ends it; a second press moves the show.
    if (view_->InTransition())
        view_->StopTransition();
    else
        NextSlide();
}

void TFullScreenController::PrevCommand()
{
    if (!CurrentSlideProperties()->ManualAdvance() || syncState_ != 0)
        return;
    if (view_->InTransition())
        view_->StopTransition();
    else
        PrevSlide();
}

void TFullScreenController::FirstSlide()
{
    if (CurrentSlideProperties()->ManualAdvance() && syncState_ == 0 && show_->Count() > 0)
        GoToSlide(0);
}

void TFullScreenController::LastSlide()
{
    if (CurrentSlideProperties()->ManualAdvance() && syncState_ == 0 && show_->Count() > 0)
        GoToSlide(show_->Count() - 1);
}

void TFullScreenController::GoToSlideNumber(double value)
{
    // An empty show ignores the number; SlideNumberToIndex maps the 1-based number to an index.
    if (show_->Count() > 0)
        GoToSlide(SlideNumberToIndex(value, show_->Count()));
}

// ---- Transition hooks ------------------------------------------------------------------------

void TFullScreenController::GetTransitionEffect(ComPtr<ITransitionEffect>& effect)
{
    // A null effect means the slide changes without one.
    effect = nullptr;
    if (firstSlide_ || paused_ || !libraries_ || view_->ShiftHeld())
        return;
    const TSlideProperties* props = CurrentSlideProperties();
    switch (props->EffectType()) {
    case etNone:
        return;
    case etRandom:
        GetRandomTransitionEffect(libraries_.Get(), true, props->DisabledEffects(), effect);
        break;
    case etCustom:
        FindTransitionEffect(libraries_.Get(), props->EffectPath(), effect);
        break;
    }
    // Only an effect that offers ITransitionEffectDuration gets the slide's duration.
    if (auto duration = effect.As<ITransitionEffectDuration>())
        duration->SetDuration(props->EffectDuration());
}

void TFullScreenController::TransitionStarted()
{
    transitionStartTick_ = clock_.elapsed();
}

void TFullScreenController::CustomizeNewSlide()
{
    slideTimer_->SetInterval(CurrentSlideProperties()->Interval());
    Guarded([this] { view_->CustomizeNewSlide(currentPicture_.get()); });
}

void TFullScreenController::TransitionEnded()
{
    // This is the time in milliseconds since TransitionStarted.
    transitionTime_ = int(clock_.elapsed() - transitionStartTick_);
    // This skips the ending of a transition stopped by GoToSlide, and any ending after close.
    if (!inGoTo_ && !closed_)
        Guarded([this] { AfterTransition(); });
}

void TFullScreenController::AfterTransition()
{
    view_->UpdateCommands();
    if (CurrentSlideProperties()->PreTimer()) {
        // The load and the transition count toward the interval: 5000 with 1200 spent leaves 3800,
        // and with 6000 spent the 1 ms floor still lets the timer fire.
        const int64_t spent = clock_.elapsed() - slideStartTick_;
        slideTimer_->SetInterval(int(std::max<int64_t>(slideTimer_->Interval() - spent, 1)));
    }
    StartAutomaticAdvance();
    view_->UpdateCursor();
    if (effectTimeShown_)
        view_->ShowPlayerMessage(Format(QStringLiteral("Effect time: %d"), { transitionTime_ }), true);
}

void TFullScreenController::StartAutomaticAdvance()
{
    // While synchronised, the points move the show instead of the slide timer.
    if (syncState_ != 0 || closed_)
        return;
    // Such a slide waits for its own playlist instead of a timer.
    if (show_->Synchronization() == snSlidePlaylists && SlideHasOwnPlaylist(CurrentSlide()))
        return;
    const TSlideProperties* props = CurrentSlideProperties();
    // In playlist mode the timer stays off; SlidePlaylistEnded advances through
    // advanceAtPlaylistEnd_.
    if (props->AutomaticAdvance() && props->AutomaticMode() == amInterval)
        slideTimer_->Start();
}

// ---- Background sound ------------------------------------------------------------------------

void TFullScreenController::StartBackgroundSound()
{
    const TSoundProperties* sound = show_->BackgroundSoundProperties();
    if (show_->SoundDisabled || sound->PlaylistCollection()->Count() == 0)
        return;
    try {
        const auto playlist = CreatePlayerPlaylist(sound->PlaylistCollection());
        backPlayer_->SetLoop(sound->AutoRepeat());
        backPlayer_->SetShuffle(sound->AutoShuffle());
        backPlayer_->SetPlaylist(playlist.get());
        // This comes after SetPlaylist, so GetDuration measures the new playlist.
        SetupBackgroundSync();
        if (!paused_)
            backPlayer_->Play();
        // A sound set up during a pause stays silent, but the flag makes SetPaused(false) play it.
        resumeBackPlayer_ = paused_;
    } catch (...) {
        // A failure leaves no half-set playlist in the player.
        backPlayer_->SetPlaylist(nullptr);
        throw;
    }
}

void TFullScreenController::SetupBackgroundSync()
{
    const double duration = backPlayer_->GetDuration();
    // Without a known length the show stays unsynchronised, and Start then falls back to the slide
    // timer.
    if (show_->Synchronization() != snBackgroundPlaylist || duration <= 0)
        return;
    syncState_ = 1;
    backgroundSynchronised_ = true;
    // BackLoopComplete jumps to this slide when the music ends before the points reach it.
    syncLastIndex_ = show_->Count() - 1;
    // For example, 10 slides with the current index at 0 spread the duration over 10 slides.
    SetTransitionPoints(backPointTimer_.get(), duration, show_->Count() - currentIndex_);
    backPointTimer_->Start();
}

void TFullScreenController::BackLoopComplete()
{
    if (syncState_ != 1 || closed_)
        return;
    // If the points lagged behind, the show jumps to the last slide so that it ends with the
    // music.
    if (currentIndex_ != syncLastIndex_)
        GoToSlide(syncLastIndex_);
    if (!backPlayer_->Loop()) {
        // The music will not play again, so no point would ever come: the slides go back to their
        // own timers and commands.
        LeaveBackgroundSync();
        NextSlide();
        view_->UpdateCommands();
        return;
    }
    // From the last slide, DecideNextSlide wraps or closes.
    NextSlide();
    // With AutoClose set, NextSlide may have closed the player.
    if (closed_)
        return;
    // Later passes spread the playlist over the slides still ahead, all of them after a wrap.
    SetTransitionPoints(backPointTimer_.get(), backPlayer_->GetDuration(), show_->Count() - currentIndex_);
    backPointTimer_->Start();
}

void TFullScreenController::LeaveBackgroundSync()
{
    backPointTimer_->Stop();
    syncState_ = 0;
    syncLastIndex_ = -1;
}

// ---- Slide sound -----------------------------------------------------------------------------

void TFullScreenController::StopPreviousSound()
{
    const TSlideItem* slide = CurrentSlide();
    if (show_->SoundDisabled || !slide)
        return;
    // Only these two sound types stop the running playlist; any other lets it play on into this
    // slide.
    if (slide->SoundType() != stStopPrevious && slide->SoundType() != stPlayList)
        return;
    // Stopping the span's playlist also ends the span's points.
    if (syncState_ == 2)
        LeaveSlideSpan();
    slidePlayer_->Stop();
    slidePlayer_->SetPlaylist(nullptr);
}

void TFullScreenController::LeaveSlideSpan()
{
    slidePointTimer_->Stop();
    syncState_ = 0;
    syncFirstIndex_ = -1;
    syncLastIndex_ = -1;
}

void TFullScreenController::StartSlideSound()
{
    const TSlideItem* slide = CurrentSlide();
    // Only a slide with its own playlist starts sound here.
    if (show_->SoundDisabled || !SlideHasOwnPlaylist(slide))
        return;
    const TSoundProperties* sound = slide->SoundProperties();
    try {
        const auto playlist = CreatePlayerPlaylist(sound->PlaylistCollection());
        slidePlayer_->SetLoop(sound->AutoRepeat());
        slidePlayer_->SetShuffle(sound->AutoShuffle());
        slidePlayer_->SetPlaylist(playlist.get());
        SetupSlideSync();
        if (!paused_)
            slidePlayer_->Play();
        resumeSlidePlayer_ = paused_;
    } catch (...) {
        slidePlayer_->SetPlaylist(nullptr);
        throw;
    }
}

void TFullScreenController::SetupSlideSync()
{
    if (show_->Synchronization() != snSlidePlaylists)
        return;
    syncState_ = 2;
    // For example, index 4 with a span of 3 makes slides 4 to 6 the span, and the duration is
    // split over 3 slides.
    const int span = SlidePlaylistSpan(show_.get(), currentIndex_);
    syncFirstIndex_ = currentIndex_;
    syncLastIndex_ = currentIndex_ + span - 1;
    SetTransitionPoints(slidePointTimer_.get(), slidePlayer_->GetDuration(), span);
    slidePointTimer_->Start();
}

void TFullScreenController::SlidePlaylistEnded(bool emptyPlaylist)
{
    if (closed_)
        return;
    // If the points had not yet reached the span's last slide, the show jumps there before
    // advancing.
    if (syncState_ == 2 && currentIndex_ != syncLastIndex_) {
        slidePointTimer_->Stop();
        GoToSlide(syncLastIndex_);
    }
    // A playlist that completed is removed; a loop end keeps it.
    if (emptyPlaylist)
        slidePlayer_->SetPlaylist(nullptr);
    // The show advances in playlist mode or while a span is synchronised.
    if (advanceAtPlaylistEnd_ || syncState_ == 2)
        NextSlide();
}

// ---- Command state ---------------------------------------------------------------------------

void TFullScreenController::SetPaused(bool value)
{
    // A repeated call is ignored, so it cannot overwrite the resume flags.
    if (paused_ == value)
        return;
    paused_ = value;
    slideTimer_->SetPaused(value);
    view_->PauseTransition(value);
    showTimer_->SetPaused(value);
    // Only what was playing (or was started during the pause) plays again: a playlist that has
    // ended keeps its first entry selected but must stay silent.
    const auto pauseOrResume = [value](TQvDirectShowPlayer3* player, bool& resume) {
        if (value) {
            resume = player->GetState() == 2;
            if (resume)
                player->Pause();
        } else if (std::exchange(resume, false) && player->GetState() != 2 && player->PlayIndex() >= 0) {
            // The exchange clears the flag in every case; Play also needs a selected entry.
            player->Play();
        }
    };
    pauseOrResume(slidePlayer_.get(), resumeSlidePlayer_);
    pauseOrResume(backPlayer_.get(), resumeBackPlayer_);
}

void TFullScreenController::SetMuted(bool value)
{
    if (muted_ == value)
        return;
    muted_ = value;
    slidePlayer_->SetMute(value);
    backPlayer_->SetMute(value);
}

void TFullScreenController::SetVolume(int value)
{
    // For example, 150 becomes 100 and -5 becomes 0.
    value = std::clamp(value, 0, 100);
    if (volume_ == value)
        return;
    volume_ = value;
    ApplyVolume();
}

void TFullScreenController::ApplyVolume()
{
    // For example, volume 80 with a slide percent of 50 plays at 40.
    slidePlayer_->SetVolumePercent(int(Round(volume_ * show_->SlideVolumePercent() / 100.0)));
    backPlayer_->SetVolumePercent(int(Round(volume_ * show_->BackgroundVolumePercent() / 100.0)));
}

// ---- Picture commands ------------------------------------------------------------------------

void TFullScreenController::LoadPicture(const QString& fileName, TPicture* picture)
{
    // The scope collects the format warnings raised by this load.
    const TPictureLoadWarningScope warnings;
    try {
        if (callbacks_.OnLoadPicture)
            callbacks_.OnLoadPicture(sender_, fileName, picture);
        else
            DefaultLoadPicture(fileName, picture);
    } catch (Exception& e) {
        // Only an Exception gets the file name in its message; the rethrow passes on the same
        // object, and any other exception passes unchanged.
        e.SetMessage(NamingFile(fileName, e.Message()));
        throw;
    }
    // A picture that decoded only in part is shown, and the log says what is wrong with it.
    for (const QString& warning : warnings.Warnings())
        HandleError(NamingFile(fileName, warning));
}

void TFullScreenController::GetSlideFileStream(TStream* stream)
{
    const TSlideItem* slide = CurrentSlide();
    if (!slide || slide->FileName().isEmpty())
        return;
    if (callbacks_.OnGetFileStream)
        callbacks_.OnGetFileStream(sender_, slide->FileName(), stream);
    else
        DefaultGetFileStream(slide->FileName(), stream);
}

void TFullScreenController::GetFileInfo(const QString& fileName, int64_t& fileSize, TDateTime& fileDate)
{
    // The presets make a callback that sets nothing report the file as missing.
    fileSize = -1;
    fileDate = 0;
    if (callbacks_.OnGetFileInfo)
        callbacks_.OnGetFileInfo(sender_, fileName, fileSize, fileDate);
    else
        DefaultGetFileInfo(fileName, fileSize, fileDate);
}

void TFullScreenController::PrintCurrentPicture()
{
    const TSlideItem* slide = CurrentSlide();
    // Printing needs the callback and a current slide that has a file.
    if (!callbacks_.OnPrintPicture || !slide || slide->FileName().isEmpty())
        return;
    int64_t fileSize = -1;
    TDateTime fileDate = 0;
    GetFileInfo(slide->FileName(), fileSize, fileDate);
    TPicture picture;
    LoadPicture(slide->FileName(), &picture);
    // Only the slide's rotation is applied here; the user's turns are not.
    RotateSlideGraphic(picture.Graphic(), slide->Rotation());
    callbacks_.OnPrintPicture(sender_, &picture, slide->FileName(), fileSize, fileDate);
}
