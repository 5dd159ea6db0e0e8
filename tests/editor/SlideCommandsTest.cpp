// The slide commands on a real main window: where new rows go, the questions of destructive
// commands and Shift, validate, sort, drops from the desktop, the caption and folder dialogs of
// several rows, which commands are enabled, and the slide list's menus.

#include <QAction>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>

#include "controls/editors/QvCxEditors.h"
#include "controls/shelllist/ThumbShellList2.h"
#include "editor/Main.h"
#include "editor/SlideCaption.h"
#include "editor/SlideCommands.h"
#include "editor/SlideFolder.h"
#include "imaging/core/GraphicLib.h"
#include "playback/FullScreen4.h"
#include "playback/StartScreen.h"
#include "tests/editor/EditorTestKit.h"

using editortest::MakePicture;
using editortest::MessageRecorder;
using editortest::WhenModal;

// Receives the URLs the desktop is asked to open.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    // The catcher becomes the handler for "file" URLs on construction and stops being it on
    // destruction. While one exists, QDesktopServices hands file URLs to Open instead of to the
    // desktop.
    TUrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~TUrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls.append(url); }
};

namespace {

class SlideCommandsTest : public testsupport::SandboxTest {
protected:
    // Every test gets a new main window. commands points into that window and becomes invalid once
    // the form is reset in TearDown.
    void SetUp() override
    {
        RegisterAllFormats();
        form = std::make_unique<TMainForm>();
        commands = form->SlideCommands();
    }
    void TearDown() override
    {
        // The modified flag is cleared first, so the form is destroyed as unmodified whatever the
        // test did to it.
        form->SetModified(false);
        form.reset();
        UnregisterAllFormats();
    }

    // Rows with the given file names (new pictures unless blank or marked "-" for missing).
    void SetRows(const QStringList& names)
    {
        // A "-" prefix gives a path under missing/, which is never created. An empty name gives a
        // blank slide with an empty file name. Any other name reuses the picture in pics/ if it
        // exists, so repeated names share one file and file times set by a test survive later
        // calls.
        form->SlideList->SlideTreeList->clear();
        for (const QString& name : names) {
            QString fileName;
            if (name.startsWith(u'-'))
                fileName = sandbox.FilePath("missing/" + name.mid(1));
            else if (!name.isEmpty())
                fileName = QFileInfo::exists(sandbox.FilePath("pics/" + name))
                    ? sandbox.FilePath("pics/" + name)
                    : MakePicture(sandbox.FilePath("pics/" + name), 30);
            form->SlideList->AddSlideNode()->setData(TSlideList::FileNameColumnIndex, Qt::EditRole, fileName);
        }
        // Rows are placed directly rather than through commands, so the flag is reset. Tests can
        // then check that a command itself marks the show modified.
        form->SetModified(false);
    }
    QStringList RowNames() const
    {
        // Only the file name part is kept, so blank rows appear as empty strings.
        QStringList names;
        for (int i = 0; i < form->SlideList->Count(); ++i)
            names.append(QFileInfo(form->SlideList->Node(i)->GetFileName()).fileName());
        return names;
    }
    // The current item is set with NoUpdate so the selection is untouched. The selected flag then
    // decides whether the focused row is also selected, which lets a test have a focused row that
    // is not selected.
    void Focus(int row, bool selected)
    {
        QTreeWidget* tree = form->SlideList->SlideTreeList;
        tree->clearSelection();
        tree->setCurrentItem(form->SlideList->Node(row), 0, QItemSelectionModel::NoUpdate);
        form->SlideList->Node(row)->setSelected(selected);
    }
    // The first listed row becomes the focused one, so rows must not be empty: it is read through
    // rows.begin().
    void SelectRows(std::initializer_list<int> rows)
    {
        form->SlideList->SlideTreeList->clearSelection();
        for (int row : rows)
            form->SlideList->Node(row)->setSelected(true);
        form->SlideList->SlideTreeList->setCurrentItem(
            form->SlideList->Node(*rows.begin()), 0, QItemSelectionModel::NoUpdate);
    }
    // Actions are looked up by their text, as used throughout the tests, e.g. "Remove" or
    // "Validate Files".
    QAction* Action(const char* name) const { return form->Action(QLatin1String(name)); }

    // This records the text and type of each message shown and supplies the answers queued in
    // answers.
    MessageRecorder messages;
    std::unique_ptr<TMainForm> form;
    TSlideCommands* commands = nullptr;
};

TEST_F(SlideCommandsTest, NewRowsGoBeforeTheFocusedSelectedRowOrAtTheEnd)
{
    // The folder holds one picture and one sub-folder, so the file list shows two entries.
    const QString files = sandbox.FilePath("files");
    MakePicture(files + "/new.png", 200);
    QDir().mkpath(files + "/folder");
    form->SelectFolder(files);
    ASSERT_EQ(form->FileList->GetCount(), 2);
    // expected is the index of the new row among the four. For example, blank with a focused
    // selected row and no Ctrl goes before row 1, giving index 1; with Ctrl it is appended at
    // index 3. Files behave the other way round, and without a focused selected row both always go
    // to the end.
    const struct {
        bool blank;
        bool focusedSelected;
        bool ctrl;
        int expected;
    } cases[] = {
        // A blank slide is inserted unless Ctrl is held; files are appended unless it is.
        { true, true, false, 1 },
        { true, true, true, 3 },
        { true, false, false, 3 },
        { false, true, false, 3 },
        { false, true, true, 1 },
        { false, false, true, 3 },
    };
    for (const auto& c : cases) {
        SetRows({ "a.jpg", "b.jpg", "c.jpg" });
        Focus(1, c.focusedSelected);
        const Qt::KeyboardModifiers modifiers = c.ctrl ? Qt::ControlModifier : Qt::NoModifier;
        if (c.blank) {
            commands->InsertBlankSlide(modifiers);
        } else {
            // Both rows selected; the folder is skipped.
            form->FileList->selectAll();
            commands->AddFiles(false, modifiers);
        }
        SCOPED_TRACE(
            testing::Message() << "blank " << c.blank << " selected " << c.focusedSelected << " ctrl " << c.ctrl);
        ASSERT_EQ(form->SlideList->Count(), 4);
        EXPECT_EQ(RowNames()[c.expected], c.blank ? QString() : QStringLiteral("new.png"));
        // The new row alone is selected and focused.
        EXPECT_EQ(form->SlideList->FocusedNode(), form->SlideList->Node(c.expected));
        EXPECT_EQ(form->SlideList->SlideTreeList->selectedItems().size(), 1);
        // The star marks the modified show and the count follows the new row.
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Tessaro * UNNAMED.SS - 4 slide(s)"));
    }
    // "Add All" takes every file in display order, "Add Selected" with only the folder nothing.
    SetRows({});
    MakePicture(files + "/another.bmp", 100);
    form->FileList->Refresh();
    commands->AddAllAction->trigger();
    EXPECT_EQ(RowNames(), (QStringList { "another.bmp", "new.png" }));
    form->FileList->clearSelection();
    // Only the directory entry is selected. Adding it adds nothing and shows no message.
    for (int row = 0; row < form->FileList->GetCount(); ++row)
        if (QFileInfo(form->FileList->Items(row)->FileName()).isDir())
            form->FileList->selectionModel()->select(
                form->FileList->model()->index(row, 0), QItemSelectionModel::Select);
    commands->AddFiles(false, Qt::NoModifier);
    EXPECT_EQ(form->SlideList->Count(), 2);
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(SlideCommandsTest, DestructiveCommandsAskUnlessShiftIsHeld)
{
    // The table shows that shuffle and sort ask only from three rows, and duplicate removal from
    // two. Below those counts nothing is asked and nothing changes.
    const struct {
        const char* operation;
        int rows;
        const char* question; // nullptr: nothing happens, nothing is asked
    } cases[] = {
        { "shuffle", 2, nullptr },
        { "shuffle", 3, "Do you really want to shuffle the slides?" },
        { "duplicates", 1, nullptr },
        { "duplicates", 2, "Do you really want to remove duplicate slides?" },
        { "sort", 2, nullptr },
        { "sort", 3, "Do you really want to sort the slides?" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.operation << " " << c.rows);
        const QString op = QString::fromUtf8(c.operation);
        auto run = [&](Qt::KeyboardModifiers modifiers) {
            if (op == u"shuffle")
                commands->ShuffleSlides(modifiers);
            else if (op == u"duplicates")
                commands->RemoveDuplicateSlides(modifiers);
            else
                commands->SortSlides(TSlideCommands::skFileName, modifiers);
        };
        // Every case uses a prefix of c, a, a, so the three-row cases contain one duplicate and an
        // unsorted order.
        QStringList rows = { "c.jpg", "a.jpg", "a.jpg" };
        rows = rows.mid(0, c.rows);
        SetRows(rows);
        messages.texts.clear();
        // The single No answers the question, so the first run changes nothing and the show stays
        // unmodified.
        messages.answers = { mrNo };
        run(Qt::NoModifier);
        EXPECT_EQ(messages.texts, c.question ? QStringList { QString::fromUtf8(c.question) } : QStringList());
        EXPECT_FALSE(form->Modified());
        messages.texts.clear();
        // With Shift the command runs without asking. In the cases where it acts, the rows really
        // change.
        run(Qt::ShiftModifier);
        EXPECT_TRUE(messages.texts.isEmpty());
    }
    // The last case ran with Shift: the three rows are sorted, the first selected.
    EXPECT_EQ(RowNames(), (QStringList { "a.jpg", "a.jpg", "c.jpg" }));
    EXPECT_TRUE(form->Modified());
    EXPECT_EQ(form->SlideList->FocusedNode(), form->SlideList->Node(0));

    // Duplicates compare exactly: the two "a.jpg" become one, "A.jpg" stays.
    SetRows({ "a.jpg", "A.jpg", "a.jpg" });
    commands->RemoveDuplicateSlides(Qt::ShiftModifier);
    EXPECT_EQ(RowNames(), (QStringList { "a.jpg", "A.jpg" }));

    // Remove: the question names one slide or counts several; Shift deletes at once.
    SetRows({ "a.jpg", "b.jpg", "c.jpg", "d.jpg" });
    SelectRows({ 1 });
    messages.texts.clear();
    // No answers the single-row question, and Yes answers the two-row question that follows.
    messages.answers = { mrNo, mrYes };
    Action("Remove")->trigger();
    EXPECT_EQ(messages.texts, QStringList { "Are you sure you want to remove the slide 'b.jpg'?" });
    EXPECT_EQ(form->SlideList->Count(), 4);
    SelectRows({ 1, 2 });
    // After rows 1 and 2 are removed, focus moves to the row that followed them, "d.jpg", now at
    // index 1.
    commands->RemoveSelectedSlides(Qt::NoModifier);
    EXPECT_EQ(messages.texts.last(), QStringLiteral("Are you sure you want to remove these 2 slides?"));
    EXPECT_EQ(RowNames(), (QStringList { "a.jpg", "d.jpg" }));
    EXPECT_EQ(form->SlideList->FocusedNode(), form->SlideList->Node(1));
    SelectRows({ 0 });
    messages.texts.clear();
    commands->RemoveSelectedSlides(Qt::ShiftModifier);
    EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_EQ(RowNames(), QStringList { "d.jpg" });
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tessaro * UNNAMED.SS - 1 slide(s)"));
}

TEST_F(SlideCommandsTest, ValidateRemovesMissingFilesAndKeepsBlankSlides)
{
    // There are two missing files and one blank slide. The blank row has no file, yet it is
    // neither removed nor counted.
    SetRows({ "a.jpg", "-gone.jpg", "", "-lost.png" });
    Action("Validate Files")->trigger();
    EXPECT_EQ(RowNames(), (QStringList { "a.jpg", "" }));
    EXPECT_EQ(messages.texts, QStringList { "2 file(s) removed from the list." });
    EXPECT_EQ(messages.types.last(), TMsgDlgType::mtInformation);
    EXPECT_TRUE(form->Modified());
    form->SetModified(false);
    // A second run removes nothing. It still reports zero, but the show stays unmodified.
    Action("Validate Files")->trigger();
    EXPECT_EQ(messages.texts.last(), QStringLiteral("0 file(s) removed from the list."));
    EXPECT_FALSE(form->Modified());
}

TEST_F(SlideCommandsTest, SortByNameAndDateInBothOrders)
{
    SetRows({ "b.jpg", "c.jpg", "a.jpg" });
    // Dates: c oldest, then a, then b.
    const QDateTime base = QDateTime::currentDateTime().addDays(-10);
    const std::pair<const char*, int> ages[] = { { "c.jpg", 0 }, { "a.jpg", 1 }, { "b.jpg", 2 } };
    for (const auto& [name, day] : ages) {
        QFile file(sandbox.FilePath(QStringLiteral("pics/") + QLatin1String(name)));
        // The file is opened for writing because setFileTime needs an open file.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(base.addDays(day), QFileDevice::FileModificationTime));
    }
    const struct {
        TSlideCommands::TSlideSortKey key;
        bool descending;
        QStringList expected;
    } cases[] = {
        { TSlideCommands::skFileName, false, { "a.jpg", "b.jpg", "c.jpg" } },
        { TSlideCommands::skFileName, true, { "c.jpg", "b.jpg", "a.jpg" } },
        { TSlideCommands::skFileDate, false, { "c.jpg", "a.jpg", "b.jpg" } },
        { TSlideCommands::skFileDate, true, { "b.jpg", "a.jpg", "c.jpg" } },
    };
    for (const auto& c : cases) {
        // The direction action only picks the order. The key action then sorts the three rows, and
        // its question is answered Yes just before it.
        Action(c.descending ? "Sort Descending" : "Sort Ascending")->trigger();
        messages.answers = { mrYes };
        Action(c.key == TSlideCommands::skFileName ? "File Name" : "File Date")->trigger();
        EXPECT_EQ(RowNames(), c.expected) << int(c.key) << c.descending;
    }
}

// The bytes of a text/uri-list with the given URIs.
QMimeData* UriList(const QStringList& uris)
{
    // Every URI, the last one included, ends with CR LF. The caller owns the returned object.
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/uri-list"), uris.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    return data;
}

// Drags data over the slide list to the point and drops it; returns whether the move over the
// point was accepted.
bool DragAndDrop(TMainForm* form, QMimeData* data, QPoint point)
{
    // Enter, move and drop are sent straight to the viewport, in that order. The drop stays active
    // only between the move and the drop, as the two checks show.
    QWidget* viewport = form->SlideList->SlideTreeList->viewport();
    QDragEnterEvent enter(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    const bool accepted = move.isAccepted();
    EXPECT_TRUE(form->SlideCommands()->DropActive());
    QDropEvent drop(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_FALSE(form->SlideCommands()->DropActive());
    return accepted;
}

TEST_F(SlideCommandsTest, DroppedPicturesGoBeforeTheRowInDroppedOrder)
{
    // The window is shown so that visualItemRect returns real geometry for the drop points.
    form->resize(800, 600);
    form->show();
    SetRows({ "a.jpg", "b.jpg" });
    const QString blank = MakePicture(sandbox.FilePath("drop/my photo.jpg"), 60);
    const QString umlaut = MakePicture(sandbox.FilePath(QStringLiteral("drop/Bäume ü.png")), 90);
    const QString bad = MakePicture(sandbox.FilePath(QStringLiteral("drop/bad\x01.png")), 90);
    QDir().mkpath(sandbox.FilePath("drop/folder"));
    // The list holds a folder, a name with non-ASCII letters, a name with a space, a name with a
    // control character and a web URL. Full encoding percent-escapes them, and the two assertions
    // below make sure the drop really has escapes to decode.
    const QStringList uris = { QUrl::fromLocalFile(sandbox.FilePath("drop/folder")).toString(QUrl::FullyEncoded),
        QUrl::fromLocalFile(umlaut).toString(QUrl::FullyEncoded),
        QUrl::fromLocalFile(blank).toString(QUrl::FullyEncoded), QUrl::fromLocalFile(bad).toString(QUrl::FullyEncoded),
        QStringLiteral("https://example.com/x.jpg") };
    ASSERT_TRUE(uris[1].contains(QStringLiteral("%C3%A4"))) << uris[1].toStdString();
    ASSERT_TRUE(uris[2].contains(QStringLiteral("%20")));

    QTreeWidget* tree = form->SlideList->SlideTreeList;
    const QPoint onB = tree->visualItemRect(form->SlideList->Node(1)).center();
    std::unique_ptr<QMimeData> data(UriList(uris));
    EXPECT_TRUE(DragAndDrop(form.get(), data.get(), onB));
    // Dropping on b inserts before b, in dropped order. The folder, the bad name and the web URL
    // add no rows.
    EXPECT_EQ(RowNames(), (QStringList { "a.jpg", QStringLiteral("Bäume ü.png"), "my photo.jpg", "b.jpg" }));
    // The first dropped row becomes the focused and selected one.
    EXPECT_EQ(form->SlideList->FocusedNode(), form->SlideList->Node(1));
    EXPECT_TRUE(form->SlideList->Node(1)->isSelected());
    EXPECT_TRUE(form->Modified());
    // The name with a control character is named in one error; the others were added.
    ASSERT_EQ(messages.texts.size(), 1);
    // The control character shows as "?" in the error text.
    EXPECT_TRUE(messages.texts[0].contains(QStringLiteral("bad?.png"))) << messages.texts[0].toStdString();

    // Below the rows of a list that has some, a drop is refused; an empty list takes it.
    const QPoint below(onB.x(), tree->viewport()->height() - 2);
    ASSERT_EQ(tree->itemAt(below), nullptr);
    std::unique_ptr<QMimeData> one(UriList({ QUrl::fromLocalFile(blank).toString(QUrl::FullyEncoded) }));
    EXPECT_FALSE(DragAndDrop(form.get(), one.get(), below));
    EXPECT_EQ(form->SlideList->Count(), 4);
    SetRows({});
    // The same point is accepted once the list is empty.
    EXPECT_TRUE(DragAndDrop(form.get(), one.get(), below));
    EXPECT_EQ(RowNames(), QStringList { "my photo.jpg" });
    // The editor's own file list drags its files the same way.
    form->SelectFolder(sandbox.FilePath("drop"));
    EXPECT_EQ(form->FileList->dragDropMode(), QAbstractItemView::DragOnly);
    QModelIndexList picked;
    // Two indexes per file (columns 0 and 1) are picked. Each file still becomes only one dropped
    // row.
    for (int row = 0; row < form->FileList->GetCount(); ++row)
        if (form->FileList->Items(row)->FileName() == blank || form->FileList->Items(row)->FileName() == umlaut)
            picked << form->FileList->model()->index(row, 0) << form->FileList->model()->index(row, 1);
    ASSERT_EQ(picked.size(), 4);
    std::unique_ptr<QMimeData> fromList(form->FileList->model()->mimeData(picked));
    EXPECT_TRUE(fromList->hasFormat(QStringLiteral("text/uri-list")));
    EXPECT_EQ(form->FileList->model()->supportedDragActions(), Qt::CopyAction);
    const QPoint onFirst = tree->visualItemRect(form->SlideList->Node(0)).center();
    EXPECT_TRUE(DragAndDrop(form.get(), fromList.get(), onFirst));
    // The files arrive in file-list order before the old first row, which is why "Bäume ü.png"
    // comes first.
    EXPECT_EQ(RowNames(), (QStringList { QStringLiteral("Bäume ü.png"), "my photo.jpg", "my photo.jpg" }));
    // A drag without local files is not taken at all.
    std::unique_ptr<QMimeData> web(UriList({ QStringLiteral("https://example.com/x.jpg") }));
    // Only the enter event is sent: with no local file, the drag is already refused there.
    QDragEnterEvent enter(below, Qt::CopyAction, web.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(SlideCommandsTest, CaptionAndFolderOfSeveralSlides)
{
    SetRows({ "a.jpg", "b.jpg", "", "c.jpg" });
    // Row 0 has a caption and rows 1 and 2 have none. The dialog for the three still opens with an
    // empty memo, and OK writes the new caption to every selected row.
    form->SlideList->Node(0)->setData(TSlideList::CaptionColumnIndex, Qt::EditRole, QStringLiteral("old"));
    SelectRows({ 0, 1, 2 });
    WhenModal<TSlideCaptionForm> caption([](TSlideCaptionForm* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Slide Caption - 3 slides"));
        EXPECT_TRUE(dialog->CaptionMemo->toPlainText().isEmpty());
        dialog->CaptionMemo->setPlainText(QStringLiteral("Holiday"));
        dialog->Buttons->button(QDialogButtonBox::Ok)->click();
    });
    Action("Slide Caption...")->trigger();
    for (int row : { 0, 1, 2 })
        EXPECT_EQ(form->SlideList->Node(row)->data(TSlideList::CaptionColumnIndex, Qt::EditRole).toString(),
            QStringLiteral("Holiday"));
    EXPECT_TRUE(form->SlideList->Node(3)->data(TSlideList::CaptionColumnIndex, Qt::EditRole).toString().isEmpty());

    // With several rows the image item is the folder item; blank rows have no folder.
    QMenu* slideMenu = qobject_cast<QMenu*>(Action("Slide Image...")->associatedObjects().value(1));
    for (QObject* object : Action("Slide Image...")->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(object))
            slideMenu = menu;
    ASSERT_NE(slideMenu, nullptr);
    emit slideMenu->aboutToShow();
    EXPECT_EQ(Action("Slide Image...")->text(), QStringLiteral("Slide Folder..."));
    const QString target = sandbox.FilePath("moved");
    QDir().mkpath(target);
    // Only one folder is listed: rows a and b share pics and the blank row has none.
    WhenModal<TSlideFolderForm> folder([&](TSlideFolderForm* dialog) {
        ASSERT_EQ(dialog->CurrentFoldersList->count(), 1);
        EXPECT_EQ(dialog->CurrentFoldersList->item(0)->text(), sandbox.FilePath("pics"));
        dialog->NewFolderEdit->setText(target);
        dialog->Buttons->button(QDialogButtonBox::Ok)->click();
    });
    Action("Slide Image...")->trigger();
    // Only the selected rows with files get the new folder. The blank row stays blank and the
    // unselected row 3 keeps its path.
    EXPECT_EQ(form->SlideList->Node(0)->GetFileName(), target + "/a.jpg");
    EXPECT_EQ(form->SlideList->Node(1)->GetFileName(), target + "/b.jpg");
    EXPECT_EQ(form->SlideList->Node(2)->GetFileName(), QString());
    EXPECT_EQ(form->SlideList->Node(3)->GetFileName(), sandbox.FilePath("pics/c.jpg"));
    SelectRows({ 3 });
    emit slideMenu->aboutToShow();
    EXPECT_EQ(Action("Slide Image...")->text(), QStringLiteral("Slide Image..."));
}

TEST_F(SlideCommandsTest, RowCommandsNeedAFocusedRowAndTheMenusOfferThem)
{
    // With no rows and no focused row, these four commands are disabled.
    const char* rowCommands[] = { "Remove", "Slide Image...", "Slide Caption...", "Slide Settings..." };
    for (const char* name : rowCommands)
        EXPECT_FALSE(Action(name)->isEnabled()) << name;
    EXPECT_FALSE(commands->MoveUpAction->isEnabled());
    SetRows({ "a.jpg", "b.jpg" });
    Focus(1, true);
    for (const char* name : rowCommands)
        EXPECT_TRUE(Action(name)->isEnabled()) << name;
    EXPECT_TRUE(commands->MoveDownAction->isEnabled());
    for (const char* name : { "Play", "Play from Current Slide", "Insert Blank Slide", "Select All", "Shuffle",
             "Remove Duplicates", "Validate Files", "File Name", "File Date", "New", "Open...", "Save As..." })
        EXPECT_TRUE(Action(name)->isEnabled()) << name;

    // Row 1 is focused, so moving up swaps it with row 0 and marks the show modified.
    commands->MoveUpAction->trigger();
    EXPECT_EQ(RowNames(), (QStringList { "b.jpg", "a.jpg" }));
    EXPECT_TRUE(form->Modified());

    // The caller owns the returned menu. Separators are skipped and the texts keep their "&"
    // mnemonics.
    std::unique_ptr<QMenu> menu = commands->SlideListMenu(Qt::NoModifier);
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts.append(action->text());
    EXPECT_EQ(texts,
        (QStringList { "Select &All", "Remove", "Move &Up", "Move &Down", "Slide Image...", "Slide Caption...",
            "Slide Settings..." }));

    // Shift: the desktop's menu for the focused row's file, which opens as a file URL.
    TUrlCatcher catcher;
    std::unique_ptr<QMenu> desktop = commands->SlideListMenu(Qt::ShiftModifier);
    ASSERT_NE(desktop, nullptr);
    ASSERT_EQ(desktop->actions().size(), 3);
    EXPECT_EQ(desktop->actions()[1]->text(), QStringLiteral("Open Containing Folder"));
    EXPECT_EQ(desktop->actions()[2]->text(), QStringLiteral("Properties"));
    desktop->actions()[0]->trigger();
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(sandbox.FilePath("pics/b.jpg")));
    // Without an existing file there is no desktop menu.
    SetRows({ "-gone.jpg" });
    Focus(0, true);
    // For a file that does not exist, no desktop menu is returned.
    EXPECT_EQ(commands->SlideListMenu(Qt::ShiftModifier), nullptr);
}

TEST_F(SlideCommandsTest, PlayStartsTheStartScreenOrThePlayerAtTheFocusedSlide)
{
    // With no rows, Play only shows this message. It stays the only message for the whole test.
    Action("Play")->trigger();
    EXPECT_EQ(messages.texts, QStringList { "The slide show project contains no slides." });
    SetRows({ "a.jpg", "b.jpg", "c.jpg" });
    form->Document()->SetShowStartScreen(true);
    form->Document()->GlobalSlideProperties()->SetEffectType(etNone);
    // Done confirms that the start screen really opened. Rejecting it ends the Play call.
    WhenModal<TStartScreenForm> start([](TStartScreenForm* screen) { screen->reject(); });
    Action("Play")->trigger();
    EXPECT_TRUE(start.Done());
    // From the current slide the player starts at once, at the focused row.
    Focus(2, true);
    int index = -1;
    WhenModal<TFullScreenForm> player([&](TFullScreenForm* window) {
        // The controller's index is read while the player window is open.
        index = window->Controller()->CurrentIndex();
        window->reject();
    });
    Action("Play from Current Slide")->trigger();
    EXPECT_TRUE(player.Done());
    EXPECT_EQ(index, 2);
    EXPECT_EQ(Action("Play from Current Slide")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));

    // The full-screen view shows the preview's picture.
    form->ShowPreview(form->SlideList->Node(0)->GetFileName());
    // After the preview is asked to show row 0's file, the test waits for Full Screen to become
    // enabled before triggering it.
    ASSERT_TRUE(testsupport::WaitFor([&] { return Action("Full Screen")->isEnabled(); }));
    bool viewShown = false;
    WhenModal<TFullScreenForm> view([&](TFullScreenForm* window) {
        viewShown = true;
        window->reject();
    });
    Action("Full Screen")->trigger();
    EXPECT_TRUE(view.Done());
    EXPECT_TRUE(viewShown);
    EXPECT_EQ(messages.texts.size(), 1);
}

} // namespace

#include "SlideCommandsTest.moc"
