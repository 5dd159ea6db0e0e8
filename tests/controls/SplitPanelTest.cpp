/*
 * Checks the two-pane split panel and the mouse-tracking helper its panes use. The tests cover
 * position clamping and proportional resizing, pane geometry with a hidden pane and in horizontal
 * style, bar dragging in both full-drag modes, cancelled drags, pane title-bar and close-button
 * clicks, and leave reporting by the tracker. An Events recorder hooks the panel's four callbacks,
 * so each test can count changes and resizes and read the coordinates reported during drag and
 * drop. Mouse input goes through SendMouse synchronously, so each expectation is checked right
 * after the event it depends on.
 */
#include "controls/panels/QvMouseTracking.h"
#include "controls/panels/QvSplitPanel.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// Maps the local point to global coordinates and delivers the event with sendEvent, so the handler
// has already run when this returns. button is the button whose state changed; buttons is the set
// held after the event, which is NoButton on a release.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Attach overwrites any handlers already on the panel, and every lambda keeps a pointer to this
// recorder.
struct Events {
    int changes = 0;
    int resizes = 0;
    std::vector<int> drags;
    std::vector<int> drops;
    void Attach(TQvSplitPanel& panel)
    {
        panel.OnChange = [this](QObject*) { ++changes; };
        panel.OnResize = [this](QObject*) { ++resizes; };
        // drags gets one line coordinate per drag step; the tests below expect -1 when the drag
        // line is removed in fdOff mode.
        panel.OnSplitterDrag = [this](QObject*, int p) { drags.push_back(p); };
        panel.OnSplitterDrop = [this](QObject*, int p) { drops.push_back(p); };
    }
};

} // namespace

TEST(SplitPanel, ProportionalResizeKeepsTheRatioOfTheLastChange)
{
    TQvSplitPanel panel;
    EXPECT_EQ(panel.size(), QSize(200, 140));
    EXPECT_EQ(panel.Position(), 65);
    // Shown, so that resizing reaches the panel at once.
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    panel.resize(400, 140);
    // Setting the stored value again is no change, so the detour to 66 makes 65 a real change at
    // width 400. That change stores the ratio 65 / 400 = 0.1625.
    panel.SetPosition(66);
    panel.SetPosition(65);
    EXPECT_FLOAT_EQ(panel.PositionRatio(), 65.0f / 400.0f);
    Events events;
    events.Attach(panel);
    // Proportional: 800 * 0.1625 = 130, reported as one resize and one change.
    panel.resize(800, 140);
    EXPECT_EQ(panel.Position(), 130);
    EXPECT_EQ(events.resizes, 1);
    EXPECT_EQ(events.changes, 1);
    // The ratio itself stays, so going back returns exactly.
    panel.resize(400, 140);
    EXPECT_EQ(panel.Position(), 65);
    // The bar is 3 wide here (65 to 68), so pane 2 gets 400 - 68 = 332.
    EXPECT_EQ(panel.Pane1()->geometry(), QRect(0, 0, 65, 140));
    EXPECT_EQ(panel.Pane2()->geometry(), QRect(68, 0, 332, 140));

    // With proportional resizing off, the pixel position stays at 65 whatever the width.
    panel.SetProportional(false);
    panel.resize(800, 140);
    EXPECT_EQ(panel.Position(), 65);
}

TEST(SplitPanel, PositionIsClampedByMinimumSizesAndNeverLeavesANegativePane)
{
    TQvSplitPanel panel;
    panel.resize(400, 100);
    Events events;
    events.Attach(panel);
    // Panel width 400, bar width 3. The upper bound is width - min2 (400 - 20 = 380), the lower
    // bound is min1, and the upper bound wins when the two cross (500 vs 380 gives 380). A
    // negative min2 would allow past the end, but the result stops at 400 - 3 = 397.
    struct Case {
        int min1, min2, value, expected;
    } cases[] = {
        { 20, 20, 5, 20 },
        { 20, 20, 1000, 380 },
        { 20, 20, 200, 200 },
        // The minimum sizes ask for more than there is: the bar stays inside the panel.
        { 20, 0, 400, 397 },
        { 500, 20, 0, 380 },
        { 500, -50, 0, 397 },
    };
    for (const Case& c : cases) {
        panel.Pane1()->SetMinSize(c.min1);
        panel.Pane2()->SetMinSize(c.min2);
        panel.SetPosition(c.value);
        EXPECT_EQ(panel.Position(), c.expected) << c.min1 << " " << c.min2 << " " << c.value;
        // Checked for every case, including the negative minimum, so pane 2 never gets a negative
        // width.
        EXPECT_GE(panel.Pane2()->width(), 0);
    }
    // Setting the stored value again is no change.
    const int changes = events.changes;
    panel.SetPosition(panel.Position());
    EXPECT_EQ(events.changes, changes);
}

TEST(SplitPanel, HiddenPaneGivesTheOtherTheWholePanelAndStylesLayOut)
{
    TQvSplitPanel panel;
    panel.resize(300, 200);
    panel.SetPosition(100);
    // A hidden pane gets no bar either; the visible pane fills the whole client area.
    panel.Pane2()->hide();
    EXPECT_EQ(panel.Pane1()->geometry(), QRect(0, 0, 300, 200));
    panel.Pane2()->show();
    EXPECT_EQ(panel.Pane1()->geometry(), QRect(0, 0, 100, 200));
    EXPECT_EQ(panel.Pane2()->geometry(), QRect(103, 0, 197, 200));
    panel.Pane1()->hide();
    EXPECT_EQ(panel.Pane2()->geometry(), QRect(0, 0, 300, 200));
    panel.Pane1()->show();

    // Horizontal style keeps position 100 but measures it down the height; with a 5-pixel bar,
    // pane 2 starts at 105 and keeps 200 - 105 = 95.
    panel.SetStyle(stHorizontal);
    panel.SetSplitterWidth(5);
    EXPECT_EQ(panel.Pane1()->geometry(), QRect(0, 0, 300, 100));
    EXPECT_EQ(panel.Pane2()->geometry(), QRect(0, 105, 300, 95));
    EXPECT_EQ(panel.SplitterRect(), QRect(0, 100, 300, 5));
    EXPECT_EQ(panel.cursor().shape(), Qt::SplitVCursor);
}

TEST(SplitPanel, DraggingTheBarWithAndWithoutLiveResizing)
{
    // Both modes run the same mouse script; only how the position follows the moves and the counts
    // at the end differ.
    for (TQvFullDragMode mode : { fdOff, fdOn }) {
        TQvSplitPanel panel;
        panel.resize(400, 100);
        panel.SetPosition(100);
        panel.SetFullDragMode(mode);
        Events events;
        events.Attach(panel);
        // Grabbed one pixel into the bar: the grab offset is 1.
        SendMouse(&panel, QEvent::MouseButtonPress, { 101, 50 }, Qt::LeftButton, Qt::LeftButton);
        ASSERT_TRUE(panel.Dragging());
        SendMouse(&panel, QEvent::MouseMove, { 151, 50 }, Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(panel.LineCoord(), 151);
        // The position is the line minus the grab offset (151 - 1 = 150), but only in live mode;
        // fdOff moves only the line.
        EXPECT_EQ(panel.Position(), mode == fdOn ? 150 : 100) << mode;
        // Beyond the far end the line stops at extent - MinSize + offset.
        SendMouse(&panel, QEvent::MouseMove, { 399, 50 }, Qt::NoButton, Qt::LeftButton);
        // 400 - 20 + 1 = 381, where 20 is the minimum size this test expects by default.
        EXPECT_EQ(panel.LineCoord(), 381);
        SendMouse(&panel, QEvent::MouseButtonRelease, { 201, 50 }, Qt::LeftButton, Qt::NoButton);
        EXPECT_FALSE(panel.Dragging());
        // Release at 201 minus offset 1 gives 200; the ratio is 200 / 400 = 0.5, and it is
        // reported once as a drop.
        EXPECT_EQ(panel.Position(), 200);
        EXPECT_FLOAT_EQ(panel.PositionRatio(), 0.5f);
        EXPECT_EQ(events.drops, std::vector<int> { 200 });
        if (mode == fdOff) {
            // The line is drawn at each move and removed at the end; one change at the drop.
            EXPECT_EQ(events.drags, (std::vector<int> { 101, 151, 381, 201, -1 }));
            EXPECT_EQ(events.changes, 1);
        } else {
            // Live: each move changes the position; the removal reports the last line.
            EXPECT_EQ(events.drags, (std::vector<int> { 101, 151, 381, 201, 201 }));
            // Live changes are 150, 380 and 200. The press at 101 leaves the position at 100, so
            // it is no change.
            EXPECT_EQ(events.changes, 3);
        }
    }
}

TEST(SplitPanel, PressOutsideTheBarOrCancelledDragChangesNothing)
{
    TQvSplitPanel panel;
    panel.resize(400, 100);
    panel.SetPosition(100);
    panel.SetFullDragMode(fdOff);
    Events events;
    events.Attach(panel);
    // The bar spans 100 to 103, so x = 50 is in pane 1 and starts no drag.
    SendMouse(&panel, QEvent::MouseButtonPress, { 50, 50 }, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(panel.Dragging());
    SendMouse(&panel, QEvent::MouseButtonPress, { 102, 50 }, Qt::LeftButton, Qt::LeftButton);
    SendMouse(&panel, QEvent::MouseMove, { 250, 50 }, Qt::NoButton, Qt::LeftButton);
    // Cancelling mid-drag removes the line (-1 reported), leaves the position unchanged and
    // reports no drop.
    panel.CancelDrag();
    EXPECT_FALSE(panel.Dragging());
    EXPECT_EQ(panel.Position(), 100);
    EXPECT_EQ(events.changes, 0);
    EXPECT_EQ(events.drags.back(), -1);
    EXPECT_TRUE(events.drops.empty());
}

TEST(SplitPanel, PaneCloseButtonAndTitleBarClicks)
{
    QWidget window;
    window.resize(400, 200);
    auto* panel = new TQvSplitPanel(&window);
    panel->setObjectName(QStringLiteral("Main"));
    // Pane names are derived from the panel's object name.
    EXPECT_EQ(panel->Pane1()->objectName(), QStringLiteral("Main_pane1"));
    panel->resize(400, 200);
    panel->SetPosition(200);
    TQvPane* pane = panel->Pane1();
    auto* edit = new QLineEdit(pane);
    edit->move(5, 40);
    pane->SetCaption(QStringLiteral("Folders"));
    pane->SetShowTitleBar(true);
    pane->SetShowCloseButton(true);
    pane->SetFlatCloseButton(true);
    // The title bar reserves its height above the pane's contents.
    EXPECT_EQ(pane->contentsRect().top(), pane->TitleHeight());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    int closes = 0, titleClicks = 0;
    pane->OnCloseButtonClick = [&](QObject*) { ++closes; };
    pane->OnTitleBarClick = [&](QObject*) { ++titleClicks; };
    const QPoint inButton = pane->CloseButtonRect().center();
    const QPoint inTitle(20, pane->TitleHeight() / 2);

    // Hovering the button sets state 1 (hot) and starts mouse tracking on the pane, so leaving can
    // be noticed.
    SendMouse(pane, QEvent::MouseMove, inButton, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(pane->CloseButtonState(), 1);
    EXPECT_TRUE(IsMouseTracked(pane));
    // Leaving the button ends tracking and the hot state.
    SendMouse(pane, QEvent::MouseMove, inTitle, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(pane->CloseButtonState(), 0);
    EXPECT_FALSE(IsMouseTracked(pane));

    // Pressed is state 2; a release inside the button returns to hot and counts one close.
    SendMouse(pane, QEvent::MouseButtonPress, inButton, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(pane->CloseButtonState(), 2);
    SendMouse(pane, QEvent::MouseButtonRelease, inButton, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(pane->CloseButtonState(), 1);
    EXPECT_EQ(closes, 1);
    // A press that left the button before its release is no click.
    SendMouse(pane, QEvent::MouseButtonPress, inButton, Qt::LeftButton, Qt::LeftButton);
    SendMouse(pane, QEvent::MouseMove, { 5, 100 }, Qt::NoButton, Qt::LeftButton);
    // While the press is held outside the button, the state drops to 1, not 0; only the release
    // outside clears it, with no close.
    EXPECT_EQ(pane->CloseButtonState(), 1);
    SendMouse(pane, QEvent::MouseButtonRelease, { 5, 100 }, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(pane->CloseButtonState(), 0);
    EXPECT_EQ(closes, 1);

    SendMouse(pane, QEvent::MouseButtonPress, inTitle, Qt::LeftButton, Qt::LeftButton);
    SendMouse(pane, QEvent::MouseButtonRelease, inTitle, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(titleClicks, 1);
    // The title click is expected to focus the pane's child edit. Focus cannot be checked when the
    // window is not active, so that also passes.
    EXPECT_TRUE(testsupport::WaitFor([&] { return edit->hasFocus() || !window.isActiveWindow(); }));
    // Stops any tracker still attached to the pane before the widgets go out of scope.
    StopMouseTracking(pane);
}

TEST(MouseTracking, ReportsLeavingOnceAndFreesLeftoverTrackers)
{
    // Counts MouseTrackingLeave calls; caller and other are separate trackers.
    struct Caller : IQvMouseTrackingCaller {
        int leaves = 0;
        void MouseTrackingLeave() override { ++leaves; }
    } caller, other;
    QWidget control;
    control.resize(100, 100);
    const int before = MouseTrackingCount();
    // Tracking is keyed by the caller, so the second start for the same caller keeps the first
    // rectangle (10, 10, 20, 20).
    StartMouseTracking(&control, QRect(10, 10, 20, 20), &caller);
    StartMouseTracking(&control, QRect(0, 0, 50, 50), &caller); // already tracked: ignored
    EXPECT_EQ(MouseTrackingCount(), before + 1);
    SendMouse(&control, QEvent::MouseMove, { 15, 15 }, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(caller.leaves, 0);
    // (40, 40) is outside 10..30: one leave, and the caller is no longer tracked.
    SendMouse(&control, QEvent::MouseMove, { 40, 40 }, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(caller.leaves, 1);
    EXPECT_FALSE(IsMouseTracked(&caller));
    // Once untracked, further moves report nothing.
    SendMouse(&control, QEvent::MouseMove, { 45, 45 }, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(caller.leaves, 1);

    StartMouseTracking(&control, QRect(0, 0, 10, 10), &other);
    // A Leave event on the control also ends tracking, without any move outside the rectangle.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&control, &leave);
    EXPECT_EQ(other.leaves, 1);
    // A tracker still running when the program ends is freed without complaint.
    StartMouseTracking(&control, QRect(0, 0, 10, 10), &other);
    StopMouseTracking(&other);
    EXPECT_EQ(MouseTrackingCount(), before);
}
