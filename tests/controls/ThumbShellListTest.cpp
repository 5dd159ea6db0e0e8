/*
 * Checks the folder history's growth and clearing, a thumbnail item's storage and reset, the
 * folder model's listing, change notices and sorting, and the pure helpers that place a thumbnail
 * cell's box, picture, small icon and frame. The model tests run over real files in the sandbox
 * folder that SandboxTest provides. They rely on the model noticing changes in the folder itself,
 * which WaitFor polls for. OnBeforeChange and OnAfterChange are counted to show that every
 * reshaping of the rows is bracketed by one call of each.
 */
#include "controls/shelllist/ThumbShellList2.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QImage>

using testsupport::SandboxTest;

// The history has no way back yet (the index only advances), so only the growth is checked.
TEST(ShellHistory, EachFolderIsAppendedAndBecomesCurrentUntilCleared)
{
    TShellHistory history;
    // An index of -1 means no entry is current, both before the first Add and after Clear.
    EXPECT_EQ(history.ItemIndex(), -1);
    history.Add(QStringLiteral("/a"));
    history.Add(QStringLiteral("/b"));
    history.Add(QStringLiteral("/c"));
    EXPECT_EQ(history.Count(), 3);
    EXPECT_EQ(history.ItemIndex(), 2);
    EXPECT_EQ(history.Items(0), QStringLiteral("/a"));
    EXPECT_EQ(history.Items(2), QStringLiteral("/c"));
    history.Clear();
    EXPECT_EQ(history.Count(), 0);
    EXPECT_EQ(history.ItemIndex(), -1);
}

TEST(ThumbListItem, StoresTheThumbnailAndItsFacts)
{
    TThumbListItem item(QStringLiteral("/x/a.png"));
    EXPECT_TRUE(item.IsEmpty());
    // A new item starts invalid and with no background colour, and is empty until a thumbnail is
    // saved.
    EXPECT_TRUE(item.GetInvalid());
    EXPECT_EQ(item.GetBackgroundColor(), clNone);

    // A 64 x 32 picture, so the loaded size shows the item stores the picture as given, not padded
    // to its 64 x 64 thumb size.
    QImage thumb(64, 32, QImage::Format_RGB32);
    thumb.fill(QColor(10, 200, 30));
    item.Lock();
    item.SaveThumbnail(thumb);
    item.SetThumbSize(TSize { 64, 64 });
    item.SetBackgroundColor(clWhite);
    // Any non-zero date will do, so that the 0 read after Clear shows a real reset.
    item.SetFileDate(45000.5);
    item.Unlock();
    EXPECT_FALSE(item.IsEmpty());
    const QImage loaded = item.LoadThumbnail();
    ASSERT_EQ(loaded.size(), QSize(64, 32));
    EXPECT_EQ(loaded.pixel(5, 5), thumb.pixel(5, 5));

    // Changed clears Invalid, so the check after Clear shows that Clear leaves that flag alone.
    item.Changed();
    EXPECT_FALSE(item.GetInvalid());
    // Clearing drops the thumbnail and its facts but leaves Invalid as it is.
    item.Clear();
    EXPECT_TRUE(item.IsEmpty());
    EXPECT_TRUE(item.LoadThumbnail().isNull());
    EXPECT_EQ(item.GetThumbSize(), (TSize { 0, 0 }));
    EXPECT_EQ(item.GetBackgroundColor(), clNone);
    EXPECT_EQ(item.GetFileDate(), 0);
    EXPECT_FALSE(item.GetInvalid());
}

class ThumbFolderModel : public SandboxTest { };

TEST_F(ThumbFolderModel, ListsTheFolderAndFollowsItsChanges)
{
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QDir().mkpath(sandbox.FilePath(QStringLiteral("pics/sub")));
    // b.png is written before A.png, so the listed order comes from sorting and not from creation.
    ASSERT_TRUE(picture.save(sandbox.FilePath(QStringLiteral("pics/b.png"))));
    ASSERT_TRUE(picture.save(sandbox.FilePath(QStringLiteral("pics/A.png"))));

    TThumbFolderModel model;
    int before = 0, after = 0;
    model.OnBeforeChange = [&] { ++before; };
    model.OnAfterChange = [&] { ++after; };
    model.SetFolder(sandbox.FilePath(QStringLiteral("pics")));
    EXPECT_GT(before, 0);
    // Equal counts mean each before-change call was matched by an after-change call.
    EXPECT_EQ(before, after);
    auto names = [&] {
        QStringList list;
        for (int row = 0; row < model.rowCount(); ++row)
            list << model.data(model.index(row), Qt::DisplayRole).toString();
        return list;
    };
    // The folder comes first, then the files by name.
    EXPECT_EQ(names(), (QStringList { "sub", "A.png", "b.png" }));
    EXPECT_EQ(model.History().Count(), 1);

    // A thumbnail survives a refresh; a changed item redraws its row.
    TThumbListItem* b = model.Item(2);
    b->SaveThumbnail(picture);
    int changedRows = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex&) {
        EXPECT_EQ(from.row(), 2);
        ++changedRows;
    });
    b->Changed();
    EXPECT_EQ(changedRows, 1);

    // A file added to the folder appears.
    ASSERT_TRUE(picture.save(sandbox.FilePath(QStringLiteral("pics/c.png"))));
    // The model picks up c.png on its own; WaitFor polls until the fourth row appears.
    ASSERT_TRUE(testsupport::WaitFor([&] { return model.rowCount() == 4; }));
    EXPECT_EQ(names(), (QStringList { "sub", "A.png", "b.png", "c.png" }));
    // The same item object is kept for b.png across the refresh, which is why its saved thumbnail
    // survives.
    EXPECT_EQ(model.Item(2), b);
    EXPECT_FALSE(model.Item(2)->IsEmpty());
    EXPECT_EQ(before, after);

    model.SetFolder(sandbox.FilePath(QStringLiteral("pics/sub")));
    EXPECT_EQ(model.rowCount(), 0);
    // An empty folder gives no rows, and Item out of range gives nullptr; the history now holds
    // both folders.
    EXPECT_EQ(model.History().Count(), 2);
    EXPECT_EQ(model.Item(0), nullptr);
}

TEST_F(ThumbFolderModel, SortsFoldersFirstAndKeepsPersistentRowsOnTheirItems)
{
    // Sizes of 5, 3 and 1 bytes make the size order C.jpg, a.png, b.txt, unlike the name order.
    sandbox.WriteFile(QStringLiteral("f/b.txt"), "12345");
    sandbox.WriteFile(QStringLiteral("f/a.png"), "123");
    sandbox.WriteFile(QStringLiteral("f/C.jpg"), "1");
    QDir().mkpath(sandbox.FilePath(QStringLiteral("f/z")));
    TThumbFolderModel model;
    model.SetFolder(sandbox.FilePath(QStringLiteral("f")));
    auto names = [&] {
        QStringList list;
        for (int row = 0; row < model.rowCount(); ++row)
            list << model.data(model.index(row), Qt::DisplayRole).toString();
        return list;
    };
    // Names compare without case, so C.jpg follows b.txt; with case it would come first.
    EXPECT_EQ(names(), (QStringList { "z", "a.png", "b.txt", "C.jpg" }));
    // The persistent index must follow b.txt through every sort, so each sort has to move
    // persistent indexes with their rows.
    const QPersistentModelIndex onB = model.index(2);
    // By the type the type column shows (its words depend on the language).
    QStringList byType { "C.jpg", "a.png", "b.txt" };
    std::stable_sort(byType.begin(), byType.end(), [&](const QString& a, const QString& b) {
        return ShellTypeName(QFileInfo(sandbox.FilePath("f/" + a)))
                   .compare(ShellTypeName(QFileInfo(sandbox.FilePath("f/" + b))), Qt::CaseInsensitive)
            < 0;
    });
    byType.prepend("z");
    int before = 0, after = 0;
    model.OnBeforeChange = [&] { ++before; };
    model.OnAfterChange = [&] { ++after; };

    const struct {
        int column;
        Qt::SortOrder order;
        QStringList expected;
    } cases[] = {
        { scSize, Qt::AscendingOrder, { "z", "C.jpg", "a.png", "b.txt" } },
        { scSize, Qt::DescendingOrder, { "z", "b.txt", "a.png", "C.jpg" } },
        { scType, Qt::AscendingOrder, byType },
        { scName, Qt::DescendingOrder, { "z", "C.jpg", "b.txt", "a.png" } },
    };
    for (const auto& c : cases) {
        model.sort(c.column, c.order);
        EXPECT_EQ(names(), c.expected);
        EXPECT_EQ(model.data(onB, Qt::DisplayRole).toString(), QStringLiteral("b.txt"));
        EXPECT_EQ(model.Item(onB.row())->FileName(), sandbox.FilePath(QStringLiteral("f/b.txt")));
    }
    // Four sorts, each bracketed by exactly one before-change and one after-change call.
    EXPECT_EQ(before, 4);
    EXPECT_EQ(after, 4);
    // A refresh keeps the order.
    model.Refresh();
    // The last sort, by name descending, still holds after the refresh.
    EXPECT_EQ(names(), cases[3].expected);
}

// Worked numbers for the first box: x = 0 + (100 - 64) / 2 = 18 and y = 10 + (80 - 64) / 2 = 18.
TEST(ThumbCell, GeometryOfBoxPictureSmallIconAndFrame)
{
    // Cell 64 x 64 in bounds 100 wide; the icon rectangle 80 high from y 10.
    EXPECT_EQ(ThumbCellBox(QRect(0, 0, 100, 120), QRect(0, 10, 100, 80), QSize(64, 64)), QRect(18, 18, 64, 64));
    // Odd and negative halves are truncated towards zero.
    EXPECT_EQ(ThumbCellBox(QRect(5, 0, 51, 60), QRect(5, 0, 51, 51), QSize(64, 64)).topLeft(), QPoint(5 - 6, 0 - 6));
    // The picture is centred in the cell: (64 - 64) / 2 = 0 across and (64 - 32) / 2 = 16 down.
    EXPECT_EQ(ThumbPictureOffset(QSize(64, 64), QSize(64, 32)), QPoint(0, 16));
    // The small icon sits in the bottom right corner: 64 - 16 = 48 on each axis.
    EXPECT_EQ(SmallIconOffset(QSize(64, 64), QSize(16, 16)), QPoint(48, 48));

    const QRect box(10, 10, 64, 64);
    // The box spans 10 to 73, so an unselected frame is one ring a pixel outside it, 9 to 74. A
    // selected frame adds a second ring, 8 to 75, listed first.
    EXPECT_EQ(ThumbFrameOutlines(box, false), std::vector<QRect> { QRect(QPoint(9, 9), QPoint(74, 74)) });
    EXPECT_EQ(ThumbFrameOutlines(box, true),
        (std::vector<QRect> { QRect(QPoint(8, 8), QPoint(75, 75)), QRect(QPoint(9, 9), QPoint(74, 74)) }));
}
