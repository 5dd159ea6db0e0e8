/*
 * Drives the album menu screen through real Qt widgets and events: each test builds an album in a
 * sandbox, makes the form, then checks its rows, pictures, clicks, keys, layout and background
 * music. The fixture owns the album, the graphs and a list of recorded run requests. MakeForm's
 * run callback checks the sender against currentForm, records each request and then calls the
 * duringShow hook, so a test can act while a show would be running. Music tests encode a WAV file
 * in SetUp and sample the form's player from inside that callback. Tests that open a modal screen
 * arm a polling timer before the blocking call, because that call only returns once the window
 * closes.
 */
#include "SoundTestKit.h"

#include "controls/buttons/TbButton97.h"
#include "controls/treelist/QvDxColumns.h"
#include "imaging/codecs/QvBmpGraphic.h"
#include "platform/vcl/GraphicsQt.h"
#include "playback/AlbumScreen4.h"
#include "playback/FullScreen4.h"
#include "playback/QvDirectShowPlayer3.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using testsupport::WaitFor;

namespace {

// Runs the action on the modal window as soon as one is shown (polled on the event loop).
void WhenModal(std::function<void(QWidget*)> action)
{
    // The timer is armed before the blocking call that opens the window, so it is already ticking
    // inside that window's event loop. It has no parent and frees itself with deleteLater after
    // its one successful tick.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        // A modal widget that exists but is not yet visible is skipped, so the action never acts
        // on an unshown window.
        if (!modal || !modal->isVisible())
            return;
        // Stopping before the action matters because the action may itself spin the event loop,
        // for example through key clicks. Without the stop, a later tick could run the action a
        // second time.
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start(10);
}

constexpr TColor kMenuColor = 0x203040; // blue 0x20, green 0x30, red 0x40

// The arguments of one run request, stored so tests can compare them with the fixture's key,
// sandbox paths, libraries pointer and graphs.
struct RunCall {
    QString key;
    QString fileName;
    ITransitionLibraryList* libraries;
    const TFilterGraphCollection* graphs;
};

class AlbumScreenTest : public testsupport::SandboxTest {
protected:
    // Registers the BMP graphic class for the whole suite, so the .bmp files written by Picture
    // can be loaded. It is unregistered once the suite ends.
    static void SetUpTestSuite() { RegisterQvBmpGraphic(); }
    static void TearDownTestSuite() { UnregisterQvBmpGraphic(); }

    // A picture file of one colour with a red left half, so that a turn or a mirror shows.
    QString Picture(const QString& name, int width, int height)
    {
        // For an 800x600 file, columns 0 to 399 are red and 400 to 799 are blue. The tests read
        // pixel 1 and pixel width-2, so a turned or mirrored copy would swap or lose the colours.
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(0, 0, 255));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width / 2; ++x)
                image.setPixelColor(x, y, QColor(255, 0, 0));
        const QString path = sandbox.FilePath(name);
        EXPECT_TRUE(image.save(path, "BMP"));
        return path;
    }

    // The show path is always placed in the sandbox. The image name is stored exactly as given,
    // which may be a path, a name for the load callback, or empty.
    TAlbumItem* AddShow(const QString& show, const QString& image, const QString& caption)
    {
        TAlbumItem* item = album.Add();
        item->SetFileName(sandbox.FilePath(show));
        item->SetImageName(image);
        item->SetCaption(caption);
        return item;
    }

    // A pixel-sized windowed layout keeps the form's size fixed, so row positions and the title
    // panel width are predictable.
    void Windowed(int width, int height)
    {
        TFormLayoutProperties* layout = album.FormLayoutProperties();
        layout->SetLayoutMode(lmWindowed);
        layout->SetSizeUnit(suPixel);
        layout->SetPixelWidth(width);
        layout->SetPixelHeight(height);
    }

    std::unique_ptr<TAlbumScreenForm> MakeForm(TLoadPictureEvent onLoad = {})
    {
        // The callback compares its sender with currentForm, which is set only after construction,
        // so a run request made during construction would fail that check. duringShow runs after
        // the call is recorded and while the screen still waits on the callback.
        auto form = std::make_unique<TAlbumScreenForm>(nullptr, QStringLiteral("Key\\"), &album, libraries, &graphs,
            std::move(onLoad), [this](TObject* sender, const QString& key, const QString& fileName,
                                   ITransitionLibraryList* libs, const TFilterGraphCollection* fg) {
                EXPECT_EQ(sender, static_cast<TObject*>(currentForm));
                calls.push_back({ key, fileName, libs, fg });
                if (duringShow)
                    duringShow();
            });
        currentForm = form.get();
        return form;
    }

    static void Show(TAlbumScreenForm* form)
    {
        form->show();
        // ASSERT inside this static helper only returns from Show. The calling test carries on
        // even if the window is never exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    }

    static QPoint RowCenter(TAlbumScreenForm* form, int row)
    {
        TQvTreeList* list = form->MenuTreeList();
        // visualItemRect is given in viewport coordinates, which is why every click and move built
        // from this point is sent to the viewport.
        return list->visualItemRect(list->topLevelItem(row)).center();
    }

    TAlbum album;
    TFilterGraphCollection graphs;
    ITransitionLibraryList* libraries = reinterpret_cast<ITransitionLibraryList*>(0x1000); // passed on, never used
    TAlbumScreenForm* currentForm = nullptr;
    std::vector<RunCall> calls;
    // Optional hook run inside each run request; it is empty unless a test sets it.
    std::function<void()> duringShow;
};

TEST_F(AlbumScreenTest, RowsHoldFittedPicturesAndPlainCaptionsInAlbumOrder)
{
    album.SetImageWidth(160);
    album.SetImageHeight(120);
    album.SetMenuColor(kMenuColor);
    album.SetTitle(QStringLiteral("<i>Holidays</i>"));
    AddShow("a.ss", Picture("landscape.bmp", 800, 600), QStringLiteral("Landscape"));
    AddShow("b.ss", Picture("portrait.bmp", 600, 800), QStringLiteral("<b>x</b>"));
    AddShow("c.ss", Picture("small.bmp", 100, 50), QStringLiteral("Small"));
    AddShow("d.ss", sandbox.FilePath("missing.bmp"), QStringLiteral("Missing"));
    AddShow("e.ss", sandbox.Path(), QStringLiteral("A folder"));
    AddShow("f.ss", QString(), QStringLiteral("No picture"));
    Windowed(640, 480);
    auto form = MakeForm();
    Show(form.get());

    TQvTreeList* list = form->MenuTreeList();
    ASSERT_EQ(list->topLevelItemCount(), 6);
    const QStringList captions { "Landscape", "<b>x</b>", "Small", "Missing", "A folder", "No picture" };
    // The picture box is 160x120. 800x600 shrinks to 160x120. 600x800 is limited by height, giving
    // 600*120/800 = 90 wide. 100x50 already fits and is not enlarged. A missing file, a folder and
    // an empty name each give a null image.
    const std::vector<QSize> sizes { { 160, 120 }, { 90, 120 }, { 100, 50 }, { 0, 0 }, { 0, 0 }, { 0, 0 } };
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        // Column 1 holds the caption as given, so markup such as <b> stays literal text.
        EXPECT_EQ(list->topLevelItem(row)->data(1, Qt::EditRole).toString(), captions[row]);
        const QImage image = list->topLevelItem(row)->data(0, Qt::DecorationRole).value<QImage>();
        EXPECT_EQ(image.size(), sizes[size_t(row)]);
        // Null images have no pixels, so the colour check only runs for the three loaded pictures.
        if (!image.isNull()) {
            // Not turned, not mirrored: red on the left, blue on the right.
            EXPECT_EQ(image.pixelColor(1, image.height() / 2), QColor(255, 0, 0));
            EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() / 2), QColor(0, 0, 255));
        }
    }
    // The title is text, centred in its panel; the menu takes the album's colours.
    EXPECT_EQ(form->TitleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(form->TitleLabel()->text(), QStringLiteral("<i>Holidays</i>"));
    const QRect title = form->TitleLabel()->geometry();
    // One pixel of slack allows for rounding when the label is centred in the panel.
    EXPECT_LE(std::abs(title.center().x() - form->TitlePanel()->width() / 2), 1);
    form->resize(500, 400);
    // The new panel width shows up only after the layout pass, hence the wait. With the panel at
    // 500 wide, the label's centre should sit at 250.
    ASSERT_TRUE(WaitFor([&] { return form->TitlePanel()->width() == 500; }));
    EXPECT_LE(std::abs(form->TitleLabel()->geometry().center().x() - 250), 1);
    EXPECT_EQ(list->palette().color(QPalette::Base), ColorToQColor(kMenuColor));
    EXPECT_EQ(list->palette().color(QPalette::Highlight), ColorToQColor(album.MenuHighlightColor()));
}

TEST_F(AlbumScreenTest, MenuPictureFitsWithinSaneLimits)
{
    TBitmap picture;
    picture.SetSize(100, 50);
    // Sizes outside 1..10,000 neither divide by zero nor allocate a giant bitmap.
    EXPECT_EQ(MakeAlbumItemImage(&picture, 0, 0, kMenuColor).size(), QSize(1, 1));
    EXPECT_EQ(MakeAlbumItemImage(&picture, -5, 1 << 30, kMenuColor).size(), QSize(1, 1));
    // A 2^30 box is capped, and the picture is not enlarged, so it keeps its own 100x50.
    EXPECT_EQ(MakeAlbumItemImage(&picture, 1 << 30, 1 << 30, kMenuColor).size(), QSize(100, 50));
    TBitmap empty;
    // An empty bitmap and a null pointer both give a null image rather than a 1x1 one.
    EXPECT_TRUE(MakeAlbumItemImage(&empty, 160, 120, kMenuColor).isNull());
    EXPECT_TRUE(MakeAlbumItemImage(nullptr, 160, 120, kMenuColor).isNull());
}

TEST_F(AlbumScreenTest, PictureCallbackFailureLeavesOnlyThatCellEmpty)
{
    AddShow("a.ss", QStringLiteral("first"), QStringLiteral("First"));
    AddShow("b.ss", QStringLiteral("raises"), QStringLiteral("Second"));
    AddShow("c.ss", QStringLiteral("third"), QStringLiteral("Third"));
    const QString file = Picture("p.bmp", 40, 30);
    std::vector<QString> asked;
    // The load callback gets the raw image name, not a path. Throwing for "raises" must only empty
    // that row's picture.
    auto form = MakeForm([&](TObject*, const QString& name, TPicture* picture) {
        asked.push_back(name);
        if (name == QLatin1String("raises"))
            throw Exception(QStringLiteral("No such picture"));
        picture->LoadFromFile(file);
    });
    Show(form.get());
    TQvTreeList* list = form->MenuTreeList();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    // All three names are asked for once, in album order, even after the second one throws.
    EXPECT_EQ(asked, (std::vector<QString> { "first", "raises", "third" }));
    EXPECT_EQ(list->topLevelItem(0)->data(0, Qt::DecorationRole).value<QImage>().size(), QSize(40, 30));
    EXPECT_TRUE(list->topLevelItem(1)->data(0, Qt::DecorationRole).value<QImage>().isNull());
    EXPECT_EQ(list->topLevelItem(2)->data(0, Qt::DecorationRole).value<QImage>().size(), QSize(40, 30));

    // The row without a picture still plays its show.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowCenter(form.get(), 1));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].fileName, sandbox.FilePath("b.ss"));
}

TEST_F(AlbumScreenTest, ClickOnARowOrEnterRunsThatShowAndAClickBelowTheRowsNothing)
{
    album.SetImageWidth(40);
    album.SetImageHeight(30);
    AddShow("one.ss", QString(), QStringLiteral("One"));
    AddShow("two.ss", QString(), QStringLiteral("Two"));
    Windowed(400, 400);
    auto form = MakeForm();
    Show(form.get());
    TQvTreeList* list = form->MenuTreeList();

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowCenter(form.get(), 1));
    ASSERT_EQ(calls.size(), 1u);
    // Key, libraries and graphs reach the callback unchanged from the constructor arguments, while
    // the file name is the row's show path.
    EXPECT_EQ(calls[0].key, QStringLiteral("Key\\"));
    EXPECT_EQ(calls[0].fileName, sandbox.FilePath("two.ss"));
    EXPECT_EQ(calls[0].libraries, libraries);
    EXPECT_EQ(calls[0].graphs, &graphs);

    // Hot tracking leaves the last row focused; a click below the rows still runs nothing.
    const QPoint below(RowCenter(form.get(), 1).x(), list->viewport()->height() - 5);
    ASSERT_EQ(list->itemAt(below), nullptr);
    // Hovering first leaves row 1 as the current item, as the hot-tracking test shows. The click
    // still runs nothing, so a run depends on the item under the click, not on the current item.
    QMouseEvent move(QEvent::MouseMove, below, list->viewport()->mapToGlobal(below), Qt::NoButton, Qt::NoButton,
        Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &move);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
    EXPECT_EQ(calls.size(), 1u);

    list->setFocus();
    // Return runs the current item, here row 0, giving the second recorded call.
    list->setCurrentItem(list->topLevelItem(0));
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].fileName, sandbox.FilePath("one.ss"));
}

TEST_F(AlbumScreenTest, HotTrackingFocusesTheRowUnderThePointerWithAHandCursor)
{
    album.SetImageHeight(30);
    AddShow("one.ss", QString(), QStringLiteral("One"));
    AddShow("two.ss", QString(), QStringLiteral("Two"));
    Windowed(400, 400);
    auto form = MakeForm();
    Show(form.get());
    QWidget* viewport = form->MenuTreeList()->viewport();
    // A move with no buttons pressed stands for plain hovering over the viewport.
    const auto moveTo = [&](const QPoint& point) {
        QMouseEvent move(
            QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
    };
    moveTo(RowCenter(form.get(), 1));
    EXPECT_EQ(form->MenuTreeList()->currentItem(), form->MenuTreeList()->topLevelItem(1));
    EXPECT_EQ(viewport->cursor().shape(), Qt::PointingHandCursor);
    // Leaving the rows keeps row 1 current but restores the arrow cursor.
    moveTo(QPoint(5, viewport->height() - 5));
    EXPECT_EQ(form->MenuTreeList()->currentItem(), form->MenuTreeList()->topLevelItem(1));
    EXPECT_EQ(viewport->cursor().shape(), Qt::ArrowCursor);
    // Hovering alone never runs a show.
    EXPECT_TRUE(calls.empty());
}

class AlbumMusicTest : public AlbumScreenTest {
protected:
    void SetUp() override
    {
        // Long enough that it still plays whenever a slow machine gets to look.
        music = sandbox.FilePath("music.wav");
        // A 60-second file, encoded with the wavenc encoder. If encoding fails, the ASSERT in
        // SetUp skips the test body.
        ASSERT_TRUE(soundtest::Encode(music, 60.0, QStringLiteral("wavenc")));
        // Every music test has exactly one row, row 0, with no picture.
        AddShow("show.ss", QString(), QStringLiteral("Show"));
    }
    void AddMusic() { album.BackgroundSoundProperties()->PlaylistCollection()->AddFile(music); }

    // Runs the show (from the list, as a click does) while watching the music for a while.
    void RunWatching(TAlbumScreenForm* form, int& stateDuring, double& advancedDuring)
    {
        // The hook captures form and both outputs by reference. This holds because the click below
        // runs the callback synchronously and returns before RunWatching does. The 400 ms wait
        // lets any playing music move its position.
        duringShow = [&] {
            TQvDirectShowPlayer3* player = form->AlbumPlayer();
            stateDuring = player->GetState();
            const double before = player->GetCurrentPosition();
            QTest::qWait(400);
            advancedDuring = player->GetCurrentPosition() - before;
        };
        QTest::mouseClick(
            form->MenuTreeList()->viewport(), Qt::LeftButton, {}, RowCenter(form, 0));
        // Exactly one call proves the hook ran inside the click.
        ASSERT_EQ(calls.size(), 1u);
    }

    QString music;
};

TEST_F(AlbumMusicTest, BackgroundPausePausesTheMusicDuringAShowAndResumesIt)
{
    AddMusic();
    album.SetBackgroundPause(true);
    // The album's 40 percent is expected on the form's player right after construction.
    album.SetBackgroundVolumePercent(40);
    auto form = MakeForm();
    Show(form.get());
    TQvDirectShowPlayer3* player = form->AlbumPlayer();
    EXPECT_EQ(player->VolumePercent(), 40);
    // The music must have started before the show runs, or a standing position would prove
    // nothing.
    ASSERT_TRUE(WaitFor([&] { return player->GetCurrentPosition() > 0.1; }));

    int state = -1;
    double advanced = -1;
    RunWatching(form.get(), state, advanced);
    EXPECT_EQ(state, 1);
    // Less than 0.05 seconds of progress across a 400 ms wait means the position stood still
    // during the show.
    EXPECT_LT(advanced, 0.05);
    EXPECT_EQ(player->GetState(), 2);
    const double resumed = player->GetCurrentPosition();
    // Once the callback returns, the position must move again by more than 0.1 seconds.
    EXPECT_TRUE(WaitFor([&] { return player->GetCurrentPosition() > resumed + 0.1; }));
}

TEST_F(AlbumMusicTest, ARowPlaysItsShowWithTheRealPlayerWhileTheMusicRests)
{
    AddMusic();
    // The row's show document: two slides in a small window.
    TSlideShow show;
    show.AddFile(Picture("one.bmp", 64, 48));
    show.AddFile(Picture("two.bmp", 64, 48));
    show.GlobalSlideProperties()->SetAutomaticAdvance(false);
    show.FormLayoutProperties()->SetLayoutMode(lmWindowed);
    // Saved under the row's file name, so the callback's LoadFromFile reads exactly this two-slide
    // show.
    show.SaveToFile(album.Items(0)->FileName());

    // This form passes a null libraries pointer and runs the real full-screen player from its
    // callback. The callback blocks until that player's window closes.
    auto form = std::make_unique<TAlbumScreenForm>(nullptr, QStringLiteral("FullScreen"), &album, nullptr, &graphs,
        TLoadPictureEvent(),
        [](TObject*, const QString& key, const QString& fileName, ITransitionLibraryList* libs,
            const TFilterGraphCollection* fg) {
            TSlideShow played;
            played.LoadFromFile(fileName);
            RunFullScreen(key, &played, libs, fg, {}, {}, {}, {});
        });
    Show(form.get());
    TQvDirectShowPlayer3* music = form->AlbumPlayer();
    ASSERT_TRUE(WaitFor([&] { return music->GetCurrentPosition() > 0.1; }));

    int slides = -1;
    int musicState = -1;
    double musicAdvanced = -1;
    QTimer poll;
    // Finds the full-screen player once it is the visible modal window, reads its slide count,
    // steps once, samples the music for 300 ms and then closes the view, which lets the blocked
    // click return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* player = qobject_cast<TFullScreenForm*>(QApplication::activeModalWidget());
        if (!player || !player->isVisible())
            return;
        // Stopped before qWait, which spins the event loop and could otherwise fire this handler
        // again.
        poll.stop();
        slides = player->Controller()->Show()->Count();
        player->Controller()->NextCommand();
        musicState = music->GetState();
        const double before = music->GetCurrentPosition();
        QTest::qWait(300);
        musicAdvanced = music->GetCurrentPosition() - before;
        player->CloseView(1);
    });
    poll.start(10);
    // Blocks until the full-screen view closes, so every captured value is set before the checks
    // below.
    QTest::mouseClick(form->MenuTreeList()->viewport(), Qt::LeftButton, {}, RowCenter(form.get(), 0));
    EXPECT_EQ(slides, 2);
    EXPECT_EQ(musicState, 1);
    EXPECT_LT(musicAdvanced, 0.05);
    EXPECT_EQ(music->GetState(), 2);
}

TEST_F(AlbumMusicTest, WithoutBackgroundPauseTheMusicPlaysOn)
{
    AddMusic();
    album.SetBackgroundPause(false);
    auto form = MakeForm();
    Show(form.get());
    // Waits until the player reports state 2 before running the show, so a later state 2 shows the
    // music was never changed.
    ASSERT_TRUE(WaitFor([&] { return form->AlbumPlayer()->GetState() == 2; }));
    int state = -1;
    double advanced = -1;
    RunWatching(form.get(), state, advanced);
    EXPECT_EQ(state, 2);
    // More than 0.2 seconds of progress over the 400 ms wait shows the music kept playing during
    // the show.
    EXPECT_GT(advanced, 0.2);
}

TEST_F(AlbumMusicTest, AnAlbumWithoutPlaylistPausesNothing)
{
    auto form = MakeForm();
    Show(form.get());
    int state = -1;
    double advanced = -1;
    RunWatching(form.get(), state, advanced);
    // With no playlist the player stays in state 0, both during the show and after it.
    EXPECT_EQ(state, 0);
    EXPECT_EQ(form->AlbumPlayer()->GetState(), 0);
}

TEST_F(AlbumMusicTest, MTogglesMuteAndTheListKeepsTheKey)
{
    AddMusic();
    auto form = MakeForm();
    Show(form.get());
    TQvTreeList* list = form->MenuTreeList();
    list->setFocus();
    int listKeys = 0;
    // Watches what the list receives after the screen's own look at the key.
    struct Counter : QObject {
        int* count;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_M)
                ++*count;
            return false;
        }
    } counter;
    counter.count = &listKeys;
    list->installEventFilter(&counter);
    // Qt runs the most recently installed filter first. Removing the screen's filter and
    // installing it again puts it ahead of the counter.
    form->MenuTreeList()->removeEventFilter(form.get());
    list->installEventFilter(form.get()); // the screen's filter runs first again
    QTest::keyClick(list, Qt::Key_M);
    EXPECT_TRUE(form->AlbumPlayer()->Mute());
    // The screen toggles mute yet lets the key through, so the list still receives it once.
    EXPECT_EQ(listKeys, 1);
    form->CloseButton()->setFocus();
    // M also works with the close button focused; the second press turns mute back off.
    QTest::keyClick(form->CloseButton(), Qt::Key_M);
    EXPECT_FALSE(form->AlbumPlayer()->Mute());
}

TEST_F(AlbumScreenTest, EscAndCloseReturnTrue)
{
    AddShow("show.ss", QString(), QStringLiteral("Show"));
    // Both ways of closing run in turn, each with its own modal window.
    for (const bool useEsc : { true, false }) {
        SCOPED_TRACE(useEsc);
        WhenModal([&](QWidget* modal) {
            auto* form = qobject_cast<TAlbumScreenForm*>(modal);
            // A failed ASSERT here only leaves the lambda, so the screen would stay open.
            ASSERT_NE(form, nullptr);
            if (useEsc)
                QTest::keyClick(form->MenuTreeList(), Qt::Key_Escape);
            else
                form->CloseButton()->Click();
        });
        // WhenModal was armed first, so the blocking call can return once the screen is closed.
        EXPECT_TRUE(ShowAlbumScreen(QStringLiteral("Key"), &album, nullptr, nullptr, {}, {}));
    }
}

TEST_F(AlbumScreenTest, WindowedLayoutSizesCentresAndRaisesToZero)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    TFormLayoutProperties* layout = album.FormLayoutProperties();
    layout->SetLayoutMode(lmWindowed);
    layout->SetWindowCaption(QStringLiteral("My album"));

    layout->SetSizeUnit(suPercent);
    layout->SetPercentWidth(50);
    layout->SetPercentHeight(25);
    {
        auto form = MakeForm();
        // With a 1920x1080 screen this is 960x270 placed at (480, 405). The form is only
        // constructed, not shown, so its geometry is already set by the constructor.
        const QSize size(MulDiv(screen.width(), 50, 100), MulDiv(screen.height(), 25, 100));
        EXPECT_EQ(form->geometry(),
            QRect(QPoint((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2), size));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("My album"));
    }
    layout->SetSizeUnit(suPixel);
    layout->SetPixelWidth(301);
    layout->SetPixelHeight(201);
    {
        auto form = MakeForm();
        // Odd sizes use integer halving: with a 1920-wide screen, (1920-301)/2 gives 809.
        EXPECT_EQ(form->geometry().topLeft(),
            QPoint((screen.width() - 301) / 2, (screen.height() - 201) / 2));
        EXPECT_EQ(form->geometry().size(), QSize(301, 201));
    }
    layout->SetPixelWidth(screen.width() + 400);
    layout->SetPixelHeight(screen.height() + 301);
    {
        auto form = MakeForm();
        // A window larger than the screen would centre at negative coordinates, so its top-left is
        // raised to (0, 0).
        EXPECT_EQ(form->geometry().topLeft(), QPoint(0, 0));
    }
}

} // namespace
