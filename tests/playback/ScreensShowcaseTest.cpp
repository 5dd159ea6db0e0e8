// Pictures of the start screen and the album screen for a person to look at, drawn under a real X
// server by scripts/screenshots.sh; skipped without TESSARO_SCREENSHOT_DIR.

#include "controls/treelist/QvDxTL.h"
#include "imaging/codecs/QvBmpGraphic.h"
#include "playback/AlbumScreen4.h"
#include "playback/StartScreen.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

using testsupport::WaitFor;

namespace {

// A sky over a sea with a sun on the left third, so that a turned picture shows.
QImage Scene(int width, int height, int hue)
{
    // Fills the top three fifths with a sky gradient and the rest with a sea in the opposite hue,
    // then draws the sun at a quarter of the width and three tenths of the height. Its radius is a
    // sixth of the shorter side, but at least 4. For 960 by 640 that is a radius of 106 centred at
    // (240, 192). Hue offsets are taken mod 360 so that every derived hue stays valid.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor::fromHsv(hue, 120, 250));
    sky.setColorAt(1, QColor::fromHsv((hue + 30) % 360, 60, 255));
    painter.fillRect(0, 0, width, height * 3 / 5, sky);
    painter.fillRect(0, height * 3 / 5, width, height - height * 3 / 5, QColor::fromHsv((hue + 180) % 360, 160, 140));
    painter.setBrush(QColor(255, 220, 90));
    painter.setPen(Qt::NoPen);
    const int sun = std::max(4, std::min(width, height) / 6);
    painter.drawEllipse(QPoint(width / 4, height * 3 / 10), sun, sun);
    return image;
}

// Source pictures go into the per-test sandbox; only the finished screenshots go to dir, the
// directory named by the environment.
class ScreensShowcase : public testsupport::SandboxTest {
protected:
    void SetUp() override
    {
        dir = QString::fromLocal8Bit(qgetenv("TESSARO_SCREENSHOT_DIR"));
        // GTEST_SKIP in SetUp skips the test body as well, so nothing is drawn when no target
        // directory is given.
        if (dir.isEmpty())
            GTEST_SKIP() << "only with TESSARO_SCREENSHOT_DIR";
    }

    // Writes a scene as a BMP in the sandbox and returns its path even when saving failed, leaving
    // that failure to EXPECT_TRUE.
    QString Picture(const QString& name, const QImage& image)
    {
        const QString path = sandbox.FilePath(name);
        EXPECT_TRUE(image.save(path, "BMP"));
        return path;
    }

    static void LoadBmp(const QString& fileName, TPicture* picture)
    {
        // The unique_ptr owns the graphic until AdoptGraphic takes it, so the graphic is freed if
        // LoadFromFile throws.
        auto graphic = std::make_unique<TQvBmpGraphic>();
        graphic->LoadFromFile(fileName);
        picture->AdoptGraphic(graphic.release());
    }

    void Save(QWidget* widget, const char* name)
    {
        const QString path = QDir(dir).filePath(QString::fromLatin1(name));
        // grab renders the widget into a pixmap, and the file format follows the suffix of the
        // name. The path is printed on stdout.
        ASSERT_TRUE(widget->grab().toImage().save(path));
        std::printf("screenshot: %s\n", qPrintable(path));
    }

    QString dir;
};

TEST_F(ScreensShowcase, StartScreenInBothViews)
{
    TSlideShow show;
    const QStringList names { "Harbour", "Lighthouse", "Dunes", "Pier", "Old town", "Market", "Bay", "Cliffs",
        "Sunset", "Boats", "Beach", "Night" };
    for (int i = 0; i < names.size(); ++i) {
        // Hues step by 29 degrees, so neighbouring slides look different.
        TSlideItem* slide = show.AddFile(Picture(QStringLiteral("slide%1.bmp").arg(i), Scene(960, 640, i * 29)));
        slide->SetCaption(names[i] + QStringLiteral(" ({SlideInfo:SlideNumber}/{SlideInfo:SlideCount})"));
    }
    // Slide 3 is turned, and it is the one selected for the filmstrip picture, so the rotated
    // thumbnail is in view.
    show.Items(3)->SetRotation(sr90Left);
    TStartScreenProperties* look = show.StartScreenProperties();
    look->SetThumbWidth(120);
    look->SetThumbHeight(90);
    look->SetBkColor(0x302820);
    look->CaptionFont()->SetColor(0xF0F0F0);
    look->SetButtonAlwaysBorder(true);
    TFormLayoutProperties* layout = look->FormLayoutProperties();
    layout->SetLayoutMode(lmWindowed);
    layout->SetSizeUnit(suPixel);
    layout->SetPixelWidth(900);
    layout->SetPixelHeight(640);
    layout->SetWindowCaption(QStringLiteral("Tessaro start screen"));

    TStartScreenCallbacks callbacks;
    callbacks.OnLoadPicture = [](TObject*, const QString& name, TPicture* picture) { LoadBmp(name, picture); };
    // Thumbnails load the full BMP and ignore the requested size.
    callbacks.OnLoadThumbnail
        = [](TObject*, const QString& name, TPicture* picture, const TSize&, int) { LoadBmp(name, picture); };
    callbacks.OnGetFileInfo = [](TObject*, const QString& name, int64_t& size, TDateTime& date) {
        size = QFileInfo(name).size();
        // A fixed date keeps the file information text the same from run to run.
        date = 45000;
    };
    TStartScreenForm form(nullptr, QStringLiteral("FullScreen"), &show, nullptr, nullptr, callbacks);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Waits until no thumbnail item is still marked invalid, so the grab shows loaded thumbnails
    // rather than placeholders.
    ASSERT_TRUE(WaitFor([&] {
        for (int i = 0; i < form.ThumbList()->Count(); ++i)
            if (form.ThumbList()->Item(i)->GetInvalid())
                return false;
        return true;
    }));
    form.SelectIndex(3);
    // qWait runs the event loop, so the new selection is painted before the grab.
    QTest::qWait(300);
    Save(&form, "startscreen-filmstrip.png");
    // The same show in the other view, with a different slide selected so that both pictures
    // differ.
    form.SetActiveView(svPreviews);
    form.SelectIndex(2);
    QTest::qWait(300);
    Save(&form, "startscreen-previews.png");
}

TEST_F(ScreensShowcase, AlbumScreenWithAHoveredRow)
{
    TAlbum album;
    album.SetTitle(QStringLiteral("Summer on the coast"));
    album.TitleFont()->SetHeight(-30);
    album.SetTitleColor(0x503018);
    album.SetMenuColor(0x281810);
    album.MenuFont()->SetHeight(-18);
    album.SetImageWidth(160);
    album.SetImageHeight(120);
    const struct {
        const char* caption;
        QSize size;
    } shows[] = { { "The harbour at dawn", { 800, 600 } }, { "Lighthouse walk", { 600, 800 } },
        { "Little <b>boats</b>", { 100, 50 } } };
    int i = 0;
    for (const auto& entry : shows) {
        TAlbumItem* item = album.Add();
        // Only the names of the show files are set; nothing is written to those files.
        item->SetFileName(sandbox.FilePath(QStringLiteral("show%1.ss").arg(i)));
        // Hues of 40, 110 and 180 give each menu picture its own colours.
        item->SetImageName(Picture(QStringLiteral("menu%1.bmp").arg(i), Scene(entry.size.width(), entry.size.height(), 40 + i * 70)));
        item->SetCaption(QString::fromLatin1(entry.caption));
        ++i;
    }
    TFormLayoutProperties* layout = album.FormLayoutProperties();
    layout->SetLayoutMode(lmWindowed);
    layout->SetSizeUnit(suPixel);
    layout->SetPixelWidth(720);
    layout->SetPixelHeight(560);
    layout->SetWindowCaption(QStringLiteral("Tessaro album"));

    TAlbumScreenForm form(nullptr, QStringLiteral("FullScreen"), &album, nullptr, nullptr, {}, {});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QWidget* viewport = form.MenuTreeList()->viewport();
    // This point is the centre of the second row in viewport coordinates. The button-less move is
    // sent to the viewport, not the form, so the tree list sees the pointer over that row.
    const QPoint hover = form.MenuTreeList()->visualItemRect(form.MenuTreeList()->topLevelItem(1)).center();
    QMouseEvent move(QEvent::MouseMove, hover, viewport->mapToGlobal(hover), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    QTest::qWait(300);
    Save(&form, "albumscreen.png");
}

} // namespace
