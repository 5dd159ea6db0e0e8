// The output dialogs: presets and conversion answers, the output type and the program's name,
// "Start" only for a real folder, a name the build cannot make told at Start, proposed names that
// fit a file name, remembered answers, the completion window.

#include "viewer/output/OutputCompletion.h"
#include "viewer/output/ScreenSaverOutputDialog.h"
#include "viewer/output/UniOutputDialog.h"

#include "controls/editors/QvCxEditors.h"
#include "controls/panels/FileLbl.h"
#include "platform/dialogs/Dialogs.h"
#include "tests/support/TestSupport.h"
#include "tests/viewer/LayoutCheck.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>

namespace {

// Runs `act` on the modal dialog once it is shown.
template <class Form>
void WhenShown(std::function<void(Form*)> act)
{
    // A zero-delay single shot fires on the next pass of the event loop. When it is queued just
    // before an Execute call, that pass is the modal dialog's own loop, so activeModalWidget is
    // the dialog. ASSERT_NE returns only from the lambda.
    QTimer::singleShot(0, [act] {
        auto* form = qobject_cast<Form*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        act(form);
    });
}

// Fixture that answers each message box with OK and records its text in messages; TearDown
// restores the hook it replaced.
class OutputDialogTest : public testsupport::SandboxTest {
protected:
    void SetUp() override
    {
        previousHook = SetMessageHook([this](const TMessageRequest& request) {
            messages << request.text;
            return int(mrOk);
        });
    }
    void TearDown() override { SetMessageHook(previousHook); }
    // Creates sandbox/base on each call, so callers always get a folder that exists.
    QString Folder() const
    {
        QDir().mkpath(sandbox.FilePath("base"));
        return sandbox.FilePath("base");
    }

    QStringList messages;
    TMessageHook previousHook;
};

TEST_F(OutputDialogTest, ConversionAnswersFollowThePresets)
{
    // From the project "/p/Summer Trip.ss" the proposed program name turns the space into an
    // underscore, while the subfolder keeps it. Untouched, the dialog asks for no conversion:
    // width and height stay 0 and the width edit is disabled.
    TUniOutputForm form("SlideShowOutput", "Output", "/p/Summer Trip.ss");
    form.Initialize();
    EXPECT_EQ(form.ExeName(), "Summer_Trip.exe");
    EXPECT_EQ(form.ProjectSubFolderEdit->text(), "Summer Trip");
    TConvertSettings convert;
    // The background colour is set here and checked after the loop: GetConvertSettings is expected
    // to leave it untouched.
    convert.SetBkColor(0x123456);
    form.GetConvertSettings(&convert);
    EXPECT_FALSE(convert.ConvertImages());
    EXPECT_EQ(convert.ImageWidth(), 0);
    EXPECT_EQ(convert.ImageHeight(), 0);
    EXPECT_FALSE(form.WidthEdit->isEnabled());

    form.ResizeCheckBox->setChecked(true);
    form.SetCustomImageWidth(333);
    form.SetCustomImageHeight(222);
    struct Case {
        TResizeType type;
        int width, height;
    } cases[] = { { rtSmall, 640, 480 }, { rtMedium, 800, 600 }, { rtLarge, 1024, 768 }, { rtCustom, 333, 222 } };
    for (const Case& c : cases) {
        form.SizeButtons[c.type]->setChecked(true);
        EXPECT_EQ(form.ResizeImagesType(), c.type);
        EXPECT_EQ(form.WidthEdit->isEnabled(), c.type == rtCustom);
        form.GetConvertSettings(&convert);
        EXPECT_TRUE(convert.ConvertImages());
        EXPECT_EQ(convert.ImageWidth(), c.width);
        EXPECT_EQ(convert.ImageHeight(), c.height);
    }
    EXPECT_EQ(convert.BkColor(), TColor(0x123456));
}

TEST_F(OutputDialogTest, OutputTypeAndStart)
{
    TUniOutputForm form("SlideShowOutput", "Output", "/p/My Show.ss");
    form.Initialize();
    // Start follows the base folder: disabled before one is set, enabled for an existing folder,
    // and disabled again for a missing one.
    EXPECT_FALSE(form.OKBtn->isEnabled()); // no base folder yet
    form.SetBaseFolder(Folder());
    EXPECT_TRUE(form.OKBtn->isEnabled());
    form.ExeNameEdit->setText("My Show.exe");
    // Switching to a screen saver swaps the extension to .scr, and switching to a file set brings
    // .exe back. A file set disables both the name edit and the autorun box.
    form.SetOutputType(otScreenSaver);
    EXPECT_EQ(form.ExeName(), "My Show.scr");
    form.SetOutputType(otFileSet);
    EXPECT_EQ(form.ExeName(), "My Show.exe");
    EXPECT_FALSE(form.ExeNameEdit->isEnabled());
    EXPECT_FALSE(form.AutorunCheckBox->isEnabled());
    form.SetOutputType(otExecutable);
    EXPECT_TRUE(form.ExeNameEdit->isEnabled());
    form.SetBaseFolder(sandbox.FilePath("missing"));
    EXPECT_FALSE(form.OKBtn->isEnabled());
}

TEST_F(OutputDialogTest, ANameTheBuildCannotMakeIsToldAtStart)
{
    TUniOutputForm form("SlideShowOutput", "Output", "/p/My Show.ss");
    form.Initialize();
    form.SetBaseFolder(Folder());
    form.show();
    // 252 characters plus ".exe" make 256, one over the 255-byte limit.
    const QString tooLong = QString(252, u'n') + ".exe";
    const struct {
        QString name;
        QString message;
    } cases[] = {
        { "", "Invalid output file name: " },
        { "..", "Invalid output file name: .." },
        { "a/b.exe", "Invalid output file name: a/b.exe" },
        { tooLong, "Invalid output file name: " + tooLong + ". File name too long" },
    };
    for (const auto& c : cases) {
        messages.clear();
        form.ExeNameEdit->setText(c.name);
        // Start stays enabled for a bad name; the name is checked only on click. Each bad name
        // gives exactly one message, keeps the dialog shown and leaves its result Rejected.
        ASSERT_TRUE(form.OKBtn->isEnabled()) << c.name.toStdString();
        form.OKBtn->click();
        EXPECT_EQ(messages, QStringList { c.message });
        EXPECT_TRUE(form.isVisible()) << "the dialog stays for the name to be mended";
        EXPECT_EQ(form.result(), int(QDialog::Rejected));
    }
    // A set of files is not named by it.
    messages.clear();
    // A file set does not use the program name, so even "a/b.exe" passes without a message and the
    // dialog is accepted.
    form.SetOutputType(otFileSet);
    form.ExeNameEdit->setText("a/b.exe");
    form.OKBtn->click();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
}

TEST_F(OutputDialogTest, TheProposedProgramNameFitsAFileName)
{
    // Project names that take all 255 bytes a file name may: the new extension is longer by one.
    const QString cjk(84, QChar(0x6F22)); // 3 bytes each in UTF-8
    // 84 × 3 bytes plus ".ss" is 255 bytes, and ".exe" needs one byte more, so one whole character
    // goes: 83 × 3 + 4 = 253. Likewise 126 × 2 + 3 = 255 becomes 125 × 2 + 4 = 254, and 252 + 3 =
    // 255 becomes 251 + 4 = 255. Whole characters are dropped; a multi-byte one is never split.
    const QString accented(126, QChar(0xE9)); // 2 bytes each
    const struct {
        QString project;
        TOutputType type;
        QString expected;
    } cases[] = {
        { "/p/" + cjk + ".ss", otExecutable, QString(83, QChar(0x6F22)) + ".exe" },
        { "/p/" + cjk + ".al", otScreenSaver, QString(83, QChar(0x6F22)) + ".scr" },
        { "/p/" + accented + ".ss", otExecutable, QString(125, QChar(0xE9)) + ".exe" },
        { "/p/" + QString(252, u'n') + ".ss", otScreenSaver, QString(251, u'n') + ".scr" },
        { "/p/Trip.ss", otExecutable, "Trip.exe" },
    };
    const QString base = Folder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        // Checks the premise each case rests on: the project file name encodes to 255 bytes, or to
        // 7 for Trip.ss.
        ASSERT_EQ(QFile::encodeName(QFileInfo(c.project).fileName()).size(), c.project == "/p/Trip.ss" ? 7 : 255);
        TUniOutputForm form("SlideShowOutput", "Output", c.project);
        form.Initialize();
        form.SetBaseFolder(base);
        form.SetOutputType(c.type);
        EXPECT_EQ(form.ExeName(), c.expected);
        messages.clear();
        form.OKBtn->click();
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
        EXPECT_EQ(form.result(), int(QDialog::Accepted));
    }
    // The screen saver's own dialog proposes the same.
    TScreenSaverOutputForm saver("ScreenSaverOutput", "Saver", "/p/" + cjk + ".ss");
    saver.Initialize();
    EXPECT_EQ(saver.ExeName(), QString(83, QChar(0x6F22)) + ".scr");
}

TEST_F(OutputDialogTest, ACancelledDialogKeepsItsAnswersForTheNextOne)
{
    const QString base = Folder();
    // The first dialog is closed with its Close button. Execute then returns false but still
    // writes back the answers: the folder is base plus the project subfolder Trip, the type is a
    // file set, autorun is true and the width is 640 from the small preset. The naming's maximum
    // length becomes 31, even though 5 was passed in.
    WhenShown<TUniOutputForm>([base](TUniOutputForm* form) {
        form->SetBaseFolder(base);
        form->SetOutputType(otFileSet);
        form->ResizeCheckBox->setChecked(true);
        form->SizeButtons[rtSmall]->setChecked(true);
        form->CloseBtn->click();
    });
    TNamingSettings naming;
    naming.SetMaxNameLength(5);
    TConvertSettings convert;
    TOutputType type = otExecutable;
    bool autorun = false;
    QString name, folder;
    EXPECT_FALSE(ExecuteUniOutputDialog("SlideShowOutput", "Output", "/p/Trip.ss", &naming, &convert, type, autorun,
        name, folder));
    EXPECT_EQ(folder, base + "/Trip");
    EXPECT_EQ(type, otFileSet);
    EXPECT_TRUE(autorun);
    EXPECT_EQ(convert.ImageWidth(), 640);
    EXPECT_EQ(naming.MaxNameLength(), 31);

    // The next dialog is expected to open with the cancelled dialog's answers. Null naming and
    // convert settings are accepted, and clicking OK returns true.
    WhenShown<TUniOutputForm>([](TUniOutputForm* form) {
        EXPECT_EQ(form->OutputType(), otFileSet);
        EXPECT_EQ(form->ResizeImagesType(), rtSmall);
        EXPECT_TRUE(form->OKBtn->isEnabled());
        form->OKBtn->click();
    });
    EXPECT_TRUE(ExecuteUniOutputDialog(
        "SlideShowOutput", "Output", "/p/Trip.ss", nullptr, nullptr, type, autorun, name, folder));
}

TEST_F(OutputDialogTest, ScreenSaverDialogReturnsTheBaseFolder)
{
    const QString base = Folder();
    // This dialog's title is fixed whatever caption is passed ("x" here), and its create-in box is
    // hidden. The folder returned is the chosen base itself, with no project subfolder added.
    WhenShown<TScreenSaverOutputForm>([base](TScreenSaverOutputForm* form) {
        EXPECT_EQ(form->windowTitle(), "ScreenSaver Output");
        EXPECT_EQ(form->ExeName(), "Trip.scr");
        EXPECT_TRUE(form->CreateInCheckBox->isHidden());
        form->SetBaseFolder(base);
        form->OKBtn->click();
    });
    QString name, folder;
    EXPECT_TRUE(ExecuteScreenSaverOutputDialog("ScreenSaverOutput", "x", "/p/Trip.ss", nullptr, nullptr, name, folder));
    EXPECT_EQ(name, "Trip.scr");
    EXPECT_EQ(folder, base);
}

TEST_F(OutputDialogTest, CompletionWindow)
{
    // With false as the last argument, the Explore button is hidden and closing returns false.
    // With true, clicking Explore makes the call return true.
    WhenShown<TOutputCompletionForm>([](TOutputCompletionForm* form) {
        EXPECT_TRUE(form->ExploreBtn->isHidden());
        EXPECT_EQ(form->InfoLabel->text(), "The screen saver has been saved to the following folder:");
        form->CloseBtn->click();
    });
    EXPECT_FALSE(ShowOutputCompletion("The screen saver has been saved to the following folder:", "/x/y", false));
    WhenShown<TOutputCompletionForm>([](TOutputCompletionForm* form) { form->ExploreBtn->click(); });
    EXPECT_TRUE(ShowOutputCompletion("The output slide show has been saved to the following folder:", "/x/y", true));

    // A long folder is shortened at its slashes, keeping its last folder.
    const QString deep = "/home/someone/" + QString(40, u'd') + "/" + QString(40, u'e') + "/Summer Trip";
    // The path is 107 characters long and is expected to show its start and its last folder with
    // "..." between them.
    QString shown;
    WhenShown<TOutputCompletionForm>([&shown](TOutputCompletionForm* form) {
        shown = form->FileLabel->text();
        form->CloseBtn->click();
    });
    ShowOutputCompletion("The web gallery has been saved to the following folder:", deep, true);
    EXPECT_TRUE(shown.contains("...")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("/Summer Trip")) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("/home/")) << shown.toStdString();
}

// Each dialog is shown at its minimum size, the tightest a user can make it. Its size must still
// cover minimumSizeHint, so the minimum size may never be set below the hint. The layout check
// then runs on every tab page.
TEST_F(OutputDialogTest, EveryRowHasItsRoomAtTheDialogsSize)
{
    TUniOutputForm uni("SlideShowOutput", "Create Output Slide Show", "/p/Summer Trip.ss");
    uni.Initialize();
    TScreenSaverOutputForm saver("ScreenSaverOutput", "Create Screen Saver", "/p/Summer Trip.ss");
    saver.Initialize();
    TOutputCompletionForm completion;
    completion.InfoLabel->setText("The output slide show has been saved to the following folder:");
    completion.FileLabel->SetFileName("/home/someone/Shows/Summer Trip");
    for (QDialog* dialog : std::initializer_list<QDialog*> { &uni, &saver, &completion }) {
        dialog->show();
        dialog->resize(dialog->minimumSize());
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog->size(), dialog->size().expandedTo(dialog->minimumSizeHint()));
        layoutcheck::ExpectLaidOut(dialog);
        dialog->hide();
    }
}

} // namespace
