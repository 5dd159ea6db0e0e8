// The thumbnail file list over a folder of generated pictures, with its background reader.

#include "controls/shelllist/ThumbShellList2.h"
#include "imaging/codecs/QvBmpGraphic.h"
#include "imaging/thumbnails/QvThumbReader.h"
#include "platform/vcl/GraphicsQt.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <mutex>
#include <random>

using testsupport::SandboxTest;
using testsupport::WaitFor;

namespace {

// A picture of the given size in a colour of its own.
bool WritePicture(const QString& path, int width, int height, int seed)
{
    QImage picture(width, height, QImage::Format_RGB32);
    // The hue steps by 37 degrees per seed, wrapping at 360, so neighbouring pictures differ in
    // colour.
    picture.fill(QColor::fromHsv((seed * 37) % 360, 200, 220));
    // Dark stripes on every fourth row give each picture content beyond a flat fill.
    for (int y = 0; y < height; y += 4)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb(20, 20, 20));
    return picture.save(path, "BMP");
}

class ThumbShellView : public SandboxTest {
protected:
    void SetUp() override
    {
        // The BMP codec is registered so that the .bmp files count as a registered picture format;
        // the last test depends on this.
        RegisterQvBmpGraphic();
        folder = sandbox.FilePath(QStringLiteral("pictures"));
        // The empty sub folder gives the listing one folder entry.
        QDir().mkpath(folder + QStringLiteral("/sub"));
        for (int i = 0; i < kPictures; ++i)
            ASSERT_TRUE(WritePicture(PicturePath(i), 40 + i % 7 * 20, 30 + i % 5 * 10, i));
        // Files that are not pictures of a registered format never get a thumbnail.
        sandbox.WriteFile(QStringLiteral("pictures/notes.txt"), "text");
        // broken.bmp has a picture extension but no picture content, so the reader is asked for it
        // and still makes no thumbnail.
        sandbox.WriteFile(QStringLiteral("pictures/broken.bmp"), "BM not really");
    }

    QString PicturePath(int i) const
    {
        // Names are zero-padded to three digits (p000 to p119), so name order matches number
        // order.
        return QDir(folder).filePath(QStringLiteral("p%1.bmp").arg(i, 3, 10, QChar('0')));
    }

    // Rows of generated pictures (not the folder, the text file or the broken file).
    std::vector<int> PictureRows(const TThumbShellList2& list) const
    {
        std::vector<int> rows;
        for (int row = 0; row < list.FolderModel()->Count(); ++row)
            if (QFileInfo(list.Items(row)->FileName()).fileName().startsWith(QLatin1Char('p')))
                rows.push_back(row);
        return rows;
    }

    bool AllPicturesDone(TThumbShellList2& list) const
    {
        for (int row : PictureRows(list))
            if (list.Items(row)->IsEmpty())
                return false;
        return true;
    }

    // Waits until the reader's worker has ended its walk (or there is none).
    static bool WaitForReader(TThumbShellList2& list)
    {
        // A null Thread means the reader has no worker, which counts as done.
        return WaitFor([&] { return !list.Reader()->Thread() || list.Reader()->Thread()->Finished(); });
    }

    // The first row whose cell shows in the client area, found the slow way.
    static int FirstVisibleRow(TThumbShellList2& list)
    {
        for (int row = 0; row < list.FolderModel()->Count(); ++row)
            if (list.visualRect(list.FolderModel()->index(row)).intersects(list.viewport()->rect()))
                return row;
        return -1;
    }

    // With 120 pictures the list is far taller than its client area, so scrolling really moves the
    // visible rows.
    static constexpr int kPictures = 120;
    QString folder;
};

// Records the rows whose thumbnails arrive, in order.
struct ArrivalLog {
    explicit ArrivalLog(TThumbShellList2& list)
    {
        // Each arriving thumbnail raises dataChanged for its row, and only the first row of the
        // range is logged.
        QObject::connect(list.FolderModel(), &QAbstractItemModel::dataChanged, list.FolderModel(),
            [this](const QModelIndex& from, const QModelIndex&) { rows.push_back(from.row()); });
    }
    std::vector<int> rows;
};

} // namespace

TEST_F(ThumbShellView, EveryThumbnailArrivesVisibleRowsFirst)
{
    TThumbShellList2 list;
    list.resize(420, 300);
    list.SetThumbSize(TSize { 48, 48 });
    list.SetFolder(folder);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // 120 pictures plus sub, notes.txt and broken.bmp.
    ASSERT_EQ(list.FolderModel()->Count(), kPictures + 3);
    EXPECT_FALSE(list.IsThumbReaderRunning());

    // The thumbnail view starts the reader at the top; it is stopped at once and started again
    // with the list scrolled to the middle. The list is hidden meanwhile, so that no paint tells
    // the reader where the user looks: the start alone must.
    list.SetThumbViewStyle(tvsThumbnail);
    list.StopThumbReader();
    list.hide();
    for (int row = 0; row < list.FolderModel()->Count(); ++row)
        list.Items(row)->Clear();
    list.scrollTo(list.FolderModel()->index(70), QAbstractItemView::PositionAtTop);
    const int first = FirstVisibleRow(list);
    // More than 30 rows above the visible ones leave room to tell visible-first order apart from
    // top-down order.
    ASSERT_GT(first, 30);
    ArrivalLog log(list);
    list.StartThumbReader();
    ASSERT_TRUE(WaitForReader(list));
    ASSERT_TRUE(AllPicturesDone(list));

    // The visible rows come before any row above them.
    ASSERT_FALSE(log.rows.empty());
    EXPECT_EQ(log.rows.front(), first);
    const auto firstAbove = std::find_if(log.rows.begin(), log.rows.end(), [&](int row) { return row < first; });
    // At least nine arrivals come before any row above the first visible one, so the visible rows
    // were served first.
    EXPECT_GT(firstAbove - log.rows.begin(), 8);

    // Shrunk into 48 x 48, never enlarged; the other entries stay without a thumbnail.
    for (int row = 0; row < list.FolderModel()->Count(); ++row) {
        TThumbListItem* item = list.Items(row);
        const QString name = QFileInfo(item->FileName()).fileName();
        if (!name.startsWith(QLatin1Char('p'))) {
            EXPECT_TRUE(item->IsEmpty()) << name.toStdString();
            continue;
        }
        const QImage source(item->FileName());
        // Fit into 48 x 48 keeping the aspect ratio, but never larger than the source. For
        // example, 160 x 70 gives 48 x 21, while 40 x 30 would scale to 48 x 36 and is bounded
        // back to 40 x 30.
        const QSize expected = source.size().scaled(48, 48, Qt::KeepAspectRatio).boundedTo(source.size());
        const QSize made = item->LoadThumbnail().size();
        // A difference of one pixel in total is allowed for rounding.
        EXPECT_LE(std::abs(made.width() - expected.width()) + std::abs(made.height() - expected.height()), 1)
            << name.toStdString();
        // The stored thumb size is the requested box, not the size of the picture made.
        EXPECT_EQ(item->GetThumbSize(), (TSize { 48, 48 }));
        EXPECT_FALSE(item->GetInvalid());
    }
    EXPECT_FALSE(list.IsThumbReaderRunning());
}

TEST_F(ThumbShellView, ARestartedReaderServesTheFirstVisibleRowAtOnce)
{
    TThumbShellList2 list;
    list.resize(420, 300);
    list.SetThumbViewStyle(tvsThumbnail);
    list.SetFolder(folder);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    ASSERT_TRUE(WaitForReader(list));
    ASSERT_TRUE(AllPicturesDone(list));
    // Hidden, so that no paint tells the reader where the user looks: the restart alone must.
    list.hide();

    // Sort and refresh are not expected to remake thumbnails by themselves, so those cases first
    // stop the reader and empty every item. The size and colour cases change a setting, which
    // clears and restarts on its own.
    const auto clearAll = [&] {
        list.StopThumbReader();
        for (int row = 0; row < list.FolderModel()->Count(); ++row)
            list.Items(row)->Clear();
    };
    const struct {
        const char* name;
        std::function<void()> restart;
    } cases[] = {
        { "size",
            [&] {
                list.SetThumbSize(TSize { 40, 40 });
            } },
        { "colour", [&] { list.SetColor(0x336699); } },
        { "sort",
            [&] {
                clearAll();
                list.Sort(scSize, Qt::DescendingOrder);
            } },
        { "refresh",
            [&] {
                clearAll();
                list.Refresh();
            } },
    };
    // Each case starts 15 rows further down (40, 55, 70, 85), so the first visible row differs
    // from case to case.
    int scrollTo = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list.scrollTo(list.FolderModel()->index(scrollTo), QAbstractItemView::PositionAtTop);
        scrollTo += 15;
        QTest::qWait(20);
        // The log is connected before the restart so that the very first arrival is caught.
        ArrivalLog log(list);
        c.restart();
        // The first visible row is read after the restart, because a sort reorders the rows under
        // an unchanged scroll position.
        const int first = FirstVisibleRow(list);
        ASSERT_GT(first, 20);
        ASSERT_TRUE(WaitForReader(list));
        ASSERT_TRUE(AllPicturesDone(list));
        ASSERT_FALSE(log.rows.empty());
        EXPECT_EQ(log.rows.front(), first);
    }
    for (int row : PictureRows(list))
        EXPECT_EQ(list.Items(row)->GetBackgroundColor(), 0x336699);
}

TEST_F(ThumbShellView, AFileAddedToTheFolderAppearsWithItsThumbnail)
{
    TThumbShellList2 list;
    list.SetThumbViewStyle(tvsThumbnail);
    list.SetFolder(folder);
    list.show();
    ASSERT_TRUE(WaitForReader(list));
    ASSERT_TRUE(AllPicturesDone(list));
    const int before = list.FolderModel()->Count();

    // A 90 x 30 picture in the default 64 x 64 box becomes 64 wide and 30 * 64 / 90 = 21.3, so
    // about 21, high.
    ASSERT_TRUE(WritePicture(QDir(folder).filePath(QStringLiteral("new.bmp")), 90, 30, 7));
    ASSERT_TRUE(WaitFor([&] { return list.FolderModel()->Count() == before + 1; }));
    TThumbListItem* added = nullptr;
    for (int row = 0; row < list.FolderModel()->Count(); ++row)
        if (list.Items(row)->FileName().endsWith(QStringLiteral("/new.bmp")))
            added = list.Items(row);
    ASSERT_NE(added, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !added->IsEmpty(); }));
    EXPECT_EQ(added->LoadThumbnail().width(), 64);
    EXPECT_NEAR(added->LoadThumbnail().height(), 21, 1);

    // A removed file's row goes.
    ASSERT_TRUE(QFile::remove(PicturePath(3)));
    ASSERT_TRUE(WaitFor([&] { return list.FolderModel()->Count() == before; }));
}

TEST_F(ThumbShellView, StartStopAndSortWhileThumbnailsAreMadeNeverDeadlock)
{
    TThumbShellList2 list;
    list.resize(300, 240);
    list.SetThumbViewStyle(tvsThumbnail);
    list.SetFolder(folder);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

    // A fixed seed makes the 300 rounds repeat the same sequence on every run.
    std::mt19937 random(16);
    for (int round = 0; round < 300; ++round) {
        switch (random() % 7) {
        case 0:
            list.StartThumbReader();
            break;
        case 1:
            list.StopThumbReader();
            break;
        case 2:
            list.Sort(TShellSortColumn(random() % 4), random() % 2 ? Qt::AscendingOrder : Qt::DescendingOrder);
            break;
        case 3:
            list.Refresh();
            break;
        case 4:
            // Widths of 32, 48 or 64 at height 48, so most size changes really differ and restart
            // the reader.
            list.SetThumbSize(TSize { 32 + int(random() % 3) * 16, 48 });
            break;
        case 5:
            // The modulo covers 0 up to the scroll bar's maximum inclusive; maximum + 1 is never
            // zero.
            list.verticalScrollBar()->setValue(int(random() % (list.verticalScrollBar()->maximum() + 1)));
            break;
        case 6:
            // Half the time the thumbnail view, otherwise one of styles 1 to 4 taken by value.
            list.SetThumbViewStyle(random() % 2 ? tvsThumbnail : TThumbViewStyle(1 + random() % 4));
            break;
        }
        // Let the worker's calls to the GUI thread through now and then, so that stops land
        // while it waits for one.
        if (random() % 3 == 0)
            QTest::qWait(int(random() % 3));
    }
    list.SetThumbViewStyle(tvsThumbnail);
    list.StartThumbReader();
    ASSERT_TRUE(WaitForReader(list));
    ASSERT_TRUE(AllPicturesDone(list));
    // Every picture must end up at the final size, so no item keeps a thumbnail from a run that
    // was stopped.
    const TSize size = list.GetThumbSize();
    for (int row : PictureRows(list))
        EXPECT_EQ(list.Items(row)->GetThumbSize(), size);
}

TEST_F(ThumbShellView, PaintsTheStoredThumbnailInAFramedBox)
{
    TThumbShellList2 list;
    list.resize(300, 200);
    list.SetThumbViewStyle(tvsThumbnail);
    list.SetFolder(sandbox.FilePath(QStringLiteral("pictures/sub")));
    sandbox.WriteFile(QStringLiteral("pictures/sub/a.txt"), "text");
    // The file is written after SetFolder, so the model has to pick it up from the folder's change
    // notice.
    ASSERT_TRUE(WaitFor([&] { return list.FolderModel()->Count() == 1; }));
    list.StopThumbReader();
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

    // A 64 x 32 thumbnail stands centred in the 64 x 64 box.
    QImage thumb(64, 32, QImage::Format_RGB32);
    thumb.fill(QColor(200, 30, 40));
    list.Items(0)->SaveThumbnail(thumb);
    list.Items(0)->Changed();
    list.SetColor(0x00FF00); // green background; restarts the reader, which leaves a.txt alone
    QTest::qWait(20);
    const QImage shot = list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QRect icon, label;
    const QRect bounds = list.visualRect(list.FolderModel()->index(0));
    list.ThumbCellRects(bounds, icon, label);
    const QRect box = ThumbCellBox(bounds, icon, QSize(64, 64));
    // The grab is in device pixels, so logical coordinates are scaled by the device pixel ratio.
    const qreal ratio = shot.devicePixelRatio();
    const auto at = [&](int x, int y) { return QColor(shot.pixel(int(x * ratio), int(y * ratio))); };
    EXPECT_EQ(at(box.center().x(), box.center().y()), QColor(200, 30, 40));
    // box.top() + 4 lies above the 64 x 32 picture, which fills rows 16 to 47 of the box, so the
    // green background shows there.
    EXPECT_EQ(at(box.center().x(), box.top() + 4), QColor(0, 255, 0));
    // One pixel outside the box is the single frame ring of an unselected cell, drawn in
    // clBtnFace.
    EXPECT_EQ(at(box.left() - 1, box.center().y()), ColorToQColor(clBtnFace, &list.palette()));
    EXPECT_EQ(at(box.right() + 1, box.center().y()), ColorToQColor(clBtnFace, &list.palette()));
    // Two pixels out is past that single ring, so no frame colour shows there.
    EXPECT_NE(at(box.left() - 2, box.center().y()), ColorToQColor(clBtnFace, &list.palette()));
}

TEST_F(ThumbShellView, AnswersAsThumbList)
{
    TThumbShellList2 list;
    list.SetFolder(folder);
    IThumbList* thumbList = &list;
    EXPECT_EQ(thumbList->GetCount(), kPictures + 3);
    ComPtr<IThumbItem> item;
    thumbList->GetItem(1, item);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetFileName(), list.Items(1)->FileName());
    // An index equal to the count is out of range and gives a null item, as does -1.
    thumbList->GetItem(kPictures + 3, item);
    EXPECT_FALSE(item);
    thumbList->GetItem(-1, item);
    EXPECT_FALSE(item);
    ComPtr<IThumbList> asked;
    EXPECT_EQ(list.QueryInterface(IThumbList::IID, asked.ReceiveVoid()), S_OK);
    void* none = nullptr;
    // The list answers for IThumbList but not for IThumbItem.
    EXPECT_EQ(list.QueryInterface(IThumbItem::IID, &none), E_NOINTERFACE);
    // Outside the thumbnail view the reader never starts, and leaving that view stops it.
    list.StartThumbReader();
    EXPECT_EQ(list.Reader()->Thread(), nullptr);
    list.SetThumbViewStyle(tvsThumbnail);
    EXPECT_NE(list.Reader()->Thread(), nullptr);
    list.SetThumbViewStyle(tvsList);
    EXPECT_EQ(list.Reader()->Thread(), nullptr);
    EXPECT_FALSE(list.IsThumbReaderRunning());
}

TEST_F(ThumbShellView, AsksForThumbnailsOnlyOfRegisteredPictureFormats)
{
    // clip.xyz has an extension of no registered format.
    sandbox.WriteFile(QStringLiteral("pictures/clip.xyz"), "not a picture");
    TThumbShellList2 list;
    std::mutex lock;
    QStringList asked;
    // Called on the reader's worker thread.
    list.OnLoadThumbnail = [&](TObject*, const QString& fileName, TPicture*, const TSize&, int) {
        // The handler runs on the reader's worker thread, so the list it fills is guarded by the
        // mutex. The test thread takes the same lock before reading it.
        std::lock_guard guard(lock);
        asked << QFileInfo(fileName).fileName();
    };
    list.SetThumbViewStyle(tvsThumbnail);
    list.SetFolder(folder);
    ASSERT_TRUE(WaitForReader(list));
    std::lock_guard guard(lock);
    // The 120 pictures plus broken.bmp, which is asked for despite its content.
    EXPECT_EQ(asked.size(), kPictures + 1);
    EXPECT_TRUE(asked.contains(QStringLiteral("broken.bmp")));
    EXPECT_FALSE(asked.contains(QStringLiteral("notes.txt")));
    EXPECT_FALSE(asked.contains(QStringLiteral("clip.xyz")));
    EXPECT_FALSE(asked.contains(QStringLiteral("sub")));
}
