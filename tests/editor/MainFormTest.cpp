// The editor's main window headless: first and second start on a store of its own, start cases,
// a failed open, the preview and the status panels, driven through the window's actions and keys.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QTreeView>
#include <QWindow>

#include "controls/editors/QvDxEditors.h"
#include "controls/shelllist/ThumbShellList2.h"
#include "controls/treelist/QvDxTL.h"
#include "editor/Main.h"
#include "imaging/core/GraphicLib.h"
#include "imaging/panel/ImagePanelLite.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/registry/Registry.h"
#include "tests/support/TestSupport.h"

namespace {

// The registry path that both the window and these helpers use for the general settings.
const QString GeneralKey = RegistryRootKey + GeneralSettingsSection;

QString ReadValue(const QString& key, const QString& name)
{
    TRegistry registry;
    if (!registry.OpenKeyReadOnly(key) || !registry.ValueExists(name))
        return QStringLiteral("<none>");
    return registry.ReadString(name);
}

// Creates the key if needed; ASSERT_TRUE here returns only from this helper, not from the test.
void WriteValue(const QString& name, const QString& value)
{
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(GeneralKey, true));
    registry.WriteString(name, value);
}

class MainFormTest : public testsupport::SandboxTest {
protected:
    void SetUp() override
    {
        RegisterAllFormats();
        // Records every message text and answers with answer, which a test changes to steer close
        // queries; it starts as OK.
        previousHook = SetMessageHook([this](const TMessageRequest& request) {
            messages.append(request.text);
            return answer;
        });
    }
    void TearDown() override
    {
        SetMessageHook(previousHook);
        UnregisterAllFormats();
    }
    // The sandbox's registry file, compared byte for byte to show that nothing was written.
    QString RegistryFile() const { return sandbox.FilePath(QStringLiteral("config/tessaro/registry")); }

    // A show of the given picture files saved at `name` inside the sandbox.
    QString WriteShow(const QString& name, const QStringList& pictures)
    {
        TSlideShow show;
        for (const QString& picture : pictures)
            show.Add()->SetFileName(picture);
        const QString path = sandbox.FilePath(name);
        show.SaveToFile(path);
        return path;
    }
    // Creates any parent folders, so names such as "p/a.png" work; the format is given explicitly,
    // so the saved format does not depend on the extension.
    QString WritePicture(const QString& name, const char* format, QSize size = QSize(160, 120))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(200, 90, 30));
        const QString path = sandbox.FilePath(name);
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(image.save(path, format));
        return path;
    }

    // A regular file this process cannot read: one without permissions, or, for a process that
    // may read anything, the kernel's view of its own memory, whose first page fails to read.
    QString UnreadableShow(const QString& name)
    {
        // An empty show with every permission removed; if this process can still open it, the path
        // falls back as the comment above says.
        const QString path = WriteShow(name, {});
        QFile::setPermissions(path, QFileDevice::Permissions());
        QFile probe(path);
        return probe.open(QIODevice::ReadOnly) ? QStringLiteral("/proc/self/mem") : path;
    }

    QStringList messages;
    int answer = mrOk;
    TMessageHook previousHook;
};

TEST_F(MainFormTest, FirstStartShowsANewProjectAndEndingSavesEverySetting)
{
    {
        TMainForm form;
        form.show();
        // The title reads name, " - ", file name, " - " and the slide count; a modified project
        // shows "*" in place of the first dash.
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Tessaro - UNNAMED.SS - 0 slide(s)"));
        const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
        // Centred on the available screen area within two pixels of Manhattan distance, which
        // allows for rounding.
        EXPECT_LE((form.frameGeometry().center() - screenCentre).manhattanLength(), 2);
        // No "Effects" folder beside the test program: an empty list and no message.
        ASSERT_NE(form.TransitionLibraries(), nullptr);
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_EQ(form.FileListViewStyle(), tvsReport);
        EXPECT_TRUE(form.Action(QStringLiteral("Details"))->isChecked());
        EXPECT_TRUE(form.SlideList->SlideTreeList->isColumnHidden(TSlideList::ThumbColumnIndex));
        // The default row height with the thumbnail column hidden is 17.
        EXPECT_EQ(form.SlideList->RowHeight(), 17);
        EXPECT_TRUE(form.Action(QStringLiteral("Show Grid"))->isChecked());
        EXPECT_FALSE(form.Action(QStringLiteral("Save"))->isEnabled());
        EXPECT_EQ(form.Document()->GlobalSlideProperties()->Interval(), 3000);
        EXPECT_EQ(form.Document()->GlobalSlideProperties()->CaptionFont()->Color(), clWhite);
        EXPECT_EQ(form.Document()->GlobalSlideProperties()->InfoTextFont()->Color(), clWhite);
        // Splitter sizes settle only after the window is shown, hence the wait; the other
        // splitters are checked once this one has settled.
        EXPECT_TRUE(testsupport::WaitFor([&] { return form.MainSplitter->sizes().value(0) == 198; }));
        EXPECT_EQ(form.LeftSplitter->sizes().value(0), 245);
        EXPECT_EQ(form.RightSplitter->sizes().value(0), 180);
    }
    // Destroying the form saved the settings without any message, which the reads below check
    // value by value.
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    EXPECT_EQ(ReadValue(GeneralKey, QStringLiteral("FileListViewStyle")), QStringLiteral("tvsReport"));
    EXPECT_EQ(ReadValue(GeneralKey, QStringLiteral("SlideListSortOrderType")), QStringLiteral("soAscending"));
    EXPECT_EQ(ReadValue(GeneralKey, QStringLiteral("VisiblePreview")), QStringLiteral("True"));
    EXPECT_EQ(ReadValue(GeneralKey, QStringLiteral("LastProjectFileName")), QString());
    EXPECT_EQ(ReadValue(GeneralKey, QStringLiteral("MainSplitter_Position")), QStringLiteral("198"));
    EXPECT_EQ(
        ReadValue(GeneralKey + QStringLiteral("\\FormPosition"), QStringLiteral("Maximized")), QStringLiteral("False"));
}

TEST_F(MainFormTest, CancelInTheCloseQueryKeepsTheWindowAndTheStore)
{
    TMainForm form;
    form.show();
    form.SlideList->AddSlideNode();
    form.SetModified(true);
    // Adding a slide and marking the project modified turns the dash after the program name into
    // "*".
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tessaro * UNNAMED.SS - 1 slide(s)"));
    // The store as it was before the close attempt, compared after the refused close.
    const QByteArray before = testsupport::ReadFileBytes(RegistryFile());
    // Cancel in the close query refuses the close: the window stays, exactly one message is asked,
    // and the store is not rewritten.
    answer = mrCancel;
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Slide show project \"UNNAMED.SS\" is changed.")));
    EXPECT_EQ(testsupport::ReadFileBytes(RegistryFile()), before);
    // No discards the change, so the second close goes through.
    answer = mrNo;
    EXPECT_TRUE(form.close());
}

TEST_F(MainFormTest, SecondStartRestoresTheViewTheSizesAndTheFolder)
{
    const QString folder = sandbox.FilePath(QStringLiteral("pictures"));
    QDir().mkpath(folder);
    {
        TMainForm form;
        form.show();
        // Waits for the default layout before changing it, so the new position is not overwritten
        // when the layout settles.
        ASSERT_TRUE(testsupport::WaitFor([&] { return form.RightSplitter->sizes().value(0) == 180; }));
        form.Action(QStringLiteral("Thumbnails"))->trigger();
        form.Action(QStringLiteral("Slide Thumbnails"))->trigger();
        form.Action(QStringLiteral("Preview"))->trigger();
        form.Action(QStringLiteral("Reverse Order"))->trigger();
        form.SlideList->SetSlideThumbSize(QSize(80, 60));
        form.SelectFolder(folder);
        const QList<int> sizes = form.RightSplitter->sizes();
        // Moves the split to 150 while keeping the total of the two panes.
        form.RightSplitter->setSizes({ 150, sizes[0] + sizes[1] - 150 });
        ASSERT_EQ(form.RightSplitter->sizes().value(0), 150) << sizes[0] << " " << sizes[1];
    }
    // The sort column as saved by the first run, before the second form changes it.
    EXPECT_EQ(ReadValue(GeneralKey, QStringLiteral("FileListSortColumn")), QStringLiteral("-1"));
    TMainForm form;
    form.show();
    EXPECT_EQ(form.FileListViewStyle(), tvsThumbnail);
    EXPECT_TRUE(form.SlideList->SlideThumbnails());
    // The row height follows the 80x60 thumbnails: 64 here, against 17 without them.
    EXPECT_EQ(form.SlideList->RowHeight(), 64);
    EXPECT_FALSE(form.VisiblePreview());
    EXPECT_FALSE(form.Imager->isVisible());
    EXPECT_TRUE(form.Action(QStringLiteral("Reverse Order"))->isChecked());
    form.Action(QStringLiteral("by Size"))->trigger(); // keeps the reverse order
    // The stored value is checked together with the model's column and its descending order, so
    // the two must change together.
    EXPECT_EQ(form.FileListSortColumn(), -2);
    EXPECT_FALSE(form.Action(QStringLiteral("by Name"))->isChecked());
    EXPECT_EQ(form.FileList->FolderModel()->SortColumn(), scSize);
    EXPECT_EQ(form.FileList->FolderModel()->SortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(form.CurrentFolder(), folder);
    // Without a file manager on the bus (or without a bus) the request costs nothing: it never
    // waits out the bus's 25 s for a reply (the bound leaves room for a loaded machine).
    QElapsedTimer timer;
    timer.start();
    form.FileListProperties();
    EXPECT_LT(timer.elapsed(), 10000);
    // The position was saved by the first form, and the restored splitter reaches it once the
    // layout settles.
    EXPECT_EQ(ReadValue(GeneralKey, QStringLiteral("RightSplitter_Position")), QStringLiteral("150"));
    EXPECT_TRUE(testsupport::WaitFor([&] { return form.RightSplitter->sizes().value(0) == 150; }))
        << form.RightSplitter->sizes().value(0);
}

TEST_F(MainFormTest, AMaximisedWindowStartsAgainWithItsSplittersWhereTheyWere)
{
    // Positions only the maximised window has room for beside its other panes.
    const int positions[] = { 520, 300, 220 };
    {
        TMainForm form;
        // Waits until the frame fills the available area, since the positions below only fit in a
        // maximised window.
        form.showMaximized();
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        ASSERT_TRUE(testsupport::WaitFor([&] { return form.frameGeometry().size() == screen; }))
            << form.frameGeometry().width() << "x" << form.frameGeometry().height();
        int i = 0;
        for (QSplitter* splitter : { form.MainSplitter, form.LeftSplitter, form.RightSplitter }) {
            const QList<int> sizes = splitter->sizes();
            // Keeps the total of each splitter's first two panes while moving its split.
            splitter->setSizes({ positions[i], sizes[0] + sizes[1] - positions[i] });
            ASSERT_EQ(splitter->sizes().value(0), positions[i]) << i;
            ++i;
        }
    }
    // The first form recorded that it was maximised when it closed.
    EXPECT_EQ(ReadValue(GeneralKey + QStringLiteral("\\FormPosition"), QStringLiteral("Maximized")),
        QStringLiteral("True"));
    TMainForm form;
    // A plain show(): the maximised state has to come from the store, not from the call.
    form.show();
    const auto firstPanes = [&] {
        return QList<int> { form.MainSplitter->sizes().value(0), form.LeftSplitter->sizes().value(0),
            form.RightSplitter->sizes().value(0) };
    };
    EXPECT_TRUE(testsupport::WaitFor([&] {
        // Passes only when the window is maximised and all three first panes are back at their old
        // positions.
        return form.isMaximized() && firstPanes() == QList<int>(std::begin(positions), std::end(positions));
    }));
    // Settled: a moment later nothing has moved and every pane has room.
    QTest::qWait(200);
    EXPECT_EQ(firstPanes(), QList<int>(std::begin(positions), std::end(positions)));
    for (QSplitter* splitter : { form.MainSplitter, form.LeftSplitter, form.RightSplitter })
        EXPECT_GE(splitter->sizes().value(1), 100) << splitter->objectName().toStdString();
}

TEST_F(MainFormTest, ArrangeIconsListsNameTypeSizeDateThenReverse)
{
    TMainForm form;
    QMenu* arrange = nullptr;
    // The menu is found by its title; if several match, the last one wins.
    for (QMenu* menu : form.findChildren<QMenu*>())
        if (menu->title() == QStringLiteral("Arrange Icons"))
            arrange = menu;
    ASSERT_NE(arrange, nullptr);
    QStringList captions;
    for (QAction* action : arrange->actions())
        if (!action->isSeparator())
            captions << action->text();
    EXPECT_EQ(captions, (QStringList { "by Name", "by Type", "by Size", "by Date", "Reverse Order" }));
    // Each item still sorts by its own column.
    form.Action(QStringLiteral("by Type"))->trigger();
    // by Type sorts by column 3, and its check mark replaces the one on by Size.
    EXPECT_EQ(form.FileListSortColumn(), 3);
    EXPECT_TRUE(form.Action(QStringLiteral("by Type"))->isChecked());
    EXPECT_FALSE(form.Action(QStringLiteral("by Size"))->isChecked());
}

TEST_F(MainFormTest, AGoneOrForeignLastFolderLeavesTheTreeQuietly)
{
    const QString gone = sandbox.FilePath(QStringLiteral("gone"));
    // Three stored values: the hex of the UTF-8 path of a folder that does not exist, a text that
    // is not hex, and a hex string that is also rejected; each leaves the current folder empty.
    for (const QString& text : { QString::fromLatin1(gone.toUtf8().toHex()), QStringLiteral("NOT-HEX"),
             QStringLiteral("14001F50E04FD020EA3A6910A2D808002B30309D0000") }) {
        WriteValue(QStringLiteral("LastFolderIdListStr"), text);
        TMainForm form;
        EXPECT_EQ(form.CurrentFolder(), QString()) << text.toStdString();
    }
    // None of the three bad values produces a message.
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MainFormTest, StartCases)
{
    const QString picture = WritePicture(QStringLiteral("a.png"), "PNG");
    const QString last = WriteShow(QStringLiteral("last.ss"), { picture });
    const QString argument = WriteShow(QStringLiteral("argument.ss"), { picture, picture });
    // A project that cannot be read, used as the last project in the final case.
    const QString broken = UnreadableShow(QStringLiteral("broken.ss"));
    const QString text = sandbox.WriteFile(QStringLiteral("x.txt"), "hello");

    struct Case {
        const char* name;
        QString lastProject;
        QStringList commandLine;
        QString caption;
        int messageCount;
        QString firstMessage;
    } cases[] = {
        { "argument wins", last, { argument }, QStringLiteral("Tessaro - argument.ss - 2 slide(s)"), 0, {} },
        { "last project", last, {}, QStringLiteral("Tessaro - last.ss - 1 slide(s)"), 0, {} },
        { "unknown format", QString(), { text }, QStringLiteral("Tessaro - UNNAMED.SS - 0 slide(s)"), 1,
            QStringLiteral("Specified file \"%1\" has unknown format.").arg(text) },
        { "switch ignored", last, { QStringLiteral("/ForceUseCom") }, QStringLiteral("Tessaro - last.ss - 1 slide(s)"),
            0, {} },
        { "missing last", sandbox.FilePath(QStringLiteral("missing.ss")), {},
            QStringLiteral("Tessaro - UNNAMED.SS - 0 slide(s)"), 0, {} },
        { "unreadable last, argument still opens", broken, { argument },
            QStringLiteral("Tessaro - argument.ss - 2 slide(s)"), 1, {} },
    };
    for (const Case& c : cases) {
        // Each case writes the same three values again, so nothing left over from an earlier case
        // decides the next one.
        WriteValue(QStringLiteral("OpenLastProject"), QStringLiteral("True"));
        WriteValue(QStringLiteral("LastProjectFileName"), c.lastProject);
        WriteValue(QStringLiteral("SlideThumbnails"), QStringLiteral("True"));
        messages.clear();
        // The form takes the command line given for the case; the title, the message count and the
        // first message are then compared.
        TMainForm form(c.commandLine);
        EXPECT_EQ(form.windowTitle(), c.caption) << c.name;
        EXPECT_EQ(messages.size(), c.messageCount) << c.name << ": " << messages.join(u'|').toStdString();
        if (!c.firstMessage.isEmpty()) {
            EXPECT_EQ(messages.value(0), c.firstMessage) << c.name;
        }
        // A view toggle still applies whatever happened to the projects.
        EXPECT_TRUE(form.SlideList->SlideThumbnails()) << c.name;
    }
}

TEST_F(MainFormTest, AnAlbumArgumentGoesToTheAlbumEditorOnceTheWindowRuns)
{
    // The album is a file holding just a "[Shows]" line.
    const QString album = sandbox.WriteFile(QStringLiteral("trip.al"), "[Shows]\r\n");
    TMainForm form({ album });
    QString opened;
    // Set after construction: the hand-off happens later from the event loop, which WaitFor keeps
    // running until the callback has been called.
    form.OnOpenAlbum = [&](const QString& fileName) { opened = fileName; };
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tessaro - UNNAMED.SS - 0 slide(s)"));
    EXPECT_TRUE(testsupport::WaitFor([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, album);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MainFormTest, AFailedOpenLeavesTheNamedProjectAndSaveRewritesIt)
{
    const QString picture = WritePicture(QStringLiteral("a.png"), "PNG");
    const QString project = WriteShow(QStringLiteral("mine.ss"), { picture, picture });
    const QString folder = sandbox.FilePath(QStringLiteral("folder.ss"));
    // A folder named like a project; opening it reports "File not found", as checked below.
    QDir().mkpath(folder);
    const QString broken = UnreadableShow(QStringLiteral("broken.ss"));
    TMainForm form;
    ASSERT_TRUE(form.LoadProject(project));
    // Editing a caption marks the project modified, which the "*" in the title confirms.
    form.SlideList->Node(0)->setData(TSlideList::CaptionColumnIndex, Qt::EditRole, QStringLiteral("kept"));
    const QString caption = form.windowTitle();
    EXPECT_EQ(caption, QStringLiteral("Tessaro * mine.ss - 2 slide(s)"));

    EXPECT_FALSE(form.LoadProject(folder));
    EXPECT_EQ(messages.value(0), QStringLiteral("File not found:\r\n\"%1\"").arg(folder));
    // The unreadable file adds a second message; its text is not checked.
    EXPECT_FALSE(form.LoadProject(broken));
    EXPECT_EQ(messages.size(), 2);
    EXPECT_EQ(form.windowTitle(), caption);
    // After both failed opens, the title, file name, slide count and recent list are still those
    // of mine.ss; neither failure is added to the recent files.
    EXPECT_EQ(form.ProjectFileName(), project);
    EXPECT_EQ(form.SlideList->Count(), 2);
    EXPECT_EQ(form.RecentFiles(), QStringList { project });

    // Save writes to the kept file name, and the caption edited before the failures is read back
    // from disk.
    form.Action(QStringLiteral("Save"))->trigger();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tessaro - mine.ss - 2 slide(s)"));
    TSlideShow reread;
    reread.LoadFromFile(project);
    ASSERT_EQ(reread.Count(), 2);
    EXPECT_EQ(reread.Items(0)->Caption(), QStringLiteral("kept"));
}

TEST_F(MainFormTest, SelectingARowFillsThePreviewAndTheStatusPanels)
{
    const QString png = WritePicture(QStringLiteral("p/a.png"), "PNG");
    // A different size from the other pictures, so the size panel shows which file it describes.
    const QString bmp = WritePicture(QStringLiteral("p/b.bmp"), "BMP", QSize(64, 48));
    const QString jpg = WritePicture(QStringLiteral("p/c.jpg"), "JPEG");
    TMainForm form;
    form.show();
    ASSERT_TRUE(form.LoadProject(WriteShow(QStringLiteral("show.ss"), { png, bmp, jpg })));
    ASSERT_TRUE(testsupport::WaitFor([&] { return form.CurrentPictureFile() == png; }));

    form.SlideList->SlideTreeList->setCurrentItem(form.SlideList->Node(1));
    ASSERT_TRUE(testsupport::WaitFor([&] { return form.CurrentPictureFile() == bmp; }));
    EXPECT_TRUE(form.StatusPanel(0)->text().startsWith(QStringLiteral("b.bmp")));
    EXPECT_TRUE(form.StatusPanel(1)->text().startsWith(QStringLiteral("64x48")));
    EXPECT_EQ(form.StatusPanel(2)->text(), QStringLiteral("BMP"));
    // The position panel counts from one: the second of three slides.
    EXPECT_EQ(form.StatusPanel(4)->text(), QStringLiteral("2 of 3"));
    EXPECT_TRUE(form.Action(QStringLiteral("Full Screen"))->isEnabled());

    // The status glyph is null exactly when no file-type glyph exists for the file, so the check
    // holds whether or not the desktop supplies icons.
    EXPECT_EQ(form.StatusGlyph()->pixmap().isNull(), TMainForm::FileTypeGlyph(bmp).isNull());

    // Escape clears the preview, the glyph and the name panel.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_EQ(form.CurrentPictureFile(), QString());
    EXPECT_TRUE(form.StatusGlyph()->pixmap().isNull());
    EXPECT_EQ(form.StatusPanel(0)->text(), QString());

    // A hidden preview pane loads nothing.
    form.Action(QStringLiteral("Preview"))->trigger();
    form.SlideList->SlideTreeList->setCurrentItem(form.SlideList->Node(2));
    QTest::qWait(300);
    EXPECT_EQ(form.CurrentPictureFile(), QString());
    EXPECT_EQ(form.StatusPanel(4)->text(), QStringLiteral("3 of 3"));
}

TEST_F(MainFormTest, TheFileListShowsFoldersAndReadablePicturesOnly)
{
    WritePicture(QStringLiteral("p/a.png"), "PNG");
    WritePicture(QStringLiteral("p/B.JPG"), "JPEG");
    WriteShow(QStringLiteral("p/show.ss"), {});
    sandbox.WriteFile(QStringLiteral("p/notes.txt"), "text");
    QDir().mkpath(sandbox.FilePath(QStringLiteral("p/sub")));
    TMainForm form;
    form.SelectFolder(sandbox.FilePath(QStringLiteral("p")));
    QStringList names;
    for (int i = 0; i < form.FileList->GetCount(); ++i)
        names.append(QFileInfo(form.FileList->Items(i)->FileName()).fileName());
    names.sort(Qt::CaseInsensitive);
    // The text file and the project file are left out; only the pictures and the subfolder show.
    EXPECT_EQ(names, (QStringList { "a.png", "B.JPG", "sub" }));
}

// Keys sent here go where the user's keys would: to the focused widget, or to an open drop-down.
QWidget* const Keyboard = nullptr;

// Shows the window with the keyboard in it, as the user's window is.
bool ShowActive(QWidget& form)
{
    // A fixed size keeps the cells the tests click inside the window; returns false if the window
    // never becomes active.
    form.resize(900, 640);
    form.show();
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
}

// A double click as the window system delivers it: press, release, press (the double click),
// release, each through the window.
void DoubleClick(QWidget* widget, QPoint position)
{
    QWindow* window = widget->window()->windowHandle();
    // Maps the point through global coordinates into the window, so the click reaches whatever
    // widget is under it, as a click from the window system would.
    QTest::mouseDClick(window, Qt::LeftButton, {}, window->mapFromGlobal(widget->mapToGlobal(position)));
}

TEST_F(MainFormTest, TextTypedIntoTheCaptionCellBecomesTheSlidesCaption)
{
    const QString picture = WritePicture(QStringLiteral("a.png"), "PNG");
    const struct {
        const char* name;
        QString caption;
        QString expected;
    } cases[] = {
        { "no caption", QString(), QStringLiteral("Hello") },
        { "a caption, selected when the cell opens, is replaced", QStringLiteral("Old"), QStringLiteral("Hello") },
        { "several lines go into the drop-down, the typing at their end", QStringLiteral("Line one\r\nLine two"),
            QStringLiteral("Line one\r\nLine twoHello") },
    };
    TMainForm form;
    ASSERT_TRUE(ShowActive(form));
    const QString path = sandbox.FilePath(QStringLiteral("show.ss"));
    for (const auto& c : cases) {
        TSlideShow show;
        TSlideItem* slide = show.Add();
        slide->SetFileName(picture);
        slide->SetCaption(c.caption);
        show.SaveToFile(path);
        ASSERT_TRUE(form.LoadProject(path)) << c.name;
        TQvTreeList* tree = form.SlideList->SlideTreeList;
        // The rectangle of the caption cell of the only row; its centre is the double-click
        // target.
        const QRect cell = tree->visualRect(tree->model()->index(0, TSlideList::CaptionColumnIndex));
        DoubleClick(tree->viewport(), cell.center());
        // The double click must open an in-place editor on the caption cell before any typing.
        ASSERT_TRUE(tree->Editing()) << c.name;

        QTest::keyClicks(Keyboard, QStringLiteral("Hello"));
        if (QApplication::activePopupWidget())
            QTest::keyClick(Keyboard, Qt::Key_Escape); // closes the drop-down, keeping its text
        QTest::keyClick(Keyboard, Qt::Key_Return);
        // Return ends editing; the wait lets the editor close before the stored caption is read.
        ASSERT_TRUE(testsupport::WaitFor([&] { return !tree->Editing(); })) << c.name;
        EXPECT_EQ(form.SlideList->Node(0)->data(TSlideList::CaptionColumnIndex, Qt::EditRole).toString(), c.expected)
            << c.name;
        EXPECT_TRUE(form.Modified()) << c.name;
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Tessaro * show.ss - 1 slide(s)")) << c.name;

        // Save clears the modified flag, and reading the file back shows the typed caption reached
        // the disk.
        form.Action(QStringLiteral("Save"))->trigger();
        EXPECT_FALSE(form.Modified()) << c.name;
        TSlideShow saved;
        saved.LoadFromFile(path);
        ASSERT_EQ(saved.Count(), 1) << c.name;
        EXPECT_EQ(saved.Items(0)->Caption(), c.expected) << c.name;
    }
}

TEST_F(MainFormTest, TextTypedOnASelectedRowOpensItsCaption)
{
    const QString picture = WritePicture(QStringLiteral("a.png"), "PNG");
    const struct {
        const char* name;
        QString caption;
        QString expected;
    } cases[] = {
        { "no caption", QString(), QStringLiteral("Hello") },
        { "a caption is replaced, as a cell's value is", QStringLiteral("Old"), QStringLiteral("Hello") },
        { "several lines open the drop-down, the typing at their end", QStringLiteral("Line one\r\nLine two"),
            QStringLiteral("Line one\r\nLine twoHello") },
    };
    TMainForm form;
    ASSERT_TRUE(ShowActive(form));
    const QString path = sandbox.FilePath(QStringLiteral("show.ss"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSlideShow show;
        // Two slides: the first keeps the caption "First", and the second carries the case's
        // caption.
        for (const QString& caption : { QStringLiteral("First"), c.caption }) {
            TSlideItem* slide = show.Add();
            slide->SetFileName(picture);
            slide->SetCaption(caption);
        }
        show.SaveToFile(path);
        ASSERT_TRUE(form.LoadProject(path));
        TQvTreeList* tree = form.SlideList->SlideTreeList;
        const QModelIndex fileName = tree->model()->index(0, TSlideList::FileNameColumnIndex);
        // A click on the file-name cell of row 0, not on a caption, makes that row current.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(fileName).center());
        ASSERT_EQ(tree->currentIndex(), fileName);

        // Navigation and keys with Ctrl keep their meaning: they open no editor.
        QTest::keyClick(Keyboard, Qt::Key_Down);
        QTest::keyClick(Keyboard, Qt::Key_A, Qt::ControlModifier);
        EXPECT_FALSE(tree->Editing());
        EXPECT_EQ(tree->currentIndex().row(), 1);
        // Down moved to row 1 and Ctrl+A selected both rows, without opening an editor.
        EXPECT_EQ(tree->selectedItems().size(), 2);

        // Typing printable text opens the caption editor of the current row, even though the
        // current cell is a file name.
        QTest::keyClicks(Keyboard, QStringLiteral("Hello"));
        ASSERT_TRUE(tree->Editing());
        // The in-place editor already holds the typed text after the case's caption.
        auto* editor = tree->viewport()->findChild<TQvInplaceBlobEdit*>();
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->Text(), c.expected);
        if (QApplication::activePopupWidget())
            QTest::keyClick(Keyboard, Qt::Key_Escape); // closes the drop-down, keeping its text
        QTest::keyClick(Keyboard, Qt::Key_Return);
        ASSERT_TRUE(testsupport::WaitFor([&] { return !tree->Editing(); }));
        EXPECT_EQ(form.SlideList->Node(1)->data(TSlideList::CaptionColumnIndex, Qt::EditRole).toString(), c.expected);
        // Only the current row takes the typing; row 0 keeps "First" although it is selected too.
        EXPECT_EQ(form.SlideList->Node(0)->data(TSlideList::CaptionColumnIndex, Qt::EditRole).toString(),
            QStringLiteral("First"));
        EXPECT_TRUE(form.Modified());
    }
}

TEST_F(MainFormTest, ADoubleClickOnAFolderInTheFileListShowsItsFiles)
{
    const QString pictures = sandbox.FilePath(QStringLiteral("Pictures"));
    const QString holiday = pictures + QStringLiteral("/Holiday");
    WritePicture(QStringLiteral("Pictures/Holiday/a.png"), "PNG");
    WritePicture(QStringLiteral("Pictures/Holiday/b.jpg"), "JPEG");
    QDir().mkpath(holiday + QStringLiteral("/Day one"));
    // An empty folder sorted before Holiday, which makes Holiday the second row.
    QDir().mkpath(pictures + QStringLiteral("/Bad"));
    TMainForm form;
    ASSERT_TRUE(ShowActive(form));
    form.SelectFolder(pictures);
    ASSERT_EQ(form.FileList->GetCount(), 2);
    const QModelIndex folderRow = form.FileList->model()->index(1, 0);
    ASSERT_EQ(folderRow.data().toString(), QStringLiteral("Holiday"));
    DoubleClick(form.FileList->viewport(), form.FileList->visualRect(folderRow).center());

    EXPECT_EQ(form.CurrentFolder(), holiday);
    EXPECT_EQ(form.FileList->Folder(), holiday);
    QStringList shown;
    for (int row = 0; row < form.FileList->model()->rowCount(); ++row) {
        const QModelIndex index = form.FileList->model()->index(row, 0);
        // Counts only rows whose rectangles meet the viewport, so the check is of what is drawn
        // and not just of the model.
        if (form.FileList->viewport()->rect().intersects(form.FileList->visualRect(index)))
            shown.append(index.data().toString());
    }
    // The subfolder comes first, then the pictures by name.
    EXPECT_EQ(shown, (QStringList { "Day one", "a.png", "b.jpg" }));
}

TEST_F(MainFormTest, TheFolderTreeShowsFoldersMadeWhileItRuns)
{
    const QString pictures = sandbox.FilePath(QStringLiteral("Pictures"));
    QDir().mkpath(pictures + QStringLiteral("/Holiday"));
    TMainForm form;
    ASSERT_TRUE(ShowActive(form));
    form.SelectFolder(pictures);
    QTreeView* tree = form.FolderTree;
    TFolderTreeModel* model = form.FolderModel;
    const auto children = [&](const QString& folder) {
        // Reads the model's rows under the folder as they are now; it does not read the disk.
        const QModelIndex parent = model->Index(folder);
        QStringList names;
        for (int row = 0; row < model->rowCount(parent); ++row)
            names.append(model->index(row, 0, parent).data().toString());
        return names;
    };
    const QModelIndex index = model->Index(pictures);
    // Expanding reads the folder's children from disk.
    tree->expand(index);
    EXPECT_EQ(children(pictures), QStringList { "Holiday" });

    // Expanding reads the folder again.
    tree->collapse(index);
    QDir().mkpath(pictures + QStringLiteral("/Garden"));
    tree->expand(index);
    EXPECT_EQ(children(pictures), (QStringList { "Garden", "Holiday" }));

    // An expanded folder follows the disk by itself.
    QDir().mkpath(pictures + QStringLiteral("/Autumn"));
    // While the folder is expanded, a new subfolder appears without any action, within WaitFor's
    // time.
    EXPECT_TRUE(testsupport::WaitFor([&] {
        return children(pictures) == QStringList { "Autumn", "Garden", "Holiday" };
    })) << children(pictures).join(u',').toStdString();
    QDir(pictures).rmdir(QStringLiteral("Garden"));
    EXPECT_TRUE(testsupport::WaitFor([&] {
        return children(pictures) == QStringList { "Autumn", "Holiday" };
    })) << children(pictures).join(u',').toStdString();

    // F5 reads the shown folders again: one read empty before gets its arrow back.
    const QString holiday = pictures + QStringLiteral("/Holiday");
    // Expanding and collapsing Holiday while it is empty records it as having no children.
    tree->expand(model->Index(holiday));
    tree->collapse(model->Index(holiday));
    EXPECT_FALSE(model->hasChildren(model->Index(holiday)));
    QDir().mkpath(holiday + QStringLiteral("/Day one"));
    tree->setFocus();
    // F5 on the tree reads the shown folders again, so Holiday gets its child and its arrow back.
    QTest::keyClick(tree, Qt::Key_F5);
    EXPECT_TRUE(model->hasChildren(model->Index(holiday)));
    EXPECT_EQ(children(holiday), QStringList { "Day one" });
}

} // namespace
