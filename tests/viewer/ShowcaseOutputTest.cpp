// Pictures of outputs for a person to look at: the output dialog, a produced show playing mid-way,
// in this process and as a program built from the real one running by itself, and web-gallery
// pages as headless Chromium draws them. Runs only when $TESSARO_SCREENSHOT_DIR names a folder
// (scripts/screenshots.sh draws the windows under Xvfb with Qt's X11 platform).

#include "foundation/documents/SlideShow4.h"
#include "foundation/storage/QvDiskStorage.h"
#include "foundation/storage/QvStgExeStorage.h"
#include "platform/html/HtmlDocument.h"
#include "tests/viewer/HeadlessChromium.h"
#include "tests/viewer/OutputTestKit.h"
#include "viewer/output/Deploy.h"
#include "viewer/output/UniDeployers.h"
#include "viewer/output/UniOutputDialog.h"
#include "viewer/runtime/RuntimeProcess.h"
#include "viewer/webgallery/WebGalleryBuilder.h"

#include "TessaroConfig.h"

#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

using namespace outputtest;

namespace {

class ShowcaseOutput : public testsupport::SandboxTest {
protected:
    void SetUp() override
    {
        dir = qEnvironmentVariable("TESSARO_SCREENSHOT_DIR");
        if (dir.isEmpty())
            GTEST_SKIP() << "TESSARO_SCREENSHOT_DIR is not set";
    }
    void Save(QWidget* window, const QString& name)
    {
        ASSERT_TRUE(window->grab().toImage().save(QDir(dir).filePath(name)));
    }
    QString dir;
};

// A landscape with a sun, so that a slide is more than a flat colour.
QString Landscape(const QString& path, QRgb sky)
{
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(sky);
    QPainter painter(&image);
    painter.setBrush(QColor(250, 210, 60));
    painter.drawEllipse(QPoint(560, 160), 70, 70);
    painter.setBrush(QColor(60, 140, 70));
    painter.drawRect(0, 380, 800, 220);
    painter.end();
    image.save(path);
    return path;
}

TEST_F(ShowcaseOutput, DialogAndAProducedShowPlaying)
{
    {
        TUniOutputForm form("ShowcaseOutput", "Slide Show Output", "/p/Summer Trip.ss");
        form.Initialize();
        form.SetBaseFolder(sandbox.Path());
        form.show();
        QApplication::processEvents();
        Save(&form, "output-dialog.png");
        form.PageControl->setCurrentIndex(1);
        form.ResizeCheckBox->setChecked(true);
        QApplication::processEvents();
        Save(&form, "output-dialog-images.png");
    }

    QDir().mkpath(sandbox.FilePath("src"));
    TSlideShow show;
    show.AddFile(Landscape(sandbox.FilePath("src/a.jpg"), qRgb(120, 170, 255)));
    show.AddFile(Landscape(sandbox.FilePath("src/b.png"), qRgb(255, 170, 120)));
    show.Items(0)->SetCaption("A produced show, read from its own program file");
    show.SetCaptions(true);
    show.SetAutoClose(true);
    show.SetAutoRepeat(false);
    show.GlobalSlideProperties()->SetInterval(1500);
    show.GlobalSlideProperties()->SetAutomaticAdvance(true);
    show.FormLayoutProperties()->SetLayoutMode(lmWindowed);
    TConvertSettings convert;
    TNamingSettings naming;
    const QString program = sandbox.WriteFile("prog/tessaro", QByteArray(4096, 'P'));
    ComPtr<IExecutableCode>::Adopt(new TExeSlideShowDeployer(sandbox.FilePath("prog"), program,
        sandbox.FilePath("out"), "Trip.exe", "Trip.ssr", &show, &convert, &naming, false))->Execute();
    QDir(sandbox.FilePath("src")).removeRecursively();

    QTimer::singleShot(700, [this] {
        if (QWidget* player = QApplication::activeModalWidget())
            Save(player, "viewer-show.png");
    });
    RunFromExeStorage(sandbox.FilePath("out/Trip.exe"));
}

// The real program's output started as its own process; the screen is taken while its second
// slide shows, so the picture is what a person sees of a produced program.
TEST_F(ShowcaseOutput, ProducedProgramRunningByItself)
{
    const QString programFolder = QDir(QStringLiteral(TESSARO_EFFECTS_BUILD_DIR "/..")).absolutePath();
    QDir().mkpath(sandbox.FilePath("src"));
    TSlideShow show;
    show.AddFile(Landscape(sandbox.FilePath("src/a.jpg"), qRgb(120, 170, 255)));
    show.AddFile(Landscape(sandbox.FilePath("src/b.png"), qRgb(255, 170, 120)));
    show.AddFile(Landscape(sandbox.FilePath("src/c.bmp"), qRgb(150, 230, 150)));
    show.Items(1)->SetCaption("Played by the produced program itself");
    show.SetCaptions(true);
    show.SetAutoClose(true);
    show.SetAutoRepeat(false);
    show.GlobalSlideProperties()->SetInterval(1500);
    show.GlobalSlideProperties()->SetAutomaticAdvance(true);
    TConvertSettings convert;
    TNamingSettings naming;
    ComPtr<IExecutableCode>::Adopt(new TExeSlideShowDeployer(programFolder, programFolder + "/tessaro",
        sandbox.FilePath("out"), "Trip.exe", "Trip.ssr", &show, &convert, &naming, false))->Execute();
    QDir(sandbox.FilePath("src")).removeRecursively();

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TESSARO_DIALOGS", "stderr");
    env.insert("QT_LOGGING_RULES", "tessaro.viewer.info=true");
    program.setProcessEnvironment(env);
    program.start(sandbox.FilePath("out/Trip.exe"), QStringList());
    ASSERT_TRUE(program.waitForStarted());
    // A picture is read when its slide comes: once the second is read, it is on the screen soon.
    QByteArray log;
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            program.waitForReadyRead(50);
            log += program.readAllStandardError();
            return log.contains("b.png") || program.state() != QProcess::Running;
        },
        std::chrono::seconds(30)));
    QTest::qWait(500);
    EXPECT_EQ(program.state(), QProcess::Running) << log.constData();
    ASSERT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(dir).filePath("viewer-program.png")));
    EXPECT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0) << (log + program.readAllStandardError()).constData();
}

// A gallery of six landscapes in both shipped styles: the first thumbnail page and a slide page of
// "Classic", and the frame set of "Frames".
TEST_F(ShowcaseOutput, WebGalleryPages)
{
    TESSARO_REQUIRE_PROGRAM("chromium");
    InitializeHtmlParser();
    QDir().mkpath(sandbox.FilePath("src"));
    TSlideShow show;
    const QRgb skies[] = {qRgb(120, 170, 255), qRgb(255, 170, 120), qRgb(150, 220, 200),
        qRgb(90, 110, 190), qRgb(240, 200, 230), qRgb(200, 200, 140)};
    for (int i = 0; i < 6; ++i)
        show.AddFile(Landscape(sandbox.FilePath(QStringLiteral("src/Hill %1.jpg").arg(i + 1)), skies[i]))
            ->SetCaption(QStringLiteral("Evening on the hill, day %1").arg(i + 1));

    TWebGallerySettings settings;
    settings.SetSiteTitle("Summer Trip");
    settings.SetAuthor("A. Walker");
    settings.SetContactInfo("walker@example.org");
    settings.SetDate("August");
    settings.ImageConvertSettings()->SetConvertImages(true);
    settings.ImageConvertSettings()->SetResizeImages(true);
    settings.ImageConvertSettings()->SetImageWidth(640);
    settings.ImageConvertSettings()->SetImageHeight(480);
    settings.ThumbnailConvertSettings()->SetConvertImages(true);
    settings.ThumbnailConvertSettings()->SetResizeImages(true);
    settings.ThumbnailConvertSettings()->SetImageWidth(100);
    settings.ThumbnailConvertSettings()->SetImageHeight(100);
    const QString styles = testsupport::TestDataPath(QStringLiteral("../../resources/WebGallery"));
    // Three thumbnails a page; the frames style fixes two columns for its narrow frame.
    auto build = [&](const char* style, const QString& folder, int columns, int rows) {
        settings.SetStyle(style);
        settings.SetThumbnailColumnCount(columns);
        settings.SetThumbnailRowCount(rows);
        settings.SetUseFrames(QString(style) == "Frames");
        QDir().mkpath(folder);
        TNamingSettings naming;
        BuildWebGallery(ComPtr<IStorage>::Adopt(new TDiskStorage(folder)).Get(), &show, &settings, nullptr,
            nullptr, &naming, styles);
        return folder;
    };
    const QString classic = build("Classic", sandbox.FilePath("classic"), 3, 1);
    const QString frames = build("Frames", sandbox.FilePath("frames"), 2, 2);

    THeadlessChromium chromium(sandbox.FilePath("chromium"));
    const std::pair<QString, const char*> pages[] = {
        {classic + "/index.htm", "webgallery-index.png"},
        {classic + "/Slides/Hill 2.htm", "webgallery-slide.png"},
        {frames + "/index.htm", "webgallery-frames.png"},
    };
    for (const auto& [page, picture] : pages)
        EXPECT_TRUE(chromium.Screenshot(QUrl::fromLocalFile(page), QDir(dir).filePath(picture), QSize(1024, 768)))
            << picture << "\n" << chromium.Log().toStdString();
}

} // namespace
