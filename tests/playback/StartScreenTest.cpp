// The start screen: thumbnails made in the background and drawn in both views, the views, the
// filmstrip picture, and the whole show or a browsing copy played with the real player.

#include "SoundTestKit.h"

#include "controls/buttons/TbButton97.h"
#include "imaging/codecs/QvBmpGraphic.h"
#include "imaging/panel/ImagePanelLite.h"
#include "platform/vcl/GraphicsQt.h"
#include "playback/AlbumScreen4.h"
#include "playback/FullScreen4.h"
#include "playback/StartScreen.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using testsupport::WaitFor;
using namespace std::chrono_literals;

namespace {

// Runs the action on the modal window as soon as one of the class is shown (polled on the event
// loop). The poll ends with its owner at the latest.
template <class Window> void WhenModal(QObject* owner, std::function<void(Window*)> action)
{
    // Parented to owner, so a poll whose window never appears is deleted with it; it checks every
    // 10 ms.
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, [timer, action = std::move(action)] {
        // qobject_cast yields null when no modal window is up or it is of another class, so the
        // poll just waits.
        auto* modal = qobject_cast<Window*>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible())
            return;
        // Stopped before the action runs, so a nested event loop inside the action cannot fire the
        // poll again.
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start(10);
}

// A picture whose left half is red and right half blue: a turn or a mirror shows.
QImage HalfAndHalf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 255));
    // For a width of 80, columns 0 to 39 are red and 40 to 79 are blue.
    QPainter(&image).fillRect(0, 0, width / 2, height, QColor(255, 0, 0));
    return image;
}

// The picture of a graphic as an image, drawn as the program draws it.
QImage GraphicImage(TGraphic* graphic)
{
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    bitmap.SetSize(graphic->Width(), graphic->Height());
    bitmap.Canvas()->Draw(0, 0, graphic);
    // copy gives the result pixels of its own, independent of the bitmap destroyed on return.
    return bitmap.Image().copy();
}

class StartScreenTest : public testsupport::SandboxTest {
protected:
    StartScreenTest()
    {
        // Without automatic advance the player stays on a slide until a test steps it.
        show.GlobalSlideProperties()->SetAutomaticAdvance(false);
        // The player and the screen in small windows.
        for (TFormLayoutProperties* layout :
            { show.FormLayoutProperties(), show.StartScreenProperties()->FormLayoutProperties() }) {
            layout->SetLayoutMode(lmWindowed);
            layout->SetSizeUnit(suPixel);
            layout->SetPixelWidth(640);
            layout->SetPixelHeight(480);
        }
        // A 64 by 48 box: an 80 by 40 slide fits it as 64 by 32, the size the tests expect.
        show.StartScreenProperties()->SetThumbWidth(64);
        show.StartScreenProperties()->SetThumbHeight(48);
    }
    // The form goes first: the callbacks it holds use the mutex, lists and hook declared after it,
    // which would otherwise be destroyed before it.
    ~StartScreenTest() override { form.reset(); }

    QString Picture(const QString& name, const QImage& image)
    {
        const QString path = sandbox.FilePath(name);
        EXPECT_TRUE(image.save(path, "BMP"));
        return path;
    }

    void AddSlides(int count, const QImage& image = HalfAndHalf(80, 40))
    {
        for (int i = 0; i < count; ++i) {
            // Names follow show.Count(), so later calls continue s0.bmp, s1.bmp and on; the
            // caption placeholders expand per slide, as in "1/5".
            const QString path = Picture(QStringLiteral("s%1.bmp").arg(show.Count()), image);
            show.AddFile(path)->SetCaption(QStringLiteral("{SlideInfo:SlideNumber}/{SlideInfo:SlideCount}"));
        }
    }

    static void LoadBmp(const QString& fileName, TPicture* picture)
    {
        // Held by unique_ptr until the picture adopts it, so it is freed if loading throws.
        auto graphic = std::make_unique<TQvBmpGraphic>();
        graphic->LoadFromFile(fileName);
        picture->AdoptGraphic(graphic.release());
    }

    TStartScreenCallbacks Callbacks()
    {
        TStartScreenCallbacks callbacks;
        callbacks.OnLoadPicture = [this](TObject*, const QString& name, TPicture* picture) {
            pictureLoads.push_back(name);
            LoadBmp(name, picture);
        };
        // May run on reader threads, so the shared records are written under thumbMutex; the test
        // hook runs outside the lock so a slow hook does not hold up other threads' records.
        callbacks.OnLoadThumbnail
            = [this](TObject*, const QString& name, TPicture* picture, const TSize& size, int index) {
                  {
                      std::lock_guard guard(thumbMutex);
                      thumbOrder.push_back(index);
                      if (QThread::currentThread() == qApp->thread())
                          thumbOnGuiThread = true;
                      thumbSizes.push_back(size);
                  }
                  if (beforeThumbnail)
                      beforeThumbnail(index);
                  LoadBmp(name, picture);
              };
        callbacks.OnGetFileInfo = [](TObject*, const QString& name, int64_t& size, TDateTime& date) {
            size = QFileInfo(name).size();
            date = 45000;
        };
        return callbacks;
    }

    TStartScreenForm* MakeForm(TStartScreenCallbacks callbacks)
    {
        form = std::make_unique<TStartScreenForm>(
            nullptr, QStringLiteral("FullScreen"), &show, nullptr, nullptr, std::move(callbacks));
        return form.get();
    }

    static void ShowForm(TStartScreenForm* screen)
    {
        screen->show();
        screen->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(screen));
    }

    bool AllThumbnails(TStartScreenForm* screen)
    {
        // Polled through WaitFor until no thumbnail item is marked invalid.
        return WaitFor([&] {
            for (int i = 0; i < screen->ThumbList()->Count(); ++i)
                if (screen->ThumbList()->Item(i)->GetInvalid())
                    return false;
            return true;
        });
    }

    // Where the thumbnail of an item is drawn in a view's viewport.
    static QRect ThumbnailRectIn(TStartScreenForm* screen, TStartScreenListView* view, int index)
    {
        const QRect cell = view->visualRect(screen->ThumbList()->index(index));
        const QSize size = screen->ThumbList()->Item(index)->Thumbnail().size();
        // First the cell's icon area, then where a thumbnail of this size sits inside it.
        return TThumbItemDelegate::ThumbnailRect(screen->ItemDelegate()->IconRect(cell), size);
    }

    TSlideShow show;
    QObject polls; // owns the polls for modal windows
    std::unique_ptr<TStartScreenForm> form;
    std::vector<QString> pictureLoads;
    // Guards thumbOrder, thumbSizes and thumbOnGuiThread, which the thumbnail callback writes from
    // other threads.
    std::mutex thumbMutex;
    std::vector<int> thumbOrder;
    std::vector<TSize> thumbSizes;
    bool thumbOnGuiThread = false;
    // Called with the item index before each thumbnail is loaded, outside the lock.
    std::function<void(int)> beforeThumbnail;
};

TEST_F(StartScreenTest, EveryThumbnailArrivesFromTheReadersThreadAndIsDrawnWithItsCaption)
{
    AddSlides(5);
    show.Items(2)->SetCaption(QStringLiteral("<b>x</b>"));
    // The thumbnails come from files of their own, named by the caller.
    const QString small = Picture(QStringLiteral("small.bmp"), QImage(16, 12, QImage::Format_RGB32));
    TStartScreenCallbacks callbacks = Callbacks();
    std::vector<QString> mapped;
    callbacks.OnGetThumbnailFileName = [&](TObject*, const QString& name, QString& thumb) {
        mapped.push_back(name);
        if (name.endsWith(QLatin1String("s4.bmp")))
            thumb = small;
    };
    TStartScreenForm* screen = MakeForm(std::move(callbacks));
    ShowForm(screen);
    ASSERT_TRUE(AllThumbnails(screen));

    // One mapping request for each of the five slides.
    EXPECT_EQ(mapped.size(), 5u);
    EXPECT_FALSE(thumbOnGuiThread);
    for (const TSize& size : thumbSizes)
        EXPECT_EQ(size, (TSize { 64, 48 }));
    TThumbList* list = screen->ThumbList();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // 80 by 40 scales into the 64 by 48 box as 64 by 32; the 16 by 12 file is not enlarged.
        EXPECT_EQ(list->Item(i)->Thumbnail().size(), i == 4 ? QSize(16, 12) : QSize(64, 32));
        // The thumb size stays the requested box, whatever size the picture came out as.
        EXPECT_EQ(list->Item(i)->GetThumbSize(), (TSize { 64, 48 }));
        // The markup caption comes back as set; the others expand, with index 3 giving "4/5".
        const QString expected = i == 2 ? QStringLiteral("<b>x</b>") : QStringLiteral("%1/5").arg(i + 1);
        EXPECT_EQ(list->data(list->index(i), Qt::DisplayRole).toString(), expected);
    }
    EXPECT_EQ(list->Item(4)->GetFileName(), small);

    // Drawn in the previews: an unselected thumbnail as it is.
    screen->SetActiveView(svPreviews);
    // Selecting item 0 leaves item 1 unselected, so it is drawn without tint.
    screen->SelectIndex(0);
    QCoreApplication::processEvents();
    const QImage drawn = screen->PreviewsListView()->viewport()->grab().toImage();
    const QRect thumb = ThumbnailRectIn(screen, screen->PreviewsListView(), 1);
    // Red two pixels in from the left and blue two in from the right: the picture is neither
    // turned nor mirrored.
    EXPECT_EQ(drawn.pixelColor(thumb.left() + 2, thumb.center().y()), QColor(255, 0, 0));
    EXPECT_EQ(drawn.pixelColor(thumb.right() - 2, thumb.center().y()), QColor(0, 0, 255));
}

TEST_F(StartScreenTest, ASelectedThumbnailIsTintedAndFramedWithTheHighlight)
{
    AddSlides(2, QImage(40, 30, QImage::Format_RGB32));
    const QImage solid = [] {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(QColor(200, 100, 50));
        return image;
    }();
    // Overwrites s0.bmp before the form exists, so slide 0's thumbnail is this solid colour.
    Picture(QStringLiteral("s0.bmp"), solid);
    TStartScreenForm* screen = MakeForm(Callbacks());
    ShowForm(screen);
    ASSERT_TRUE(AllThumbnails(screen));
    screen->SetActiveView(svFilmstrip);
    screen->SelectIndex(0);
    QCoreApplication::processEvents();

    TStartScreenListView* view = screen->FilmstripListView();
    const QColor highlight = view->palette().color(QPalette::Highlight);
    const QImage drawn = view->viewport()->grab().toImage();
    const QRect thumb = ThumbnailRectIn(screen, view, 0);
    // 40 by 30 already fits the 64 by 48 box, so it is drawn unscaled.
    ASSERT_EQ(thumb.size(), QSize(40, 30));
    // 178/256 of the picture plus 77/256 of the highlight; for a highlight red of 48, (200*178 +
    // 48*77)/256 = 39296/256, which gives 153.
    const auto tint = [](int picture, int colour) { return (picture * 178 + colour * (255 - 178)) / 256; };
    const QColor expected(tint(200, highlight.red()), tint(100, highlight.green()), tint(50, highlight.blue()));
    EXPECT_EQ(drawn.pixelColor(thumb.center()), expected);
    // The corner has the same colour, so the tint covers the whole thumbnail.
    EXPECT_EQ(drawn.pixelColor(thumb.topLeft()), expected);
    // The frame: two pixels of highlight around the thumbnail.
    for (const QPoint& frame : { thumb.topLeft() - QPoint(1, 1), thumb.topLeft() - QPoint(2, 2),
             thumb.bottomRight() + QPoint(1, 1), thumb.bottomRight() + QPoint(2, 2) })
        EXPECT_EQ(drawn.pixelColor(frame), highlight) << frame.x() << "," << frame.y();
}

TEST_F(StartScreenTest, WithThePreviewsScrolledToTheEndTheVisibleItemsComeFirst)
{
    AddSlides(120, HalfAndHalf(8, 8));
    show.StartScreenProperties()->SetActiveView(svPreviews);
    std::atomic<bool> released { false };
    std::atomic<bool> held { false };
    beforeThumbnail = [&](int) {
        // The walk waits at its first item until the screen has been scrolled and painted.
        if (held.exchange(true))
            return;
        // exchange lets only the first call wait; it waits until released, or for up to 1000 × 10
        // ms = 10 s.
        for (int i = 0; i < 1000 && !released; ++i)
            std::this_thread::sleep_for(10ms);
    };
    TStartScreenForm* screen = MakeForm(Callbacks());
    ShowForm(screen);
    TStartScreenListView* previews = screen->PreviewsListView();
    // Scrolled to the end and repainted at once, so the visible range is settled while the walk is
    // still held.
    previews->verticalScrollBar()->setValue(previews->verticalScrollBar()->maximum());
    previews->viewport()->repaint();
    const int first = previews->FirstVisibleIndex();
    // With 120 items, a first visible index above 60 shows the view really is near the end.
    ASSERT_GT(first, 60);
    // The reader has been told to continue from the first visible item.
    EXPECT_EQ(screen->Reader()->Thread()->CurrentIndex(), first);
    released = true;
    ASSERT_TRUE(AllThumbnails(screen));

    std::lock_guard guard(thumbMutex);
    ASSERT_GE(thumbOrder.size(), 120u);
    // The visible items, from the first visible one to the end, are served before the rest: at most
    // the item the walk was holding comes before them, and with several decoding threads, the items
    // the idle threads took up while the last visible ones were still being made (on a busy machine,
    // up to two rounds of them).
    const int others = 2 * screen->Reader()->ThreadCount();
    // The prefix holds the 120 - first visible items, the one held item and the others; for first
    // = 100 and two threads, that is 20 + 1 + 4 = 25 entries, capped at 120.
    const std::vector<int> served(thumbOrder.begin(), thumbOrder.begin() + std::min<int>(121 - first + others, 120));
    for (int index = first; index < 120; ++index)
        EXPECT_NE(std::find(served.begin(), served.end(), index), served.end()) << index;
}

TEST_F(StartScreenTest, F1AndF2SwitchViewsAndKeepTheSelection)
{
    AddSlides(6);
    TStartScreenForm* screen = MakeForm(Callbacks());
    ShowForm(screen);
    EXPECT_EQ(screen->ActiveView(), svFilmstrip);
    EXPECT_EQ(screen->SelectedIndex(), 0);
    EXPECT_TRUE(screen->FilmstripButton()->Down());
    screen->SelectIndex(3);
    // F2 switches to the previews, moves the focus there and keeps slide 3 selected.
    QTest::keyClick(screen->ActiveListView(), Qt::Key_F2);
    EXPECT_EQ(screen->ActiveView(), svPreviews);
    EXPECT_EQ(screen->ActiveListView(), screen->PreviewsListView());
    EXPECT_TRUE(screen->PreviewsButton()->Down());
    EXPECT_FALSE(screen->FilmstripButton()->Down());
    EXPECT_EQ(screen->SelectedIndex(), 3);
    EXPECT_TRUE(screen->PreviewsListView()->hasFocus());
    screen->SelectIndex(5);
    QTest::keyClick(screen->ActiveListView(), Qt::Key_F1);
    EXPECT_EQ(screen->ActiveView(), svFilmstrip);
    EXPECT_EQ(screen->SelectedIndex(), 5);
    // Clicking the previews button does the same as F2.
    screen->PreviewsButton()->Click();
    EXPECT_EQ(screen->ActiveView(), svPreviews);
    EXPECT_EQ(screen->SelectedIndex(), 5);
}

TEST_F(StartScreenTest, FilmstripIsTheFirstItemHighPlusAScrollBarPlusTen)
{
    AddSlides(3);
    TStartScreenForm* screen = MakeForm(Callbacks());
    TStartScreenListView* strip = screen->FilmstripListView();
    const int item = strip->sizeHintForIndex(screen->ThumbList()->index(0)).height();
    EXPECT_GT(item, 48);
    // The strip height is the first item's height plus the horizontal scroll bar's hint plus 10,
    // and it cannot grow past that.
    EXPECT_EQ(strip->height(), item + strip->horizontalScrollBar()->sizeHint().height() + 10);
    EXPECT_EQ(strip->maximumHeight(), strip->height());

    // Without slides it keeps twice the thumbnail height.
    TSlideShow empty;
    empty.StartScreenProperties()->SetThumbHeight(48);
    TStartScreenForm emptyScreen(nullptr, QString(), &empty, nullptr, nullptr, {});
    // With no items the height is twice the thumbnail height, 2 × 48 = 96, and nothing is
    // selected.
    EXPECT_EQ(emptyScreen.FilmstripListView()->height(), 96);
    EXPECT_EQ(emptyScreen.SelectedIndex(), -1);
}

TEST_F(StartScreenTest, ASlideTurnedLeftShowsItsThumbnailAndFilmstripPictureTurned)
{
    AddSlides(2);
    show.Items(1)->SetRotation(sr90Left);
    TStartScreenForm* screen = MakeForm(Callbacks());
    ShowForm(screen);
    ASSERT_TRUE(AllThumbnails(screen));
    // Counter-clockwise, the red left half ends at the bottom.
    const QImage thumb = screen->ThumbList()->Item(1)->Thumbnail();
    // Turned, the 80 by 40 picture becomes 40 by 80, which fits the 64 by 48 box as 24 by 48.
    ASSERT_EQ(thumb.size(), QSize(24, 48));
    EXPECT_EQ(thumb.pixelColor(12, 2), QColor(0, 0, 255));
    EXPECT_EQ(thumb.pixelColor(12, 45), QColor(255, 0, 0));
    EXPECT_EQ(screen->ThumbList()->Item(0)->Thumbnail().size(), QSize(64, 32));

    screen->SelectIndex(1);
    // Selecting the slide loads its full picture through OnLoadPicture.
    ASSERT_EQ(pictureLoads.back(), show.Items(1)->FileName());
    TGraphic* shown = screen->ImagePanel()->Picture()->Graphic();
    ASSERT_NE(shown, nullptr);
    const QImage picture = GraphicImage(shown);
    // The shown picture is turned at full size, 40 by 80.
    ASSERT_EQ(picture.size(), QSize(40, 80));
    EXPECT_EQ(picture.pixelColor(20, 2), QColor(0, 0, 255));
    EXPECT_EQ(picture.pixelColor(20, 77), QColor(255, 0, 0));
    // The caller's show keeps its own picture untouched.
    EXPECT_EQ(show.Items(1)->Rotation(), sr90Left);
}

TEST_F(StartScreenTest, SlideShowButtonAndF3PlayTheWholeShow)
{
    AddSlides(3);
    TStartScreenForm* screen = MakeForm(Callbacks());
    ShowForm(screen);
    screen->SelectIndex(2);
    for (const bool useKey : { false, true }) {
        SCOPED_TRACE(useKey);
        int played = -1;
        bool silent = true;
        // Registered before the click, because the click opens the player modally and returns only
        // after it closes; the poll runs inside that modal loop.
        WhenModal<TFullScreenForm>(&polls, [&](TFullScreenForm* player) {
            // All three slides are played from the first, with sound, although slide 2 is
            // selected.
            played = player->Controller()->Show()->Count();
            silent = player->Controller()->Show()->SoundDisabled;
            EXPECT_EQ(player->Controller()->CurrentIndex(), 0);
            player->CloseView(1);
        });
        if (useKey) {
            // Back from the player the screen is the active window again.
            screen->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(screen));
            QTest::keyClick(screen->ActiveListView(), Qt::Key_F3);
        }
        else
            screen->SlideShowButton()->Click();
        // Read after the click returns, once the player has been closed.
        EXPECT_EQ(played, 3);
        EXPECT_FALSE(silent);
    }
}

TEST_F(StartScreenTest, ADoubleClickOnAPreviewBrowsesACopyFromThatSlide)
{
    AddSlides(5);
    // Automatic advance, repeat and timer are set here so the test can see the browsing copy drop
    // them while the caller's show keeps them.
    show.GlobalSlideProperties()->SetAutomaticAdvance(true);
    show.SetAutoRepeat(true);
    show.SetShowTimer(true);
    TStartScreenForm* screen = MakeForm(Callbacks());
    ShowForm(screen);
    screen->SetActiveView(svPreviews);
    TStartScreenListView* previews = screen->PreviewsListView();
    QCoreApplication::processEvents();

    bool checked = false;
    WhenModal<TFullScreenForm>(&polls, [&](TFullScreenForm* player) {
        TFullScreenController* controller = player->Controller();
        EXPECT_EQ(controller->CurrentIndex(), 2);
        const TSlideShow* copy = controller->Show();
        EXPECT_TRUE(copy->SoundDisabled);
        EXPECT_TRUE(copy->GlobalSlideProperties()->ManualAdvance());
        EXPECT_FALSE(copy->GlobalSlideProperties()->AutomaticAdvance());
        EXPECT_FALSE(copy->ShowTimer());
        EXPECT_FALSE(copy->ToolbarCommands().Contains(fcPause));
        EXPECT_FALSE(player->ToolbarLink(fcPause)->isVisible());
        // Next moves by hand from slide 2 to 3.
        controller->NextCommand();
        EXPECT_EQ(controller->CurrentIndex(), 3);
        checked = true;
        player->CloseView(2);
    });
    const QPoint cell = previews->visualRect(screen->ThumbList()->index(2)).center();
    // Press, release, double click and release, as a real double click arrives; no buttons are
    // held on each release.
    for (const QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
             QEvent::MouseButtonRelease }) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, cell, previews->viewport()->mapToGlobal(cell), Qt::LeftButton, buttons, Qt::NoModifier);
        // sendEvent delivers at once, so the modal player runs and closes within this loop.
        QCoreApplication::sendEvent(previews->viewport(), &event);
    }
    ASSERT_TRUE(checked);
    // The slide the player ended on is selected; the caller's show is unchanged.
    EXPECT_EQ(screen->SelectedIndex(), 3);
    EXPECT_TRUE(show.GlobalSlideProperties()->AutomaticAdvance());
    EXPECT_TRUE(show.AutoRepeat());
    EXPECT_FALSE(show.SoundDisabled);

    // Enter in the previews does the same from the current slide.
    checked = false;
    WhenModal<TFullScreenForm>(&polls, [&](TFullScreenForm* player) {
        EXPECT_EQ(player->Controller()->CurrentIndex(), 3);
        player->Controller()->PrevCommand();
        checked = true;
        player->CloseView(1);
    });
    // Return browses from the selected slide 3, the action steps back to 2, and the selection
    // follows.
    QTest::keyClick(previews, Qt::Key_Return);
    ASSERT_TRUE(checked);
    EXPECT_EQ(screen->SelectedIndex(), 2);
}

TEST_F(StartScreenTest, ASynchronisedShowIsBrowsedWithNext)
{
    AddSlides(4);
    const QString music = sandbox.FilePath(QStringLiteral("music.wav"));
    // Two seconds of tone as WAV at the default 22050 Hz.
    ASSERT_TRUE(soundtest::Encode(music, 2.0, QStringLiteral("wavenc")));
    show.BackgroundSoundProperties()->PlaylistCollection()->AddFile(music);
    show.SetSynchronization(snBackgroundPlaylist);
    TStartScreenForm* screen = MakeForm(Callbacks());
    ShowForm(screen);
    bool checked = false;
    WhenModal<TFullScreenForm>(&polls, [&](TFullScreenForm* player) {
        // The browsing copy has no synchronisation, so Next is enabled and steps from slide 1 to
        // 2.
        EXPECT_EQ(player->Controller()->SyncState(), 0);
        EXPECT_TRUE(player->ToolbarLink(fcNext)->isEnabled());
        player->Controller()->NextCommand();
        EXPECT_EQ(player->Controller()->CurrentIndex(), 2);
        checked = true;
        player->CloseView(1);
    });
    screen->BrowseFrom(1);
    ASSERT_TRUE(checked);
    // The caller's show keeps its synchronisation.
    EXPECT_EQ(show.Synchronization(), snBackgroundPlaylist);
}

TEST_F(StartScreenTest, CloseReturnsFalseAtOnceAlsoInTheMiddleOfAWalk)
{
    // The whole walk would take 10 s; a close waits at most for the thumbnail under way.
    AddSlides(40, HalfAndHalf(8, 8));
    // Each thumbnail takes at least 250 ms, so 40 of them need 10 s.
    beforeThumbnail = [](int) { std::this_thread::sleep_for(250ms); };
    QElapsedTimer closing;
    WhenModal<TStartScreenForm>(&polls, [&](TStartScreenForm* screen) {
        // The walk is still under way when the screen first shows.
        ASSERT_TRUE(screen->Reader()->IsRunning());
        closing.start();
        screen->CloseButton()->Click();
    });
    const TStartScreenCallbacks callbacks = Callbacks();
    // The close is reported as false; the poll clicks Close from inside the screen's modal loop.
    EXPECT_FALSE(ShowStartScreen(QStringLiteral("FullScreen"), &show, nullptr, nullptr, callbacks.OnLoadPicture,
        callbacks.OnLoadThumbnail, {}, callbacks.OnGetFileInfo, {}, {}));
    EXPECT_LT(closing.elapsed(), 5000);
    std::lock_guard guard(thumbMutex);
    // Fewer than 40 thumbnails means the walk stopped with the close.
    EXPECT_LT(thumbOrder.size(), 40u);
}

TEST_F(StartScreenTest, WindowedLayoutAlwaysHasTheDialogBorder)
{
    const QRect screenArea = QGuiApplication::primaryScreen()->geometry();
    TFormLayoutProperties* layout = show.StartScreenProperties()->FormLayoutProperties();
    // No border and a caption are asked for, yet a windowed screen keeps its frame and title.
    layout->SetWindowBorderStyle(wbNone);
    layout->SetWindowCaption(QStringLiteral("Start"));
    layout->SetSizeUnit(suPercent);
    layout->SetPercentWidth(50);
    layout->SetPercentHeight(40);
    {
        TStartScreenForm* screen = MakeForm({});
        // 50% by 40% of the screen, centred: on 1920 by 1080, that is 960 by 432 at (480, 324).
        const QSize size(MulDiv(screenArea.width(), 50, 100), MulDiv(screenArea.height(), 40, 100));
        EXPECT_EQ(screen->geometry(),
            QRect(QPoint((screenArea.width() - size.width()) / 2, (screenArea.height() - size.height()) / 2), size));
        EXPECT_FALSE(screen->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(screen->windowFlags() & Qt::WindowTitleHint);
        EXPECT_EQ(screen->windowTitle(), QStringLiteral("Start"));
    }
    layout->SetSizeUnit(suPixel);
    layout->SetPixelWidth(screenArea.width() + 101);
    layout->SetPixelHeight(301);
    {
        TStartScreenForm* screen = MakeForm({});
        // A window wider than the screen starts at x = 0 and stays centred vertically: on a
        // 1080-high screen, y = (1080 - 301) / 2 = 389.
        EXPECT_EQ(screen->geometry().topLeft(), QPoint(0, (screenArea.height() - 301) / 2));
    }
    layout->SetLayoutMode(lmFullscreen);
    {
        TStartScreenForm* screen = MakeForm({});
        // Full screen drops the frame.
        EXPECT_TRUE(screen->windowFlags() & Qt::FramelessWindowHint);
    }
}

TEST(StartScreenBrowsingCopy, StepsByHandWithoutSoundOrSynchronisation)
{
    TSlideShow show;
    show.AddFile(QStringLiteral("a.bmp"));
    TSlideItem* own = show.AddFile(QStringLiteral("b.bmp"));
    TSlideProperties properties;
    properties.SetAutomaticAdvance(true);
    properties.SetManualAdvance(false);
    // Slide 1 gets properties of its own, while slide 0 keeps none.
    own->SetSlideProperties(&properties);
    show.GlobalSlideProperties()->SetManualAdvance(false);
    show.SetAutoShuffle(true);
    show.SetAutoRepeat(true);
    show.SetAutoClose(true);
    show.SetHideMouseCursor(true);
    show.SetShowTimer(true);
    show.SetSynchronization(snSlidePlaylists);
    show.SetLeftMouseClickCommand(mcNext);
    show.SetRightMouseClickCommand(mcPopupMenu);
    show.SetToolbarCommands({ fcNext, fcPause, fcMute, fcVolume, fcClose });
    show.SetPopupMenuCommands({ fcPrev, fcPause, fcVolume });

    const auto copy = MakeBrowsingCopy(&show);
    ASSERT_EQ(copy->Count(), 2);
    // Both the global properties and slide 1's own are switched to manual advance only.
    for (const TSlideProperties* p : { copy->GlobalSlideProperties(), copy->Items(1)->SlideProperties() }) {
        EXPECT_TRUE(p->ManualAdvance());
        EXPECT_FALSE(p->AutomaticAdvance());
    }
    // Slide 0 is given no properties of its own in the copy.
    EXPECT_EQ(copy->Items(0)->SlideProperties(), nullptr);
    EXPECT_FALSE(copy->AutoShuffle() || copy->AutoRepeat() || copy->AutoClose());
    EXPECT_TRUE(copy->SoundDisabled);
    EXPECT_FALSE(copy->HideMouseCursor() || copy->ShowTimer());
    EXPECT_EQ(copy->Synchronization(), snNone);
    EXPECT_EQ(copy->LeftMouseClickCommand(), mcDefault);
    EXPECT_EQ(copy->RightMouseClickCommand(), mcDefault);
    // Only Next and Close stay on the toolbar and only Prev in the menu; pause, mute and volume
    // are dropped.
    EXPECT_EQ(copy->ToolbarCommands(), (TFullScreenCommands { fcNext, fcClose }));
    EXPECT_EQ(copy->PopupMenuCommands(), (TFullScreenCommands { fcPrev }));
    // The caller's show stays as it was.
    EXPECT_FALSE(show.SoundDisabled);
    EXPECT_TRUE(show.AutoRepeat());
    // Slide 1's own properties in the caller's show keep automatic advance.
    EXPECT_TRUE(own->SlideProperties()->AutomaticAdvance());
}

} // namespace
