// The album editor and the album settings headless: rows from the show chooser, images, the
// album's look and its defaults, save and reopen, a failed open, the album screen and the player,
// outputs, and the ways the main window opens the editor. Driven through the windows' actions,
// with the file dialogs and message boxes answered by the test.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

#include <sys/stat.h>

#include "controls/buttons/TbButton97.h"
#include "controls/editors/QvCxEditors.h"
#include "controls/editors/QvDxEditors.h"
#include "controls/treelist/TreeListUtils.h"
#include "editor/AlbumEditor.h"
#include "editor/AlbumSettings.h"
#include "editor/LayoutEditor.h"
#include "editor/SlideListSelector.h"
#include "editor/Main.h"
#include "foundation/documents/Album4.h"
#include "imaging/core/GraphicLib.h"
#include "platform/dialogs/Dialogs.h"
#include "playback/AlbumScreen4.h"
#include "playback/FullScreen4.h"
#include "playback/FullScreenController4.h"
#include "tests/support/ChildTest.h"
#include "tests/support/TestSupport.h"
#include "viewer/Common.h"
#include "viewer/output/OutputCompletion.h"
#include "viewer/output/UniOutputDialog.h"
#include "controls/buttons/ColorButton.h"

using testsupport::ReadFileBytes;
using testsupport::WaitFor;

namespace {

// Runs the action on the first visible modal window of the class (polled on the event loop);
// reports whether it ran. The poll ends with its owner at the latest.
template <class Window> void WhenModal(QObject* owner, std::function<void(Window*)> action, bool* ran = nullptr)
{
    // Parented to owner, so the poll ends when the owner goes even if no window matched. Polling
    // every 10 ms lets the action run inside the modal's own event loop, after the call that
    // opened the window has started blocking.
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, [timer, ran, action = std::move(action)] {
        // The top modal window only; a modal of another class fails the cast and is tried again on
        // the next tick.
        auto* modal = qobject_cast<Window*>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible())
            return;
        // Stopped before the action because the action may open another modal and run a nested
        // event loop, in which this timer would fire again and repeat the action; deleteLater
        // because the timer is still inside its own signal.
        timer->stop();
        timer->deleteLater();
        if (ran)
            *ran = true;
        action(modal);
    });
    timer->start(10);
}

class AlbumEditorTest : public testsupport::SandboxTest {
protected:
    void SetUp() override
    {
        RegisterAllFormats();
        // Every message box is recorded and answered with answer, which is read at each message,
        // so a test can change the answer between steps.
        previousHook = SetMessageHook([this](const TMessageRequest& request) {
            messages.append(request.text);
            return answer;
        });
    }
    void TearDown() override
    {
        // Clears the dialog hook and restores the previous message hook, so no test's answers
        // carry into the next.
        TQvFileDialog::ModalRun = nullptr;
        SetMessageHook(previousHook);
        UnregisterAllFormats();
    }

    QString WritePicture(const QString& name, QRgb color = qRgb(200, 90, 30))
    {
        // A solid 64×48 picture; the name may include subfolders, which are created first.
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(color);
        const QString path = sandbox.FilePath(name);
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // A show of one or more pictures, each shown briefly, closing at its end.
    QString WriteShow(const QString& name, const QStringList& pictures)
    {
        TSlideShow show;
        for (const QString& picture : pictures)
            show.Add()->SetFileName(WritePicture(picture));
        // Each slide gets the same short interval, and the show stops at its end instead of
        // repeating.
        show.GlobalSlideProperties()->SetInterval(200);
        show.SetAutoRepeat(false);
        const QString path = sandbox.FilePath(name);
        QDir().mkpath(QFileInfo(path).path());
        show.SaveToFile(path);
        return path;
    }
    // The file dialogs answer with these files (none: cancelled) and record their folder.
    void AnswerFileDialogs(const QStringList& files)
    {
        // Runs in place of each modal file dialog. The folder it opened in is recorded first, so
        // tests can check where a chooser started.
        TQvFileDialog::ModalRun = [this, files](QFileDialog& dialog) {
            dialogFolders.append(dialog.directory().absolutePath());
            if (files.isEmpty())
                return int(QDialog::Rejected);
            // One file is selected by its full path; several are given as quoted names joined by
            // spaces in the first file's folder, so they must all share that folder.
            dialog.setDirectory(QFileInfo(files.first()).absolutePath());
            QStringList names;
            for (const QString& file : files)
                names.append(QLatin1Char('"') + QFileInfo(file).fileName() + QLatin1Char('"'));
            dialog.selectFile(files.size() == 1 ? files.first() : names.join(u' '));
            return int(QDialog::Accepted);
        };
    }
    // One value per top-level row, read with the given role, e.g. FullPathRole for the file name
    // column.
    QStringList Column(const TAlbumEditorForm& form, int column, int role = Qt::DisplayRole) const
    {
        QStringList values;
        for (int row = 0; row < form.AlbumTreeList->topLevelItemCount(); ++row)
            values.append(form.AlbumTreeList->topLevelItem(row)->data(column, role).toString());
        return values;
    }
    // Three shows in the form, saved as trip.al, not modified.
    QString MakeSavedAlbum(TAlbumEditorForm& form)
    {
        // Five pictures in three shows. Row 1 gets a caption of its own, and row 0 an image that
        // is also the second slide of the holiday show.
        form.AddShowFiles({ WriteShow("shows/holiday.ss", { "pics/h1.png", "pics/h2.png" }),
            WriteShow("shows/garden.ss", { "pics/g1.png" }), WriteShow("shows/city.ss", { "pics/c1.png" }) });
        form.AlbumTreeList->topLevelItem(1)->setText(TAlbumEditorForm::CaptionColumnIndex, QStringLiteral("Our garden"));
        TAlbumEditorForm::SetRowImageFile(form.AlbumTreeList->topLevelItem(0), sandbox.FilePath("pics/h2.png"));
        const QString album = sandbox.FilePath("albums/trip.al");
        QDir().mkpath(sandbox.FilePath("albums"));
        AnswerFileDialogs({ album });
        // Save As is answered with the album path, which leaves the form named trip.al and
        // unmodified.
        form.Action(QStringLiteral("Save As"))->trigger();
        return album;
    }

    QStringList messages;
    QStringList dialogFolders;
    // Answer given to every message box; mrOk unless a test changes it.
    int answer = mrOk;
    TMessageHook previousHook;
};

TEST_F(AlbumEditorTest, AddingShowsGivesCaptionsAndMarksTheAlbum)
{
    TAlbumEditorForm form;
    // "-" in the title means unmodified and "*" modified, as the titles after adding a show show.
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Album Editor - UNNAMED.AL"));
    EXPECT_FALSE(form.Action(QStringLiteral("Save"))->isEnabled());
    EXPECT_FALSE(form.Action(QStringLiteral("Play"))->isEnabled());
    // The built-in look of a new album.
    const TAlbum* album = form.Album();
    EXPECT_EQ(album->MenuFont()->Name(), QStringLiteral("Tahoma"));
    EXPECT_EQ(album->MenuFont()->Size(), 8);
    EXPECT_EQ(album->MenuFont()->Color(), 0xFFFFFF);
    EXPECT_TRUE(album->MenuFont()->Style().Contains(fsBold));
    EXPECT_EQ(album->TitleFont()->Size(), 10);
    EXPECT_EQ(album->TitleFont()->Color(), 65535);
    EXPECT_EQ(album->MenuColor(), 0);
    EXPECT_EQ(album->MenuHighlightColor(), 0x808080);

    const QString holiday = WriteShow("shows/holiday.ss", { "pics/h1.png" });
    AnswerFileDialogs({ holiday });
    form.Action(QStringLiteral("Add..."))->trigger();
    EXPECT_EQ(Column(form, TAlbumEditorForm::FileNameColumnIndex), QStringList { "holiday.ss" });
    // The caption is taken from the file name without its extension.
    EXPECT_EQ(Column(form, TAlbumEditorForm::CaptionColumnIndex), QStringList { "holiday" });
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Album Editor * UNNAMED.AL"));
    EXPECT_TRUE(form.Action(QStringLiteral("Save"))->isEnabled());
    EXPECT_EQ(form.AlbumTreeList->currentItem(), form.AlbumTreeList->topLevelItem(0));
    // The stored show folder follows the folder of the show just added.
    EXPECT_EQ(form.SlideShowFolder(), sandbox.FilePath("shows"));

    // Several at once, in the chooser's folder; a cancelled chooser adds nothing.
    const QString a = WriteShow("more/a.ss", { "pics/a.png" });
    const QString b = WriteShow("more/b.ss", { "pics/b.png" });
    AnswerFileDialogs({ a, b });
    form.Action(QStringLiteral("Add..."))->trigger();
    // The second chooser started in the folder stored by the first add.
    EXPECT_EQ(dialogFolders.last(), sandbox.FilePath("shows"));
    EXPECT_EQ(Column(form, TAlbumEditorForm::CaptionColumnIndex), QStringList({ "holiday", "a", "b" }));
    EXPECT_EQ(Column(form, TAlbumEditorForm::FileNameColumnIndex, TAlbumEditorForm::FullPathRole),
        QStringList({ holiday, a, b }));
    // No files means the dialog is cancelled.
    AnswerFileDialogs({});
    form.Action(QStringLiteral("Add..."))->trigger();
    EXPECT_EQ(form.AlbumTreeList->topLevelItemCount(), 3);
    // Any message box would have been recorded; none came up.
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(AlbumEditorTest, TheChoosersStartWhereTheyWereLeftInTheLastRun)
{
    {
        // The first form is destroyed at the closing brace, so the folders the second form reports
        // must have been stored outside the form.
        TAlbumEditorForm form;
        form.SetProjectFolder(sandbox.FilePath("albums"));
        form.AddShowFiles({ WriteShow("shows/holiday.ss", { "pics/h1.png" }) });
        form.SetImageFolder(sandbox.FilePath("pics"));
        form.SetModified(false);
    }
    TAlbumEditorForm form;
    EXPECT_EQ(form.ProjectFolder(), sandbox.FilePath("albums"));
    EXPECT_EQ(form.SlideShowFolder(), sandbox.FilePath("shows"));
    EXPECT_EQ(form.ImageFolder(), sandbox.FilePath("pics"));
}

TEST_F(AlbumEditorTest, RowsMoveAndGoAndOnlyRealChangesMarkTheAlbum)
{
    TAlbumEditorForm form;
    MakeSavedAlbum(form);
    ASSERT_FALSE(form.Modified());
    TQvTreeList* list = form.AlbumTreeList;

    // The first row cannot go further up.
    list->setCurrentItem(list->topLevelItem(0));
    // The first row cannot move up, so the album stays unmodified.
    form.Action(QStringLiteral("Move Up"))->trigger();
    EXPECT_FALSE(form.Modified());
    form.Action(QStringLiteral("Move Down"))->trigger();
    EXPECT_TRUE(form.Modified());
    // The move down swapped rows 0 and 1.
    EXPECT_EQ(Column(form, TAlbumEditorForm::CaptionColumnIndex), QStringList({ "Our garden", "holiday", "city" }));

    // Clearing an empty image changes nothing; clearing a set one does.
    form.SetModified(false);
    // Button index 2 clears the image. Row 0 is now "Our garden", which has none, so nothing
    // changes.
    form.ImageButtonClick(list->topLevelItem(0), 2);
    EXPECT_FALSE(form.Modified());
    // Row 1 is now the holiday show with h2.png as its image, so clearing it counts as a change.
    form.ImageButtonClick(list->topLevelItem(1), 2);
    EXPECT_TRUE(form.Modified());
    EXPECT_EQ(TAlbumEditorForm::RowImageFile(list->topLevelItem(1)), QString());

    // An image chosen by file, starting in the stored image folder.
    form.SetModified(false);
    // Pointing the folder away from the picture's folder proves the chooser starts in the stored
    // folder; afterwards the folder follows the chosen file to "menu".
    form.SetImageFolder(sandbox.FilePath("shows"));
    const QString picture = WritePicture("menu/garden.png");
    AnswerFileDialogs({ picture });
    form.ImageButtonClick(list->topLevelItem(0), 0);
    EXPECT_EQ(dialogFolders.last(), sandbox.FilePath("shows"));
    EXPECT_EQ(TAlbumEditorForm::RowImageFile(list->topLevelItem(0)), picture);
    // The cell shows only the file name; RowImageFile keeps the full path.
    EXPECT_EQ(list->topLevelItem(0)->text(TAlbumEditorForm::ImageColumnIndex), QStringLiteral("garden.png"));
    EXPECT_EQ(form.ImageFolder(), sandbox.FilePath("menu"));
    EXPECT_TRUE(form.Modified());

    // A caption typed in the list marks the album.
    form.SetModified(false);
    list->topLevelItem(2)->setText(TAlbumEditorForm::CaptionColumnIndex, QStringLiteral("Town"));
    EXPECT_TRUE(form.Modified());

    // An image chosen among the show's slides.
    form.SetModified(false);
    bool chosen = false;
    // Button index 1 opens the slide chooser. Its second row is the holiday show's second slide,
    // h2.png.
    WhenModal<TSlideListSelectorForm>(&form, [](TSlideListSelectorForm* selector) {
        selector->SlideList->setCurrentItem(selector->SlideList->topLevelItem(1));
        selector->accept();
    }, &chosen);
    form.ImageButtonClick(list->topLevelItem(1), 1);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(TAlbumEditorForm::RowImageFile(list->topLevelItem(1)), sandbox.FilePath("pics/h2.png"));
    EXPECT_TRUE(form.Modified());

    // The image cell's own buttons reach the same commands.
    form.show();
    // The cell editor is read-only, and its three buttons run the same commands as
    // ImageButtonClick; Button(2) clears.
    list->setCurrentItem(list->topLevelItem(0), TAlbumEditorForm::ImageColumnIndex);
    list->editItem(list->topLevelItem(0), TAlbumEditorForm::ImageColumnIndex);
    auto* cellEditor = list->viewport()->findChild<TQvInplaceTreeListButtonEdit*>();
    ASSERT_NE(cellEditor, nullptr);
    EXPECT_TRUE(cellEditor->isReadOnly());
    ASSERT_EQ(cellEditor->ButtonCount(), 3);
    cellEditor->Button(2)->trigger();
    EXPECT_EQ(TAlbumEditorForm::RowImageFile(list->topLevelItem(0)), QString());
    list->CloseEditor();

    // Rows dragged within the list.
    form.SetModified(false);
    list->clearSelection();
    // Only the current row, Town, is dragged; dropped on row 0 above it, it is placed before that
    // row.
    list->setCurrentItem(list->topLevelItem(2));
    const QPoint first = list->visualItemRect(list->topLevelItem(0)).center();
    ASSERT_TRUE(TreeListDragDrop(list, first.x(), first.y()));
    EXPECT_EQ(Column(form, TAlbumEditorForm::CaptionColumnIndex), QStringList({ "Town", "Our garden", "holiday" }));
    EXPECT_TRUE(form.Modified());

    form.SetModified(false);
    list->clearSelection();
    // Rows 0 and 1 are removed together, which leaves only the holiday row.
    list->topLevelItem(0)->setSelected(true);
    list->topLevelItem(1)->setSelected(true);
    form.Action(QStringLiteral("Remove"))->trigger();
    EXPECT_EQ(Column(form, TAlbumEditorForm::CaptionColumnIndex), QStringList { "holiday" });
    EXPECT_TRUE(form.Modified());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(AlbumEditorTest, SavedAlbumsReopenByteForByteAndAFailedOpenKeepsTheAlbum)
{
    TAlbumEditorForm form;
    const QString album = MakeSavedAlbum(form);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Album Editor - trip.al"));
    EXPECT_TRUE(form.Named());
    EXPECT_FALSE(form.Action(QStringLiteral("Save"))->isEnabled());
    const QByteArray saved = ReadFileBytes(album);
    // The saved file holds the row captions in quoted form.
    EXPECT_TRUE(saved.contains("Caption: \"Our garden\";")) << saved.constData();

    // New asks nothing when nothing changed; Open starts in the album's folder.
    form.Action(QStringLiteral("New"))->trigger();
    EXPECT_EQ(form.AlbumTreeList->topLevelItemCount(), 0);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Album Editor - UNNAMED.AL"));
    AnswerFileDialogs({ album });
    form.Action(QStringLiteral("Open"))->trigger();
    // The open chooser starts in the folder of the album last saved.
    EXPECT_EQ(dialogFolders.last(), sandbox.FilePath("albums"));
    EXPECT_EQ(Column(form, TAlbumEditorForm::CaptionColumnIndex), QStringList({ "holiday", "Our garden", "city" }));
    // After opening, the first row is current.
    EXPECT_EQ(form.AlbumTreeList->currentItem(), form.AlbumTreeList->topLevelItem(0));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Album Editor - trip.al"));
    const QString copy = sandbox.FilePath("albums/copy.al");
    AnswerFileDialogs({ copy });
    form.Action(QStringLiteral("Save As"))->trigger();
    // Saving the reopened album under a new name writes the same bytes.
    EXPECT_EQ(ReadFileBytes(copy), saved);

    // A name that is not there, and a file that cannot be read, leave the album as it was.
    form.AlbumTreeList->topLevelItem(0)->setText(TAlbumEditorForm::CaptionColumnIndex, QStringLiteral("Changed"));
    const QString unreadable = sandbox.WriteFile("albums/locked.al", "[Shows]\r\n");
    QFile::setPermissions(unreadable, QFileDevice::Permissions());
    // If the process can still open the file despite its permissions, another path the load is
    // expected to fail on is used instead.
    const QString failing = QFile(unreadable).open(QIODevice::ReadOnly) ? QStringLiteral("/proc/self/mem") : unreadable;
    const QString missing = sandbox.FilePath("albums/missing.al");
    // A picture, or a show, is no album: opened as one it would be saved over.
    const QString picture = WritePicture("albums/cover.png");
    const QString show = WriteShow("albums/show.ss", { "pics/s1.png" });
    // Each failed load shows exactly one message and keeps the name, the modified flag, the rows
    // and the album's three items.
    for (const QString& name : { missing, failing, picture, show }) {
        SCOPED_TRACE(name.toStdString());
        messages.clear();
        EXPECT_FALSE(form.LoadAlbum(name));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(form.AlbumFileName(), copy);
        EXPECT_TRUE(form.Modified());
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Album Editor * copy.al"));
        EXPECT_EQ(Column(form, TAlbumEditorForm::CaptionColumnIndex), QStringList({ "Changed", "Our garden", "city" }));
        EXPECT_EQ(form.Album()->Count(), 3);
        if (name == missing) {
            EXPECT_EQ(messages.first(), QStringLiteral("File not found:\r\n\"%1\"").arg(missing));
        }
        if (name == picture || name == show) {
            EXPECT_EQ(messages.first(), QStringLiteral("The file \"%1\" is not an album.").arg(name));
        }
    }

    // A Save As that fails keeps the album's name and its unsaved state.
    messages.clear();
    // The folder "gone" does not exist, so the save fails.
    AnswerFileDialogs({ sandbox.FilePath("gone/other.al") });
    form.Action(QStringLiteral("Save As"))->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains(sandbox.FilePath("gone/other.al"))) << qPrintable(messages.first());
    EXPECT_EQ(form.AlbumFileName(), copy);
    EXPECT_TRUE(form.Modified());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Album Editor * copy.al"));
    // The failed save does not create the folder.
    EXPECT_FALSE(QFileInfo::exists(sandbox.FilePath("gone")));
}

// An album file its owner made read-only is refused as a write in place would be; the album
// keeps its changes. The save runs in a process that has given up the super-user's way past
// file permissions.
TEST_F(AlbumEditorTest, AReadOnlyAlbumIsNotReplacedAndKeepsItsChanges)
{
    TESSARO_RUN_WITHOUT_PERMISSION_OVERRIDE();
    TAlbumEditorForm form;
    const QString album = MakeSavedAlbum(form);
    // Owner, group and others may only read the album.
    ASSERT_EQ(::chmod(QFile::encodeName(album).constData(), 0444), 0);
    const QByteArray saved = ReadFileBytes(album);
    form.AlbumTreeList->topLevelItem(0)->setText(TAlbumEditorForm::CaptionColumnIndex, QStringLiteral("Changed"));
    ASSERT_TRUE(form.Modified());
    form.Action(QStringLiteral("Save"))->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first(), QStringLiteral("Cannot create file \"%1\". Permission denied").arg(album));
    // The file keeps its bytes and its 0444 mode.
    EXPECT_EQ(ReadFileBytes(album), saved);
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(album).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
    // No other file is left next to the album, hidden ones included.
    EXPECT_EQ(QDir(sandbox.FilePath("albums")).entryList(QDir::Files | QDir::Hidden), QStringList { "trip.al" });
    EXPECT_TRUE(form.Modified());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Album Editor * trip.al"));
}

TEST_F(AlbumEditorTest, ClosingAndNewAskAboutUnsavedChanges)
{
    TAlbumEditorForm form;
    MakeSavedAlbum(form);
    form.SetModified(true);
    // Cancel stops New, so all three rows stay.
    answer = mrCancel;
    form.Action(QStringLiteral("New"))->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first(),
        QStringLiteral("Album project \"%1\" is changed. Do you want to save the changes?").arg(form.AlbumFileName()));
    EXPECT_EQ(form.AlbumTreeList->topLevelItemCount(), 3);
    form.show();
    // Escape tries to close the form; Cancel at the same question keeps it open.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    // Yes saves first; a save that fails keeps the window and the changes.
    answer = mrYes;
    // With the album file and its folder gone, the save chosen by Yes fails.
    ASSERT_TRUE(QFile::remove(form.AlbumFileName()));
    ASSERT_TRUE(QDir(QFileInfo(form.AlbumFileName()).path()).removeRecursively());
    messages.clear();
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.Modified());
    // Two messages: the save question and the failed save.
    ASSERT_EQ(messages.size(), 2) << messages.join(u'|').toStdString();
    answer = mrNo;
    // No discards the changes, and the form closes as rejected.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_F(AlbumEditorTest, SettingsWriteBackOnOkAndDefaultsGoToNewAlbums)
{
    TAlbumEditorForm form;
    // Cancel leaves the album and its state alone.
    bool ran = false;
    // Values changed in the dialog and then cancelled must not reach the album.
    WhenModal<TAlbumSettingsForm>(&form, [](TAlbumSettingsForm* settings) {
        settings->ImageWidthEdit->setValue(200);
        settings->FormLayoutProperties()->SetLayoutMode(lmWindowed);
        settings->CancelBtn->click();
    }, &ran);
    form.Action(QStringLiteral("Settings..."))->trigger();
    ASSERT_TRUE(ran);
    // 100 is the built-in image width, left as it was.
    EXPECT_EQ(form.Album()->ImageWidth(), 100);
    EXPECT_EQ(form.Album()->FormLayoutProperties()->LayoutMode(), lmFullscreen);
    EXPECT_FALSE(form.Modified());

    ran = false;
    WhenModal<TAlbumSettingsForm>(&form, [this](TAlbumSettingsForm* settings) {
        EXPECT_EQ(settings->windowTitle(), QStringLiteral("Album Settings"));
        EXPECT_EQ(settings->TitleFontButton->CustomFont().family(), QStringLiteral("Tahoma"));
        settings->TitleMemo->setPlainText(QStringLiteral("Summer\nand more"));
        settings->TitleColorButton->SetColor(0x112233);
        settings->MenuColorButton->SetColor(0x445566);
        settings->HighlightColorButton->SetColor(0x778899);
        settings->HighlightTextColorButton->SetColor(0xAABBCC);
        QFont menu(QStringLiteral("Serif"));
        menu.setPointSize(14);
        menu.setItalic(true);
        settings->MenuFontButton->SetCustomFont(menu);
        // A fractional width; the album stores 150.
        settings->ImageWidthEdit->setValue(150.4);
        settings->ImageHeightEdit->setValue(90);
        settings->VolumeEdit->setValue(40);
        settings->PauseCheckBox->setChecked(false);
        // "Customize..." edits the dialog's copy of the screen layout.
        bool layoutShown = false;
        // Parented to the settings dialog, so this watch ends with that dialog.
        WhenModal<TLayoutEditorForm>(settings, [](TLayoutEditorForm* layout) {
            layout->WindowedRadio->setChecked(true);
            layout->PixelsRadio->setChecked(true);
            layout->PixelWidthEdit->setValue(640);
            layout->WindowCaptionEdit->setText(QStringLiteral("Our album"));
            layout->accept();
        }, &layoutShown);
        settings->LayoutButton->click();
        EXPECT_TRUE(layoutShown);
        // The layout editor wrote into the settings dialog's copy of the layout before OK.
        EXPECT_EQ(settings->FormLayoutProperties()->PixelWidth(), 640);
        // "Default...": No stores nothing, Yes stores the dialog's values.
        answer = mrNo;
        settings->DefaultBtn->click();
        answer = mrYes;
        settings->DefaultBtn->click();
        settings->OKBtn->click();
    }, &ran);
    form.Action(QStringLiteral("Settings..."))->trigger();
    ASSERT_TRUE(ran);
    const TAlbum* album = form.Album();
    EXPECT_TRUE(form.Modified());
    // The memo's newline is stored as CR LF.
    EXPECT_EQ(album->Title(), QStringLiteral("Summer\r\nand more"));
    EXPECT_EQ(album->TitleColor(), 0x112233);
    EXPECT_EQ(album->MenuColor(), 0x445566);
    EXPECT_EQ(album->MenuHighlightColor(), 0x778899);
    EXPECT_EQ(album->MenuHighlightTextColor(), 0xAABBCC);
    EXPECT_EQ(album->MenuFont()->Name(), QStringLiteral("Serif"));
    EXPECT_EQ(album->MenuFont()->Size(), 14);
    EXPECT_TRUE(album->MenuFont()->Style().Contains(fsItalic));
    EXPECT_FALSE(album->MenuFont()->Style().Contains(fsBold));
    EXPECT_EQ(album->MenuFont()->Color(), 0xFFFFFF); // the font dialog has no colour
    EXPECT_EQ(album->TitleFont()->Name(), QStringLiteral("Tahoma"));
    EXPECT_EQ(album->ImageWidth(), 150);
    EXPECT_EQ(album->ImageHeight(), 90);
    EXPECT_EQ(album->BackgroundVolumePercent(), 40);
    EXPECT_EQ(album->FormLayoutProperties()->LayoutMode(), lmWindowed);
    EXPECT_EQ(album->FormLayoutProperties()->SizeUnit(), suPixel);
    EXPECT_EQ(album->FormLayoutProperties()->PixelWidth(), 640);
    EXPECT_EQ(album->FormLayoutProperties()->WindowCaption(), QStringLiteral("Our album"));
    EXPECT_FALSE(album->BackgroundPause());
    EXPECT_EQ(messages.size(), 2);

    // A new album takes the stored defaults over the built-in ones.
    answer = mrNo;
    form.Action(QStringLiteral("New"))->trigger();
    // New makes a new album object rather than clearing the old one.
    EXPECT_NE(form.Album(), album);
    EXPECT_EQ(form.Album()->ImageWidth(), 150);
    EXPECT_EQ(form.Album()->MenuColor(), 0x445566);
    EXPECT_EQ(form.Album()->MenuFont()->Name(), QStringLiteral("Serif"));
    EXPECT_EQ(form.Album()->Title(), QStringLiteral("Summer\r\nand more"));
    EXPECT_FALSE(form.Modified());
}

TEST_F(AlbumEditorTest, SoundEditsACopyOfTheAlbumPlaylist)
{
    TAlbumEditorForm form;
    const bool repeat = form.Album()->BackgroundSoundProperties()->AutoRepeat();
    // The playlist editor's "&Repeat playlist" box turned, then OK (true) or Cancel (false); none
    // turned with OK: nothing changes.
    auto answerPlaylist = [&](bool toggle, bool ok) {
        QString title;
        bool ran = false;
        // Any visible modal QDialog matches, so the first dialog the Sound command opens is
        // answered.
        WhenModal<QDialog>(&form, [&](QDialog* editor) {
            title = editor->windowTitle();
            // Only the box with exactly this text, mnemonic ampersand included, is toggled.
            for (QCheckBox* box : editor->findChildren<QCheckBox*>())
                if (toggle && box->text() == u"&Repeat playlist")
                    box->toggle();
            ok ? editor->accept() : editor->reject();
        }, &ran);
        form.Action(QStringLiteral("Sound..."))->trigger();
        EXPECT_TRUE(ran);
        EXPECT_EQ(title, QStringLiteral("Sound - Background Playlist"));
    };
    // OK with nothing turned leaves the album unmodified.
    answerPlaylist(false, true);
    EXPECT_FALSE(form.Modified());
    // Cancel after turning the box leaves both the flag and the modified state as they were.
    answerPlaylist(true, false);
    EXPECT_FALSE(form.Modified());
    EXPECT_EQ(form.Album()->BackgroundSoundProperties()->AutoRepeat(), repeat);
    // OK after turning writes the flag back and marks the album.
    answerPlaylist(true, true);
    EXPECT_TRUE(form.Modified());
    EXPECT_EQ(form.Album()->BackgroundSoundProperties()->AutoRepeat(), !repeat);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(AlbumEditorTest, ShowRunsTheAlbumScreenAndPlayTheFocusedShow)
{
    TAlbumEditorForm form;
    MakeSavedAlbum(form);
    form.show();
    int menuRows = -1;
    bool ran = false;
    // The album screen lists one menu row per show.
    WhenModal<TAlbumScreenForm>(&form, [&](TAlbumScreenForm* screen) {
        menuRows = screen->MenuTreeList()->topLevelItemCount();
        screen->CloseButton()->Click();
    }, &ran);
    form.Action(QStringLiteral("Show"))->trigger();
    EXPECT_TRUE(ran);
    EXPECT_EQ(menuRows, 3);

    int slides = -1;
    ran = false;
    // Play runs the focused row's show: holiday, with its two slides.
    form.AlbumTreeList->setCurrentItem(form.AlbumTreeList->topLevelItem(0));
    WhenModal<TFullScreenForm>(&form, [&](TFullScreenForm* player) {
        slides = player->Controller()->Show()->Count();
        player->CloseView(1);
    }, &ran);
    form.Action(QStringLiteral("Play"))->trigger();
    EXPECT_TRUE(ran);
    EXPECT_EQ(slides, 2);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(AlbumEditorTest, OutputStopsOnMissingFilesAndBuildsAFileSet)
{
    TAlbumEditorForm form;
    // On an empty album both commands stop with the same message.
    form.Action(QStringLiteral("Output Album"))->trigger();
    form.Action(QStringLiteral("Show"))->trigger();
    EXPECT_EQ(messages, QStringList(2, QStringLiteral("The album contains no slide shows.")));

    MakeSavedAlbum(form);
    const QString city = sandbox.FilePath("shows/city.ss");
    // The city show file is moved away so the output finds it missing.
    ASSERT_TRUE(QFile::rename(city, city + QStringLiteral(".gone")));
    messages.clear();
    bool dialogShown = false;
    {
        QObject poll; // the dialog must not come; its watch ends here
        WhenModal<TUniOutputForm>(&poll, [](TUniOutputForm* dialog) { dialog->CloseBtn->click(); }, &dialogShown);
        form.Action(QStringLiteral("Output Album"))->trigger();
    }
    // The missing show is named, and the output dialog never opened.
    EXPECT_EQ(messages, QStringList { QStringLiteral("File not found:\r\n\"%1\"").arg(city) });
    EXPECT_FALSE(dialogShown);
    ASSERT_TRUE(QFile::rename(city + QStringLiteral(".gone"), city));
    const QString picture = sandbox.FilePath("pics/h2.png");
    // h2.png is both row 0's image and a slide of the holiday show.
    ASSERT_TRUE(QFile::rename(picture, picture + QStringLiteral(".gone")));
    messages.clear();
    form.Action(QStringLiteral("Output Album"))->trigger();
    EXPECT_EQ(messages, QStringList { QStringLiteral("File not found:\r\n\"%1\"").arg(picture) });
    ASSERT_TRUE(QFile::rename(picture + QStringLiteral(".gone"), picture));
    // A picture of one of the shows, which the output would copy too, stops it before the dialog.
    const QString slide = sandbox.FilePath("pics/g1.png");
    ASSERT_TRUE(QFile::rename(slide, slide + QStringLiteral(".gone")));
    messages.clear();
    dialogShown = false;
    {
        QObject poll;
        WhenModal<TUniOutputForm>(&poll, [](TUniOutputForm* dialog) { dialog->CloseBtn->click(); }, &dialogShown);
        form.Action(QStringLiteral("Output Album"))->trigger();
    }
    EXPECT_EQ(messages, QStringList { QStringLiteral("File not found:\r\n\"%1\"").arg(slide) });
    EXPECT_FALSE(dialogShown);
    ASSERT_TRUE(QFile::rename(slide + QStringLiteral(".gone"), slide));

    // All there: a set of files in a folder of the test's own.
    const QString base = sandbox.FilePath("out");
    QDir().mkpath(base);
    QString caption;
    // Output as a plain set of files straight into base, with the completion window closed once it
    // appears.
    WhenModal<TUniOutputForm>(&form, [&](TUniOutputForm* dialog) {
        caption = dialog->windowTitle();
        dialog->SetBaseFolder(base);
        dialog->SetCreateInSubfolder(false);
        dialog->SetOutputType(otFileSet);
        dialog->OKBtn->click();
        WhenModal<TOutputCompletionForm>(&form, [](TOutputCompletionForm* done) { done->CloseBtn->click(); });
    });
    messages.clear();
    form.Action(QStringLiteral("Output Album"))->trigger();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    EXPECT_EQ(caption, QStringLiteral("Create Output Album"));
    const QStringList files = QDir(base).entryList(QDir::Files);
    // The album file is named after the album with the .alr extension, next to lumo.exe.
    EXPECT_TRUE(files.contains(QStringLiteral("trip.alr"))) << files.join(u' ').toStdString();
    EXPECT_TRUE(files.contains(QStringLiteral("lumo.exe"))) << files.join(u' ').toStdString();
    TAlbum output;
    output.LoadFromFile(base + QStringLiteral("/trip.alr"));
    ASSERT_EQ(output.Count(), 3);
    // Each show lies in a folder of its own, named inside the album with "\\".
    for (int i = 0; i < output.Count(); ++i) {
        // Show paths inside the album use backslashes and are turned into slashes before the
        // check.
        const QString show = BackslashesToSlashes(output.Items(i)->FileName());
        EXPECT_TRUE(QFileInfo(base + u'/' + show).isFile()) << show.toStdString();
    }
    // Row captions are carried over into the output album.
    EXPECT_EQ(output.Items(1)->Caption(), QStringLiteral("Our garden"));
}

// The album's own file is read by its build: a program named like it in its folder would replace
// it, and the build fails before it does.
TEST_F(AlbumEditorTest, AProgramNamedLikeTheAlbumInItsFolderLeavesTheAlbumAsItWas)
{
    TAlbumEditorForm form;
    form.AddShowFiles({ WriteShow("shows/holiday.ss", { "pics/h1.png" }) });
    const QString folder = sandbox.FilePath("albums");
    const QString album = folder + "/Holidays.al";
    QDir().mkpath(folder);
    AnswerFileDialogs({ album });
    form.Action(QStringLiteral("Save As"))->trigger();
    ASSERT_EQ(form.AlbumFileName(), album);
    const QByteArray saved = ReadFileBytes(album);
    bool completed = false;
    WhenModal<TUniOutputForm>(&form, [&](TUniOutputForm* dialog) {
        dialog->SetBaseFolder(folder);
        dialog->SetCreateInSubfolder(false);
        dialog->SetOutputType(otExecutable);
        // An executable named exactly like the album file, in the album's own folder.
        dialog->ExeNameEdit->setText(QStringLiteral("Holidays.al"));
        dialog->OKBtn->click();
        // A build that went ahead would end in the completion window.
        WhenModal<TOutputCompletionForm>(
            &form, [](TOutputCompletionForm* done) { done->CloseBtn->click(); }, &completed);
    });
    form.Action(QStringLiteral("Output Album"))->trigger();
    // The build never reached the completion window.
    EXPECT_FALSE(completed);
    EXPECT_EQ(messages,
        QStringList {
            QStringLiteral("\"%1\" is read by this build and would be replaced by it. Choose another output folder.")
                .arg(album) });
    // The album file is left as it was, and no other file was added to its folder.
    EXPECT_EQ(ReadFileBytes(album), saved);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { "Holidays.al" });
}

TEST_F(AlbumEditorTest, TheMainWindowOpensTheEditorByItsCommandAndForAnAlbumArgument)
{
    // This form only writes the album file that the main window is then given.
    TAlbumEditorForm saver;
    const QString album = MakeSavedAlbum(saver);

    // The album named at start opens once the window runs, unchanged.
    QString title;
    int rows = -1;
    bool ran = false;
    {
        // The album named at start is opened in an editor whose parent is the main window.
        TMainForm main({ album });
        main.show();
        WhenModal<TAlbumEditorForm>(&main, [&](TAlbumEditorForm* editor) {
            title = editor->windowTitle();
            rows = editor->AlbumTreeList->topLevelItemCount();
            EXPECT_EQ(editor->parentWidget(), &main);
            editor->reject();
        }, &ran);
        // The editor opens only once the main window's event loop runs, so the test waits for it.
        EXPECT_TRUE(WaitFor([&] { return ran; }));
        EXPECT_EQ(title, QStringLiteral("Album Editor - trip.al"));
        EXPECT_EQ(rows, 3);
        // The main window's own show stays unnamed and empty; the album opens only in the editor.
        EXPECT_EQ(main.windowTitle(), QStringLiteral("Tessaro - UNNAMED.SS - 0 slide(s)"));

        // "Album..." (Ctrl+L) opens a new album.
        QAction* action = main.Action(QStringLiteral("Album..."));
        EXPECT_TRUE(action->isEnabled());
        EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
        ran = false;
        WhenModal<TAlbumEditorForm>(&main, [&](TAlbumEditorForm* editor) {
            title = editor->windowTitle();
            editor->reject();
        }, &ran);
        // The command opens an empty, unnamed album.
        action->trigger();
        EXPECT_TRUE(ran);
        EXPECT_EQ(title, QStringLiteral("Album Editor - UNNAMED.AL"));
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

} // namespace
