// The editor's main window and its Options dialog with generated pictures, drawn and saved as
// pictures for a person to look at. Saved to $TESSARO_SCREENSHOT_DIR when it is set, e.g.
//   xvfb-run -a env QT_QPA_PLATFORM=xcb TESSARO_SCREENSHOT_DIR=/tmp
//       build/tests/test_editor --gtest_filter=ShowcaseEditor.*

#include <QApplication>
#include <QDir>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "controls/shelllist/ThumbShellList2.h"
#include "editor/Main.h"
#include "editor/TechOptions.h"
#include "imaging/core/GraphicLib.h"
#include "platform/dialogs/Dialogs.h"
#include "tests/editor/EditorTestKit.h"
#include "tests/support/TestSupport.h"

namespace {

using editortest::SaveShot;

// A small landscape: sky, sun and hills, tinted by `hue`.
QImage Landscape(int width, int height, int hue)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    // Adding 40 and taking the result mod 360 keeps the hue in range. With hue 250 the bottom of
    // the sky gets hue 290, and with hue 340 it wraps round to 20.
    sky.setColorAt(0, QColor::fromHsv(hue, 120, 250));
    sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 60, 255));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(255, 220, 80));
    painter.setPen(Qt::NoPen);
    // The sun sits three quarters of the way across and a quarter of the way down, with a radius
    // of height/8. For 640x400 that is a centre of (480,100) and a radius of 50.
    painter.drawEllipse(QPoint(width * 3 / 4, height / 4), height / 8, height / 8);
    painter.setBrush(QColor::fromHsv((hue + 120) % 360, 160, 140));
    // Both hills are ellipses as large as the picture, placed low so that most of each falls below
    // the bottom edge and only their tops show.
    painter.drawEllipse(QRect(-width / 4, height * 2 / 3, width, height));
    painter.setBrush(QColor::fromHsv((hue + 150) % 360, 180, 110));
    painter.drawEllipse(QRect(width / 3, height * 3 / 4, width, height));
    return image;
}

TEST(ShowcaseEditor, MainWindowWithThumbnailsAndOptions)
{
    testsupport::Sandbox sandbox;
    RegisterAllFormats();
    // Every message is answered with mrOk so that no message box can block the test, and the
    // previous hook is put back near the end.
    const TMessageHook previous = SetMessageHook([](const TMessageRequest&) { return int(mrOk); });
    const QString folder = sandbox.FilePath(QStringLiteral("Holiday"));
    QDir().mkpath(folder);
    QStringList formats = { QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("bmp") };
    if (QImageWriter::supportedImageFormats().contains("tiff"))
        formats.append(QStringLiteral("tif"));
    QStringList files;
    for (int i = 0; i < 6; ++i) {
        // The extensions cycle through the list. With tiff support the files are view1.jpg,
        // view2.png, view3.bmp, view4.tif, view5.jpg and view6.png. Without it, view4 is a jpg.
        const QString path = QStringLiteral("%1/view%2.%3").arg(folder).arg(i + 1).arg(formats[i % formats.size()]);
        // Odd i gives a 480x640 upright picture and even i gives a 640x400 wide one, so the
        // thumbnails show both shapes. The hue steps by 50 from 0 to 250.
        ASSERT_TRUE(Landscape(i % 2 ? 480 : 640, i % 2 ? 640 : 400, i * 50).save(path));
        files.append(path);
    }
    TSlideShow show;
    for (const QString& file : files)
        show.Add()->SetFileName(file);
    TSlideProperties own;
    show.Items(2)->SetSlideProperties(&own); // a properties mark in its row
    show.Items(3)->SetRotation(sr180);
    // A background sound the show keeps pace with: the tool bar shows both durations.
    const QString song = QDir(folder).filePath(QStringLiteral("song.wav"));
    // GStreamer writes 90 buffers of 8000 samples at 8000 Hz, which is 90 seconds of silence. The
    // sound and the synchronization are set only when the tool exits with 0, so without
    // gst-launch-1.0 the show simply has no background sound.
    if (QProcess::execute(QStringLiteral("gst-launch-1.0"),
            QProcess::splitCommand(
                QStringLiteral("-q audiotestsrc wave=silence samplesperbuffer=8000 num-buffers=90 ! "
                               "audio/x-raw,rate=8000,channels=1 ! wavenc ! filesink location=\"%1\"")
                    .arg(song)))
        == 0) {
        show.BackgroundSoundProperties()->PlaylistCollection()->AddFile(song);
        show.SetSynchronization(snBackgroundPlaylist);
    }
    const QString project = QDir(folder).filePath(QStringLiteral("holiday.ss"));
    show.SaveToFile(project);
    {
        TMainForm form({ project });
        form.resize(900, 640);
        form.show();
        form.SelectFolder(folder);
        form.Action(QStringLiteral("Thumbnails"))->trigger();
        form.Action(QStringLiteral("Slide Thumbnails"))->trigger();
        form.SlideList->Node(0)->setData(TSlideList::CaptionColumnIndex, Qt::EditRole, QStringLiteral("Arrival"));
        // Every file-list item and every slide row gets its thumbnail.
        ASSERT_TRUE(testsupport::WaitFor(
            [&] {
                // The folder also holds holiday.ss and possibly song.wav, so the list may hold
                // more items than there are pictures.
                const int count = form.FileList->GetCount();
                if (count < files.size())
                    return false;
                // Directories and .ss show files are not required to have a thumbnail. Every other
                // item must load one before the picture is taken.
                for (int i = 0; i < count; ++i)
                    if (!QFileInfo(form.FileList->Items(i)->FileName()).isDir()
                        && form.FileList->Items(i)->FileName().endsWith(QStringLiteral(".ss")) == false
                        && form.FileList->Items(i)->LoadThumbnail().isNull())
                        return false;
                for (int i = 0; i < form.SlideList->Count(); ++i)
                    if (form.SlideList->Node(i)->GetInvalid())
                        return false;
                return true;
            },
            std::chrono::seconds(20)));
        // Slides keep the show's order, so row 1 is files[1], and that is what the preview must
        // show.
        form.SlideList->SlideTreeList->setCurrentItem(form.SlideList->Node(1));
        ASSERT_TRUE(testsupport::WaitFor([&] { return form.CurrentPictureFile() == files[1]; }));
        QTest::qWait(100);
        SaveShot(&form, QStringLiteral("editor-main-thumbnails.png"));
        // Triggering "Slide Thumbnails" a second time switches the slide thumbnails back off
        // before the file list changes to Details.
        form.Action(QStringLiteral("Slide Thumbnails"))->trigger();
        form.Action(QStringLiteral("Details"))->trigger();
        QTest::qWait(100);
        SaveShot(&form, QStringLiteral("editor-main-details.png"));
        form.SetModified(false);
    }
    QSize slide(48, 48), fileSize(64, 64);
    bool openLast = true;
    // A zero-time shot runs only once the event loop turns, which happens inside
    // ExecuteTechOptions' modal run. If the active modal widget is not the Options form, it does
    // nothing.
    QTimer::singleShot(0, [] {
        auto* options = qobject_cast<TTechOptionsForm*>(QApplication::activeModalWidget());
        if (!options)
            return;
        QTest::qWait(50);
        SaveShot(options, QStringLiteral("editor-options.png"));
        options->reject();
    });
    // slide, fileSize and openLast hold the starting values that are handed to the Options dialog.
    ExecuteTechOptions(slide, fileSize, openLast);
    SetMessageHook(previous);
    UnregisterAllFormats();
}

} // namespace
