// The main window's tool bars and button columns, its keyboard cues, and the preview's rules for
// drags over the slide list and double clicks, driven through real widgets and events.

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include "controls/shelllist/ThumbShellList2.h"
#include "editor/DurationInfo.h"
#include "editor/Main.h"
#include "imaging/core/GraphicLib.h"
#include "imaging/panel/ImagePanelLite.h"
#include "platform/dialogs/Dialogs.h"
#include "tests/support/TestSupport.h"

namespace {

// Each test gets its own sandbox; the picture formats and the message hook are global and are set
// up and restored around every test.
class MainBarsTest : public testsupport::SandboxTest {
protected:
    void SetUp() override
    {
        // Registers the picture formats so the preview can load the test pictures; TearDown
        // unregisters them so no other test inherits them.
        RegisterAllFormats();
        // Every message is answered No without being recorded, so no message box blocks a test.
        previousHook = SetMessageHook([](const TMessageRequest&) { return int(mrNo); });
    }
    void TearDown() override
    {
        SetMessageHook(previousHook);
        UnregisterAllFormats();
    }
    // A 120x90 picture in one colour, written in the format its extension names; EXPECT rather
    // than ASSERT lets the test go on if the save fails.
    QString WritePicture(const QString& name)
    {
        QImage image(120, 90, QImage::Format_RGB32);
        image.fill(QColor(30, 140, 90));
        const QString path = sandbox.FilePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // Always writes show.ss, so a second call in the same test overwrites the first.
    QString WriteShow(const QStringList& pictures)
    {
        TSlideShow show;
        for (const QString& picture : pictures)
            show.Add()->SetFileName(picture);
        const QString path = sandbox.FilePath(QStringLiteral("show.ss"));
        show.SaveToFile(path);
        return path;
    }
    // Counts the triggers of an action, enabled for the test.
    static std::shared_ptr<int> Count(QAction* action)
    {
        // A shared pointer, so the count stays valid in the connected lambda for as long as the
        // action exists, after this helper has returned.
        auto count = std::make_shared<int>(0);
        // Enabling the action here is what enables the button that follows it, which the button
        // cases check just before and after this call.
        action->setEnabled(true);
        QObject::connect(action, &QAction::triggered, [count] { ++*count; });
        return count;
    }
    TMessageHook previousHook;
};

TEST_F(MainBarsTest, TheMainToolBarCarriesItsCommandsTheViewStylesAndTheDurationPanel)
{
    TMainForm form;
    form.show();
    QStringList texts;
    // Separators show as "|" and other actions as their icon text.
    for (QAction* action : form.MainToolBar->actions())
        texts.append(action->isSeparator() ? QStringLiteral("|") : action->iconText());
    EXPECT_EQ(
        texts.join(u','), QStringLiteral("New,Open,Save,|,Folders,Files,Preview,|,Full Screen,|,Play,|,Output,|,,|,"));
    EXPECT_TRUE(form.DurationInfoPanel->isVisible());
    EXPECT_EQ(form.DurationInfoPanel->parentWidget(), form.MainToolBar);
    EXPECT_FALSE(form.SynchronizationToolBar->isVisible());
    EXPECT_TRUE(form.SynchronizationToolBar->actions().contains(
        form.Action(QStringLiteral("Synchronize with Background Playlist"))));

    // The drop-down offers the file list's view styles.
    ASSERT_NE(form.ViewStyleButton->menu(), nullptr);
    // Picks the style by its exact text "Thumbnails".
    for (QAction* style : form.ViewStyleButton->menu()->actions())
        if (style->text() == u"Thumbnails")
            style->trigger();
    EXPECT_EQ(form.FileListViewStyle(), tvsThumbnail);

    // The pane toggles on the bar are the View items.
    form.Action(QStringLiteral("Folders"))->trigger();
    EXPECT_FALSE(form.VisibleFolderPanel());
}

TEST_F(MainBarsTest, ButtonsRunTheirCommandsAndFollowTheirState)
{
    TMainForm form;
    form.show();
    struct Case {
        const char* button;
        const char* action;
    } cases[] = {
        { "AddSelectedButton", "Add Selected" },
        { "AddAllButton", "Add All" },
        { "RemoveButton", "Remove" },
        { "SettingsButton", "Settings..." },
        { "SoundButton", "Sound..." },
    };
    // Each button is disabled while its action is disabled, becomes enabled with it, runs it once
    // per click, and is disabled again when the action is.
    for (const Case& c : cases) {
        auto* button = form.findChild<QToolButton*>(QLatin1String(c.button));
        ASSERT_NE(button, nullptr) << c.button;
        QAction* action = form.Action(QLatin1String(c.action));
        ASSERT_NE(action, nullptr) << c.action;
        EXPECT_FALSE(button->isEnabled()) << c.button; // until the command is wired and can run
        const auto count = Count(action);
        EXPECT_TRUE(button->isEnabled()) << c.button;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(*count, 1) << c.button;
        // Disabling the action again checks that the button follows the action both ways.
        action->setEnabled(false);
        EXPECT_FALSE(button->isEnabled()) << c.button;
    }
    // Held down, an arrow keeps moving the row.
    auto* up = form.findChild<QToolButton*>(QStringLiteral("UpButton"));
    ASSERT_NE(up, nullptr);
    // Holding the button down must repeat the action at least three times before WaitFor gives up.
    const auto moves = Count(form.Action(QStringLiteral("Move Up")));
    QTest::mousePress(up, Qt::LeftButton);
    EXPECT_TRUE(testsupport::WaitFor([&] { return *moves >= 3; }));
    QTest::mouseRelease(up, Qt::LeftButton);

    // "Play" plays from the first slide, with Shift from the current one.
    auto* play = form.findChild<QToolButton*>(QStringLiteral("PlayButton"));
    ASSERT_NE(play, nullptr);
    const auto fromFirst = Count(form.Action(QStringLiteral("Play")));
    const auto fromCurrent = Count(form.Action(QStringLiteral("Play from Current Slide")));
    QTest::mouseClick(play, Qt::LeftButton);
    // A Shift click runs the other action, so each count ends at one.
    QTest::mouseClick(play, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(*fromFirst, 1);
    EXPECT_EQ(*fromCurrent, 1);
}

TEST_F(MainBarsTest, FocusCuesStayHiddenUntilTheKeyboardMovesTheFocus)
{
    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Qt sets this attribute only after the focus moves by keyboard; just after the window is
    // shown it is unset, and the cues are hidden.
    EXPECT_FALSE(form.testAttribute(Qt::WA_KeyboardFocusChange));
    EXPECT_FALSE(form.FileList->FocusCuesShown());
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QWidget* focus = QApplication::focusWidget();
    // Tab goes to the focused widget, or to the form when nothing has focus.
    QTest::keyClick(focus ? focus : &form, Qt::Key_Tab);
    EXPECT_TRUE(form.FileList->FocusCuesShown());
}

TEST_F(MainBarsTest, RowsChosenDuringACtrlDragOverTheListAreNotPreviewed)
{
    // Three distinct files, so every change of row shows a different picture in the preview.
    const QString a = WritePicture(QStringLiteral("a.png")), b = WritePicture(QStringLiteral("b.png"));
    const QString c = WritePicture(QStringLiteral("c.png"));
    TMainForm form;
    form.show();
    ASSERT_TRUE(form.LoadProject(WriteShow({ a, b, c })));
    // After a load the first slide is previewed.
    ASSERT_TRUE(testsupport::WaitFor([&] { return form.CurrentPictureFile() == a; }));
    QWidget* viewport = form.SlideList->SlideTreeList->viewport();
    QMimeData files;
    files.setUrls({ QUrl::fromLocalFile(a) });
    // Only a drag-enter is sent, with no leave or drop; the modifiers it carries apply to the row
    // changes that follow, until the next enter replaces them.
    auto drag = [&](Qt::KeyboardModifiers modifiers) {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, modifiers);
        QApplication::sendEvent(viewport, &enter);
    };
    // Clears the selection first so setting the current item is seen as a new row.
    auto choose = [&](int row) {
        form.SlideList->SlideTreeList->clearSelection();
        form.SlideList->SlideTreeList->setCurrentItem(form.SlideList->Node(row));
    };

    // The list reacts to the drag by moving to the row under the pointer.
    drag(Qt::ControlModifier);
    choose(1);
    // The 300 ms wait gives the preview time to follow the change if it were going to; it must
    // still show a.
    QTest::qWait(300);
    EXPECT_EQ(form.CurrentPictureFile(), a);
    choose(2);
    EXPECT_TRUE(testsupport::WaitFor([&] { return form.CurrentPictureFile() == c; }))
        << form.CurrentPictureFile().toStdString();
    // Without Ctrl the row under the pointer shows.
    drag(Qt::NoModifier);
    choose(1);
    EXPECT_TRUE(testsupport::WaitFor([&] { return form.CurrentPictureFile() == b; }));
}

TEST_F(MainBarsTest, ADoubleClickOnThePreviewOpensTheFullScreenViewOfItsPicture)
{
    const QString a = WritePicture(QStringLiteral("a.png"));
    TMainForm form;
    form.show();
    QAction* fullScreen = form.Action(QStringLiteral("Full Screen"));
    int opened = 0;
    QObject::connect(fullScreen, &QAction::triggered, [&] { ++opened; });
    // No picture: nothing to view.
    QTest::mouseDClick(form.Imager, Qt::LeftButton);
    EXPECT_EQ(opened, 0);
    ASSERT_TRUE(form.LoadProject(WriteShow({ a })));
    ASSERT_TRUE(testsupport::WaitFor([&] { return form.CurrentPictureFile() == a; }));
    // Once a picture is shown, the action is enabled and a double click triggers it exactly once.
    ASSERT_TRUE(fullScreen->isEnabled());
    QTest::mouseDClick(form.Imager, Qt::LeftButton);
    EXPECT_EQ(opened, 1);
}

} // namespace
