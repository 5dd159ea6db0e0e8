// The project commands on a real main window: the close query behind New, the save dialog,
// Open, the check of a show's files, and the three outputs through their real dialogs, builders
// and completion window into a temporary folder.

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

#include <sys/stat.h>

#include "controls/panels/FileLbl.h"
#include "editor/Main.h"
#include "editor/ProjectCommands.h"
#include "foundation/QvUtils/QvUtils.h"
#include "foundation/storage/QvStgExeStorage.h"
#include "imaging/core/GraphicLib.h"
#include "tests/editor/EditorTestKit.h"
#include "tests/support/ChildTest.h"
#include "viewer/Common.h"
#include "viewer/output/OutputCompletion.h"
#include "viewer/output/ScreenSaverOutputDialog.h"
#include "viewer/output/UniOutputDialog.h"
#include "viewer/webgallery/WebGalleryDialog.h"

using editortest::AcceptFile;
using editortest::MakePicture;
using editortest::MessageRecorder;
using editortest::WhenModal;

namespace {

// Receives the URLs the desktop is asked to open.
class TOpenedUrls : public QObject {
    Q_OBJECT
public:
    // Makes this object the desktop's handler for file URLs, so Explore's requests are recorded
    // instead of opening a window. The destructor removes the handler again.
    TOpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~TOpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;
public slots:
    // The slot that setUrlHandler names by the string "Open"; renaming it or changing its
    // signature would break that link.
    void Open(const QUrl& url) { urls.append(url); }
};

// Answers the next file dialog with a file, or cancels it for an empty name.
WhenModal<QFileDialog> AnswerFileDialog(const QString& fileName)
{
    // The returned object waits for the next QFileDialog. It has to be kept alive across the
    // trigger, which is why callers bind it to a local. An empty name rejects the dialog, as
    // Cancel would.
    return WhenModal<QFileDialog>([fileName](QFileDialog* dialog) {
        if (fileName.isEmpty()) {
            dialog->reject();
            return;
        }
        AcceptFile(dialog, fileName);
    });
}

class ProjectCommandsTest : public testsupport::SandboxTest {
protected:
    void SetUp() override
    {
        // The formats are registered before the window is built and unregistered only after it is
        // destroyed, the reverse order.
        RegisterAllFormats();
        form = std::make_unique<TMainForm>();
        commands = form->ProjectCommands();
    }
    void TearDown() override
    {
        // Clears the modified flag so no unsaved project is left when the window goes.
        form->SetModified(false);
        form.reset();
        UnregisterAllFormats();
    }
    void AddRow(const QString& fileName)
    {
        // Sets the file name through the row's edit role, as an edit in the list would, then marks
        // the project changed so that captions show " * ".
        form->SlideList->AddSlideNode()->setData(TSlideList::FileNameColumnIndex, Qt::EditRole, fileName);
        form->SetModified(true);
    }
    QAction* Action(const char* name) const { return form->Action(QLatin1String(name)); }

    // Records every message box's text and type and hands out the queued answers in turn.
    MessageRecorder messages;
    std::unique_ptr<TMainForm> form;
    TProjectCommands* commands = nullptr;
};

TEST_F(ProjectCommandsTest, NewAsksAboutChangesAndCancelKeepsEverything)
{
    // New on an empty, unmodified project asks nothing.
    Action("New")->trigger();
    EXPECT_TRUE(messages.texts.isEmpty());

    const QString picture = MakePicture(sandbox.FilePath("a.jpg"), 10);
    const QString saved = sandbox.FilePath("kept.ss");
    // Traced in order: Cancel keeps the row; Yes with a cancelled save dialog keeps it too; No
    // drops it without saving; Yes with kept.ss saves, then starts afresh.
    const struct {
        int answer;
        const char* saveAs; // the save dialog's answer ("" cancels it); nullptr: no dialog
        bool reset;
    } cases[] = {
        { mrCancel, nullptr, false },
        { mrYes, "", false },
        { mrNo, nullptr, true },
        { mrYes, "kept.ss", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "answer " << c.answer);
        // After a reset the list is empty, so a row is added again; otherwise the earlier row
        // stays, and every case starts with one slide.
        if (form->SlideList->Count() == 0)
            AddRow(picture);
        ASSERT_EQ(form->windowTitle(), QStringLiteral("Tessaro * UNNAMED.SS - 1 slide(s)"));
        messages.texts.clear();
        // One answer for the one question that New asks.
        messages.answers = { c.answer };
        // Armed only when the case expects the save dialog; the unique_ptr keeps it alive until
        // after the trigger.
        std::unique_ptr<WhenModal<QFileDialog>> dialog;
        if (c.saveAs)
            dialog = std::make_unique<WhenModal<QFileDialog>>(
                AnswerFileDialog(*c.saveAs ? sandbox.FilePath(QString::fromUtf8(c.saveAs)) : QString()));
        Action("New")->trigger();
        ASSERT_EQ(messages.texts.size(), 1);
        EXPECT_EQ(messages.texts[0],
            QStringLiteral("Slide show project \"UNNAMED.SS\" is changed.\r\n\r\nDo you want to save the changes?"));
        if (dialog) {
            // Shows that the save dialog did appear after Yes.
            EXPECT_TRUE(dialog->Done());
        }
        EXPECT_EQ(form->windowTitle(),
            c.reset ? QStringLiteral("Tessaro - UNNAMED.SS - 0 slide(s)")
                    : QStringLiteral("Tessaro * UNNAMED.SS - 1 slide(s)"));
    }
    // "Yes" saved the project before the new one started.
    TSlideShow show;
    show.LoadFromFile(saved);
    ASSERT_EQ(show.Count(), 1);
    EXPECT_EQ(show.Items(0)->FileName(), picture);
    // The saved project heads the recent-file list.
    EXPECT_EQ(form->RecentFiles().value(0), saved);
}

TEST_F(ProjectCommandsTest, ANewProjectTakesTheUsersDefaultsALoadedOneNot)
{
    TSlideShow defaults;
    // 7000 ms, saved as the user's defaults, which New then applies.
    defaults.GlobalSlideProperties()->SetInterval(7000);
    SaveDefaultSlideShowSettings(&defaults);
    Action("New")->trigger();
    EXPECT_EQ(form->Document()->GlobalSlideProperties()->Interval(), 7000);
    // A project whose file leaves the interval out keeps the built-in 3 seconds.
    const QString project = sandbox.WriteFile("plain.ss", "[Slides]\r\n");
    // The file names no interval, so loading it gives the built-in 3000 ms, not the saved 7000.
    ASSERT_TRUE(form->LoadProject(project));
    EXPECT_EQ(form->Document()->GlobalSlideProperties()->Interval(), 3000);
}

TEST_F(ProjectCommandsTest, ALoadedProjectKeepsTheBuiltInDefaultsItsFileLacks)
{
    // With no user defaults saved, a new project is the built-in defaults alone.
    Action("New")->trigger();
    TMemoryStream builtIn;
    form->Document()->SaveToStream(&builtIn);
    TMemoryStream documentDefaults;
    TSlideShow().SaveToStream(&documentDefaults);
    // The window's built-in defaults differ from a bare TSlideShow's. That gives the next
    // comparison its point: a load that fell back on TSlideShow's own values would not match.
    ASSERT_NE(builtIn.ToByteArray(), documentDefaults.ToByteArray());

    ASSERT_TRUE(form->LoadProject(sandbox.WriteFile("bare.ss", "[Slides]\r\n")));
    TMemoryStream loaded;
    form->Document()->SaveToStream(&loaded);
    // A bare file loads to the very bytes of the built-in defaults.
    EXPECT_EQ(loaded.ToByteArray(), builtIn.ToByteArray());
}

TEST_F(ProjectCommandsTest, AFileThatIsNoShowIsRefusedAndNeverOverwritten)
{
    const QString first = sandbox.FilePath("first.ss");
    AddRow(MakePicture(sandbox.FilePath("a.jpg"), 10));
    {
        auto answer = AnswerFileDialog(first);
        // Naming the project first.ss gives the refused opens a caption and a recent list to leave
        // alone.
        Action("Save As...")->trigger();
    }
    ASSERT_EQ(form->windowTitle(), QStringLiteral("Tessaro - first.ss - 1 slide(s)"));

    const QString photo = MakePicture(sandbox.FilePath("photo.jpg"), 20);
    // Text that names a show but is not one, refused like the picture.
    const QString album = sandbox.WriteFile("menu.al", "[Shows]\r\nFileName: \"first.ss\";\r\n");
    const QByteArray photoBytes = testsupport::ReadFileBytes(photo);
    // Both files are refused with the same message. Caption, slide count and recent list stay as
    // they were.
    for (const QString& name : { photo, album }) {
        SCOPED_TRACE(qPrintable(name));
        messages.texts.clear();
        {
            auto answer = AnswerFileDialog(name);
            Action("Open...")->trigger();
        }
        ASSERT_EQ(messages.texts.size(), 1);
        EXPECT_EQ(messages.texts[0], QStringLiteral("The file \"%1\" is not a slide show.").arg(name));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Tessaro - first.ss - 1 slide(s)"));
        EXPECT_EQ(form->Document()->Count(), 1);
        EXPECT_EQ(form->RecentFiles(), QStringList { first });
    }
    // Saving after the refused opens writes the project's own file, never the picture.
    AddRow(MakePicture(sandbox.FilePath("b.jpg"), 10));
    Action("Save")->trigger();
    // The picture's bytes are unchanged, so Save wrote nowhere near the file that was refused.
    EXPECT_EQ(testsupport::ReadFileBytes(photo), photoBytes);
    TSlideShow saved;
    saved.LoadFromFile(first);
    EXPECT_EQ(saved.Count(), 2);
}

TEST_F(ProjectCommandsTest, AFailedSaveAsKeepsTheNameAndTheChanges)
{
    const QString first = sandbox.FilePath("first.ss");
    AddRow(MakePicture(sandbox.FilePath("a.jpg"), 10));
    {
        auto answer = AnswerFileDialog(first);
        Action("Save As...")->trigger();
    }
    AddRow(MakePicture(sandbox.FilePath("b.jpg"), 10));
    ASSERT_EQ(form->windowTitle(), QStringLiteral("Tessaro * first.ss - 2 slide(s)"));

    // The folder gone does not exist, so writing there fails.
    const QString nowhere = sandbox.FilePath("gone/second.ss");
    {
        auto answer = AnswerFileDialog(nowhere);
        Action("Save As...")->trigger();
    }
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains(nowhere)) << qPrintable(messages.texts[0]);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tessaro * first.ss - 2 slide(s)"));
    // The project is still changed, so Save stays enabled.
    EXPECT_TRUE(Action("Save")->isEnabled());
    EXPECT_EQ(form->RecentFiles(), QStringList { first });
    // The next Save still goes to the project's own file.
    Action("Save")->trigger();
    TSlideShow saved;
    saved.LoadFromFile(first);
    EXPECT_EQ(saved.Count(), 2);
    // The failed save created no folder.
    EXPECT_FALSE(QFileInfo::exists(sandbox.FilePath("gone")));
}

// What is saved must open again: a show whose text passes the read limit is refused before
// anything is written; the file keeps what it held and the project its changes.
TEST_F(ProjectCommandsTest, AShowTooLargeToOpenAgainIsNotSavedAndKeepsItsChanges)
{
    const QString first = sandbox.FilePath("first.ss");
    AddRow(MakePicture(sandbox.FilePath("a.jpg"), 10));
    {
        auto answer = AnswerFileDialog(first);
        Action("Save As...")->trigger();
    }
    const QByteArray saved = testsupport::ReadFileBytes(first);
    // A caption of characters that take three bytes each in the text.
    form->SlideList->Node(0)->setData(
        TSlideList::CaptionColumnIndex, Qt::EditRole, QString(int(kMaxDocumentFileSize / 3 + 1), QChar(0x4E00)));
    form->SetModified(true);
    Action("Save")->trigger();
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(messages.types[0], TMsgDlgType::mtError);
    EXPECT_EQ(messages.texts[0],
        QStringLiteral("The slide show cannot be saved as \"%1\": its file would be larger than 64 MB, too large to "
                       "be opened again.")
            .arg(first));
    EXPECT_EQ(testsupport::ReadFileBytes(first), saved);
    // No temporary or partial file was left beside the show, hidden files included.
    EXPECT_EQ(QDir(sandbox.Path()).entryList(QDir::Files | QDir::Hidden), (QStringList { "a.jpg", "first.ss" }));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tessaro * first.ss - 1 slide(s)"));
}

// A show file its owner made read-only is refused as a write in place would be, though its
// folder would let a new file take its place: nothing is written, the project keeps its changes.
// The super-user writes any file: the save runs in a process that has given that up.
TEST_F(ProjectCommandsTest, AReadOnlyShowIsNotReplacedAndKeepsItsChanges)
{
    TESSARO_RUN_WITHOUT_PERMISSION_OVERRIDE();
    const QString first = sandbox.FilePath("first.ss");
    AddRow(MakePicture(sandbox.FilePath("a.jpg"), 10));
    {
        auto answer = AnswerFileDialog(first);
        Action("Save As...")->trigger();
    }
    // Owner read-only: 0444 takes away the write bit from everybody.
    ASSERT_EQ(::chmod(QFile::encodeName(first).constData(), 0444), 0);
    const QByteArray saved = testsupport::ReadFileBytes(first);
    AddRow(MakePicture(sandbox.FilePath("b.jpg"), 10));
    Action("Save")->trigger();
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(messages.types[0], TMsgDlgType::mtError);
    EXPECT_EQ(messages.texts[0], QStringLiteral("Cannot create file \"%1\". Permission denied").arg(first));
    EXPECT_EQ(testsupport::ReadFileBytes(first), saved);
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(first).constData(), &info), 0);
    // The mode is still 0444, so the file was not swapped for a new one with a mode of its own.
    EXPECT_EQ(info.st_mode & 07777, 0444u);
    // No new or temporary file appears beside the show.
    EXPECT_EQ(QDir(sandbox.Path()).entryList(QDir::Files | QDir::Hidden), (QStringList { "a.jpg", "b.jpg", "first.ss" }));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tessaro * first.ss - 2 slide(s)"));
}

TEST_F(ProjectCommandsTest, SaveAsOpenAndTheRecentFileEntries)
{
    AddRow(MakePicture(sandbox.FilePath("a.jpg"), 10));
    // A cancelled save dialog leaves the project unsaved.
    {
        auto cancel = AnswerFileDialog(QString());
        // An unnamed project's Save opens the save dialog; cancelling it leaves the project as it
        // was.
        Action("Save")->trigger();
        EXPECT_TRUE(cancel.Done());
    }
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tessaro * UNNAMED.SS - 1 slide(s)"));
    const QString first = sandbox.FilePath("first.ss"), second = sandbox.FilePath("second.ss");
    {
        auto answer = AnswerFileDialog(first);
        Action("Save As...")->trigger();
    }
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tessaro - first.ss - 1 slide(s)"));
    {
        // Save As of a named project starts at its name.
        auto answer = WhenModal<QFileDialog>([&](QFileDialog* dialog) {
            // The dialog offers the current file name before the answer is given.
            EXPECT_EQ(dialog->selectedFiles().value(0), first);
            AcceptFile(dialog, second);
        });
        Action("Save As...")->trigger();
        EXPECT_TRUE(answer.Done());
    }
    // The latest save comes first in the list.
    EXPECT_EQ(form->RecentFiles(), (QStringList { second, first }));

    // The project is unmodified after Save As, so New asks nothing and Open follows at once.
    Action("New")->trigger();
    {
        auto answer = AnswerFileDialog(first);
        Action("Open...")->trigger();
    }
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tessaro - first.ss - 1 slide(s)"));

    // The entries show the names alone, latest first; a missing file gives the error and stays.
    commands->UpdateRecentFileItems();
    ASSERT_EQ(commands->RecentFileItems().size(), 2);
    EXPECT_EQ(commands->RecentFileItems()[0]->text(), QStringLiteral("first.ss"));
    EXPECT_EQ(commands->RecentFileItems()[1]->text(), QStringLiteral("second.ss"));
    // The file is removed before its entry is used, so opening it fails.
    QFile::remove(second);
    commands->RecentFileItems()[1]->trigger();
    EXPECT_EQ(messages.texts.value(0), QStringLiteral("File not found:\r\n\"%1\"").arg(second));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tessaro - first.ss - 1 slide(s)"));
    EXPECT_EQ(form->RecentFiles().size(), 2);
}

TEST_F(ProjectCommandsTest, CheckSlideFilesNamesTheFirstMissingFile)
{
    // An empty project fails with an information message, not an error.
    EXPECT_FALSE(commands->CheckSlideFiles());
    EXPECT_EQ(messages.texts.value(0), QStringLiteral("The slide show project contains no slides."));
    EXPECT_EQ(messages.types.value(0), TMsgDlgType::mtInformation);

    const QString picture = MakePicture(sandbox.FilePath("a.jpg"), 10);
    AddRow(picture);
    AddRow(QString()); // a blank slide passes
    messages.texts.clear();
    EXPECT_TRUE(commands->CheckSlideFiles());
    EXPECT_TRUE(messages.texts.isEmpty());

    const QString sound = sandbox.FilePath("gone.wav"), slideSound = sandbox.FilePath("slide.mp3");
    // A missing file in the background sound's playlist fails the check with an error.
    form->Document()->BackgroundSoundProperties()->PlaylistCollection()->AddFile(sound);
    EXPECT_FALSE(commands->CheckSlideFiles());
    EXPECT_EQ(
        messages.texts.value(0), QStringLiteral("Could not find one of the slide show files:\r\n\"%1\"").arg(sound));
    EXPECT_EQ(messages.types.last(), TMsgDlgType::mtError);

    form->Document()->BackgroundSoundProperties()->PlaylistCollection()->Clear();
    form->SlideList->Node(1)->SlideItem()->SoundProperties()->PlaylistCollection()->AddFile(slideSound);
    // A slide's playlist counts only while the slide plays it.
    messages.texts.clear();
    EXPECT_TRUE(commands->CheckSlideFiles());
    // Choosing PlayList in the row's sound column makes the slide play its list, and its missing
    // file now fails the check.
    form->SlideList->Node(1)->setData(TSlideList::SoundColumnIndex, Qt::EditRole, QStringLiteral("PlayList"));
    EXPECT_FALSE(commands->CheckSlideFiles());
    EXPECT_EQ(messages.texts.value(0),
        QStringLiteral("Could not find one of the slide show files:\r\n\"%1\"").arg(slideSound));

    const QString missing = sandbox.FilePath("missing.jpg");
    // Now both a slide's picture and slide.mp3 are missing; the message names the picture.
    AddRow(missing);
    messages.texts.clear();
    // The slides come first.
    EXPECT_FALSE(commands->CheckSlideFiles());
    EXPECT_EQ(
        messages.texts.value(0), QStringLiteral("Could not find one of the slide show files:\r\n\"%1\"").arg(missing));
    // An output stops before its dialog.
    messages.texts.clear();
    // Exactly one message, the check's, and no output dialog is answered.
    Action("Output / CD Slide Show...")->trigger();
    EXPECT_EQ(messages.texts.size(), 1);
}

TEST_F(ProjectCommandsTest, CheckSlideFilesCoversBackgroundPicturesAndSpecialFiles)
{
    AddRow(MakePicture(sandbox.FilePath("a.jpg"), 10));
    SlideShow4::TBackgroundProperties* background = form->Document()->GlobalSlideProperties()->BackgroundProperties();
    // Only a picture background has its file checked.
    background->SetBackgroundType(SlideShow4::btPicture);
    const QString fifo = sandbox.FilePath("pipe.png");
    // A FIFO with a picture's name, which open files would not show as missing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A missing picture, and a FIFO that an output would wait on for ever.
    for (const QString& name : { sandbox.FilePath("gone.png"), fifo }) {
        background->SetPictureFileName(name);
        messages.texts.clear();
        EXPECT_FALSE(commands->CheckSlideFiles());
        EXPECT_EQ(messages.texts.value(0),
            QStringLiteral("Could not find one of the slide show files:\r\n\"%1\"").arg(name));
    }
    // A real picture passes again.
    background->SetPictureFileName(MakePicture(sandbox.FilePath("back.png"), 10));
    EXPECT_TRUE(commands->CheckSlideFiles());
}

// Answers the completion window with Explore (or Close) and keeps what it said.
struct TCompletion {
    // What the completion window showed: its text, the folder named, and whether Explore was
    // visible.
    QString text, folder;
    bool exploreShown = false;
};
// seen is captured by reference, so it must outlive the returned object. Clicking Explore or Close
// ends the window.
WhenModal<TOutputCompletionForm> AnswerCompletion(TCompletion& seen, bool explore)
{
    return WhenModal<TOutputCompletionForm>(
        [&seen, explore](TOutputCompletionForm* window) {
            seen.text = window->InfoLabel->text();
            seen.folder = window->FileLabel->FileName();
            seen.exploreShown = !window->ExploreBtn->isHidden();
            (explore ? window->ExploreBtn : window->CloseBtn)->click();
        },
        240000);
}

TEST_F(ProjectCommandsTest, OutputsThroughTheirDialogsIntoAFolder)
{
    const QString pictures = sandbox.FilePath("pics");
    AddRow(MakePicture(pictures + "/a.jpg", 10));
    AddRow(MakePicture(pictures + "/b.png", 90));
    // The output document name is the project's name with "r" appended: "UNNAMED.SS" becomes
    // "UNNAMED.SSr".
    EXPECT_EQ(TProjectCommands::OutputDocumentName(QStringLiteral("UNNAMED.SS")), QStringLiteral("UNNAMED.SSr"));
    const QString base = sandbox.FilePath("out");
    QDir().mkpath(base);
    TOpenedUrls opened;

    // A set of files.
    QString folder;
    // The folder is read after the base folder and the type are set, the values OK builds with.
    WhenModal<TUniOutputForm> fileSet([&](TUniOutputForm* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Create Output Slide Show"));
        QDir().mkpath(base + "/set");
        dialog->SetBaseFolder(base + "/set");
        dialog->SetOutputType(otFileSet);
        folder = dialog->OutputFolder();
        dialog->OKBtn->click();
    });
    TCompletion completion;
    auto explore = AnswerCompletion(completion, true);
    Action("Output / CD Slide Show...")->trigger();
    // Done shows that the completion window appeared, which only happens after a build.
    ASSERT_TRUE(explore.Done()) << messages.texts.join(u'|').toStdString();
    EXPECT_EQ(completion.text, QStringLiteral("The output slide show has been saved to the following folder:"));
    EXPECT_EQ(completion.folder, RemoveTrailingBackslash(folder));
    EXPECT_TRUE(completion.exploreShown);
    ASSERT_EQ(opened.urls.size(), 1);
    // Explore opened the output folder as a file URL, without its trailing separator.
    EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(RemoveTrailingBackslash(folder)));
    const QStringList files = QDir(folder).entryList(QDir::Files);
    EXPECT_TRUE(files.contains(QStringLiteral("UNNAMED.SSr"))) << files.join(u' ').toStdString();
    EXPECT_TRUE(files.contains(QStringLiteral("lumo.exe")));
    // The pictures are copied into Images under their own names.
    EXPECT_EQ(QDir(folder + "/Images").entryList(QDir::Files), (QStringList { "a.jpg", "b.png" }));

    // A program with the show in its storage.
    QString exeFolder, exeName;
    WhenModal<TUniOutputForm> program([&](TUniOutputForm* dialog) {
        QDir().mkpath(base + "/exe");
        dialog->SetBaseFolder(base + "/exe");
        dialog->SetOutputType(otExecutable);
        exeFolder = dialog->OutputFolder();
        exeName = dialog->ExeName();
        dialog->OKBtn->click();
    });
    auto close = AnswerCompletion(completion, false);
    Action("Output / CD Slide Show...")->trigger();
    ASSERT_TRUE(close.Done()) << messages.texts.join(u'|').toStdString();
    const QString exe = AddTrailingBackslash(exeFolder) + exeName;
    // The show is stored inside the program; the next steps open that storage and its document
    // stream.
    ASSERT_TRUE(HasExeStorage(exe)) << exe.toStdString();
    ComPtr<IStorage> storage;
    OpenExeStorage(exe, esaFileStream, 0, storage);
    ComPtr<IStream> document;
    EXPECT_EQ(
        storage->OpenStream(u"UNNAMED.SSr", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, document.Receive()), S_OK);
    // The storage is released before the program file is removed.
    storage = nullptr;
    QFile::remove(exe);
    // Close opened nothing; the only URL is still the first build's.
    EXPECT_EQ(opened.urls.size(), 1);

    // The screen saver's dialog, cancelled: nothing is built.
    WhenModal<TScreenSaverOutputForm> screenSaver([](TScreenSaverOutputForm* dialog) { dialog->CloseBtn->click(); });
    Action("Screen Saver...")->trigger();
    EXPECT_TRUE(screenSaver.Done());

    // A web gallery.
    QString galleryFolder;
    WhenModal<TWebGalleryForm> gallery([&](TWebGalleryForm* dialog) {
        QDir().mkpath(base + "/web");
        dialog->SetBaseFolder(base + "/web");
        // The Classic style is chosen by its name in the combo box.
        dialog->StyleCombo->setCurrentIndex(dialog->StyleCombo->findText(QStringLiteral("Classic")));
        galleryFolder = dialog->OutputFolder();
        EXPECT_TRUE(dialog->OKBtn->isEnabled()) << "no style beside the test program";
        // If OK is disabled, Close ends the dialog so the test fails instead of waiting.
        if (dialog->OKBtn->isEnabled())
            dialog->OKBtn->click();
        else
            dialog->CloseBtn->click();
    });
    auto web = AnswerCompletion(completion, true);
    Action("Web Gallery...")->trigger();
    ASSERT_TRUE(web.Done()) << messages.texts.join(u'|').toStdString();
    EXPECT_EQ(completion.text, QStringLiteral("The web gallery has been saved to the following folder:"));
    EXPECT_TRUE(QFileInfo(AddTrailingBackslash(galleryFolder) + "index.htm").isFile());
    // The gallery's Explore added the second URL.
    EXPECT_EQ(opened.urls.size(), 2);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(u'|').toStdString();
}

TEST_F(ProjectCommandsTest, AShowNamedWithEveryByteAFileNameTakesOutputsAProgram)
{
    // 84 characters of 3 bytes and ".ss": 255 bytes, the longest name a file may have.
    const QString path = sandbox.FilePath(QString(84, QChar(0x6F22)) + ".ss");
    {
        TSlideShow show;
        show.Add()->SetFileName(MakePicture(sandbox.FilePath("a.jpg"), 10));
        show.SaveToFile(path);
    }
    ASSERT_TRUE(form->LoadProject(path));
    const QString base = sandbox.FilePath("out");
    QDir().mkpath(base);
    QString exe;
    WhenModal<TUniOutputForm> program([&](TUniOutputForm* dialog) {
        dialog->SetBaseFolder(base);
        dialog->SetOutputType(otExecutable);
        // The path is built inside the dialog from the folder and name it will use.
        exe = AddTrailingBackslash(dialog->OutputFolder()) + dialog->ExeName();
        EXPECT_TRUE(dialog->OKBtn->isEnabled());
        (dialog->OKBtn->isEnabled() ? dialog->OKBtn : dialog->CloseBtn)->click();
        // A refused Start leaves the dialog open with nobody to close it: the test would wait for
        // ever instead of failing.
        if (dialog->isVisible()) {
            ADD_FAILURE() << "Start was refused: " << messages.texts.join(u'|').toStdString();
            dialog->CloseBtn->click();
        }
    });
    TCompletion completion;
    auto close = AnswerCompletion(completion, false);
    Action("Output / CD Slide Show...")->trigger();
    ASSERT_TRUE(program.Done());
    ASSERT_TRUE(close.Done()) << messages.texts.join(u'|').toStdString();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(u'|').toStdString();
    // The program takes 83 characters plus ".exe": 83 × 3 + 4 = 253 bytes. Keeping all 84 would
    // make 252 + 4 = 256, over the 255 allowed.
    EXPECT_EQ(QFileInfo(exe).fileName(), QString(83, QChar(0x6F22)) + ".exe");
    // The show still went into the program's storage under the long name.
    EXPECT_TRUE(HasExeStorage(exe)) << exe.toStdString();
}

// The show's own file is read by its builds: a program named like it in its folder would replace
// it, and each program command's build fails before it does.
TEST_F(ProjectCommandsTest, AProgramNamedLikeTheShowInItsFolderLeavesTheShowAsItWas)
{
    const QString folder = sandbox.FilePath("Trip");
    const QString path = folder + "/Trip.ss";
    {
        TSlideShow show;
        show.Add()->SetFileName(MakePicture(folder + "/a.jpg", 10));
        show.SaveToFile(path);
    }
    ASSERT_TRUE(form->LoadProject(path));
    const QByteArray saved = testsupport::ReadFileBytes(path);
    for (const char* command : { "Output / CD Slide Show...", "Screen Saver..." }) {
        SCOPED_TRACE(command);
        messages.texts.clear();
        // The screen saver's dialog is a TUniOutputForm too, as the cast shows, so one callback
        // answers both commands; only the plain dialog gets the program type.
        WhenModal<TUniOutputForm> program([&](TUniOutputForm* dialog) {
            dialog->SetBaseFolder(folder);
            dialog->SetCreateInSubfolder(false);
            if (!qobject_cast<TScreenSaverOutputForm*>(dialog))
                dialog->SetOutputType(otExecutable);
            // Outside a subfolder, a program named "Trip.ss" would land on the show's own file.
            dialog->ExeNameEdit->setText(QStringLiteral("Trip.ss"));
            dialog->OKBtn->click();
        });
        // A build that went ahead would end in the completion window.
        TCompletion completion;
        auto close = AnswerCompletion(completion, false);
        Action(command)->trigger();
        ASSERT_TRUE(program.Done());
        // The completion window never appeared, so the build did not run.
        EXPECT_FALSE(close.Done());
        EXPECT_EQ(messages.texts,
            QStringList { QStringLiteral(
                "\"%1\" is read by this build and would be replaced by it. Choose another output folder.")
                              .arg(path) });
        EXPECT_EQ(messages.types.value(0), TMsgDlgType::mtError);
        ASSERT_EQ(testsupport::ReadFileBytes(path), saved);
        // The folder holds only its two files: nothing was written, not even partly.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList { "a.jpg", "Trip.ss" }));
    }
}

// An output over a file of the user's of a name it writes asks first, in one box: Cancel leaves the
// file and says which one was in the way; Replace builds, and the rebuild asks nothing.
TEST_F(ProjectCommandsTest, AnOutputOverTheUsersOwnFileAsksFirst)
{
    AddRow(MakePicture(sandbox.FilePath("pics") + "/a.jpg", 10));
    const QString out = sandbox.FilePath("out");
    // A file the user put where the build writes the picture a.jpg.
    const QString users = out + "/Images/a.jpg";
    sandbox.WriteFile("out/Images/a.jpg", "the user's own picture");
    const QString question = QStringLiteral("This build would replace 1 file in \"%1\" that no earlier build of it "
                                            "wrote:\n%2\nReplace it?")
                                 .arg(out, users);
    const struct {
        int answer;
        QStringList said;
        bool built;
    } cases[] = {
        { mrCancel,
            { question,
                QStringLiteral("\"%1\" was not written by an earlier build of this output and would be replaced by "
                               "this one. Choose another output folder, or move the file.")
                    .arg(users) },
            false },
        { mrYes, { question }, true },
        { mrCancel, {}, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        messages.texts.clear();
        messages.answers = { c.answer };
        WhenModal<TUniOutputForm> fileSet([&](TUniOutputForm* dialog) {
            dialog->SetBaseFolder(out);
            dialog->SetCreateInSubfolder(false);
            dialog->SetOutputType(otFileSet);
            dialog->OKBtn->click();
        });
        TCompletion completion;
        auto close = AnswerCompletion(completion, false);
        Action("Output / CD Slide Show...")->trigger();
        ASSERT_TRUE(fileSet.Done());
        EXPECT_EQ(close.Done(), c.built);
        EXPECT_EQ(messages.texts, c.said);
        // The user's text survives only while no build has run. After the second case it is gone,
        // which matches !true in the third case.
        EXPECT_EQ(testsupport::ReadFileBytes(users) == "the user's own picture", !c.built);
    }
}

} // namespace

#include "ProjectCommandsTest.moc"
