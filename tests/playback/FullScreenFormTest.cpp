// The player window: its commands, keys and mouse, layout on two screens, labels, error log,
// transitions with the standard effect library, Save through Qt's dialog, and the application's
// exception handler.

#include "controls/bars/QvDxBarItems.h"
#include "controls/forms/QvApplication.h"
#include "imaging/codecs/QvJpegGraphic.h"
#include "imaging/core/QvDibGraphic.h"
#include "imaging/panel/ImagePanelLite.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/vclgraphics/VclGraphics.h"
#include "playback/FullScreen4.h"
#include "playback/FullScreenLog4.h"
#include "playback/FullScreenTimer4.h"
#include "playback/QvDirectShowPlayer3.h"
#include "playback/TransitionContainer.h"
#include "playback/TransitionLibs.h"
#include "tests/support/PhotoLike.h"
#include "tests/support/TestSupport.h"

#include "TessaroConfig.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <cstdio>
#include <memory>
#include <optional>

using testsupport::WaitFor;
using namespace std::chrono_literals;

// Two screens side by side, without window frames, for the whole test program; and the program's own
// application class, so escaping exceptions reach the handler in force.
QApplication* CreateTestApplication(int& argc, char** argv)
{
    // Static, so the path is built only once per process. The process id in the name keeps test
    // programs that run at the same time from writing over each other's screen file.
    static QByteArray config = QDir::temp().filePath(QStringLiteral("tessaro-screens-%1.json"))
                                   .arg(QCoreApplication::applicationPid())
                                   .toLocal8Bit();
    QFile file(QString::fromLocal8Bit(config));
    if (file.open(QIODevice::WriteOnly)) {
        // Screen A covers 0..1279 across, and screen B starts right after it at x 1280. The layout
        // test's expected rectangles are worked out from these sizes, so any change here has to be
        // carried over to those numbers.
        file.write(R"({"windowFrameMargins": false, "screens": [)"
                   R"({"name": "A", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "dpr": 1},)"
                   R"({"name": "B", "x": 1280, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "dpr": 1}]})");
        file.close();
    }
    // Under a real X server (the screenshots) the screens are the server's.
    if (qgetenv("QT_QPA_PLATFORM").startsWith("offscreen"))
        ::setenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=" + config).constData(), 1);
    // The application is created after setenv, so that its platform plugin sees the configfile
    // option when it starts.
    auto* app = new TQvApplication(argc, argv);
    QFile::remove(QString::fromLocal8Bit(config)); // read while the application was made
    return app;
}

namespace {

// Every test starts from a show that steps only when told to, never repeats, and opens windowed at
// 320 x 240 pixels. The tests can then step slides themselves and compute positions from a known
// client size.
class FullScreenFormTest : public testsupport::SandboxTest {
protected:
    // These settings change the fixture's own show. Each test may override them before calling
    // Open, because the form is only built there.
    FullScreenFormTest()
    {
        show.GlobalSlideProperties()->SetAutomaticAdvance(false);
        show.SetAutoRepeat(false);
        TFormLayoutProperties* layout = show.FormLayoutProperties();
        layout->SetLayoutMode(lmWindowed);
        layout->SetSizeUnit(suPixel);
        layout->SetPixelWidth(320);
        layout->SetPixelHeight(240);
    }
    // The form is destroyed first, while the library list it was handed is still held. The list is
    // released next, and the libraries are unloaded only if LoadEffects ran.
    ~FullScreenFormTest() override
    {
        form.reset();
        libraries = nullptr;
        if (librariesLoaded)
            UnloadTransitionLibraries();
    }

    // The files do not need to exist: the load callback from Callbacks draws every picture from
    // its name alone.
    void AddSlides(int count)
    {
        for (int i = 0; i < count; ++i)
            show.AddFile(QStringLiteral("slide%1.bmp").arg(i));
    }

    // Each load appends the requested name to loads, so tests can check both which slides were
    // decoded and in what order.
    TFullScreenCallbacks Callbacks()
    {
        TFullScreenCallbacks callbacks;
        // The callback fills the picture that is passed in, with a new 32-bit graphic of
        // pictureSize. A change to pictureSize before Open therefore changes every slide.
        callbacks.OnLoadPicture = [this](TObject*, const QString& name, TPicture* picture) {
            loads << name;
            // Odd slides red, even ones blue, 32 bits a pixel so that they can rotate.
            auto* graphic = new TQvDibGraphic;
            graphic->NewImage(pictureSize.width(), pictureSize.height(), TDibPixelFormat::dpf32Bit, nullptr, 0, 0);
            // Reads only the single character after "slide". So "slide1.bmp" gives 1 and is drawn
            // red, and "slide0.bmp" gives 0 and is drawn blue.
            const bool odd = name.mid(5, 1).toInt() % 2;
            const uint32_t pixel = odd ? 0xFFFF0000u : 0xFF0000FFu;
            for (int y = 0; y < pictureSize.height(); ++y) {
                auto* row = static_cast<uint32_t*>(graphic->ScanLine(y));
                // Unshaded slides are one flat colour per row. Colour tests check exact pixels
                // against these values.
                if (!shaded) {
                    std::fill_n(row, pictureSize.width(), pixel);
                    continue;
                }
                // A sky over a sea, for pictures a person looks at.
                for (int x = 0; x < pictureSize.width(); ++x) {
                    // t and u run from 0 to 254 down the rows and across the columns. At a height
                    // of 1000, for example, row 999 gives t = 254.
                    const int t = 255 * y / pictureSize.height(), u = 255 * x / pictureSize.width();
                    // The top three fifths are sky: rows 0..599 of a 1000-row picture. Every
                    // channel stays inside 0..255; an even slide's sky red, for example, peaks at
                    // 120 + 254/3 = 204.
                    row[x] = y < pictureSize.height() * 3 / 5 ? qRgb(odd ? 250 : 120 + t / 3, 140 + u / 4, 255 - t / 2)
                                                              : qRgb(20, 60 + u / 3, odd ? 90 : 150 - t / 4);
                }
            }
            picture->AdoptGraphic(graphic);
        };
        return callbacks;
    }

    // The effect libraries are read from the build tree's Effects.ini into libraries, which Open
    // passes to the form. Only tests that call this get transitions.
    void LoadEffects()
    {
        const QString folder = QStringLiteral(TESSARO_EFFECTS_BUILD_DIR);
        LoadTransitionLibraries(folder + QStringLiteral("/Effects.ini"), folder, false, libraries);
        // Marks the libraries for unloading in the destructor.
        librariesLoaded = true;
    }

    // An empty optional means the drawn slides from Callbacks. Passing TFullScreenCallbacks {}
    // instead gives the form no load callback at all, which the tests with real files rely on.
    void Open(int startIndex = 0, std::optional<TFullScreenCallbacks> callbacks = {})
    {
        form = std::make_unique<TFullScreenForm>(nullptr, QStringLiteral("FullScreen"), &show, startIndex, nullptr,
            libraries.Get(), nullptr, callbacks ? *callbacks : Callbacks());
        // The spy is attached before open(), so that even a close that happens at once is
        // recorded.
        finished = std::make_unique<QSignalSpy>(form.get(), &QDialog::finished);
        // QDialog::open returns without blocking, so the test goes on driving the visible window.
        form->open();
        // A failed assertion here returns only from Open. The calling test still runs on, with a
        // form that may not be shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    // Returns -1 while the form is still open. Otherwise it returns the code of the first finished
    // signal: 1 for auto close, Ctrl+U and a double click, and 2 for Esc during a transition.
    int Result() const { return finished->isEmpty() ? -1 : finished->first().first().toInt(); }
    // Returns false on timeout. Tests use a short timeout to show that an action did not close the
    // player.
    bool WaitClosed(std::chrono::milliseconds timeout = 10s)
    {
        return WaitFor([&] { return !finished->isEmpty(); }, timeout);
    }
    // Without an explicit modifier the key is sent bare. Several tests send a command key first
    // without its modifier to show that it does nothing.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(form->ImagePanel()->viewport(), Qt::Key(key), modifiers);
    }
    QWidget* Viewport() const { return form->ImagePanel()->viewport(); }
    // Converting to RGB32 lets frames be compared with each other and with qRgb values, whatever
    // format the grab comes back in.
    QImage Grab() const { return form->Container()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The caller's show. The form is given its address, and one test checks that changes made
    // inside the player do not reach it.
    TSlideShow show;
    // Stays empty unless LoadEffects filled it, and the form then gets a null library list.
    ComPtr<ITransitionLibraryList> libraries;
    bool librariesLoaded = false;
    std::unique_ptr<TFullScreenForm> form;
    std::unique_ptr<QSignalSpy> finished;
    QStringList loads;
    // 64 x 48 by default. A quarter turn makes the width 48, which the rotate-key check relies on.
    QSize pictureSize { 64, 48 };
    // Set only by the showcase tests, for the sky-and-sea pictures.
    bool shaded = false;
};


// ---- Closing and stepping ---------------------------------------------------------------------

TEST_F(FullScreenFormTest, SlidesStepOnTheirTimerAndAutoCloseGivesOK)
{
    AddSlides(3);
    // Three slides, 300 ms apart, with auto close: the player should close on its own after the
    // last slide, well inside WaitClosed's ten seconds.
    show.GlobalSlideProperties()->SetAutomaticAdvance(true);
    show.GlobalSlideProperties()->SetInterval(300);
    show.SetAutoClose(true);
    Open();
    ASSERT_TRUE(WaitClosed());
    EXPECT_EQ(Result(), 1);
    // Each slide is loaded exactly once, in order. There is no second load and no load ahead of
    // the current slide.
    EXPECT_EQ(loads, (QStringList { "slide0.bmp", "slide1.bmp", "slide2.bmp" }));
    EXPECT_EQ(form->Controller()->CurrentIndex(), 2);
}

TEST_F(FullScreenFormTest, EscGivesCancelAndShowFullScreenReturnsTheIndex)
{
    AddSlides(3);
    // ShowFullScreen runs the player and does not return until it closes. The keys are therefore
    // sent from a timer, to whichever player window is visible at that moment.
    QTimer::singleShot(300, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* player = qobject_cast<TFullScreenForm*>(widget); player && player->isVisible()) {
                QTest::keyClick(player->ImagePanel()->viewport(), Qt::Key_Right);
                QTest::keyClick(player->ImagePanel()->viewport(), Qt::Key_Escape);
            }
    });
    int index = 0;
    // index is an in/out value: it starts the show at 0 and comes back as the slide shown at
    // closing, which is 1 after one Right.
    const bool ok = ShowFullScreen(QStringLiteral("FullScreen"), &show, index, nullptr, nullptr, nullptr,
        Callbacks().OnLoadPicture, nullptr, nullptr, nullptr);
    // Esc closes with a false result.
    EXPECT_FALSE(ok);
    EXPECT_EQ(index, 1);
}

TEST_F(FullScreenFormTest, KeysAreConsumedEvenWithoutTheirModifier)
{
    AddSlides(3);
    Open();
    // Space, Right, Down and Left all step the slide without modifiers. Here Space and Down go
    // forward and Left goes back.
    Key(Qt::Key_Space);
    EXPECT_EQ(form->Controller()->CurrentIndex(), 1);
    Key(Qt::Key_Left);
    EXPECT_EQ(form->Controller()->CurrentIndex(), 0);
    Key(Qt::Key_Down);
    EXPECT_EQ(form->Controller()->CurrentIndex(), 1);

    // P alone must not pause; only Ctrl+P does, and it also shows "Paused" in the message label.
    Key(Qt::Key_P);
    EXPECT_FALSE(form->Controller()->Paused());
    Key(Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(form->Controller()->Paused());
    EXPECT_EQ(form->MessageLabel()->text(), QStringLiteral("Paused"));
    // Pause on its own toggles the pause back off.
    Key(Qt::Key_Pause);
    EXPECT_FALSE(form->Controller()->Paused());

    // Mute reaches three places together: the controller's flag, the slide player and the checked
    // state of the toolbar item.
    Key(Qt::Key_M);
    EXPECT_TRUE(form->Controller()->Muted());
    EXPECT_TRUE(form->Controller()->SlidePlayer()->Mute());
    EXPECT_TRUE(form->ToolbarLink(fcMute)->isChecked());
    Key(Qt::Key_F8);
    EXPECT_FALSE(form->Controller()->Muted());

    // F10 at 100 changes nothing and shows nothing; F9 steps down to 0 and no further.
    form->ShowPlayerMessage(QString(), false);
    Key(Qt::Key_F10);
    EXPECT_EQ(form->Controller()->Volume(), 100);
    EXPECT_TRUE(form->MessageLabel()->isHidden());
    // From 5, a single F9 lands on 0. Both the controller and the background player report 0, not
    // a negative volume.
    form->SetVolume(5);
    Key(Qt::Key_F9);
    EXPECT_EQ(form->Controller()->Volume(), 0);
    EXPECT_EQ(form->Controller()->BackPlayer()->VolumePercent(), 0);

    Key(Qt::Key_I);
    EXPECT_TRUE(form->ShowInfo());
    EXPECT_EQ(form->MessageLabel()->text(), QStringLiteral("Show Info on"));
    const bool captions = form->ShowCaptions();
    Key(Qt::Key_C);
    EXPECT_NE(form->ShowCaptions(), captions);

    Key(Qt::Key_F12);
    // Bare F12 leaves the effect time hidden; Ctrl+F12 turns it on.
    EXPECT_FALSE(form->Controller()->EffectTimeShown());
    Key(Qt::Key_F12, Qt::ControlModifier);
    EXPECT_TRUE(form->Controller()->EffectTimeShown());

    // Ctrl+period turns the 64 x 48 slide a quarter, so the shown width becomes 48.
    Key(Qt::Key_Period, Qt::ControlModifier);
    EXPECT_EQ(form->ImagePanel()->Picture()->Width(), 48);
    // Comma without Ctrl leaves the picture as it is, still 48 wide.
    Key(Qt::Key_Comma);
    EXPECT_EQ(form->ImagePanel()->Picture()->Width(), 48);

    // Ctrl+F11 shows the (empty) error log.
    Key(Qt::Key_F11);
    EXPECT_EQ(form->LogForm(), nullptr);
    Key(Qt::Key_F11, Qt::ControlModifier);
    ASSERT_NE(form->LogForm(), nullptr);
    EXPECT_TRUE(form->LogForm()->isVisible());
    EXPECT_TRUE(form->LogForm()->Text().isEmpty());

    Key(Qt::Key_U);
    // Bare U keeps the player open for the whole 200 ms; Ctrl+U closes it with result 1.
    EXPECT_FALSE(WaitClosed(200ms));
    Key(Qt::Key_U, Qt::ControlModifier);
    ASSERT_TRUE(WaitClosed());
    EXPECT_EQ(Result(), 1);
}

TEST_F(FullScreenFormTest, WheelAndMouseCommands)
{
    AddSlides(3);
    Open();
    // An angle delta of (0, -120) is one notch toward the user, and it steps forward one slide.
    QWheelEvent down(QPointF(10, 10), Viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Viewport(), &down);
    EXPECT_EQ(form->Controller()->CurrentIndex(), 1);

    // Both commands default: left does nothing, right opens the popup, a double click closes.
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(form->Controller()->CurrentIndex(), 1);
    // The popup opens asynchronously, so its visibility is polled. Closing it must not close the
    // player.
    QTest::mouseClick(Viewport(), Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_TRUE(WaitFor([&] { return form->PopupMenu()->isVisible(); }));
    form->PopupMenu()->close();
    EXPECT_FALSE(WaitClosed(100ms));

    // The command is set on the show the controller holds, and the very next click already follows
    // it.
    form->Controller()->Show()->SetLeftMouseClickCommand(mcNext);
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(form->Controller()->CurrentIndex(), 2);
    // Put back to default, so that the double click below goes down the default path.
    form->Controller()->Show()->SetLeftMouseClickCommand(mcDefault);
    // Only the left button's double click closes.
    for (const Qt::MouseButton button : { Qt::RightButton, Qt::MiddleButton }) {
        const QPointF at(20, 20);
        // Double clicks for other buttons are built by hand, because QTest::mouseDClick cannot
        // send a double click without its press and release.
        QMouseEvent twice(QEvent::MouseButtonDblClick, at, Viewport()->mapToGlobal(at), button, button, Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &twice);
        EXPECT_FALSE(WaitClosed(100ms)) << button;
    }
    QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(WaitClosed());
    EXPECT_EQ(Result(), 1);
}

TEST_F(FullScreenFormTest, ScreenSaverClosesOnlyOnAFarMove)
{
    // A single slide, with the show run as a screen saver, where pointer movement may end it.
    AddSlides(1);
    show.SetSlideShowType(stScreenSaver);
    Open();
    QTest::mouseMove(Viewport(), QPoint(50, 50));
    // (64, 64) is 14 pixels from (50, 50) on each axis, and the player must stay open.
    QTest::mouseMove(Viewport(), QPoint(64, 64));
    EXPECT_FALSE(WaitClosed(150ms));
    // (65, 50) is 15 pixels from (50, 50) across, and this move must close the player with result
    // 1.
    QTest::mouseMove(Viewport(), QPoint(65, 50));
    ASSERT_TRUE(WaitClosed());
    EXPECT_EQ(Result(), 1);
}

TEST_F(FullScreenFormTest, DragScrollsAPictureAtItsOwnSize)
{
    AddSlides(1);
    // With fit off, the 1000 x 800 picture is larger than the 320 x 240 window, so it can be
    // scrolled.
    show.GlobalSlideProperties()->SetFitImage(false);
    // A left click would close the show, which lets the test prove that a press and release used
    // for dragging is not taken as a click.
    show.SetLeftMouseClickCommand(mcClose);
    pictureSize = QSize(1000, 800);
    Open();
    EXPECT_EQ(form->PictureCursor(), crOpenHand);
    TImagePanelScrollBar* horz = form->ImagePanel()->HorzScrollBar();
    const int start = horz->Position();
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(form->PictureCursor(), crClosedHand);
    // The event carries no changed button but reports the left button held, as the pointer does in
    // a real drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(130, 100), Viewport()->mapToGlobal(QPointF(130, 100)), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Viewport(), &move);
    // A drag of 30 pixels to the right moves the horizontal scroll position up by exactly 30.
    EXPECT_EQ(horz->Position(), start + 30);
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, QPoint(130, 100));
    // The release ends the drag, not the show.
    EXPECT_FALSE(WaitClosed(150ms));
    EXPECT_EQ(form->PictureCursor(), crOpenHand);
}

TEST_F(FullScreenFormTest, ItemsShowWhereTheShowAsks)
{
    AddSlides(3);
    show.SetToolbarCommands(TFullScreenCommands { fcNext, fcClose });
    show.SetPopupMenuCommands(TFullScreenCommands { fcFitImage });
    // With manual advance off, Next is shown on the toolbar but disabled.
    show.GlobalSlideProperties()->SetManualAdvance(false);
    Open();
    EXPECT_TRUE(form->ToolbarLink(fcNext)->isVisible());
    EXPECT_FALSE(form->ToolbarLink(fcPrev)->isVisible());
    EXPECT_FALSE(form->PopupLink(fcNext)->isVisible());
    EXPECT_TRUE(form->PopupLink(fcFitImage)->isVisible());

    // A typed number goes there whatever ManualAdvance says.
    EXPECT_FALSE(form->ToolbarLink(fcNext)->isEnabled());
    // The item's value is one-based: 3 selects index 2.
    form->SlideNumberItem()->SetValue(3);
    // Calling the glyph button handler directly stands in for the user pressing the button beside
    // the number.
    form->SlideNumberItem()->OnGlyphButtonClick(form->SlideNumberItem());
    EXPECT_EQ(form->Controller()->CurrentIndex(), 2);

    // Fit toggled on one slide holds for every slide that shares the show's settings; the
    // caller's show stays as it was.
    form->PopupLink(fcFitImage)->trigger();
    EXPECT_FALSE(form->ImagePanel()->Fit());
    // Going back to slide 1 through the number box is a slide change. Fit must stay off and the
    // popup item unchecked after it.
    form->SlideNumberItem()->SetValue(1);
    form->SlideNumberItem()->OnGlyphButtonClick(form->SlideNumberItem());
    EXPECT_FALSE(form->ImagePanel()->Fit());
    EXPECT_FALSE(form->PopupLink(fcFitImage)->isChecked());
    EXPECT_TRUE(show.GlobalSlideProperties()->FitImage());
}

TEST_F(FullScreenFormTest, EnabledItemsFollowTheSlide)
{
    AddSlides(2);
    Open();
    EXPECT_TRUE(form->ToolbarLink(fcNext)->isEnabled());
    // On the first of two slides, Prev is disabled.
    EXPECT_FALSE(form->ToolbarLink(fcPrev)->isEnabled());
    EXPECT_FALSE(form->ToolbarLink(fcPrint)->isEnabled()); // no print callback
    EXPECT_TRUE(form->PopupLink(fcRotate)->isEnabled());
    Key(Qt::Key_Right);
    // On the last slide Next is disabled, while First becomes enabled.
    EXPECT_FALSE(form->ToolbarLink(fcNext)->isEnabled());
    EXPECT_TRUE(form->ToolbarLink(fcFirstSlide)->isEnabled());
}

// ---- Layout and labels ------------------------------------------------------------------------

TEST_F(FullScreenFormTest, WindowedLayoutOnTheChosenScreen)
{
    // The positions below only hold with the two screens made in CreateTestApplication.
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    TFormLayoutProperties* layout = show.FormLayoutProperties();
    layout->SetSizeUnit(suPercent);
    layout->SetPercentWidth(50);
    layout->SetPercentHeight(50);
    Open();
    // Half of 1280 x 1024 is 640 x 512, centred at ((1280 - 640) / 2, (1024 - 512) / 2) = (320,
    // 256).
    EXPECT_EQ(form->geometry(), QRect(320, 256, 640, 512));
    form.reset();
    show.SetMonitorIndex(1);
    Open();
    // Half of screen B's 1024 x 768 is 512 x 384, centred at (1280 + 256, 192) = (1536, 192).
    EXPECT_EQ(form->geometry(), QRect(1536, 192, 512, 384));
    form.reset();
    show.SetMonitorIndex(5); // beyond the screens: the primary one
    layout->SetLayoutMode(lmFullscreen);
    Open();
    // The full-screen geometry can arrive after the window is exposed, so it is polled until it
    // covers all of screen A.
    EXPECT_TRUE(WaitFor([&] { return form->geometry() == QRect(0, 0, 1280, 1024); })) << form->geometry().x();
}

TEST_F(FullScreenFormTest, InfoAndCaptionArePlainTextPlacedOverThePicture)
{
    AddSlides(1);
    show.SetInfo(true);
    show.SetCaptions(true);
    // The template's codes expand to the file name, the slide number and the slide count, which
    // gives "slide0.bmp (1/1)" for a one-slide show.
    show.SetInfoTextTemplate(QStringLiteral("&fn (&p/&P)"));
    show.Items(0)->SetCaption(QStringLiteral("<b>x</b><img src=y>"));
    // The low byte is red, so 0x00FFFF is red and green (yellow), and 0x800000 is blue 128, which
    // the navy check below reads as QColor(0, 0, 128).
    show.GlobalSlideProperties()->CaptionFont()->SetColor(0x00FFFF); // yellow
    show.GlobalSlideProperties()->BackgroundProperties()->SetBkColor(0x800000); // navy
    TFullScreenCallbacks callbacks = Callbacks();
    // A fixed size and date from the file-info callback. Since the template does not use them, the
    // info text stays the same.
    callbacks.OnGetFileInfo = [](TObject*, const QString&, int64_t& size, TDateTime& date) {
        size = 2048;
        date = 40000;
    };
    Open(0, callbacks);
    const QLabel* info = form->InfoLabel();
    const QLabel* caption = form->CaptionLabel();
    ASSERT_TRUE(info->isVisible());
    EXPECT_EQ(info->text(), QStringLiteral("slide0.bmp (1/1)"));
    const QSize client = Viewport()->size();
    // The info label's bottom edge sits 10 pixels above the bottom of the viewport.
    EXPECT_EQ(info->geometry().bottom() + 1, client.height() - 10);
    EXPECT_NEAR(info->geometry().center().x(), client.width() / 2, 1);
    ASSERT_TRUE(caption->isVisible());
    // The markup is kept as typed: the label uses plain text, so no bold and no image loading.
    EXPECT_EQ(caption->text(), QStringLiteral("<b>x</b><img src=y>"));
    EXPECT_EQ(caption->textFormat(), Qt::PlainText);
    EXPECT_EQ(caption->palette().color(caption->foregroundRole()), QColor(Qt::yellow));
    EXPECT_EQ(caption->palette().color(caption->backgroundRole()), QColor(0, 0, 128));
    // The log appears only when something fails, and nothing has failed here.
    EXPECT_EQ(form->LogForm(), nullptr);
    // Bottom-centred above the info text, 10 pixels from the area's edge.
    EXPECT_EQ(caption->geometry().bottom() + 1, client.height() - info->height() - 5 - 10);

    Key(Qt::Key_I);
    // With the info hidden, the caption moves down to take its place, 10 pixels from the bottom.
    EXPECT_TRUE(info->isHidden());
    EXPECT_EQ(caption->geometry().bottom() + 1, client.height() - 10);
}

// A picture smaller than the window, centred on a navy panel: a bottom caption sits in the window's
// area below the picture, and every row of its text shows, over the picture or not.
TEST_F(FullScreenFormTest, ACaptionBelowASmallPictureShowsWhole)
{
    pictureSize = QSize(120, 60); // at (100, 90) - (220, 150) in the 320 x 240 window
    AddSlides(1);
    show.SetCaptions(true);
    show.Items(0)->SetCaption(QStringLiteral("HHHHHH"));
    TSlideProperties* props = show.GlobalSlideProperties();
    props->SetFitImage(true);
    props->SetCenterImage(true);
    props->SetCaptionVertPosition(vpBottom);
    props->CaptionFont()->SetHeight(-24);
    props->CaptionFont()->SetColor(0x00FFFF); // yellow
    props->BackgroundProperties()->SetBkColor(0x800000);
    // Each pass builds a new player, because Open makes a fresh form and the reset at the end of
    // the loop destroys the previous one.
    for (const bool transparent : { true, false }) {
        SCOPED_TRACE(transparent ? "transparent labels" : "labels on the panel's colour");
        show.SetTransparentLabels(transparent);
        Open();
        const QLabel* caption = form->CaptionLabel();
        ASSERT_TRUE(caption->isVisible());
        // The label is mapped into container coordinates, so that its rows line up with those in
        // Grab.
        const QRect label(caption->mapTo(form->Container(), QPoint(0, 0)), caption->size());
        EXPECT_GT(label.top(), 150) << "placed in the window's area, below the picture";
        EXPECT_EQ(label.bottom() + 1, Viewport()->height() - 10);
        const QImage shown = Grab();
        int firstRow = -1, lastRow = -1;
        // For each row, only the first yellow pixel counts; the break moves on to the next row.
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (QColor(shown.pixel(x, y)) == QColor(Qt::yellow)) {
                    firstRow = firstRow < 0 ? y : firstRow;
                    lastRow = y;
                    break;
                }
        ASSERT_GE(firstRow, 0) << "no caption pixels";
        // Every yellow row lies inside the label's own rectangle, so no part of the text is cut
        // off or drawn outside.
        EXPECT_GE(firstRow, label.top());
        EXPECT_LE(lastRow, label.bottom());
        // The letters' full height: a 24-pixel font's capitals stand well over 12 rows.
        EXPECT_GT(lastRow - firstRow, 12);
        form.reset();
    }
}

TEST_F(FullScreenFormTest, TheTimerLabelCountsPlayingTimeOnly)
{
    AddSlides(1);
    show.SetShowTimer(true);
    Open();
    // The timer label starts at "00:00" and must tick to "00:01" while playing.
    EXPECT_TRUE(form->TimerLabel()->isVisible());
    EXPECT_EQ(form->TimerLabel()->text(), QStringLiteral("00:00"));
    EXPECT_TRUE(WaitFor([&] { return form->TimerLabel()->text() == QStringLiteral("00:01"); }));
    form->SetPaused(true);
    // The timer's thread takes the pause on its next round, later on a busy machine; from then on
    // the time stands still.
    const auto elapsed = [&] { return form->Controller()->ShowTimer()->Elapsed(); };
    // Stays -1 until the first round of the wait has read the elapsed time.
    double frozen = -1;
    ASSERT_TRUE(WaitFor(
        [&] {
            // Two reads of the elapsed time, 50 ms apart, that are exactly equal show the timer
            // has stopped. The exact double comparison is meant.
            const double before = elapsed();
            QTest::qWait(50);
            frozen = elapsed();
            return frozen == before;
        },
        3s));
    QTest::qWait(300);
    // Another 300 ms later the value is still exactly the same.
    EXPECT_EQ(elapsed(), frozen);
}

// ---- Error log and the exception handler ------------------------------------------------------

TEST_F(FullScreenFormTest, FailuresGoToTheLogNewestFirst)
{
    // Neither file exists. With no load callback, loading fails and each failure is written to the
    // log.
    show.AddFile(sandbox.FilePath(QStringLiteral("a.jpg")));
    show.AddFile(sandbox.FilePath(QStringLiteral("b.jpg")));
    Open(0, TFullScreenCallbacks {});
    ASSERT_NE(form->LogForm(), nullptr);
    EXPECT_TRUE(form->LogForm()->isVisible());
    // The position is recorded, so the test can check that the log stays where it is as lines are
    // added.
    const QPoint place = form->LogForm()->pos();
    Key(Qt::Key_Right);
    const QStringList lines = form->LogForm()->Text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    // The newest failure, for b.jpg, is on top; a.jpg's line is below it.
    EXPECT_EQ(lines[0], QStringLiteral("Slide item \"%1\" not found").arg(sandbox.FilePath(QStringLiteral("b.jpg"))));
    EXPECT_EQ(form->LogForm()->pos(), place);
    // The handler in force while the player is open writes there too.
    HandleExceptionMessage(QStringLiteral("<i>late</i>"));
    EXPECT_TRUE(form->LogForm()->Text().startsWith(QStringLiteral("<i>late</i>\n")));
}

TEST_F(FullScreenFormTest, PicturesThatCannotBeDecodedGoToTheLogAndTheShowGoesOn)
{
    RegisterQvJpegGraphic();
    // Unregistering is done in a destructor, so that it also runs when an ASSERT leaves the test
    // early.
    struct Unregister {
        ~Unregister() { UnregisterQvJpegGraphic(); }
    } unregister;
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(qRgb(200, 30, 30));
    const QString whole = sandbox.FilePath(QStringLiteral("whole.jpg"));
    ASSERT_TRUE(image.save(whole, "JPEG"));
    // The bytes of a valid JPEG, which are cut below into damaged copies.
    const QByteArray bytes = testsupport::ReadFileBytes(whole);
    // A text file under a picture's name, and a JPEG cut inside its header and inside its data.
    for (const QString& file : { sandbox.WriteFile(QStringLiteral("notes.jpg"), "Just a few words, no picture.\n"),
             sandbox.WriteFile(QStringLiteral("head.jpg"), bytes.left(40)),
             sandbox.WriteFile(QStringLiteral("body.jpg"), bytes.left(bytes.size() * 2 / 3)), whole })
        show.AddFile(file);
    Open(0, TFullScreenCallbacks {});
    // Empty lines are skipped, so an empty log or a trailing newline counts as zero lines.
    const auto logLines = [&] {
        return form->LogForm() ? form->LogForm()->Text().split(QLatin1Char('\n'), Qt::SkipEmptyParts).size() : 0;
    };
    ASSERT_NE(form->LogForm(), nullptr);
    EXPECT_TRUE(form->LogForm()->isVisible());
    // Before each step, the log holds one line for each failed slide so far: one at slide 0, then
    // two, then three.
    for (int index = 1; index < 4; ++index) {
        EXPECT_EQ(logLines(), index) << qPrintable(form->LogForm()->Text());
        Key(Qt::Key_Right);
        EXPECT_EQ(form->Controller()->CurrentIndex(), index);
    }
    // The good picture after them shows, and adds nothing to the log.
    EXPECT_EQ(logLines(), 3) << qPrintable(form->LogForm()->Text());
    ASSERT_NE(form->ImagePanel()->Picture()->Graphic(), nullptr);
    EXPECT_EQ(form->ImagePanel()->Picture()->Width(), 64);
}

TEST_F(FullScreenFormTest, LogLinesNameTheFileAndAPartlyDecodedPictureShowsWithALine)
{
    RegisterQvJpegGraphic();
    struct Unregister {
        ~Unregister() { UnregisterQvJpegGraphic(); }
    } unregister;
    // A valid 160 x 120 JPEG. Its first half becomes the cut file.
    const QByteArray bytes = photolike::Jpeg(160, 120, 7);
    const QString notes = sandbox.WriteFile(QStringLiteral("notes.jpg"), "this is no picture\n");
    const QString cut = sandbox.WriteFile(QStringLiteral("cut.jpg"), bytes.left(bytes.size() / 2));
    for (const QString& file : { notes, cut, sandbox.WriteFile(QStringLiteral("whole.jpg"), bytes) })
        show.AddFile(file);
    const QString notesLine = QStringLiteral("\"%1\": Not a JPEG file: starts with 0x74 0x68").arg(notes);
    const QString cutLine = QStringLiteral("\"%1\": Premature end of JPEG file").arg(cut);
    Open(0, TFullScreenCallbacks {});
    ASSERT_NE(form->LogForm(), nullptr);
    // The first slide's failure is the only line in the log, and it quotes the file's path.
    EXPECT_EQ(form->LogForm()->Text(), notesLine);

    // The cut picture shows, its lost part grey, and its line goes on top.
    Key(Qt::Key_Right);
    EXPECT_EQ(form->LogForm()->Text().split(QLatin1Char('\n')), (QStringList { cutLine, notesLine }));
    // The cut picture is shown as a DIB, with its 160-pixel width kept.
    const auto* shown = dynamic_cast<const TQvDibGraphic*>(form->ImagePanel()->Picture()->Graphic());
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->Width(), 160);
    // Row 0 was decoded, so its first pixel is not the grey fill. Row 119's last pixel, in the
    // part that was cut off, is the grey fill.
    EXPECT_NE(static_cast<const uint32_t*>(shown->ConstScanLine(0))[0], 0xFF808080u);
    EXPECT_EQ(static_cast<const uint32_t*>(shown->ConstScanLine(119))[159], 0xFF808080u);

    // Nor does it stop a show that moves on by itself.
    TSlideProperties* props = form->Controller()->Show()->GlobalSlideProperties();
    props->SetAutomaticAdvance(true);
    props->SetInterval(50);
    // Right goes to the whole picture and Left goes back to the cut one, which is decoded again
    // and logs its line a second time. Automatic advance must then carry the show on to index 2.
    Key(Qt::Key_Right);
    Key(Qt::Key_Left);
    EXPECT_TRUE(WaitFor([&] { return form->Controller()->CurrentIndex() == 2; }, 10s));
    // The lines read, newest first: the cut file's second line, its first line, then the notes
    // line.
    EXPECT_EQ(form->LogForm()->Text().split(QLatin1Char('\n')), (QStringList { cutLine, cutLine, notesLine }));
}

TEST(QvApplication, EscapingExceptionsReachTheHandlerInForce)
{
    // Only the application made in CreateTestApplication routes exceptions to the handler. This
    // test is not in the fixture and uses qApp directly.
    ASSERT_NE(qobject_cast<TQvApplication*>(qApp), nullptr);
    QStringList messages;
    const TExceptionHandler old = SetApplicationExceptionHandler([&](const QString& m) { messages << m; });
    QObject target;
    // The throw happens inside the event loop through a queued call, so it escapes a slot rather
    // than the test code.
    QMetaObject::invokeMethod(&target, [] { throw Exception(QStringLiteral("boom")); }, Qt::QueuedConnection);
    ASSERT_TRUE(WaitFor([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages.first(), QStringLiteral("boom"));
    SetApplicationExceptionHandler(old);

    // By default: a message box with the text as it is.
    QStringList boxes;
    // The hook catches the message box, records its text and returns 1, as if it had been
    // answered.
    const TMessageHook oldHook = SetMessageHook([&](const TMessageRequest& r) { boxes << r.text; return 1; });
    HandleExceptionMessage(QStringLiteral("plain"));
    SetMessageHook(oldHook);
    EXPECT_EQ(boxes, QStringList { QStringLiteral("plain") });
}

TEST_F(FullScreenFormTest, TheOldHandlerComesBackOnClose)
{
    AddSlides(1);
    QStringList messages;
    // The handler is installed before Open, so that the player's own handler replaces it while the
    // player is open.
    const TExceptionHandler old = SetApplicationExceptionHandler([&](const QString& m) { messages << m; });
    Open();
    HandleExceptionMessage(QStringLiteral("inside"));
    // While the player is open, messages go to its log and not to the handler in force before it.
    EXPECT_TRUE(messages.isEmpty());
    Key(Qt::Key_Escape);
    ASSERT_TRUE(WaitClosed());
    HandleExceptionMessage(QStringLiteral("after"));
    // After closing, only the message sent after close reaches the earlier handler.
    EXPECT_EQ(messages, QStringList { QStringLiteral("after") });
    SetApplicationExceptionHandler(old);
}

// ---- Save --------------------------------------------------------------------------------------

TEST_F(FullScreenFormTest, SaveWritesTheSlidesBytesThroughQtsDialog)
{
    const QByteArray bytes("not really a picture, but its bytes");
    // The file is under pics/ but the target is in the sandbox root. This shows both that the
    // dialog proposes the slide's name and that the folder saved to is remembered.
    const QString source = sandbox.WriteFile(QStringLiteral("pics/slide0.bmp"), bytes);
    show.AddFile(source);
    const QString target = sandbox.FilePath(QStringLiteral("copy.bmp"));
    Open();
    QString proposed;
    // SaveCurrentPicture blocks while the dialog runs, so the dialog is filled in and accepted
    // from a timer.
    QTimer::singleShot(200, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
                proposed = dialog->selectedFiles().value(0);
                // Typed as a user would: the whole path into the name field.
                if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    name->setText(target);
                QMetaObject::invokeMethod(dialog, "accept");
            }
    });
    form->SaveCurrentPicture();
    EXPECT_TRUE(proposed.endsWith(QStringLiteral("/slide0.bmp")));
    // The slide's bytes are copied unchanged; they are not re-encoded as a picture.
    EXPECT_EQ(testsupport::ReadFileBytes(target), bytes);
    // The remembered folder is the one that was chosen, the sandbox root, and not the slide's pics
    // folder.
    EXPECT_EQ(form->SaveFolder(), sandbox.Path());
}

// ---- Reduced loads -----------------------------------------------------------------------------

TEST_F(FullScreenFormTest, SlidesAreDecodedForTheirPlaceAndHandedOnWhole)
{
    RegisterQvJpegGraphic();
    const QString photo = sandbox.WriteFile(QStringLiteral("pics/photo.jpg"), photolike::Jpeg(1280, 960, 5));
    show.AddFile(photo);
    // The same file a second time, turned a quarter to the right, so that fitting and reduction
    // are checked on rotated sizes.
    show.AddFile(photo);
    show.Items(1)->SetRotation(sr90Right);
    show.AddFile(sandbox.WriteFile(QStringLiteral("pics/tall.jpg"), photolike::Jpeg(1152, 2048, 6)));
    show.GlobalSlideProperties()->SetFitImage(true);
    show.GlobalSlideProperties()->SetStretchImage(false);
    TFullScreenCallbacks callbacks;
    // The default loader is used, so the player itself chooses how far to reduce when decoding.
    callbacks.OnLoadPicture = [](TObject*, const QString& name, TPicture* picture) { DefaultLoadPicture(name, picture); };
    QSize printed;
    // Records the size the print callback receives. The checks below expect the full file size,
    // not the reduced one.
    callbacks.OnPrintPicture = [&printed](TObject*, TPicture* picture, const QString&, int64_t, TDateTime) {
        printed = QSize(picture->Width(), picture->Height());
    };
    Open(0, callbacks);
    const auto shownSize = [this] {
        const TPicture* shown = form->Controller()->CurrentPicture();
        return QSize(shown->Width(), shown->Height());
    };
    // Copying fills the clipboard, and the size is read back from it.
    const auto copiedSize = [this] {
        form->CopyCurrentPicture();
        return Clipboard()->GetAsBitmap().size();
    };
    ASSERT_EQ(Viewport()->size(), QSize(320, 240));

    // 1280 x 960 fitted into 320 x 240: a quarter of the file covers its place.
    EXPECT_EQ(shownSize(), QSize(320, 240));
    EXPECT_TRUE(form->Controller()->PictureReduced());
    TQvJpegGraphic whole;
    whole.LoadFromFile(photo);
    uint16_t format = 0;
    QImage wholeImage, shownImage;
    // Both pictures go through the same clipboard conversion, so the reduced decode can be
    // compared with a smooth scale of the whole one.
    whole.SaveToClipboardFormat(format, wholeImage);
    form->Controller()->CurrentPicture()->Graphic()->SaveToClipboardFormat(format, shownImage);
    EXPECT_LE(photolike::MeanLevelDifference(
                  shownImage, wholeImage.scaled(320, 240, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
        1.5);
    // Copy and print get the whole 1280 x 960 picture, not the 320 x 240 that is shown.
    EXPECT_EQ(copiedSize(), QSize(1280, 960));
    form->PrintCurrentPicture();
    EXPECT_EQ(printed, QSize(1280, 960));

    // Turned a quarter, the picture fits as 180 x 240: a quarter of the file still covers it, and
    // what is handed on is turned as shown.
    Key(Qt::Key_Right);
    // The quarter decode, 320 x 240, turned becomes 240 x 320, which covers the 180 x 240 place.
    EXPECT_EQ(shownSize(), QSize(240, 320));
    EXPECT_EQ(copiedSize(), QSize(960, 1280));
    form->RotateCurrentPicture(1);
    // One more quarter turn makes the picture a half turn from the file, and its copied size is
    // 1280 x 960 again.
    EXPECT_EQ(copiedSize(), QSize(1280, 960));

    // Shown at its own size the picture is whole, still turned as the user left it.
    form->SetFitImage(false);
    EXPECT_EQ(form->ImagePanel()->Picture()->Width(), 1280);
    EXPECT_EQ(form->ImagePanel()->Picture()->Height(), 960);
    EXPECT_FALSE(form->Controller()->PictureReduced());

    // A tall picture fitted as 135 x 240 is decoded at an eighth. Turned a quarter by the user it
    // fits as 320 x 180, which an eighth no longer covers: it is decoded again at a quarter.
    form->SetFitImage(true);
    Key(Qt::Key_Right);
    // 1152 / 8 = 144 and 2048 / 8 = 256: an eighth of the file still covers the 135 x 240 it is
    // fitted to.
    EXPECT_EQ(shownSize(), QSize(144, 256));
    form->RotateCurrentPicture(1);
    // At a quarter, 2048 x 1152 decodes to 512 x 288, which covers the 320 x 180 place, where an
    // eighth's 256 wide would not.
    EXPECT_EQ(shownSize(), QSize(512, 288));
    EXPECT_EQ(form->ImagePanel()->Picture()->Width(), 512);
}

// ---- Transitions -------------------------------------------------------------------------------

class FullScreenTransitionTest : public FullScreenFormTest {
protected:
    // Every transition test uses two slides, blue then red, with a 1.2-second cross fade from the
    // standard library.
    FullScreenTransitionTest()
    {
        LoadEffects();
        AddSlides(2);
        show.GlobalSlideProperties()->SetEffectType(etCustom);
        show.GlobalSlideProperties()->SetEffectPath(QStringLiteral("Standard.Fades.Cross fade"));
        show.GlobalSlideProperties()->SetEffectDuration(1200);
    }
};

TEST_F(FullScreenTransitionTest, ACrossFadeBlendsBothViewsAndEndsOnTheNewOne)
{
    Open();
    EXPECT_FALSE(form->InTransition()); // the first slide never gets an effect
    const QImage before = Grab();
    Key(Qt::Key_Right);
    // Stepping to the red slide starts the cross fade.
    ASSERT_TRUE(form->InTransition());
    // 600 ms is about halfway through the 1200 ms effect.
    QTest::qWait(600);
    const QImage middle = Grab();
    EXPECT_NE(middle, before);
    ASSERT_TRUE(WaitFor([&] { return !form->InTransition(); }));
    const QImage after = Grab();
    EXPECT_NE(middle, after);
    EXPECT_NE(before, after);
    const QPoint centre(after.width() / 2, after.height() / 2);
    // Slide 1 is odd and therefore drawn red, so the centre of the final frame is pure red.
    EXPECT_EQ(QColor(after.pixel(centre)), QColor(Qt::red));
    // The measured transition time must be most of the 1200 ms effect, so the effect ran to its
    // end rather than being cut short.
    EXPECT_GT(form->Controller()->TransitionTime(), 800);
}

// Paused half-way, the window shows one blend of the blue and the red slide: every channel between
// the two pictures' and the same as the container draws it. The fade is long beside the wait
// before the pause, so that a slow machine still pauses it well inside.
TEST_F(FullScreenTransitionTest, TheWindowShowsTheBlendMidFade)
{
    show.GlobalSlideProperties()->SetEffectDuration(3000);
    Open();
    Key(Qt::Key_Right);
    ASSERT_TRUE(form->InTransition());
    // Halfway through the 3000 ms fade.
    QTest::qWait(1500);
    form->SetPaused(true);
    // The last frame drawn reaches the window.
    const QPoint centre = form->Container()->mapTo(form.get(), form->Container()->rect().center());
    QColor pixel;
    EXPECT_TRUE(WaitFor([&] {
        // The screen grab is compared with the container's own rendering until both show the same
        // paused frame.
        pixel = QColor(form->screen()->grabWindow(form->winId()).toImage().pixel(centre));
        return QColor(Grab().pixel(form->Container()->rect().center())) == pixel;
    }));
    EXPECT_GT(pixel.red(), 40);
    EXPECT_GT(pixel.blue(), 40);
    // A mix of pure red and pure blue puts red + blue close to 255 at any point of the fade,
    // within rounding.
    EXPECT_NEAR(pixel.red() + pixel.blue(), 255, 2) << pixel.red() << " " << pixel.blue();
    // Neither slide has any green, so a blend of the two has none either.
    EXPECT_EQ(pixel.green(), 0);
    // Unpaused, the fade runs to its end before the fixture destroys the form.
    form->SetPaused(false);
    ASSERT_TRUE(WaitFor([&] { return !form->InTransition(); }));
}

TEST_F(FullScreenTransitionTest, HoldingShiftGivesNoEffect)
{
    Open();
    // Shift with the step key moves to the next slide without an effect.
    Key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_FALSE(form->InTransition());
    EXPECT_EQ(form->Controller()->CurrentIndex(), 1);
}

TEST_F(FullScreenTransitionTest, EscMidTransitionClosesAtOnce)
{
    // A one-minute effect, so the close cannot come from the effect ending on its own.
    show.GlobalSlideProperties()->SetEffectDuration(60000);
    Open();
    Key(Qt::Key_Right);
    ASSERT_TRUE(form->InTransition());
    Key(Qt::Key_Escape);
    // Well before the minute of the effect would have ended, with room for a loaded machine.
    ASSERT_TRUE(WaitClosed());
    // Esc during a transition closes the player with result 2.
    EXPECT_EQ(Result(), 2);
    // Closing ends the transition as well.
    EXPECT_FALSE(form->InTransition());
}

} // namespace

// ---- Pictures for a person (only under an X server, see scripts/screenshots.sh) -----------------

namespace {

class PlayerShowcase : public FullScreenFormTest {
protected:
    // GTEST_SKIP in SetUp ends the test before its body runs, so these tests only produce images
    // when an output folder is given.
    void SetUp() override
    {
        dir = QString::fromLocal8Bit(qgetenv("TESSARO_SCREENSHOT_DIR"));
        if (dir.isEmpty())
            GTEST_SKIP() << "only with TESSARO_SCREENSHOT_DIR";
        shaded = true;
        // Larger than the 800 x 560 window and shaded, so the pictures are fitted and look like
        // photos.
        pictureSize = QSize(1600, 1000);
        AddSlides(3);
        TFormLayoutProperties* layout = show.FormLayoutProperties();
        layout->SetPixelWidth(800);
        layout->SetPixelHeight(560);
        layout->SetWindowCaption(QStringLiteral("Tessaro player"));
        show.SetInfo(true);
        show.SetCaptions(true);
        show.SetShowTimer(true);
        show.SetShowToolbar(true);
        show.SetToolbarVertPosition(vpTop);
        TFullScreenCommands all;
        // Every command value from fcNext to fcClose is put on the toolbar.
        for (int c = fcNext; c <= fcClose; ++c)
            all.Include(TFullScreenCommand(c));
        show.SetToolbarCommands(all);
        show.SetInfoTextTemplate(QStringLiteral("&fn  -  slide &p of &P"));
        for (int i = 0; i < 3; ++i)
            show.Items(i)->SetCaption(QStringLiteral("Harbour at dawn, picture {SlideInfo:SlideNumber}"));
        TFont* font = show.GlobalSlideProperties()->CaptionFont();
        font->SetHeight(-22);
        // In the low-byte-red order, 0xFFFFFF is white, over a 0x202020 background.
        font->SetColor(0xFFFFFF);
        show.GlobalSlideProperties()->InfoTextFont()->SetColor(0xFFFFFF);
        show.GlobalSlideProperties()->BackgroundProperties()->SetBkColor(0x202020);
        show.SetTransparentLabels(true);
    }

    void Save(const QImage& image, const char* name)
    {
        // Any existing file with the same name is overwritten. The printed line lets a script find
        // the image.
        const QString path = QDir(dir).filePath(QString::fromLatin1(name));
        ASSERT_TRUE(image.save(path));
        std::printf("screenshot: %s\n", qPrintable(path));
    }

    QString dir;
};

TEST_F(PlayerShowcase, WindowedShowWithCaptionInfoTimerAndToolbar)
{
    Open();
    // The form is grabbed after 1.3 seconds of play.
    QTest::qWait(1300);
    Save(form->grab().toImage(), "player-windowed.png");
}

TEST_F(PlayerShowcase, CrossFadeHalfWay)
{
    LoadEffects();
    show.GlobalSlideProperties()->SetEffectType(etCustom);
    show.GlobalSlideProperties()->SetEffectPath(QStringLiteral("Standard.Fades.Cross fade"));
    show.GlobalSlideProperties()->SetEffectDuration(2000);
    show.SetShowToolbar(false);
    Open();
    QTest::qWait(300);
    Key(Qt::Key_Right);
    // 1000 ms into a 2000 ms fade, about halfway.
    QTest::qWait(1000);
    Save(form->grab().toImage(), "player-crossfade.png");
}

TEST_F(PlayerShowcase, FullScreenCoversTheScreen)
{
    // Depends on the xwd program.
    TESSARO_REQUIRE_PROGRAM("xwd");
    show.FormLayoutProperties()->SetLayoutMode(lmFullscreen);
    Open();
    QTest::qWait(1500);
    // The X server's own picture of the whole screen, not the window's.
    const QString path = QDir(dir).filePath(QStringLiteral("player-fullscreen.xwd"));
    // xwd must exit with status 0, having written the root window to the file.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xwd"), { QStringLiteral("-root"), QStringLiteral("-silent"),
                                                         QStringLiteral("-out"), path }),
        0);
    std::printf("screenshot: %s\n", qPrintable(path));
}

} // namespace
