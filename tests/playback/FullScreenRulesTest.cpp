// The player's pure decisions, by tables.

#include "playback/FullScreenRules4.h"

#include <gtest/gtest.h>

namespace {

// Each row gives a slide count, the current index and the two flags passed to DecideNextSlide,
// with the expected action and target. An index of -1 moves to slide 0. At the last of three
// slides, repeat wins over close and wraps to 0, close alone closes, and neither flag does
// nothing. A single slide never wraps, even with repeat, and an empty show with close set closes.
TEST(FullScreenRules, NextSlide)
{
    using A = TNextSlideAction;
    struct Case {
        int count, index;
        bool repeat, close;
        A action;
        int target;
    };
    const Case cases[] = {
        { 3, -1, false, false, A::naGoTo, 0 },
        { 3, 0, false, false, A::naGoTo, 1 },
        { 3, 2, false, true, A::naClose, -1 },
        { 3, 2, false, false, A::naNone, -1 },
        { 3, 2, true, true, A::naWrap, 0 },
        { 3, 7, true, false, A::naWrap, 0 }, // beyond the show wraps like the last slide
        { 3, 7, false, true, A::naClose, -1 },
        { 1, 0, true, true, A::naClose, -1 },
        { 1, 0, true, false, A::naNone, -1 },
        { 0, 0, false, true, A::naClose, -1 },
    };
    for (const Case& c : cases) {
        const TNextSlideStep step = DecideNextSlide(c.count, c.index, c.repeat, c.close);
        EXPECT_EQ(step.Action, c.action) << c.count << " " << c.index;
        EXPECT_EQ(step.Index, c.target) << c.count << " " << c.index;
    }
}

// DecidePrevSlide gives -1 on an empty show and at or before the first slide, and pulls an index
// past the end back to the last slide (9 of 3 gives 2). SlideNumberToIndex turns a typed 1-based
// number into a clamped index: with 5 slides, 3 gives 2, 0 gives 0 and 100 gives 4.
TEST(FullScreenRules, PrevSlideAndTypedNumbers)
{
    EXPECT_EQ(DecidePrevSlide(0, 0), -1);
    EXPECT_EQ(DecidePrevSlide(3, 0), -1);
    EXPECT_EQ(DecidePrevSlide(3, -1), -1);
    EXPECT_EQ(DecidePrevSlide(3, 2), 1);
    EXPECT_EQ(DecidePrevSlide(3, 9), 2);
    EXPECT_EQ(SlideNumberToIndex(0, 5), 0);
    EXPECT_EQ(SlideNumberToIndex(3, 5), 2);
    EXPECT_EQ(SlideNumberToIndex(100, 5), 4);
}

TEST(FullScreenRules, SlidePlaylistSpanStopsAtTheFirstSoundingSlide)
{
    TSlideShow show;
    const TSoundType types[] = { stPlayList, stNoSound, stNoSound, stStopPrevious, stNoSound };
    for (TSoundType type : types)
        show.AddFile(QStringLiteral("x.jpg"))->SetSoundType(type);
    // From slide 0 the span holds the playlist slide and the two silent ones and stops before the
    // stStopPrevious slide at 3, giving 3. From slide 3 it runs to the end, giving 2, and the last
    // slide alone gives 1.
    EXPECT_EQ(SlidePlaylistSpan(&show, 0), 3);
    EXPECT_EQ(SlidePlaylistSpan(&show, 3), 2);
    EXPECT_EQ(SlidePlaylistSpan(&show, 4), 1);
}

TEST(FullScreenRules, EnabledCommands)
{
    struct Case {
        TCommandStateInputs in;
        std::initializer_list<TFullScreenCommand> on;
    };
    const std::initializer_list<TFullScreenCommand> always = { fcCopy, fcPause, fcMute, fcVolume, fcClose };
    TCommandStateInputs middle { 3, 1, true, 0, true, false, true, true };
    TCommandStateInputs synced = middle;
    synced.SyncState = 1;
    TCommandStateInputs transition = middle;
    transition.InTransition = true;
    TCommandStateInputs last { 3, 2, true, 0, false, false, false, true };
    TCommandStateInputs empty { 0, 0, true, 0, false, false, false, false };
    const Case cases[] = {
        { middle, { fcNext, fcLastSlide, fcPrev, fcFirstSlide, fcGoto, fcShowInfo, fcShowCaptions, fcRotate, fcSave,
                      fcPrint, fcFitImage, fcStretchImage } },
        { synced, { fcShowInfo, fcShowCaptions, fcRotate, fcSave, fcPrint, fcFitImage, fcStretchImage } },
        { transition, { fcNext, fcLastSlide, fcPrev, fcFirstSlide, fcGoto, fcRotate, fcSave, fcPrint } },
        { last, { fcPrev, fcFirstSlide, fcGoto, fcShowCaptions, fcFitImage, fcStretchImage } },
        { empty, { fcFitImage, fcStretchImage } },
    };
    for (const Case& c : cases) {
        // The expected set is the always-on commands plus the row's own, compared as a whole, so
        // an extra enabled command fails just as a missing one does.
        TFullScreenCommands expected(always);
        for (TFullScreenCommand command : c.on)
            expected.Include(command);
        EXPECT_EQ(EnabledCommands(c.in), expected) << "index " << c.in.CurrentIndex << " sync " << c.in.SyncState;
    }
}

TEST(FullScreenRules, WindowedBoundsAndToolbar)
{
    TFormLayoutProperties layout;
    layout.SetLayoutMode(lmWindowed);
    layout.SetSizeUnit(suPercent);
    layout.SetPercentWidth(50);
    layout.SetPercentHeight(50);
    // 50 percent of 1280 by 1024 is 640 by 512, centred at (320, 256). On a screen starting at x
    // 1280 the left edge is 1280 + (1024 - 512) / 2 = 1536.
    EXPECT_EQ(WindowedPlayerBounds(&layout, QRect(0, 0, 1280, 1024)), QRect(320, 256, 640, 512));
    EXPECT_EQ(WindowedPlayerBounds(&layout, QRect(1280, 0, 1024, 768)), QRect(1536, 192, 512, 384));
    layout.SetSizeUnit(suPixel);
    layout.SetPixelWidth(2000);
    layout.SetPixelHeight(1500);
    // A pixel size larger than the screen is not shrunk, and the window is placed at the screen's
    // top-left corner.
    EXPECT_EQ(WindowedPlayerBounds(&layout, QRect(0, 0, 1280, 1024)), QRect(0, 0, 2000, 1500));

    const QSize window(640, 480), bar(200, 30);
    EXPECT_EQ(ToolbarOffset(hpLeft, vpTop, window, bar), QPoint(0, 0));
    // Centred: (640 - 200) / 2 = 220 and (480 - 30) / 2 = 225. A bar larger than the window falls
    // back to (0, 0).
    EXPECT_EQ(ToolbarOffset(hpCenter, vpCenter, window, bar), QPoint(220, 225));
    EXPECT_EQ(ToolbarOffset(hpRight, vpBottom, window, bar), QPoint(440, 450));
    EXPECT_EQ(ToolbarOffset(hpRight, vpBottom, QSize(100, 10), bar), QPoint(0, 0));
}

TEST(FullScreenRules, ShowTimeAndScreenSaverMoves)
{
    // 3725 seconds is 1 h 2 min 5 s. The hour field appears only when there is at least one hour.
    EXPECT_EQ(FormatShowTime(3725), QStringLiteral("01:02:05"));
    EXPECT_EQ(FormatShowTime(125), QStringLiteral("02:05"));
    EXPECT_EQ(FormatShowTime(0), QStringLiteral("00:00"));
    const QPoint first(100, 100);
    // A move of 14 pixels on both axes keeps the screen saver open, while 15 on a single axis
    // closes it in either direction.
    EXPECT_FALSE(ScreenSaverMoveCloses(first, first + QPoint(14, 14)));
    EXPECT_TRUE(ScreenSaverMoveCloses(first, first + QPoint(15, 0)));
    EXPECT_TRUE(ScreenSaverMoveCloses(first, first + QPoint(0, -15)));
}

} // namespace
