/*
 * Checks the toolbar button and its font-button variant inside a real, shown window. The tests
 * cover property clamping, group latching with AllowAllUp and a checkable action, press and
 * drag-off clicks, auto-repeat, the combo arrow part, dropdown menus driven through the window
 * system, default and cancel keys and accelerators, the font and colour dialog, modal results, hot
 * tracking and transparent painting. The ButtonWindow fixture gives each test a fresh active
 * window. Buttons are parented to that window, so its unique_ptr destroys them at teardown. Timers
 * with single shots drive modal dialogs and menus from inside their event loops.
 */
#include "controls/buttons/TbButton97.h"
#include "controls/buttons/ColorButton.h"
#include "controls/buttons/FontDialog.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QFontDialog>
#include <QHash>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// A shown, active window holding buttons.
class ButtonWindow : public ::testing::Test {
protected:
    // The window is shown and activated so that key, focus and hover tests have an active window.
    // The assert stops a test that has no exposed window to work with.
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(300, 120);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Every button is 22 high at y = 10, so the tests press at y = 10 inside it.
    TQvToolbarButton97* AddButton(const QString& caption, int x = 0, int width = 50)
    {
        auto* button = new TQvToolbarButton97(window.get());
        button->SetCaption(caption);
        button->setGeometry(x, 10, width, 22);
        button->show();
        return button;
    }

    std::unique_ptr<QWidget> window;
};

} // namespace

TEST_F(ButtonWindow, PropertyRules)
{
    TQvToolbarButton97* b = AddButton(QStringLiteral("A"));
    // A freestanding default button checks the default size.
    EXPECT_EQ(TQvToolbarButton97().size(), QSize(23, 22));
    b->SetDown(true);
    EXPECT_FALSE(b->Down()); // GroupIndex 0 never stays down
    b->SetDropdownArrowWidth(3);
    // Widths below 7 are raised to 7 (3 becomes 7).
    EXPECT_EQ(b->DropdownArrowWidth(), 7);
    b->SetNumGlyphs(0);
    EXPECT_EQ(b->NumGlyphs(), 1);
    b->SetNumGlyphs(9);
    // The glyph count is limited to 1..5.
    EXPECT_EQ(b->NumGlyphs(), 5);
    b->SetMargin(-5);
    // -1 is the lowest margin kept. -5 becomes -1, while -7 after 3 keeps 3, so out-of-range
    // values do not always give the same result.
    EXPECT_EQ(b->Margin(), -1);
    b->SetMargin(3);
    b->SetMargin(-7);
    EXPECT_EQ(b->Margin(), 3);

    // A combo button widens by the arrow part and narrows back.
    const int w = b->width();
    b->SetDropdownCombo(true);
    // The combo part adds arrow width + 2. The arrow width is 7 from above, so 7 + 2 = 9. At 12,
    // the part is 14, which is 5 more.
    EXPECT_EQ(b->width(), w + 9);
    b->SetDropdownArrowWidth(12);
    EXPECT_EQ(b->width(), w + 9 + 5);
    b->SetDropdownCombo(false);
    EXPECT_EQ(b->width(), w);
}

TEST_F(ButtonWindow, LatchingGroupsAndAllowAllUp)
{
    TQvToolbarButton97* a = AddButton(QStringLiteral("A"), 0);
    TQvToolbarButton97* b = AddButton(QStringLiteral("B"), 60);
    TQvToolbarButton97* other = AddButton(QStringLiteral("C"), 120);
    a->SetGroupIndex(1);
    b->SetGroupIndex(1);
    other->SetGroupIndex(2);
    // Group 2 is independent and must keep its latched state through the group-1 clicks below.
    other->SetDown(true);

    QAction action(QStringLiteral("A"));
    action.setCheckable(true);
    // The action is checkable, so the button's latch and the action's Checked are expected to
    // follow each other both ways.
    a->SetAction(&action);

    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(a->Down());
    EXPECT_TRUE(action.isChecked());
    // A latched button in a group reports bsExclusive rather than bsDown.
    EXPECT_EQ(a->State(), bsExclusive);

    // Latching B releases A (and A's action) but not the other group.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down());
    EXPECT_FALSE(action.isChecked());
    EXPECT_TRUE(other->Down());

    // Without AllowAllUp a click leaves the latched button down.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(b->Down());

    // AllowAllUp is copied to the group; a click then releases.
    b->SetAllowAllUp(true);
    // Setting AllowAllUp on one member copies it to the others in group 1 only.
    EXPECT_TRUE(a->AllowAllUp());
    EXPECT_FALSE(other->AllowAllUp());
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(b->Down());

    // The action's Checked reaches Down.
    action.setChecked(true);
    EXPECT_TRUE(a->Down());
}

TEST_F(ButtonWindow, DragOffAndBackDecidesTheClick)
{
    TQvToolbarButton97* b = AddButton(QStringLiteral("A"));
    QSignalSpy clicks(b, &QAbstractButton::clicked);

    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(b->State(), bsDown);
    // Dragging off the button while held shows it up again; a release there is no click.
    QTest::mouseMove(b, QPoint(200, 10));
    EXPECT_EQ(b->State(), bsUp);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_EQ(clicks.count(), 0);

    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(b, QPoint(200, 10));
    // Moving back on before the release restores bsDown, so that release counts as a click.
    QTest::mouseMove(b, QPoint(12, 10));
    EXPECT_EQ(b->State(), bsDown);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(12, 10));
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(ButtonWindow, RepeatClicksAtPressAndWhileHeldButNotAtRelease)
{
    TQvToolbarButton97* b = AddButton(QStringLiteral("+"));
    b->SetRepeating(true);
    // The first click comes at the press, then a 40 ms delay, then one click every 10 ms.
    b->SetRepeatDelay(40);
    b->SetRepeatInterval(10);
    int clicks = 0;
    QObject::connect(b, &QAbstractButton::clicked, [&] { ++clicks; });

    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks, 1);
    // Clicks reach at least 4 while the button is held still.
    EXPECT_TRUE(testsupport::WaitFor([&] { return clicks >= 4; }));

    // Outside the button the repeat pauses.
    QTest::mouseMove(b, QPoint(200, 10));
    // The first wait lets any repeat already due pass; the second checks that none follow while
    // outside.
    QTest::qWait(30);
    const int paused = clicks;
    QTest::qWait(50);
    EXPECT_EQ(clicks, paused);

    QTest::mouseMove(b, QPoint(10, 10));
    EXPECT_TRUE(testsupport::WaitFor([&] { return clicks > paused; }));
    const int beforeRelease = clicks;
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks, beforeRelease);
    QTest::qWait(50);
    EXPECT_EQ(clicks, beforeRelease);
}

TEST_F(ButtonWindow, ComboArrowPartDropsOnPressWithoutClick)
{
    // Width 39 plus the combo part of 9 + 2 gives 50, so x from 39 to 49 is the arrow part.
    TQvToolbarButton97* b = AddButton(QStringLiteral("A"), 0, 39);
    b->SetDropdownAlways(true);
    b->SetDropdownCombo(true);
    ASSERT_EQ(b->width(), 50);
    int drops = 0;
    // Setting showMenu to false keeps the dropdown from opening a menu, so only the press that
    // triggers the dropdown is counted.
    b->OnDropdown = [&](QObject* sender, bool& showMenu, bool&) {
        EXPECT_EQ(sender, b);
        showMenu = false;
        ++drops;
    };
    QSignalSpy clicks(b, &QAbstractButton::clicked);

    struct Case {
        int x;
        int drops, clicks;
    };
    // Pressing the arrow part drops at the press and gives no click on release; x = 38 and below
    // is the ordinary button part.
    const Case cases[] = { { 39, 1, 0 }, { 49, 1, 0 }, { 38, 0, 1 }, { 0, 0, 1 } };
    for (const Case& c : cases) {
        drops = 0;
        clicks.clear();
        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(c.x, 10));
        EXPECT_EQ(drops, c.drops) << c.x << " at press";
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(c.x, 10));
        EXPECT_EQ(drops, c.drops) << c.x;
        EXPECT_EQ(clicks.count(), c.clicks) << c.x;
    }
}

TEST_F(ButtonWindow, DropdownClickThatClosesTheMenuDoesNotReopenIt)
{
    TQvToolbarButton97* b = AddButton(QStringLiteral("Menu"), 20, 60);
    QMenu menu;
    menu.addAction(QStringLiteral("One"));
    menu.addAction(QStringLiteral("Two"));
    b->SetDropdownMenu(&menu);

    // Clicks go through the window system, as a user's do, so a click
    // outside the open menu meets Qt's popup handling.
    QWindow* win = window->windowHandle();
    const QPoint onButton = b->mapTo(window.get(), QPoint(10, 10));

    // Some window systems also hand the press that closes a popup to the
    // widget under it; do that here with the same event time.
    struct PassOn : QObject {
        TQvToolbarButton97* button = nullptr;
        QMenu* menu = nullptr;
        // Acts only while the menu is open. It posts a copy of the press, plus a release one tick
        // later, to the button after the popup has handled the original. It returns false, so the
        // original still goes through.
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() != QEvent::MouseButtonPress || !menu->isVisible())
                return false;
            auto* press = static_cast<QMouseEvent*>(event);
            const QPoint local = button->mapFromGlobal(press->globalPosition().toPoint());
            // The local position, the timestamp and the button are captured by value, because the
            // event is gone by the time the queued lambda runs.
            QTimer::singleShot(0, button, [button = button, local, stamp = press->timestamp()] {
                const QPointF global = button->mapToGlobal(QPointF(local));
                QMouseEvent copy(
                    QEvent::MouseButtonPress, QPointF(local), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                copy.setTimestamp(stamp);
                QApplication::sendEvent(button, &copy);
                QMouseEvent release(
                    QEvent::MouseButtonRelease, QPointF(local), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                release.setTimestamp(stamp + 1);
                QApplication::sendEvent(button, &release);
            });
            return false;
        }
    } passOn;
    passOn.button = b;
    passOn.menu = &menu;
    win->installEventFilter(&passOn);

    QStringList events;
    QObject::connect(b, &QAbstractButton::clicked, [&] { events << QStringLiteral("click"); });
    QPoint shownAt;
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&] {
        events << QStringLiteral("menu");
        // Only the first showing sends the closing click, which keeps the test from clicking
        // forever if the menu reopens.
        const bool first = events.count(QStringLiteral("menu")) == 1;
        QTimer::singleShot(20, &menu, [&, first] {
            shownAt = menu.pos();
            if (first)
                QTest::mouseClick(win, Qt::LeftButton, {}, onButton);
        });
        // Ensures the wait below ends even if the menu reopens.
        QTimer::singleShot(1000, &menu, [&] { menu.close(); }); // safety net
    });

    QTest::mouseClick(win, Qt::LeftButton, {}, onButton);
    EXPECT_TRUE(
        testsupport::WaitFor([&] { return events.size() >= 2 && !menu.isVisible(); }, std::chrono::milliseconds(3000)));
    QTest::qWait(100);
    // One click and one menu: the click that closed the menu neither clicked the button again nor
    // reopened the menu.
    EXPECT_EQ(events, (QStringList { QStringLiteral("click"), QStringLiteral("menu") }));
    // The menu opens at the button's bottom-left corner, in global coordinates.
    EXPECT_EQ(shownAt, b->mapToGlobal(QPoint(0, b->height())));
    EXPECT_FALSE(menu.isVisible());
}

TEST_F(ButtonWindow, DefaultAndCancelKeys)
{
    auto* edit = new QLineEdit(window.get());
    edit->setGeometry(0, 50, 100, 20);
    edit->show();
    TQvToolbarButton97* ok = AddButton(QStringLiteral("OK"), 0);
    TQvToolbarButton97* cancel = AddButton(QStringLiteral("Cancel"), 60);
    ok->SetDefault(true);
    cancel->SetCancel(true);
    QSignalSpy okClicks(ok, &QAbstractButton::clicked);
    QSignalSpy cancelClicks(cancel, &QAbstractButton::clicked);
    // Keys go to the edit, so the buttons must react to them without having focus.
    edit->setFocus();

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int ok, cancel;
    };
    // Return and keypad Enter press the default button, and Escape presses the cancel button.
    // Added Shift, Control or Alt stops both.
    const Case cases[] = {
        { Qt::Key_Return, Qt::NoModifier, 1, 0 },
        { Qt::Key_Enter, Qt::KeypadModifier, 1, 0 },
        { Qt::Key_Return, Qt::ShiftModifier, 0, 0 },
        { Qt::Key_Return, Qt::ControlModifier, 0, 0 },
        { Qt::Key_Escape, Qt::NoModifier, 0, 1 },
        { Qt::Key_Escape, Qt::AltModifier, 0, 0 },
    };
    for (const Case& c : cases) {
        okClicks.clear();
        cancelClicks.clear();
        QTest::keyClick(edit, c.key, c.modifiers);
        EXPECT_EQ(okClicks.count(), c.ok) << c.key << " " << c.modifiers;
        EXPECT_EQ(cancelClicks.count(), c.cancel) << c.key << " " << c.modifiers;
    }
    // A disabled default button ignores Return.
    ok->setEnabled(false);
    okClicks.clear();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(okClicks.count(), 0);

    // The caption's accelerator clicks, unless only the glyph is shown.
    TQvToolbarButton97* play = AddButton(QStringLiteral("&Play"), 120);
    QSignalSpy playClicks(play, &QAbstractButton::clicked);
    QTest::keyClick(edit, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(playClicks.count(), 1);
    // With only the glyph shown, the caption's Alt+P accelerator no longer clicks.
    play->SetDisplayMode(dmGlyphOnly);
    QTest::keyClick(edit, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(playClicks.count(), 1);
}

TEST_F(ButtonWindow, FontButtonTakesTheChosenFont)
{
    auto* button = new TQvFontButton97(window.get());
    button->setGeometry(0, 0, 50, 22);
    button->show();
    QFont chosen = button->CustomFont();
    chosen.setPointSize(31);
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    // The click opens a modal dialog, so this timer runs inside the dialog's loop, sets the font
    // and accepts.
    QTimer::singleShot(50, [&] {
        auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->setCurrentFont(chosen);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    // The click blocks until the dialog closes; the click signal and the new font are checked
    // afterwards.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(button->CustomFont().pointSize(), 31);
}

TEST_F(ButtonWindow, FontButtonsDialogOffersTheColourAndCancelKeepsIt)
{
    auto* button = new TQvFontButton97(window.get());
    button->setGeometry(0, 0, 50, 22);
    button->SetCustomFontColor(clWhite);
    button->show();
    QSignalSpy colorChanges(button, &TQvFontButton97::CustomFontColorChanged);
    // The first pass rejects and must keep white; the second accepts and must take the new colour.
    for (const bool accept : { false, true }) {
        QTimer::singleShot(50, [&] {
            auto* dialog = qobject_cast<TFontDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->ColorButton->Color(), clWhite);
            EXPECT_TRUE(dialog->ColorButton->isVisibleTo(dialog));
            dialog->ColorButton->SetColor(0x0000FF);
            QMetaObject::invokeMethod(dialog, accept ? "accept" : "reject");
        });
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(button->CustomFontColor(), accept ? TColor(0x0000FF) : clWhite) << accept;
    }
    // Only the accepted pass changes the colour, so the change signal fires once.
    EXPECT_EQ(colorChanges.count(), 1);
}

namespace {

// The pixels of the widget drawn exactly in the colour.
int PixelsOfColour(QWidget* widget, const QColor& colour)
{
    // Counts exact RGB matches in the widget's own rendering; anti-aliased edge pixels in other
    // shades are not counted.
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == colour.rgb();
    return count;
}

} // namespace

TEST(FontDialog, SampleTextShowsTheChosenColour)
{
    QFont font;
    font.setPointSize(28);
    font.setBold(true);
    TFontDialog dialog(font, 0x0000FF); // red
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* sample = dialog.findChild<QLineEdit*>(QStringLiteral("qt_fontDialog_sampleEdit"));
    ASSERT_TRUE(sample);
    EXPECT_GT(PixelsOfColour(sample, Qt::red), 20);

    // Changing the colour while the dialog is open repaints the sample at once, and no red pixels
    // remain.
    dialog.ColorButton->SetColor(0xFF0000); // blue, chosen while the dialog is open
    EXPECT_GT(PixelsOfColour(sample, Qt::blue), 20);
    EXPECT_EQ(PixelsOfColour(sample, Qt::red), 0);
}

TEST(FontDialog, TheSampleTextStandsOutOfItsBox)
{
    QFont font;
    font.setPointSize(28);
    font.setBold(true);
    // White is the captions' default colour; yellow is nearly as light; black must keep a light box.
    const struct {
        TColor color;
        QColor text;
    } cases[] = { { clWhite, Qt::white }, { 0x00FFFF, Qt::yellow }, { clBlack, Qt::black } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.name().toStdString());
        TFontDialog dialog(font, c.color);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto* sample = dialog.findChild<QLineEdit*>(QStringLiteral("qt_fontDialog_sampleEdit"));
        ASSERT_TRUE(sample);
        // The box is the colour most of the sample shows; the text must differ from it clearly.
        const QImage image = sample->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QHash<QRgb, int> counts;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ++counts[image.pixel(x, y)];
        // Dereferencing a QHash iterator gives the value, so max_element finds the most frequent
        // pixel colour, and key() returns that colour.
        const QRgb box = std::max_element(counts.cbegin(), counts.cend()).key();
        EXPECT_GT(counts.value(c.text.rgb()), 20);
        // A gray-level gap of at least 128 between box and text is the contrast this test
        // requires.
        EXPECT_GE(std::abs(qGray(box) - qGray(c.text.rgb())), 128) << QColor(box).name().toStdString();
    }
}

TEST_F(ButtonWindow, ModalResultClosesTheDialog)
{
    QDialog dialog(window.get());
    auto* button = new TQvToolbarButton97(&dialog);
    // Clicking the button is expected to end the dialog with this result.
    button->SetModalResult(QDialog::Accepted);
    // The timer fires inside exec(), so the click lands while the dialog is modal. The 2000 ms
    // reject ends the test if the click has no effect.
    QTimer::singleShot(0, [&] { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5)); });
    QTimer::singleShot(2000, &dialog, &QDialog::reject);
    EXPECT_EQ(dialog.exec(), int(QDialog::Accepted));
}

TEST_F(ButtonWindow, HotStateAndDisabledButton)
{
    TQvToolbarButton97* a = AddButton(QStringLiteral("A"), 0);
    TQvToolbarButton97* b = AddButton(QStringLiteral("B"), 60);
    QSignalSpy enter(a, &TQvToolbarButton97::MouseEnter);
    QSignalSpy exit(a, &TQvToolbarButton97::MouseExit);
    QTest::mouseMove(a, QPoint(5, 5));
    // Hovering is detected asynchronously, so the test waits up to 2 seconds.
    EXPECT_TRUE(testsupport::WaitFor([&] { return a->MouseInControl(); }, std::chrono::milliseconds(2000)));
    EXPECT_EQ(a->State(), bsMouseIn);
    EXPECT_EQ(TQvToolbarButton97::HotButton(), a);
    EXPECT_EQ(enter.count(), 1);

    // Only one button is hot at a time.
    QTest::mouseMove(b, QPoint(5, 5));
    EXPECT_TRUE(testsupport::WaitFor([&] { return b->MouseInControl(); }, std::chrono::milliseconds(2000)));
    EXPECT_FALSE(a->MouseInControl());
    EXPECT_EQ(a->State(), bsUp);
    EXPECT_EQ(exit.count(), 1);

    // Disabling clears the hot state and the state becomes bsDisabled; clicks on the disabled
    // button do nothing.
    b->setEnabled(false);
    EXPECT_EQ(b->State(), bsDisabled);
    EXPECT_FALSE(b->MouseInControl());
    QSignalSpy clicks(b, &QAbstractButton::clicked);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks.count(), 0);
    b->setEnabled(true);
    EXPECT_EQ(b->State(), bsUp);
}

TEST_F(ButtonWindow, FlatTransparentButtonShowsItsParentAndNoBorder)
{
    window->setAutoFillBackground(true);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, QColor(200, 0, 0));
    window->setPalette(pal);
    TQvToolbarButton97* b = AddButton(QString(), 0, 30);
    // A non-opaque button paints no background, so grabbing the window's area shows the parent's
    // red, both at the corner and at the centre.
    b->SetOpaque(false);
    const QImage plain = window->grab(b->geometry()).toImage();
    EXPECT_EQ(plain.pixel(0, 0), qRgb(200, 0, 0));
    EXPECT_EQ(plain.pixel(15, 10), qRgb(200, 0, 0));

    // With AlwaysBorder on, the border covers the corner pixel while the centre still shows the
    // parent.
    b->SetAlwaysBorder(true);
    const QImage bordered = window->grab(b->geometry()).toImage();
    EXPECT_NE(bordered.pixel(0, 0), qRgb(200, 0, 0));
    EXPECT_EQ(bordered.pixel(15, 10), qRgb(200, 0, 0));
}
