// The editor doing its job, headless, through the window's own actions: a folder of generated
// pictures becomes a captioned, rotated show, is saved, reopened from the recent-file list and
// played to its end with a background sound; and the current picture prints into a PDF file.

#include <QAction>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "controls/editors/QvDxEditors.h"
#include "controls/shelllist/ThumbShellList2.h"
#include "editor/Main.h"
#include "editor/ProjectCommands.h"
#include "editor/SlideCaption.h"
#include "editor/SlideCommands.h"
#include "imaging/core/GraphicLib.h"
#include "platform/printing/Printers.h"
#include "playback/FullScreen4.h"
#include "tests/editor/EditorTestKit.h"
#include "viewer/printing/PrintPreview.h"

using editortest::MakePicture;
using editortest::MessageRecorder;
using editortest::WhenModal;

namespace {

// A mono 8-bit WAV file of silence lasting the given seconds.
QString MakeWav(const QString& path, int seconds)
{
    // Passes 8000 times the seconds to the writer, so the 3-second sound used below gives 24000,
    // and returns the writer's string unchanged.
    return testsupport::WriteSilentWav(path, 8000 * seconds);
}

// Starts the program, waits at most 60 seconds and returns only its standard output decoded as
// UTF-8; exit status and standard error are not read, so callers judge the result by that output
// or by files the program leaves behind.
QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Every test registers all picture formats before it runs and unregisters them afterwards; the
// recorder lives as long as the fixture, so every message box shown during a test is kept and
// answered with OK, and the final checks fail on any of them.
class EditorEndToEndTest : public testsupport::SandboxTest {
protected:
    void SetUp() override { RegisterAllFormats(); }
    void TearDown() override { UnregisterAllFormats(); }
    MessageRecorder messages;
};

// Types a caption into a row's in-place editor, opened and closed with F2.
void TypeCaption(TMainForm& form, int row, const QString& text)
{
    QTreeWidget* tree = form.SlideList->SlideTreeList;
    tree->setFocus();
    tree->setCurrentItem(form.SlideList->Node(row), TSlideList::CaptionColumnIndex);
    // F2 opens the in-place editor on the caption column of the current row, and the asserts below
    // require the new focus widget to sit inside the tree's viewport so that typing reaches the
    // editor.
    QTest::keyClick(tree, Qt::Key_F2);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(tree->viewport()->isAncestorOf(editor));
    // The caption's blob editor shows one line and is typed into in its drop-down.
    auto* blob = qobject_cast<TQvInplaceBlobEdit*>(editor);
    // The focus may rest on the blob editor itself or on a child widget of it, so the parent is
    // tried second.
    if (!blob)
        blob = qobject_cast<TQvInplaceBlobEdit*>(editor->parentWidget());
    if (blob) {
        blob->DropDown();
        ASSERT_NE(blob->PopupEditor(), nullptr);
        QTest::keyClicks(blob->PopupEditor(), text);
        blob->CloseUp();
    } else {
        // Any other kind of editor takes the keys directly.
        QTest::keyClicks(editor, text);
    }
    // A second F2 closes the editor; the focus returning to the tree proves it closed, and the
    // failure message names the class of the editor that kept the focus.
    QTest::keyClick(editor, Qt::Key_F2);
    ASSERT_EQ(QApplication::focusWidget(), tree) << editor->metaObject()->className();
}

// One slide row as three texts, compared field by field through the defaulted ==, so a reopened
// show can be checked against the built one in a single comparison.
struct TSlideRow {
    QString file, caption, rotation;
    bool operator==(const TSlideRow&) const = default;
};
// Reads file name, caption and rotation of every row in list order, taking caption and rotation as
// the EditRole data of their columns.
std::vector<TSlideRow> Rows(const TMainForm& form)
{
    std::vector<TSlideRow> rows;
    for (int i = 0; i < form.SlideList->Count(); ++i) {
        TQvSlideItemNode* node = form.SlideList->Node(i);
        rows.push_back({ node->GetFileName(), node->data(TSlideList::CaptionColumnIndex, Qt::EditRole).toString(),
            node->data(TSlideList::RotationColumnIndex, Qt::EditRole).toString() });
    }
    return rows;
}

TEST_F(EditorEndToEndTest, BuildSaveReopenAndPlayAShow)
{
    const QString folder = sandbox.FilePath("Holiday");
    const char* extensions[] = { "jpg", "png", "gif", "bmp", "tif" };
    // Each picture takes its extension from the array and a hue of 60 per step: i = 3 gives
    // view4.bmp with hue 180.
    for (int i = 0; i < 5; ++i)
        MakePicture(QStringLiteral("%1/view%2.%3").arg(folder).arg(i + 1).arg(QLatin1String(extensions[i])), i * 60);
    TMainForm form;
    form.resize(900, 640);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.SelectFolder(folder);
    // Triggering a checkable action toggles it, so unchecking first makes the trigger always turn
    // slide thumbnails on, whatever state the form started with.
    form.Action(QStringLiteral("Slide Thumbnails"))->setChecked(false);
    form.Action(QStringLiteral("Slide Thumbnails"))->trigger();
    ASSERT_TRUE(form.SlideList->SlideThumbnails());
    form.SlideCommands()->AddAllAction->trigger();
    // All five pictures must be added, so each of the five formats has to be readable.
    ASSERT_EQ(form.SlideList->Count(), 5);

    TypeCaption(form, 0, QStringLiteral("Arrival"));
    EXPECT_EQ(form.SlideList->Node(0)->data(TSlideList::CaptionColumnIndex, Qt::EditRole).toString(),
        QStringLiteral("Arrival"));
    // One caption for two rows through the dialog.
    QTreeWidget* tree = form.SlideList->SlideTreeList;
    // Row 1 becomes the current row and row 2 joins the selection, so the caption dialog applies
    // one caption to both rows.
    tree->clearSelection();
    tree->setCurrentItem(form.SlideList->Node(1));
    form.SlideList->Node(2)->setSelected(true);
    // The watcher fills in and accepts the dialog once it is the active modal window, which
    // happens before the trigger below returns.
    WhenModal<TSlideCaptionForm> caption([](TSlideCaptionForm* dialog) {
        dialog->CaptionMemo->setPlainText(QStringLiteral("On the beach"));
        dialog->accept();
    });
    form.Action(QStringLiteral("Slide Caption..."))->trigger();
    // "90° CW" chosen in the rotation drop-down of row 3.
    form.SlideList->Node(3)->setData(TSlideList::RotationColumnIndex, Qt::EditRole, QStringLiteral("90"));
    const std::vector<TSlideRow> built = Rows(form);
    EXPECT_EQ(built[2].caption, QStringLiteral("On the beach"));
    EXPECT_EQ(built[3].rotation, QStringLiteral("90"));

    const QString project = sandbox.FilePath("holiday.ss");
    {
        // The enclosing scope ends the watcher right after Save As returns; Done is false if no
        // file dialog turned modal within the 20-second watch.
        WhenModal<QFileDialog> save([&](QFileDialog* dialog) {
            editortest::AcceptFile(dialog, project);
        });
        form.Action(QStringLiteral("Save As..."))->trigger();
        ASSERT_TRUE(save.Done());
    }
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tessaro - holiday.ss - 5 slide(s)"));
    // The rotation is written "90" in its slide line.
    const QString text = QString::fromUtf8(testsupport::ReadFileBytes(project));
    EXPECT_TRUE(text.contains(QStringLiteral("view4.bmp")));
    // Splits the saved text at CRLF and counts the lines that name view4.bmp and also contain 90;
    // exactly one such line must exist.
    int rotated = 0;
    for (const QString& line : text.split(QStringLiteral("\r\n")))
        if (line.contains(QStringLiteral("view4.bmp")) && line.contains(QStringLiteral("90")))
            ++rotated;
    EXPECT_EQ(rotated, 1) << text.toStdString();

    // New empties the show, so the later reopen has to restore every row from the saved file
    // alone.
    form.Action(QStringLiteral("New"))->trigger();
    EXPECT_EQ(form.SlideList->Count(), 0);
    // The recent-file list, as the menu shows it when it opens.
    QMenu* fileMenu = nullptr;
    // The File menu is found as a menu holding the Exit action; if several menus hold it, the last
    // one in the list is kept.
    for (QObject* object : form.Action(QStringLiteral("Exit"))->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(object))
            fileMenu = menu;
    ASSERT_NE(fileMenu, nullptr);
    // Emitting aboutToShow by hand runs whatever the menu does when it opens, and the recent-file
    // actions are read only after that.
    emit fileMenu->aboutToShow();
    const QList<QAction*> recent = form.ProjectCommands()->RecentFileItems();
    ASSERT_FALSE(recent.isEmpty());
    EXPECT_TRUE(fileMenu->actions().contains(recent.first()));
    EXPECT_EQ(recent.first()->text(), QStringLiteral("holiday.ss"));
    // The first recent item must be part of the menu, show only the file name and reopen the saved
    // project when triggered.
    recent.first()->trigger();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tessaro - holiday.ss - 5 slide(s)"));
    // The reopened rows must match the built ones exactly, captions and rotation included.
    EXPECT_TRUE(Rows(form) == built);

    // Play: 0.2 s slides, closing after the last, with a background sound into the fake sink.
    TSlideShow* show = form.Document();
    // 200 ms per slide with no effect, no repeat and automatic closing make the player end by
    // itself after the fifth slide, so the Play trigger below can return.
    show->GlobalSlideProperties()->SetInterval(200);
    show->GlobalSlideProperties()->SetEffectType(etNone);
    show->SetAutoRepeat(false);
    show->SetAutoClose(true);
    show->SetShowStartScreen(false);
    show->BackgroundSoundProperties()->PlaylistCollection()->AddFile(MakeWav(sandbox.FilePath("music.wav"), 3));
    // The slide reader has work to do when the player starts.
    form.SlideList->StopSlideThumbnails();
    for (int i = 0; i < form.SlideList->Count(); ++i)
        form.SlideList->Node(i)->Clear();
    form.SlideList->StartSlideThumbnails();
    ASSERT_TRUE(form.SlideList->SlideThumbReader()->IsRunning());
    QSet<int> shown;
    bool readersStopped = true, playerSeen = false;
    QTimer watch;
    // Every 5 ms, while the player is the modal window, records the slide index shown and whether
    // both thumbnail readers are stopped; a single sample with either reader running clears
    // readersStopped for good.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* player = qobject_cast<TFullScreenForm*>(QApplication::activeModalWidget())) {
            playerSeen = true;
            shown.insert(player->Controller()->CurrentIndex());
            readersStopped = readersStopped && !form.SlideList->SlideThumbReader()->IsRunning()
                && !form.FileList->IsThumbReaderRunning();
        }
    });
    watch.start(5);
    QElapsedTimer clock;
    clock.start();
    // The player runs modally, so this call returns only after it closes, and the watch timer
    // keeps firing inside its loop meanwhile.
    form.Action(QStringLiteral("Play"))->trigger();
    watch.stop();
    // Five 200 ms slides take about one second, so the 30-second limit only catches a run far
    // slower than that.
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_TRUE(playerSeen);
    // Every index from 0 to 4 must have been seen in at least one sample.
    EXPECT_EQ(shown, (QSet<int> { 0, 1, 2, 3, 4 }));
    EXPECT_TRUE(readersStopped);
    // The slide reader ran before the player and finishes its work afterwards.
    EXPECT_TRUE(testsupport::WaitFor([&] {
        for (int i = 0; i < form.SlideList->Count(); ++i)
            if (form.SlideList->Node(i)->GetInvalid())
                return false;
        return true;
    }));
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(u'|').toStdString();
    form.SetModified(false);
}

TEST_F(EditorEndToEndTest, PrintTheCurrentPictureIntoAPdfFile)
{
    // Both tools are needed to check the result, so the test is skipped when either is missing.
    TESSARO_REQUIRE_PROGRAM("pdfinfo");
    TESSARO_REQUIRE_PROGRAM("pdftoppm");
    const QString pdf = sandbox.FilePath("out.pdf");
    // With no file-name callback set, the PDF printer is pointed at out.pdf, on Letter paper with
    // one copy.
    Printer()->OnAskFileName = nullptr;
    Printer()->SelectPdfPrinter(pdf);
    Printer()->SetPageSize(QPageSize(QPageSize::Letter));
    Printer()->SetCopies(1);
    // A 320x240 picture with hue 20, in a print folder that MakePicture creates.
    const QString picture = MakePicture(sandbox.FilePath("print/sunset.png"), 20, QSize(320, 240));
    {
        TMainForm form;
        form.show();
        // Nothing focused names a file: the preview's picture prints.
        form.ShowPreview(picture);
        // The test waits until the form reports the previewed file as its current picture before
        // printing.
        ASSERT_TRUE(testsupport::WaitFor([&] { return form.CurrentPictureFile() == picture; }));
        EXPECT_TRUE(form.Action(QStringLiteral("Print..."))->isEnabled());
        // The slide commands name no file, so Print has to fall back to the preview's picture.
        EXPECT_EQ(form.SlideCommands()->GetCurrentFileName(), QString());
        // Clicking Print in the modal print preview sends the page to the selected PDF printer.
        WhenModal<TPrintPreviewForm> preview([](TPrintPreviewForm* dialog) { dialog->PrintBtn->click(); });
        form.Action(QStringLiteral("Print..."))->trigger();
        EXPECT_TRUE(preview.Done());
    }
    Printer()->SelectPdfPrinter();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(u'|').toStdString();
    ASSERT_TRUE(QFileInfo(pdf).isFile());
    EXPECT_TRUE(
        RunTool(QStringLiteral("pdfinfo"), { pdf }).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b"))));
    const QString prefix = sandbox.FilePath("page");
    // Renders the page at 40 dpi into one file named prefix.png; Letter at 40 dpi gives 340x440
    // pixels.
    RunTool(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf,
            prefix });
    const QImage page(prefix + ".png");
    ASSERT_FALSE(page.isNull());
    // The page is not blank: some pixels are far from white.
    int coloured = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 200)
                ++coloured;
    // More than one pixel in 50 must have a grey value under 200: on a 340x440 render that is over
    // 2992 pixels.
    EXPECT_GT(coloured, page.width() * page.height() / 50);
}

} // namespace
