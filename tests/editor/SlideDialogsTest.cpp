// The slide dialogs driven through their controls: renaming a slide's file (refusals, no
// replacing), the image dialog's "Rename...", the folder dialog's OK, the caption memo, and the
// slide selector's focus and preview rules.

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "controls/editors/QvCxEditors.h"
#include "editor/Rename.h"
#include "editor/SlideCaption.h"
#include "editor/SlideFolder.h"
#include "editor/SlideImage.h"
#include "editor/SlideListSelector.h"
#include "foundation/documents/SlideShow4.h"
#include "imaging/core/GraphicLib.h"
#include "imaging/panel/ImagePanelLite.h"
#include "tests/editor/EditorTestKit.h"

using editortest::MakePicture;
using editortest::MessageRecorder;
using editortest::WhenModal;

namespace {

// Each test registers the formats and has its own sandbox. Pictures is the sandbox's pics folder.
class SlideDialogsTest : public testsupport::SandboxTest {
protected:
    void SetUp() override { RegisterAllFormats(); }
    void TearDown() override { UnregisterAllFormats(); }
    QString Pictures() const { return sandbox.FilePath(QStringLiteral("pics")); }
    MessageRecorder messages;
};

// Types the name into the rename dialog and presses OK (or Cancel when ok is false).
WhenModal<TRenameForm> TypeNewName(const QString& name, bool ok = true)
{
    // The name and the choice are captured by value because the callback runs later, inside the
    // dialog. Each caller keeps the returned object in a local while the rename call runs.
    return WhenModal<TRenameForm>([name, ok](TRenameForm* form) {
        form->NewNameEdit->setText(name);
        form->Buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
}

TEST_F(SlideDialogsTest, RenameKeepsTheExtensionAndNeverReplacesAFile)
{
    // The typed extension is replaced by the old one, so "beach.png" renames b1.jpg to beach.jpg.
    const QString b1 = MakePicture(Pictures() + "/b1.jpg", 10);
    QString name = b1;
    auto answer = TypeNewName(QStringLiteral("beach.png"));
    ASSERT_TRUE(RenameSlideFile(name));
    EXPECT_EQ(name, Pictures() + "/beach.jpg");
    EXPECT_TRUE(QFileInfo(name).isFile());
    EXPECT_FALSE(QFileInfo::exists(b1));

    // An existing target is named in an error; both files and the name stay.
    MakePicture(b1, 200);
    const QByteArray beachBytes = testsupport::ReadFileBytes(name);
    QString again = b1;
    auto refused = TypeNewName(QStringLiteral("beach"));
    EXPECT_FALSE(RenameSlideFile(again));
    EXPECT_EQ(again, b1);
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains(Pictures() + "/beach.jpg")) << messages.texts[0].toStdString();
    EXPECT_TRUE(QFileInfo(b1).isFile());
    // beach.jpg keeps its bytes, so it was not overwritten.
    EXPECT_EQ(testsupport::ReadFileBytes(name), beachBytes);

    // Cancel touches nothing.
    auto cancelled = TypeNewName(QStringLiteral("other"), false);
    EXPECT_FALSE(RenameSlideFile(again));
    EXPECT_TRUE(QFileInfo(b1).isFile());
}

TEST_F(SlideDialogsTest, RenameOKNeedsANameThatStaysInTheFolder)
{
    TRenameForm form;
    form.SetFileName(QStringLiteral("/pics/b1.jpg"));
    EXPECT_EQ(form.OldNameEdit->text(), QStringLiteral("b1.jpg"));
    EXPECT_TRUE(form.OldNameEdit->isReadOnly());
    QPushButton* ok = form.Buttons->button(QDialogButtonBox::Ok);
    EXPECT_TRUE(ok->isEnabled());
    // The part after the last dot is replaced by the old extension. "..beach" therefore keeps "."
    // and becomes "..jpg". Empty, dot-only and path-like names leave OK disabled and give an empty
    // result.
    const struct {
        const char* typed;
        const char* result; // "" when OK stays disabled
    } cases[] = {
        { "beach.png", "/pics/beach.jpg" },
        { "beach", "/pics/beach.jpg" },
        { "..beach", "/pics/..jpg" },
        { "", "" },
        { ".", "" },
        { "..", "" },
        { "../x", "" },
        { "a/b", "" },
        { "/etc/passwd", "" },
    };
    for (const auto& c : cases) {
        form.NewNameEdit->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(form.NewFileName(), QString::fromUtf8(c.result)) << c.typed;
        EXPECT_EQ(ok->isEnabled(), *c.result != 0) << c.typed;
    }
    // An embedded NUL character also disables OK.
    form.NewNameEdit->setText(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    EXPECT_FALSE(ok->isEnabled());
    // A name whose own extension goes with the old one's absence must not become ".".
    form.SetFileName(QStringLiteral("/pics/README"));
    form.NewNameEdit->setText(QStringLiteral("..x"));
    EXPECT_FALSE(ok->isEnabled());
}

TEST_F(SlideDialogsTest, ImageDialogOKRenameAndCancel)
{
    const QString b1 = MakePicture(Pictures() + "/b1.jpg", 10);
    const QString other = MakePicture(Pictures() + "/other.png", 90);

    // "Rename..." follows the edit; OK returns the typed name.
    QString name = b1;
    // Rename is enabled only while the edit names an existing file, not a missing file or a
    // folder.
    WhenModal<TSlideImageForm> ok([&](TSlideImageForm* form) {
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Slide Image"));
        EXPECT_EQ(form->FileNameEdit->Filter(), SlideImageFilter);
        EXPECT_TRUE(form->RenameButton->isEnabled());
        form->FileNameEdit->setText(Pictures() + "/missing.jpg");
        EXPECT_FALSE(form->RenameButton->isEnabled());
        form->FileNameEdit->setText(Pictures());
        EXPECT_FALSE(form->RenameButton->isEnabled());
        form->FileNameEdit->setText(other);
        EXPECT_TRUE(form->RenameButton->isEnabled());
        form->OKButton->click();
    });
    EXPECT_TRUE(ExecuteSlideImageDialog(name));
    EXPECT_EQ(name, other);

    // "Rename..." closes with 6, then the rename dialog decides.
    int result = 0;
    {
        TSlideImageForm form;
        // The form starts without a file, so the button is enabled by hand before the click. The
        // click ends exec with RenameResult.
        QTimer::singleShot(0, &form, [&form] { form.RenameButton->setEnabled(true), form.RenameButton->click(); });
        result = form.exec();
    }
    EXPECT_EQ(result, TSlideImageForm::RenameResult);

    name = b1;
    // Rename is clicked in the image dialog, then Cancel in the rename dialog. The call returns
    // false and both the name and the file stay.
    WhenModal<TSlideImageForm> rename([](TSlideImageForm* form) { form->RenameButton->click(); });
    auto cancel = TypeNewName(QStringLiteral("beach"), false);
    EXPECT_FALSE(ExecuteSlideImageDialog(name));
    EXPECT_EQ(name, b1);
    EXPECT_TRUE(QFileInfo(b1).isFile());

    WhenModal<TSlideImageForm> renameAgain([](TSlideImageForm* form) { form->RenameButton->click(); });
    // OK in the rename dialog makes the call return true, with the renamed file's name.
    auto beach = TypeNewName(QStringLiteral("beach"));
    EXPECT_TRUE(ExecuteSlideImageDialog(name));
    EXPECT_EQ(name, Pictures() + "/beach.jpg");
    EXPECT_TRUE(QFileInfo(name).isFile());

    WhenModal<TSlideImageForm> cancelled([](TSlideImageForm* form) { form->CancelButton->click(); });
    QString kept = name;
    EXPECT_FALSE(ExecuteSlideImageDialog(kept));
    EXPECT_EQ(kept, name);
}

TEST_F(SlideDialogsTest, FolderDialogTakesOnlyAnExistingFolder)
{
    QDir().mkpath(Pictures());
    QString folder;
    WhenModal<TSlideFolderForm> answer([&](TSlideFolderForm* form) {
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Slide Folder"));
        // The folders are listed in the order given.
        ASSERT_EQ(form->CurrentFoldersList->count(), 2);
        EXPECT_EQ(form->CurrentFoldersList->item(1)->text(), QStringLiteral("/b"));
        QPushButton* ok = form->Buttons->button(QDialogButtonBox::Ok);
        // An empty text, a missing folder and a file path each leave OK disabled.
        for (const QString& text : { QString(), sandbox.FilePath("missing"), Pictures() + "/x.jpg" }) {
            form->NewFolderEdit->setText(text);
            EXPECT_FALSE(ok->isEnabled()) << text.toStdString();
        }
        form->NewFolderEdit->setText(Pictures());
        EXPECT_TRUE(ok->isEnabled());
        ok->click();
    });
    EXPECT_TRUE(ExecuteSlideFolderDialog({ QStringLiteral("/a"), QStringLiteral("/b") }, folder));
    EXPECT_EQ(folder, Pictures());

    // Rejecting returns false and leaves the passed folder untouched.
    WhenModal<TSlideFolderForm> cancel([](TSlideFolderForm* form) { form->reject(); });
    QString unchanged = QStringLiteral("/a");
    EXPECT_FALSE(ExecuteSlideFolderDialog({ QStringLiteral("/a") }, unchanged));
    EXPECT_EQ(unchanged, QStringLiteral("/a"));
}

TEST_F(SlideDialogsTest, CaptionDialogKeepsCrLfLineBreaks)
{
    // CR LF is shown as a plain line break in the memo, and line breaks come back as CR LF on OK.
    QString caption = QStringLiteral("Day one\r\nat the beach");
    WhenModal<TSlideCaptionForm> answer([](TSlideCaptionForm* form) {
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Slide Caption - 3 slides"));
        EXPECT_EQ(form->CaptionMemo->toPlainText(), QStringLiteral("Day one\nat the beach"));
        form->CaptionMemo->setPlainText(QStringLiteral("Sunset\nover the bay"));
        form->Buttons->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(ExecuteSlideCaptionDialog(QStringLiteral("3 slides"), caption));
    EXPECT_EQ(caption, QStringLiteral("Sunset\r\nover the bay"));

    // Text typed before Cancel is dropped, and the caption keeps its last accepted value.
    WhenModal<TSlideCaptionForm> cancel([](TSlideCaptionForm* form) {
        form->CaptionMemo->setPlainText(QStringLiteral("lost"));
        form->reject();
    });
    EXPECT_FALSE(ExecuteSlideCaptionDialog(QStringLiteral("b1.jpg"), caption));
    EXPECT_EQ(caption, QStringLiteral("Sunset\r\nover the bay"));
}

TEST_F(SlideDialogsTest, SelectorFocusesTheNamedSlideAndPreviewsItsPicture)
{
    const QString a = MakePicture(Pictures() + "/a.jpg", 10);
    // b lies in a sub-folder with a 90x60 size, so both the folder column and the preview's width
    // can be checked.
    const QString b = MakePicture(Pictures() + "/sub/b.png", 120, QSize(90, 60));
    const QString missing = Pictures() + "/gone.jpg";
    TSlideShow show;
    for (const QString& file : { a, b, missing })
        show.AddFile(file);
    const QString showFile = sandbox.FilePath("trip.ss");
    show.SaveToFile(showFile);

    {
        TSlideListSelectorForm form;
        // The second argument names the slide to focus. Its row shows the file name and its folder
        // in two columns.
        form.LoadShow(showFile, b);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Select image from 'trip.ss'"));
        ASSERT_EQ(form.SlideList->topLevelItemCount(), 3);
        EXPECT_EQ(form.SlideList->topLevelItem(1)->text(0), QStringLiteral("b.png"));
        EXPECT_EQ(form.SlideList->topLevelItem(1)->text(1), Pictures() + "/sub");
        EXPECT_EQ(form.FocusedImageName(), b);
        EXPECT_EQ(form.PreviewFileName(), b);
        ASSERT_NE(form.Preview->Picture()->Graphic(), nullptr);
        EXPECT_EQ(form.Preview->Picture()->Graphic()->Width(), 90);

        // Moving with Ctrl or Alt held keeps the preview; a plain move shows the new row.
        form.SlideList->setFocus();
        // Ctrl+Up and Alt+Down move the focus but leave the preview on b. Only the plain Up shows
        // the new row, a.
        QTest::keyClick(form.SlideList, Qt::Key_Up, Qt::ControlModifier);
        EXPECT_EQ(form.FocusedImageName(), a);
        EXPECT_EQ(form.PreviewFileName(), b);
        QTest::keyClick(form.SlideList, Qt::Key_Down, Qt::AltModifier);
        QTest::keyClick(form.SlideList, Qt::Key_Up);
        EXPECT_EQ(form.PreviewFileName(), a);
        // A picture that cannot be loaded leaves the preview empty, without a message.
        form.SlideList->setCurrentItem(form.SlideList->topLevelItem(2));
        EXPECT_EQ(form.PreviewFileName(), QString());
        EXPECT_EQ(form.Preview->Picture()->Graphic(), nullptr);
    }
    {
        TSlideListSelectorForm form;
        // A name that is not in the show focuses and previews the first row.
        form.LoadShow(showFile, Pictures() + "/not-in-show.jpg");
        EXPECT_EQ(form.FocusedImageName(), a);
        EXPECT_EQ(form.PreviewFileName(), a);
    }
    EXPECT_TRUE(messages.texts.isEmpty());

    // OK gives the focused slide's full name.
    QString image = a;
    WhenModal<TSlideListSelectorForm> pick([](TSlideListSelectorForm* form) {
        form->SlideList->setCurrentItem(form->SlideList->topLevelItem(1));
        form->Buttons->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(ExecuteSlideListSelector(showFile, image));
    EXPECT_EQ(image, b);

    // A missing show: the error, then an empty dialog.
    const QString gone = sandbox.FilePath("gone.ss");
    // For a missing show, the error appears first and then an empty dialog. OK with no row returns
    // false and leaves image unchanged.
    WhenModal<TSlideListSelectorForm> empty([](TSlideListSelectorForm* form) {
        EXPECT_EQ(form->SlideList->topLevelItemCount(), 0);
        form->Buttons->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_FALSE(ExecuteSlideListSelector(gone, image));
    EXPECT_EQ(image, b);
    ASSERT_EQ(messages.texts.size(), 1);
    // The message has the path in quotes after a CR LF line break.
    EXPECT_EQ(messages.texts[0], QStringLiteral("File not found:\r\n\"%1\"").arg(gone));
    EXPECT_EQ(messages.types[0], TMsgDlgType::mtError);
}

} // namespace
