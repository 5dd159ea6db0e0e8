// The player's stepping, timing and synchronisation, driven by real interval timers, real sound
// players into the test sink and a view that completes each slide change at once.

#include "SoundTestKit.h"

#include "foundation/documents/QvPlaylistCollection.h"
#include "imaging/core/QvDibGraphic.h"
#include "platform/vclgraphics/VclGraphics.h"
#include "playback/FullScreenController4.h"
#include "playback/FullScreenTimer4.h"
#include "playback/QvDirectShowPlayer3.h"
#include "playback/QvWndTransitionPointTimer.h"
#include "platform/media/FilterGraph.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

using testsupport::WaitFor;
using namespace std::chrono_literals;

namespace {

// A window that shows each slide at once, records what it was asked and keeps the error log.
class TRecordingView : public IFullScreenView, public TObject {
public:
    // Must be set before Start, because StartTransition calls straight back into it.
    TFullScreenController* controller = nullptr;
    // CloseView sets this to the modal result; it stays empty while the view is open.
    std::optional<int> closedWith;
    QStringList log; // newest first
    // Counts calls to the view's CustomizeNewSlide.
    int customized = 0;
    bool shift = false;

    // Runs a whole slide change in one call, with no animation: the start, the customisation of
    // the new slide and the end. The controller therefore sees each transition finished before
    // StartTransition returns.
    void StartTransition() override
    {
        controller->TransitionStarted();
        controller->CustomizeNewSlide();
        controller->TransitionEnded();
    }
    void StopTransition() override { }
    // Never in a transition, because each one ends inside StartTransition.
    bool InTransition() const override { return false; }
    void PauseTransition(bool) override { }
    bool ShiftHeld() const override { return shift; }
    void CustomizeNewSlide(TPicture*) override { ++customized; }
    void UpdateCommands() override { }
    void UpdateCursor() override { }
    void ShowPlayerMessage(const QString&, bool) override { }
    // Empty texts are ignored; others go to the front, so first() is the newest.
    void ShowErrorLog(const QString& text) override
    {
        if (!text.isEmpty())
            log.prepend(text);
    }
    void CloseView(int modalResult) override { closedWith = modalResult; }
};

class FullScreenControllerTest : public testsupport::SandboxTest {
protected:
    // The three tones, of 5, 2 and 1.2 seconds, are encoded once and shared by every test of the
    // suite.
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        ASSERT_TRUE(soundtest::Encode(dir->filePath("tone5.wav"), 5.0, QStringLiteral("wavenc")));
        ASSERT_TRUE(soundtest::Encode(dir->filePath("tone2.wav"), 2.0, QStringLiteral("wavenc")));
        ASSERT_TRUE(soundtest::Encode(dir->filePath("tone1.wav"), 1.2, QStringLiteral("wavenc")));
    }
    static void TearDownTestSuite()
    {
        // Deleting the temporary directory removes the encoded tones with it.
        delete dir;
        dir = nullptr;
    }
    static QString Tone(const char* name) { return dir->filePath(QString::fromLatin1(name)); }

    // Every test starts from slides that advance automatically every 300 ms and a show that does
    // not repeat; tests change these before Play.
    FullScreenControllerTest()
    {
        TSlideProperties* global = show.GlobalSlideProperties();
        global->SetInterval(300);
        global->SetAutomaticAdvance(true);
        show.SetAutoRepeat(false);
    }

    // The slide names do not exist on disk; with Callbacks the pictures come from the load
    // callback instead.
    void AddSlides(int count)
    {
        for (int i = 0; i < count; ++i)
            show.AddFile(QStringLiteral("slide%1.bmp").arg(i));
    }

    TFullScreenCallbacks Callbacks()
    {
        TFullScreenCallbacks callbacks;
        // Records each load's name and its time since Play, sleeps for loadDelayMs to act as a
        // slow load, then gives the picture a fresh 8 by 6 image.
        callbacks.OnLoadPicture = [this](TObject*, const QString& name, TPicture* picture) {
            loads << name;
            loadTimes.push_back(clock.elapsed());
            if (loadDelayMs > 0)
                QThread::msleep(loadDelayMs);
            // 32 bits a pixel, so that the picture can rotate.
            auto* graphic = new TQvDibGraphic;
            graphic->NewImage(8, 6, TDibPixelFormat::dpf32Bit, nullptr, 0, 0);
            picture->AdoptGraphic(graphic);
        };
        return callbacks;
    }

    // Uses Callbacks() when no callbacks are given; the failure tests pass empty callbacks, so
    // that nothing is recorded and the controller looks for the files itself.
    void Play(int startIndex = 0, TPicture* picture = nullptr, std::optional<TFullScreenCallbacks> callbacks = {})
    {
        // The clock starts before the controller exists, so load times and elapsed checks include
        // the first load.
        clock.start();
        controller = std::make_unique<TFullScreenController>(
            &view, &view, &show, startIndex, picture, nullptr, nullptr, callbacks ? *callbacks : Callbacks());
        // The view must know its controller before Start, which begins the first transition.
        view.controller = controller.get();
        controller->Start();
    }

    // Playlists accumulate, so a caller that reuses a sound clears its playlist first.
    void AddPlaylist(TSoundProperties* sound, const QString& file, bool repeat = false)
    {
        sound->PlaylistCollection()->AddFile(file);
        sound->SetAutoRepeat(repeat);
    }

    // Shared by the whole suite and set only by the suite setup and teardown.
    static QTemporaryDir* dir;
    // Sound goes to a fake sink synchronised to the clock, so each tone takes its real length and
    // nothing is heard.
    soundtest::SinkOverride sink { "fakesink sync=true" };
    TSlideShow show;
    TRecordingView view;
    std::unique_ptr<TFullScreenController> controller;
    // Names of loaded slides in load order; a reload shows up again.
    QStringList loads;
    // Milliseconds since Play for each load, matched by position with loads.
    std::vector<qint64> loadTimes;
    // Milliseconds each load sleeps; zero makes loads return at once.
    int loadDelayMs = 0;
    QElapsedTimer clock;
};

QTemporaryDir* FullScreenControllerTest::dir = nullptr;

// The encoders may make a tone a few milliseconds shorter than asked.
void ExpectPoints(TQvWndTransitionPointTimer* timer, std::initializer_list<int> expected)
{
    // The number of points must match exactly; each point may lie up to 5 ms off.
    const QList<int>& points = timer->TransitionPoints();
    ASSERT_EQ(points.size(), qsizetype(expected.size()));
    int i = 0;
    for (int point : expected)
        EXPECT_NEAR(points[i++], point, 5);
}

// ---- Stepping ---------------------------------------------------------------------------------

TEST_F(FullScreenControllerTest, ThreeSlidesOnTheirTimerCloseAfterTheLast)
{
    AddSlides(3);
    show.SetAutoClose(true);
    Play();
    ASSERT_TRUE(WaitFor([&] { return view.closedWith.has_value(); }));
    EXPECT_EQ(*view.closedWith, 1);
    EXPECT_EQ(loads, (QStringList { "slide0.bmp", "slide1.bmp", "slide2.bmp" }));
    // The elapsed check allows 50 ms under the 900 ms of three full intervals.
    EXPECT_EQ(controller->CurrentIndex(), 2);
    // Three intervals of 300 ms at least.
    EXPECT_GE(clock.elapsed(), 850);
}

TEST_F(FullScreenControllerTest, OneRepeatingSlideStaysOpen)
{
    AddSlides(1);
    show.SetAutoRepeat(true);
    Play();
    // The 300 ms timer fires at least twice in 800 ms, yet with one slide the show neither closes
    // nor reloads its picture.
    EXPECT_FALSE(WaitFor([&] { return view.closedWith.has_value(); }, 800ms));
    EXPECT_EQ(loads.size(), 1);
}

TEST_F(FullScreenControllerTest, PreTimerKeepsEachSlideAtItsInterval)
{
    AddSlides(3);
    show.SetAutoClose(true);
    show.GlobalSlideProperties()->SetPreTimer(true);
    loadDelayMs = 150;
    // The slide timer still holds the previous slide's interval when the next picture loads.
    TFullScreenCallbacks callbacks = Callbacks();
    std::vector<int> intervals;
    // Keeps a copy of the recorder before replacing it, then notes the slide timer's interval at
    // each load before recording it.
    callbacks.OnLoadPicture = [&, load = callbacks.OnLoadPicture](TObject* sender, const QString& name, TPicture* picture) {
        intervals.push_back(controller->SlideTimer()->Interval());
        load(sender, name, picture);
    };
    Play(0, nullptr, callbacks);
    ASSERT_TRUE(WaitFor([&] { return view.closedWith.has_value(); }));
    ASSERT_EQ(loadTimes.size(), 3u);
    // Load 0 has nothing before it to measure from. Trace for the others: a 300 ms interval less
    // the 150 ms load leaves at most 150 ms, and the loads still lie at least 280 ms apart.
    for (size_t i = 1; i < loadTimes.size(); ++i) {
        // The loading time came off the interval (without the deduction the loads would lie
        // 450 ms apart), and the whole slide still lasted its interval.
        EXPECT_LE(intervals[i], 300 - loadDelayMs) << i;
        EXPECT_GE(intervals[i], 1) << i;
        EXPECT_GE(loadTimes[i] - loadTimes[i - 1], 280) << i;
    }
}

TEST_F(FullScreenControllerTest, EmptyShowShowsThePreloadedPicture)
{
    TPicture preloaded;
    auto* bitmap = new TBitmap;
    bitmap->SetSize(20, 10);
    preloaded.AdoptGraphic(bitmap);
    show.GlobalSlideProperties()->SetAutomaticAdvance(false);
    // Start index -1 with no slides shows only the picture passed in, and no load callback runs.
    Play(-1, &preloaded);
    EXPECT_EQ(controller->CurrentIndex(), -1);
    EXPECT_EQ(controller->CurrentPicture()->Width(), 20);
    EXPECT_TRUE(loads.isEmpty());
}

TEST_F(FullScreenControllerTest, NextAndPrevFollowTheShow)
{
    AddSlides(3);
    show.GlobalSlideProperties()->SetAutomaticAdvance(false);
    Play();
    controller->NextCommand();
    controller->NextCommand();
    EXPECT_EQ(controller->CurrentIndex(), 2);
    controller->NextCommand(); // no wrap without AutoRepeat
    EXPECT_EQ(controller->CurrentIndex(), 2);
    controller->PrevCommand();
    EXPECT_EQ(controller->CurrentIndex(), 1);
    controller->FirstSlide();
    EXPECT_EQ(controller->CurrentIndex(), 0);
    // A slide number beyond the show lands on the last slide, index 2.
    controller->GoToSlideNumber(99);
    EXPECT_EQ(controller->CurrentIndex(), 2);
    show.GlobalSlideProperties()->SetManualAdvance(false);
    // Manual advance is turned off on the test's show and on the one the controller reports; after
    // that PrevCommand no longer moves the index.
    controller->Show()->GlobalSlideProperties()->SetManualAdvance(false);
    controller->PrevCommand();
    EXPECT_EQ(controller->CurrentIndex(), 2);
    EXPECT_FALSE(view.closedWith.has_value());
}

TEST_F(FullScreenControllerTest, RepeatingShowWrapsFromBeyondItsEnd)
{
    AddSlides(2);
    show.SetAutoRepeat(true);
    show.GlobalSlideProperties()->SetAutomaticAdvance(false);
    // Start index 5 lies beyond both slides, so nothing is loaded and the current picture has no
    // graphic; with AutoRepeat the next slide wraps to index 0.
    Play(5);
    EXPECT_EQ(controller->CurrentPicture()->Graphic(), nullptr);
    controller->NextSlide();
    EXPECT_EQ(controller->CurrentIndex(), 0);
}

// ---- Failures ---------------------------------------------------------------------------------

TEST_F(FullScreenControllerTest, AMissingPictureIsLoggedAndTheShowMovesOn)
{
    const QString missing = sandbox.FilePath(QStringLiteral("gone.jpg"));
    show.AddFile(missing);
    show.AddFile(sandbox.FilePath(QStringLiteral("second.bmp")));
    show.SetAutoClose(true);
    TSlideItem* first = show.Items(0);
    first->SetSoundType(stPlayList);
    AddPlaylist(first->SoundProperties(), Tone("tone1.wav"));
    // With empty callbacks the controller loads the file itself and finds nothing.
    Play(0, nullptr, TFullScreenCallbacks {});
    ASSERT_FALSE(view.log.isEmpty());
    EXPECT_EQ(view.log.first(), QStringLiteral("Slide item \"%1\" not found").arg(missing));
    EXPECT_EQ(view.customized, 0); // the previous view stays
    // The slide's playlist starts even though its picture failed; 2 is the state a resumed player
    // reports in the pause test below.
    EXPECT_EQ(controller->SlidePlayer()->GetState(), 2);
    // The next slide fails too; the show still reaches its end and closes.
    ASSERT_TRUE(WaitFor([&] { return view.closedWith.has_value(); }));
    ASSERT_EQ(view.log.size(), 2);
    EXPECT_TRUE(view.log.first().contains(QStringLiteral("second.bmp"))); // newest first
}

TEST_F(FullScreenControllerTest, AFifoFailsAtOnceLikeAMissingFile)
{
    const QString fifo = sandbox.FilePath(QStringLiteral("pipe.bmp"));
    // A named pipe exists as a path but is not a regular file; the load must fail at once instead
    // of waiting for a writer.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    show.AddFile(fifo);
    show.GlobalSlideProperties()->SetAutomaticAdvance(false);
    Play(0, nullptr, TFullScreenCallbacks {});
    ASSERT_EQ(view.log.size(), 1);
    EXPECT_EQ(view.log.first(), QStringLiteral("Slide item \"%1\" not found").arg(fifo));
    int64_t size = 0;
    // The date is preset to 1, so a date of 0 shows that GetFileInfo wrote it; a size of -1
    // likewise reports no file.
    TDateTime date = 1;
    controller->GetFileInfo(fifo, size, date);
    EXPECT_EQ(size, -1);
    EXPECT_EQ(date, 0);
}

// ---- Background synchronisation ---------------------------------------------------------------

TEST_F(FullScreenControllerTest, BackgroundSyncSpreadsTheSlidesOverTheMusicThenWraps)
{
    AddSlides(5);
    show.SetAutoRepeat(true);
    show.SetSynchronization(snBackgroundPlaylist);
    AddPlaylist(show.BackgroundSoundProperties(), Tone("tone5.wav"));
    Play();
    EXPECT_EQ(controller->SyncState(), 1);
    // Five slides share the 5000 ms tone at 1000 ms each, so four points fall between them.
    ExpectPoints(controller->BackTransitionPointTimer(), { 1000, 2000, 3000, 4000 });
    controller->NextCommand(); // manual commands are off
    EXPECT_EQ(controller->CurrentIndex(), 0);
    ASSERT_TRUE(WaitFor([&] { return controller->CurrentIndex() == 1; }));
    // Allows 100 ms under the first 1000 ms point.
    EXPECT_GE(clock.elapsed(), 900);
    ASSERT_TRUE(WaitFor([&] { return controller->CurrentIndex() == 4; }));
    EXPECT_GE(clock.elapsed(), 3900);
    // The playlist does not repeat, yet its end still wraps the show.
    ASSERT_TRUE(WaitFor([&] { return loads.size() == 6; }));
    EXPECT_EQ(controller->CurrentIndex(), 0);
    EXPECT_FALSE(view.closedWith.has_value());
    // No music will move it again: the slides go back to their own timers and commands.
    EXPECT_EQ(controller->SyncState(), 0);
    ASSERT_TRUE(WaitFor([&] { return controller->CurrentIndex() == 1; }));
    // Back on its own timer, the show takes commands again, so NextCommand moves it from 1 to 2.
    controller->NextCommand();
    EXPECT_EQ(controller->CurrentIndex(), 2);
}

TEST_F(FullScreenControllerTest, BackgroundSyncFromALaterSlideCoversEverySlideOnTheNextPass)
{
    AddSlides(4);
    show.SetAutoRepeat(true);
    show.SetSynchronization(snBackgroundPlaylist);
    AddPlaylist(show.BackgroundSoundProperties(), Tone("tone2.wav"), true);
    Play(2);
    // Starting at slide 2, only slides 2 and 3 share the 2000 ms tone, which gives one point at
    // 1000.
    ExpectPoints(controller->BackTransitionPointTimer(), { 1000 });
    ASSERT_TRUE(WaitFor([&] { return loads.size() >= 3 && controller->CurrentIndex() == 0; }));
    // On the next pass all four slides share the tone: 2000 / 4 puts the points 500 ms apart.
    ExpectPoints(controller->BackTransitionPointTimer(), { 500, 1000, 1500 });
    ASSERT_TRUE(WaitFor([&] { return controller->CurrentIndex() == 3; }));
    EXPECT_TRUE(loads.contains(QStringLiteral("slide1.bmp")));
}

TEST_F(FullScreenControllerTest, BackgroundSyncWithoutALengthFallsBackToTheSlideTimer)
{
    // Sound disabled, or a playlist whose file fails: either way the slide timer moves the show.
    for (const bool disabled : { true, false }) {
        SCOPED_TRACE(disabled ? "sound disabled" : "failing playlist");
        // Each pass resets the show, the loads, the close state and the background playlist, which
        // would otherwise still hold the first pass's file.
        show.Clear();
        loads.clear();
        view.closedWith.reset();
        AddSlides(3);
        show.SetAutoClose(true);
        show.SetSynchronization(snBackgroundPlaylist);
        show.BackgroundSoundProperties()->PlaylistCollection()->Clear();
        AddPlaylist(show.BackgroundSoundProperties(), sandbox.FilePath(QStringLiteral("missing.wav")));
        show.SoundDisabled = disabled;
        Play();
        EXPECT_EQ(controller->SyncState(), 0);
        ASSERT_TRUE(WaitFor([&] { return view.closedWith.has_value(); }));
        EXPECT_EQ(loads.size(), 3);
        // Only the failing playlist writes to the error log.
        EXPECT_EQ(view.log.isEmpty(), disabled);
    }
}

// ---- Slide playlists --------------------------------------------------------------------------

TEST_F(FullScreenControllerTest, SlidePlaylistSpansTheSilentSlidesAfterIt)
{
    AddSlides(4);
    show.SetSynchronization(snSlidePlaylists);
    show.GlobalSlideProperties()->SetAutomaticAdvance(false);
    show.Items(0)->SetSoundType(stPlayList);
    AddPlaylist(show.Items(0)->SoundProperties(), Tone("tone1.wav"));
    // Slide 3 stops the playlist, so the span runs over slides 0 to 2.
    show.Items(3)->SetSoundType(stStopPrevious);
    Play();
    EXPECT_EQ(controller->SyncState(), 2);
    EXPECT_EQ(controller->SyncLastIndex(), 2);
    // The 1200 ms tone over three slides puts points at 400 and 800.
    ExpectPoints(controller->SlideTransitionPointTimer(), { 400, 800 });
    // Automatic advance is off, so only the music can bring the show to slide 3.
    ASSERT_TRUE(WaitFor([&] { return controller->CurrentIndex() == 3; }));
    EXPECT_EQ(loads.size(), 4);
    EXPECT_EQ(controller->SyncState(), 0);
    // Slide 3's stStopPrevious has stopped the slide player.
    EXPECT_EQ(controller->SlidePlayer()->GetState(), 0);
}

TEST_F(FullScreenControllerTest, WrappingOutOfASpanNeverFreezesTheShow)
{
    // Slide 0 is silent and advances on its timer; slide 1's repeating playlist spans slides 1
    // and 2. Its loop end wraps to slide 0, outside the span, which must advance again.
    AddSlides(3);
    show.SetAutoRepeat(true);
    show.SetSynchronization(snSlidePlaylists);
    show.Items(1)->SetSoundType(stPlayList);
    AddPlaylist(show.Items(1)->SoundProperties(), Tone("tone1.wav"), true);
    Play();
    // Waits until the show is inside slide 1's span before the wrap is checked.
    ASSERT_TRUE(WaitFor([&] { return controller->SyncState() == 2; }));
    ASSERT_TRUE(WaitFor([&] { return loads.size() >= 4 && controller->CurrentIndex() == 0; }));
    // Outside the span, sync is off and slide 0's own timer has to move the show.
    EXPECT_EQ(controller->SyncState(), 0);
    // The music repeats on while slide 0's timer moves the show into the span again.
    EXPECT_EQ(controller->SlidePlayer()->GetState(), 2);
    // Entering slide 1 again turns slide-playlist sync back on.
    ASSERT_TRUE(WaitFor([&] { return controller->CurrentIndex() == 1; }));
    EXPECT_EQ(controller->SyncState(), 2);
}

// ---- Commands ---------------------------------------------------------------------------------

TEST_F(FullScreenControllerTest, VolumeMuteAndPauseReachTheSound)
{
    AddSlides(2);
    show.SetSlideVolumePercent(50);
    show.Items(0)->SetSoundType(stPlayList);
    // The music repeats and the slide's interval outlasts the test: however slow the machine,
    // only a fault silences the one or moves the show on.
    AddPlaylist(show.Items(0)->SoundProperties(), Tone("tone5.wav"), true);
    show.GlobalSlideProperties()->SetInterval(600000);
    Play();
    TQvDirectShowPlayer3* player = controller->SlidePlayer();
    EXPECT_EQ(player->VolumePercent(), 50);
    controller->SetVolume(60);
    // The show's 50 % slide volume times the controller's 60 % gives 30 %.
    EXPECT_EQ(player->VolumePercent(), 30);
    // The pipeline itself follows, through the tracking thread.
    ASSERT_NE(player->Helper(), nullptr);
    // The graph's volume follows asynchronously, so the test waits for it.
    EXPECT_TRUE(WaitFor([&] { return player->Helper()->Graph()->Volume() == PercentToVolume(30); }));
    controller->SetVolume(-5);
    // Negative volumes are clamped to 0.
    EXPECT_EQ(controller->Volume(), 0);
    EXPECT_EQ(player->VolumePercent(), 0);
    controller->SetMuted(true);
    EXPECT_TRUE(player->Mute());
    EXPECT_TRUE(WaitFor([&] { return player->Helper()->Graph()->Volume() == -10000; }));
    EXPECT_TRUE(controller->BackPlayer()->Mute());

    ASSERT_EQ(controller->CurrentIndex(), 0);
    controller->SetPaused(true);
    // Pausing puts the slide player in state 1; resuming, further down, returns it to 2.
    EXPECT_EQ(player->GetState(), 1);
    const double position = player->GetPosition();
    // The slide timer's stopwatch stands still once its thread has seen the pause: two readings
    // a poll apart agree.
    TIntervalTimer* timer = controller->SlideTimer();
    double stood = -1;
    // std::exchange keeps the previous reading, so the wait ends when two successive polls return
    // the same elapsed time.
    ASSERT_TRUE(WaitFor([&] {
        const double previous = std::exchange(stood, timer->Elapsed());
        return previous == stood;
    }));
    EXPECT_FALSE(WaitFor([&] { return timer->Elapsed() != stood || controller->CurrentIndex() != 0; }, 500ms));
    // The music position moved by at most 0.05 during the pause.
    EXPECT_NEAR(player->GetPosition(), position, 0.05);

    // Both run on from where they stood.
    controller->SetPaused(false);
    EXPECT_EQ(player->GetState(), 2);
    EXPECT_GE(timer->Elapsed(), stood);
    EXPECT_TRUE(WaitFor([&] { return timer->Elapsed() > stood; }));
    EXPECT_TRUE(WaitFor([&] { return player->GetPosition() != position; }));
    EXPECT_EQ(controller->CurrentIndex(), 0);
}

TEST_F(FullScreenControllerTest, ResumingPlaysOnlyWhatWasPlaying)
{
    AddSlides(2);
    show.GlobalSlideProperties()->SetAutomaticAdvance(false);
    AddPlaylist(show.BackgroundSoundProperties(), Tone("tone1.wav"));
    show.Items(1)->SetSoundType(stPlayList);
    AddPlaylist(show.Items(1)->SoundProperties(), Tone("tone2.wav"));
    Play();
    TQvDirectShowPlayer3* back = controller->BackPlayer();
    TQvDirectShowPlayer3* slide = controller->SlidePlayer();
    EXPECT_EQ(back->GetState(), 2);
    // The music ends once and stays silent through a pause.
    ASSERT_TRUE(WaitFor([&] { return back->GetState() != 2; }));
    controller->SetPaused(true);
    // A slide sound started during the pause waits for its end.
    controller->GoToSlideNumber(2);
    // The second slide's playlist holds the 2 s tone, and it is not playing while the show is
    // paused.
    EXPECT_NE(slide->GetState(), 2);
    controller->SetPaused(false);
    // The background music ended before the pause, and resuming does not start it again.
    EXPECT_EQ(back->GetState(), 0);
    EXPECT_EQ(slide->GetState(), 2);
    // What was playing plays on after the next pause.
    controller->SetPaused(true);
    EXPECT_EQ(slide->GetState(), 1);
    controller->SetPaused(false);
    EXPECT_EQ(slide->GetState(), 2);
    EXPECT_EQ(back->GetState(), 0);
}

TEST_F(FullScreenControllerTest, PrintGetsTheSlidesRotationOnAFreshPicture)
{
    AddSlides(1);
    show.Items(0)->SetRotation(sr90Right);
    show.GlobalSlideProperties()->SetAutomaticAdvance(false);
    TFullScreenCallbacks callbacks = Callbacks();
    QString printedName;
    int64_t printedSize = 0;
    QSize printedSizePx;
    // Fixed file info lets the test check the size the print callback gets.
    callbacks.OnGetFileInfo = [](TObject*, const QString&, int64_t& size, TDateTime& date) {
        size = 1234;
        date = 2.5;
    };
    callbacks.OnPrintPicture = [&](TObject* sender, TPicture* picture, const QString& name, int64_t size, TDateTime) {
        EXPECT_EQ(sender, &view);
        // Printing gets a picture of its own, not the one on screen.
        EXPECT_NE(picture, controller->CurrentPicture());
        printedName = name;
        printedSize = size;
        printedSizePx = QSize(picture->Width(), picture->Height());
    };
    Play(0, nullptr, callbacks);
    EXPECT_TRUE(controller->CanPrint());
    controller->PrintCurrentPicture();
    EXPECT_EQ(printedName, QStringLiteral("slide0.bmp"));
    EXPECT_EQ(printedSize, 1234);
    // The 8 by 6 image, rotated 90 degrees, becomes 6 by 8.
    EXPECT_EQ(printedSizePx, QSize(6, 8));
    EXPECT_EQ(controller->CurrentPicture()->Width(), 6);
    // The second load is the fresh picture made for printing.
    EXPECT_EQ(loads.size(), 2);
}

} // namespace
