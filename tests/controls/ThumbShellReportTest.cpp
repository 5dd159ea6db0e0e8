// The thumbnail file list's report style (columns, sorting by a click on the header), editing of
// captions (renaming, collisions), focus cues and the rules of thumbnail size and colour, over
// real files in a sandbox folder.

#include "controls/shelllist/ThumbShellList2.h"
#include "imaging/codecs/QvBmpGraphic.h"
#include "platform/dialogs/Dialogs.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using testsupport::ReadFileBytes;
using testsupport::SandboxTest;
using testsupport::WaitFor;

namespace {

QStringList Names(const TThumbShellList2& list)
{
    QStringList names;
    for (int row = 0; row < list.FolderModel()->Count(); ++row)
        names << list.FolderModel()->data(list.FolderModel()->index(row), Qt::DisplayRole).toString();
    return names;
}

int RowOf(const TThumbShellList2& list, const QString& name)
{
    return int(Names(list).indexOf(name));
}

QString Cell(const TThumbShellList2& list, const QString& name, int column)
{
    return list.FolderModel()->data(list.FolderModel()->index(RowOf(list, name), column), Qt::DisplayRole).toString();
}

// Records the messages the list shows instead of showing them.
class MessageLog {
public:
    MessageLog()
    {
        previous_ = SetMessageHook([this](const TMessageRequest& request) {
            texts << request.text;
            return int(mrOk);
        });
    }
    ~MessageLog() { SetMessageHook(previous_); }
    QStringList texts;

private:
    TMessageHook previous_;
};

class ThumbShellReport : public SandboxTest {
protected:
    // a.png 5000 bytes of 1 January, b.txt 3000 of 3 January, c.jpg 1000 of 2 January, and the
    // folder z.
    void SetUp() override
    {
        folder = sandbox.FilePath(QStringLiteral("files"));
        QDir().mkpath(folder + QStringLiteral("/z"));
        WriteDated(QStringLiteral("a.png"), 5000, QDateTime(QDate(2024, 1, 1), QTime(8, 0)));
        WriteDated(QStringLiteral("b.txt"), 3000, QDateTime(QDate(2024, 1, 3), QTime(10, 20, 30)));
        WriteDated(QStringLiteral("c.jpg"), 1000, QDateTime(QDate(2024, 1, 2), QTime(9, 0)));
    }

    void WriteDated(const QString& name, int size, const QDateTime& modified)
    {
        const QString path
            = sandbox.WriteFile(QStringLiteral("files/") + name, QByteArray(size, name.at(0).toLatin1()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    QString FilePath(const QString& name) const { return QDir(folder).filePath(name); }

    QString folder;
};

} // namespace

TEST_F(ThumbShellReport, ShowsAHeaderWithNameSizeTypeAndDateColumns)
{
    TThumbShellList2 list;
    list.resize(200, 200);
    list.SetFolder(folder);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QHeaderView* header = list.Header();
    EXPECT_FALSE(header->isVisible());

    list.SetThumbViewStyle(tvsReport);
    QTest::qWait(0);
    ASSERT_TRUE(header->isVisible());
    QStringList titles;
    for (int column = 0; column < header->count(); ++column)
        titles << list.FolderModel()->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList { "Name", "Size", "Type", "Modified" }));
    // The header sits right above the rows, which are as wide as its columns.
    EXPECT_EQ(header->geometry().bottom() + 1, list.viewport()->geometry().top());
    EXPECT_EQ(header->width(), list.viewport()->width());
    EXPECT_GE(list.visualRect(list.FolderModel()->index(0)).width(), header->length());

    EXPECT_EQ(Cell(list, "b.txt", scSize), QStringLiteral("3KB"));
    EXPECT_EQ(Cell(list, "a.png", scSize), QStringLiteral("5KB"));
    EXPECT_EQ(Cell(list, "z", scSize), QString());
    EXPECT_EQ(Cell(list, "b.txt", scModified), QStringLiteral("2024-01-03 10:20:30"));
    EXPECT_FALSE(Cell(list, "b.txt", scType).isEmpty());
    EXPECT_FALSE(Cell(list, "z", scType).isEmpty());
    EXPECT_NE(Cell(list, "b.txt", scType), Cell(list, "z", scType));
    EXPECT_NE(Cell(list, "b.txt", scType), Cell(list, "a.png", scType));

    // Scrolled sideways, the header follows the rows.
    list.Header()->resizeSection(scName, 400);
    QTest::qWait(0);
    ASSERT_GT(list.horizontalScrollBar()->maximum(), 50);
    list.horizontalScrollBar()->setValue(50);
    EXPECT_EQ(header->offset(), 50);
    // The rows are painted column by column.
    EXPECT_FALSE(list.viewport()->grab().isNull());

    // Another style gives the rows the whole client area again.
    list.SetThumbViewStyle(tvsList);
    QTest::qWait(0);
    EXPECT_FALSE(header->isVisible());
    EXPECT_EQ(list.viewport()->geometry().top(), list.frameWidth());
}

TEST_F(ThumbShellReport, AClickOnAColumnSortsByItAndAClickAgainReverses)
{
    TThumbShellList2 list;
    list.resize(600, 200);
    list.SetThumbViewStyle(tvsReport);
    list.SetFolder(folder);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.setCurrentIndex(list.FolderModel()->index(RowOf(list, "b.txt")));
    std::vector<int> clicked;
    list.OnColumnClicked = [&](QObject* sender, int column) {
        EXPECT_EQ(sender, &list);
        // Raised once the list is sorted.
        EXPECT_EQ(list.FolderModel()->SortColumn(), column);
        clicked.push_back(column);
    };

    const struct {
        TShellSortColumn column;
        Qt::SortOrder order;
        QStringList expected; // empty: checked by the type texts
    } cases[] = {
        { scSize, Qt::AscendingOrder, { "z", "c.jpg", "b.txt", "a.png" } },
        { scSize, Qt::DescendingOrder, { "z", "a.png", "b.txt", "c.jpg" } },
        { scModified, Qt::AscendingOrder, { "z", "a.png", "c.jpg", "b.txt" } },
        { scType, Qt::AscendingOrder, {} },
        { scType, Qt::DescendingOrder, {} },
        { scName, Qt::AscendingOrder, { "z", "a.png", "b.txt", "c.jpg" } },
        { scName, Qt::DescendingOrder, { "z", "c.jpg", "b.txt", "a.png" } },
    };
    QHeaderView* header = list.Header();
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.column) * 10 + int(c.order));
        const QPoint inSection(header->sectionViewportPosition(c.column) + 10, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, inSection);
        ASSERT_EQ(clicked.size(), size_t(&c - cases + 1));
        EXPECT_EQ(clicked.back(), c.column);
        EXPECT_EQ(list.FolderModel()->SortOrder(), c.order);
        EXPECT_EQ(header->sortIndicatorSection(), c.column);
        EXPECT_EQ(header->sortIndicatorOrder(), c.order);
        const QStringList names = Names(list);
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(names, c.expected);
        } else {
            // The files in the order of the type the column shows, the folder first.
            EXPECT_EQ(names.first(), QStringLiteral("z"));
            for (int row = 2; row < names.size(); ++row) {
                const int order
                    = Cell(list, names[row - 1], scType).compare(Cell(list, names[row], scType), Qt::CaseInsensitive);
                EXPECT_TRUE(c.order == Qt::AscendingOrder ? order < 0 : order > 0) << names.join(' ').toStdString();
            }
        }
        // The current row stays on its file.
        EXPECT_EQ(list.currentIndex().row(), RowOf(list, "b.txt"));
    }
}

namespace {

// Opens the caption editor of a row with F2; null when none opened.
QLineEdit* OpenEditor(TThumbShellList2& list, const QString& name)
{
    list.setCurrentIndex(list.FolderModel()->index(RowOf(list, name)));
    QTest::keyClick(&list, Qt::Key_F2);
    const QList<QLineEdit*> editors = list.viewport()->findChildren<QLineEdit*>();
    for (QLineEdit* editor : editors)
        if (editor->isVisible())
            return editor;
    return nullptr;
}

// Ends an editor with a key (Return commits, Esc reverts) and lets what it queued run.
bool EndEditor(TThumbShellList2& list, QLineEdit* editor, Qt::Key key)
{
    QTest::keyClick(editor, key);
    const bool closed = WaitFor([&] { return !list.IsEditingCaption(list.currentIndex()); });
    QCoreApplication::processEvents();
    return closed;
}

} // namespace

TEST_F(ThumbShellReport, EditingACaptionRenamesTheFileAndNeverReplacesAnother)
{
    TThumbShellList2 list;
    list.resize(600, 200);
    list.SetThumbViewStyle(tvsReport);
    list.SetFolder(folder);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    MessageLog messages;

    const struct {
        const char* typed;
        bool renamed;
        bool message;
    } refused[] = {
        { "b.txt", false, true }, // a file of that name exists
        { "z", false, true }, // a folder of that name exists
        { "../a.png", false, true }, // a name never leads out of the folder
        { "..", false, true }, { "", false, false }, // an empty caption is dropped
        { "a.png", false, false }, // unchanged
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.typed);
        QLineEdit* editor = OpenEditor(list, QStringLiteral("a.png"));
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(list.IsEditingCaption(list.currentIndex()));
        editor->setText(QString::fromUtf8(c.typed));
        const qsizetype before = messages.texts.size();
        ASSERT_TRUE(EndEditor(list, editor, Qt::Key_Return));
        ASSERT_EQ(messages.texts.size(), before + (c.message ? 1 : 0));
        if (c.message) {
            EXPECT_TRUE(messages.texts.back().contains(QString::fromUtf8(c.typed)))
                << messages.texts.back().toStdString();
        }
        EXPECT_EQ(ReadFileBytes(FilePath("a.png")), QByteArray(5000, 'a'));
        EXPECT_EQ(ReadFileBytes(FilePath("b.txt")), QByteArray(3000, 'b'));
        EXPECT_TRUE(QFileInfo(FilePath("z")).isDir());
        EXPECT_EQ(Names(list), (QStringList { "z", "a.png", "b.txt", "c.jpg" }));
    }
    EXPECT_FALSE(QFile::exists(sandbox.FilePath(QStringLiteral("a.png"))));

    // Esc leaves the file alone.
    QLineEdit* editor = OpenEditor(list, QStringLiteral("a.png"));
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("d.png"));
    ASSERT_TRUE(EndEditor(list, editor, Qt::Key_Escape));
    EXPECT_TRUE(QFile::exists(FilePath("a.png")));

    // A new name: the file is renamed, its row keeps its item and thumbnail and moves to its
    // sorted place, and stays current.
    TThumbListItem* item = list.Items(RowOf(list, "a.png"));
    QImage thumb(8, 8, QImage::Format_RGB32);
    thumb.fill(Qt::blue);
    item->SaveThumbnail(thumb);
    editor = OpenEditor(list, QStringLiteral("a.png"));
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("d.png"));
    ASSERT_TRUE(EndEditor(list, editor, Qt::Key_Return));
    EXPECT_FALSE(QFile::exists(FilePath("a.png")));
    EXPECT_EQ(ReadFileBytes(FilePath("d.png")), QByteArray(5000, 'a'));
    EXPECT_EQ(Names(list), (QStringList { "z", "b.txt", "c.jpg", "d.png" }));
    EXPECT_EQ(list.Items(3), item);
    EXPECT_EQ(item->FileName(), FilePath("d.png"));
    EXPECT_FALSE(item->IsEmpty());
    EXPECT_EQ(list.currentIndex().row(), 3);
    // The folder's own change notice that follows keeps the item too.
    QTest::qWait(300);
    EXPECT_EQ(list.Items(RowOf(list, "d.png")), item);
    EXPECT_EQ(messages.texts.size(), 4);
}

TEST_F(ThumbShellReport, AChangeOfTheFolderWaitsWhileACaptionIsEdited)
{
    TThumbShellList2 list;
    list.resize(600, 200);
    list.SetThumbViewStyle(tvsThumbnail);
    list.SetFolder(folder);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QLineEdit* editor = OpenEditor(list, QStringLiteral("c.jpg"));
    ASSERT_NE(editor, nullptr);
    // In the thumbnail view the editor lies over the caption, below the picture.
    QRect icon, label;
    list.ThumbCellRects(list.visualRect(list.currentIndex()), icon, label);
    EXPECT_EQ(editor->geometry().topLeft(), label.topLeft());

    sandbox.WriteFile(QStringLiteral("files/e.txt"), "new");
    // Time for the folder's change notice to come in; the editor stays and no row moves.
    QTest::qWait(400);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(list.FolderModel()->Count(), 4);

    editor->setText(QStringLiteral("f.jpg"));
    ASSERT_TRUE(EndEditor(list, editor, Qt::Key_Return));
    EXPECT_EQ(Names(list), (QStringList { "z", "a.png", "b.txt", "e.txt", "f.jpg" }));
}

TEST_F(ThumbShellReport, KeysTypedInTheListShowTheFocusCuesOfTheWholeForm)
{
    const struct {
        Qt::Key key;
        bool shows;
    } cases[] = {
        { Qt::Key_F2, false },
        { Qt::Key_Down, false },
        { Qt::Key_A, true },
        { Qt::Key_7, true },
        { Qt::Key_Shift, true },
        { Qt::Key_Space, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        QWidget form;
        auto* layout = new QVBoxLayout(&form);
        auto* other = new QLineEdit(&form);
        auto* list = new TThumbShellList2(&form);
        layout->addWidget(other);
        layout->addWidget(list);
        list->SetReadOnly(true);
        list->SetThumbViewStyle(tvsThumbnail);
        list->StopThumbReader();
        list->SetFolder(folder);
        list->StopThumbReader();
        form.resize(400, 300);
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        list->setFocus(Qt::MouseFocusReason);
        list->setCurrentIndex(list->FolderModel()->index(1));
        ASSERT_TRUE(list->hasFocus());
        ASSERT_FALSE(list->FocusCuesShown());
        QTest::qWait(0);
        const QRect cell = list->visualRect(list->currentIndex());
        const QImage hidden = list->viewport()->grab(cell).toImage();

        QTest::keyClick(list, c.key);
        EXPECT_EQ(list->FocusCuesShown(), c.shows);
        EXPECT_EQ(form.testAttribute(Qt::WA_KeyboardFocusChange), c.shows);
        if (c.key == Qt::Key_Shift) {
            // The current cell now carries a focus rectangle round its caption.
            QTest::qWait(0);
            EXPECT_NE(list->viewport()->grab(cell).toImage(), hidden);
        }
    }
}

class ThumbShellSizeAndColour : public SandboxTest {
protected:
    void SetUp() override
    {
        RegisterQvBmpGraphic();
        folder = sandbox.FilePath(QStringLiteral("pictures"));
        QDir().mkpath(folder);
        for (int i = 0; i < 6; ++i) {
            QImage picture(200, 100, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(i * 50, 200, 200));
            ASSERT_TRUE(picture.save(QDir(folder).filePath(QStringLiteral("p%1.bmp").arg(i)), "BMP"));
        }
    }

    static bool WaitForReader(TThumbShellList2& list)
    {
        return WaitFor([&] { return !list.Reader()->Thread() || list.Reader()->Thread()->Finished(); });
    }

    static bool AllMadeAs(TThumbShellList2& list, TSize size, TColor colour)
    {
        for (int row = 0; row < list.FolderModel()->Count(); ++row) {
            TThumbListItem* item = list.Items(row);
            if (item->IsEmpty() || item->GetThumbSize() != size || item->GetBackgroundColor() != colour)
                return false;
        }
        return true;
    }

    QString folder;
};

TEST_F(ThumbShellSizeAndColour, ANewSizeOrColourRemakesEveryThumbnailAndTheSameOneDoesNothing)
{
    TThumbShellList2 list;
    list.SetThumbViewStyle(tvsThumbnail);
    list.SetColor(0x00FFFFFF);
    list.SetFolder(folder);
    ASSERT_TRUE(WaitForReader(list));
    ASSERT_TRUE(AllMadeAs(list, TSize { 64, 64 }, 0x00FFFFFF));
    const QImage first = list.Items(0)->LoadThumbnail();
    EXPECT_EQ(first.size(), QSize(64, 32));

    // The same size and colour: no thumbnail is dropped or made again, and the finished reader
    // is not restarted.
    const TThumbThread* worker = list.Reader()->Thread();
    ASSERT_NE(worker, nullptr);
    QSignalSpy remade(list.FolderModel(), &QAbstractItemModel::dataChanged);
    list.SetThumbWidth(64);
    list.SetThumbSize(TSize { 64, 64 });
    list.SetColor(0x00FFFFFF);
    EXPECT_EQ(list.Reader()->Thread(), worker);
    EXPECT_TRUE(worker->Finished());
    QTest::qWait(50);
    EXPECT_EQ(remade.count(), 0);
    EXPECT_TRUE(AllMadeAs(list, TSize { 64, 64 }, 0x00FFFFFF));
    EXPECT_EQ(list.Items(0)->LoadThumbnail(), first);

    // A new width: every thumbnail is made again at 96 x 64.
    list.SetThumbWidth(96);
    ASSERT_TRUE(WaitForReader(list));
    EXPECT_GE(remade.count(), list.FolderModel()->Count());
    EXPECT_TRUE(AllMadeAs(list, TSize { 96, 64 }, 0x00FFFFFF));
    EXPECT_EQ(list.Items(0)->LoadThumbnail().size(), QSize(96, 48));

    // A new colour: every thumbnail is made again on it.
    list.SetColor(0x00336699);
    ASSERT_TRUE(WaitForReader(list));
    EXPECT_TRUE(AllMadeAs(list, TSize { 96, 64 }, 0x00336699));

    // Outside the thumbnail view a new size only clears: nothing is made until the view returns.
    list.SetThumbViewStyle(tvsReport);
    list.SetThumbHeight(48);
    EXPECT_EQ(list.Reader()->Thread(), nullptr);
    for (int row = 0; row < list.FolderModel()->Count(); ++row) {
        TThumbListItem* item = list.Items(row);
        EXPECT_TRUE(item->IsEmpty());
        EXPECT_EQ(item->GetThumbSize(), (TSize { 0, 0 }));
        EXPECT_EQ(item->GetBackgroundColor(), clNone);
        EXPECT_EQ(item->GetFileDate(), 0);
    }
    list.SetThumbViewStyle(tvsThumbnail);
    ASSERT_TRUE(WaitForReader(list));
    EXPECT_TRUE(AllMadeAs(list, TSize { 96, 48 }, 0x00336699));
    EXPECT_EQ(list.Items(0)->LoadThumbnail().size(), QSize(96, 48));
}
