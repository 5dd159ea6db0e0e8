// The slide dialogs and the main window holding a show built through its commands, drawn and
// saved as pictures for a person to look at. Saved to $TESSARO_SCREENSHOT_DIR when it is set, e.g.
//   xvfb-run -a env QT_QPA_PLATFORM=xcb TESSARO_SCREENSHOT_DIR=/tmp
//       build/tests/test_editor --gtest_filter=ShowcaseCommands.*

#include <QAction>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

#include "controls/editors/QvCxEditors.h"
#include "editor/Main.h"
#include "editor/Rename.h"
#include "editor/SlideCaption.h"
#include "editor/SlideCommands.h"
#include "editor/SlideFolder.h"
#include "editor/SlideImage.h"
#include "editor/SlideListSelector.h"
#include "imaging/core/GraphicLib.h"
#include "tests/editor/EditorTestKit.h"

using editortest::MakePicture;
using editortest::MessageRecorder;
using editortest::WhenModal;

namespace {

// Every picture in this file goes through this wrapper, so all of them share the same third
// argument to editortest::SaveShot.
void SaveShot(QWidget* widget, const QString& name)
{
    editortest::SaveShot(widget, name, 100);
}

// Takes the picture of the dialog once it shows, then cancels it.
template <class Form> WhenModal<Form> ShootAndCancel(const QString& name, std::function<void(Form*)> prepare = {})
{
    // The returned watcher has to stay alive until its dialog has come and gone, and its Done()
    // result is checked at the end of the test.
    return WhenModal<Form>([name, prepare](Form* dialog) {
        // prepare defaults to an empty std::function, and calling an empty one throws, so it runs
        // only when given.
        if (prepare)
            prepare(dialog);
        // The picture is taken after prepare, so text that prepare types into the dialog shows in
        // the picture.
        SaveShot(dialog, name);
        // Cancelling ends the dialog's modal run, so the Execute call that opened it can return.
        dialog->reject();
    });
}

TEST(ShowcaseCommands, SlideDialogsAndTheBuiltShow)
{
    testsupport::Sandbox sandbox;
    RegisterAllFormats();
    MessageRecorder messages;
    const QString folder = sandbox.FilePath("Holiday");
    QStringList files;
    const char* names[] = { "harbour.jpg", "dunes.png", "lighthouse.gif", "pier.bmp", "sunset.tif", "village.jpg" };
    for (int i = 0; i < 6; ++i)
        files << MakePicture(QStringLiteral("%1/%2").arg(folder, QLatin1String(names[i])), i * 55, QSize(320, 220));
    {
        // The main window lives only in this block, so it is gone before the stand-alone dialogs
        // below are opened and pictured.
        TMainForm form;
        form.resize(960, 660);
        form.show();
        // The window's first-show steps (the file list's first item previewed) come first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QTest::qWait(50);
        // The folder's six pictures become the file list's contents, and AddAllAction then adds
        // them all as slides.
        form.SelectFolder(folder);
        form.Action(QStringLiteral("Thumbnails"))->trigger();
        form.SlideCommands()->AddAllAction->trigger();
        form.Action(QStringLiteral("Slide Thumbnails"))->trigger();
        // The rows follow the file list's order by name: dunes, harbour, lighthouse, ...
        const char* captions[] = { "Dunes at noon", "Arrival in the harbour", "The old lighthouse" };
        for (int i = 0; i < 3; ++i)
            form.SlideList->Node(i)->setData(TSlideList::CaptionColumnIndex, Qt::EditRole, QLatin1String(captions[i]));
        form.SlideList->Node(3)->setData(TSlideList::RotationColumnIndex, Qt::EditRole, QStringLiteral("90"));
        form.SlideList->Node(4)->setData(TSlideList::SoundColumnIndex, Qt::EditRole, QStringLiteral("StopPrevious"));
        // Row 1 is "harbour.jpg" in name order (dunes, harbour, ...), which is files[0], and that
        // is the picture the wait below expects to see previewed.
        form.SlideList->SlideTreeList->setCurrentItem(form.SlideList->Node(1));
        // This waits up to 20 seconds until no row reports GetInvalid and the preview shows row
        // 1's picture, so the picture is taken with every row drawn.
        ASSERT_TRUE(testsupport::WaitFor(
            [&] {
                for (int i = 0; i < form.SlideList->Count(); ++i)
                    if (form.SlideList->Node(i)->GetInvalid())
                        return false;
                return form.CurrentPictureFile() == files[0];
            },
            std::chrono::seconds(20)));
        SaveShot(&form, QStringLiteral("editor-built-show.png"));

        // The slide list's menu while two rows are selected: "Slide Folder...".
        form.SlideList->Node(2)->setSelected(true);
        std::unique_ptr<QMenu> menu = form.SlideCommands()->SlideListMenu(Qt::NoModifier);
        // The menu pops up at a point inside the slide list, so the picture shows it over the rows
        // it belongs to.
        menu->popup(form.SlideList->SlideTreeList->mapToGlobal(QPoint(120, 60)));
        SaveShot(menu.get(), QStringLiteral("editor-slide-menu.png"));
        menu->close();
        // The caption, rotation and sound edits marked the show as changed, and this clears that
        // mark before the window is destroyed at the end of the block.
        form.SetModified(false);
    }

    QString name = files[0];
    // Each watcher is created before its Execute call, so it is already polling when that call's
    // modal dialog appears.
    auto image = ShootAndCancel<TSlideImageForm>(QStringLiteral("dialog-slide-image.png"));
    ExecuteSlideImageDialog(name);
    auto rename = ShootAndCancel<TRenameForm>(QStringLiteral("dialog-rename.png"),
        [](TRenameForm* dialog) { dialog->NewNameEdit->setText(QStringLiteral("beach.png")); });
    ExecuteRenameDialog(name);
    auto folderDialog = ShootAndCancel<TSlideFolderForm>(QStringLiteral("dialog-slide-folder.png"));
    QString target = folder;
    // The folder dialog is given two folders to list and starts with the first of them as its
    // target.
    ExecuteSlideFolderDialog({ folder, sandbox.FilePath("Archive/2019") }, target);
    auto caption = ShootAndCancel<TSlideCaptionForm>(QStringLiteral("dialog-slide-caption.png"));
    QString text = QStringLiteral("Arrival in the harbour\r\nearly in the morning");
    // The CRLF in the text splits the caption into two lines in the dialog.
    ExecuteSlideCaptionDialog(QStringLiteral("3 slides"), text);
    // The selector reads its slides from a saved show file, so the six pictures are saved into one
    // first.
    TSlideShow show;
    for (const QString& file : files)
        show.AddFile(file);
    const QString showFile = sandbox.FilePath("holiday.ss");
    show.SaveToFile(showFile);
    auto selector = ShootAndCancel<TSlideListSelectorForm>(QStringLiteral("dialog-slide-selector.png"));
    QString picked = files[2];
    ExecuteSlideListSelector(showFile, picked);
    // A false value here means that dialog never showed while its watcher was waiting.
    for (bool done : { image.Done(), rename.Done(), folderDialog.Done(), caption.Done(), selector.Done() })
        EXPECT_TRUE(done);
    // Recorded message texts are joined with '|' so that any unexpected message appears in the
    // failure output.
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(u'|').toStdString();
    UnregisterAllFormats();
}

} // namespace
