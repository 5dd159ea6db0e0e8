// The editor's file pane in a window: the split panel with the folder side (history, labels) and
// the thumbnail list over a folder of generated pictures, drawn once every thumbnail has arrived
// and saved as a picture for a person to look at. Saved to $TESSARO_SCREENSHOT_DIR when it is
// set; scripts/screenshots.sh runs it under Xvfb.

#include "controls/panels/FileLbl.h"
#include "controls/editors/QvHistoryCombo.h"
#include "controls/panels/QvSplitPanel.h"
#include "controls/shelllist/ThumbShellList2.h"
#include "controls/panels/UrlLabel.h"
#include "imaging/codecs/QvBmpGraphic.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A small landscape-like picture: a sky gradient, a sun and hills in a colour of its own.
QImage ScenePicture(int width, int height, int seed)
{
    // RGB32 has no alpha, so the sky gradient fills every pixel and the later shapes paint over
    // it.
    QImage picture(width, height, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    // The seed shifts the hue by 23 degrees per picture, and the modulo keeps it in 0..359.
    sky.setColorAt(0, QColor::fromHsv((200 + seed * 23) % 360, 120, 240));
    sky.setColorAt(1, QColor::fromHsv((220 + seed * 23) % 360, 40, 255));
    painter.fillRect(picture.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 210, 60));
    // The sun's x moves with the seed. For seed 3, (3*7) % 10 = 1 gives x = width * (0.2 + 0.06) =
    // 0.26 * width. Its radius is 12% of the height.
    painter.drawEllipse(
        QPointF(width * (0.2 + 0.6 * ((seed * 7) % 10) / 10.0), height * 0.3), height * 0.12, height * 0.12);
    painter.setBrush(QColor::fromHsv((90 + seed * 41) % 360, 160, 150));
    QPolygonF hills;
    hills << QPointF(0, height);
    // Nine ridge points, with heights chosen from 0.45, 0.60 or 0.75 of the image height. For i =
    // 0 and seed 0, (0*5) % 3 - 1 = -1 gives 0.45.
    for (int i = 0; i <= 8; ++i)
        hills << QPointF(width * i / 8.0, height * (0.6 + 0.15 * (((i + seed) * 5) % 3 - 1)));
    // The bottom-left and bottom-right corners close the polygon, so the hills are filled down to
    // the bottom edge.
    hills << QPointF(width, height);
    painter.drawPolygon(hills);
    return picture;
}

} // namespace

TEST(ShowcaseShellList, SplitPanelLabelsAndThumbnailList)
{
    testsupport::Sandbox sandbox;
    // The BMP graphic is registered before the list loads the folder, which the thumbnail wait
    // below depends on.
    RegisterQvBmpGraphic();
    const QString folder = sandbox.FilePath(QStringLiteral("Holidays"));
    // The empty Raw subfolder adds one non-picture entry to the listing.
    QDir().mkpath(folder + QStringLiteral("/Raw"));
    const QSize sizes[] = { { 320, 240 }, { 240, 320 }, { 400, 200 }, { 300, 300 }, { 360, 240 } };
    // Fourteen pictures cycle through the five sizes by i % 5, and are named with two zero-padded
    // digits, from Beach 01.bmp up to Beach 14.bmp.
    for (int i = 0; i < 14; ++i)
        ASSERT_TRUE(
            ScenePicture(sizes[i % 5].width(), sizes[i % 5].height(), i)
                .save(QDir(folder).filePath(QStringLiteral("Beach %1.bmp").arg(i + 1, 2, 10, QChar('0'))), "BMP"));
    // A text file that is not a picture, with a long name, also appears in the listing.
    sandbox.WriteFile(QStringLiteral("Holidays/Itinerary with a long name.txt"), "Day 1");

    QWidget window;
    window.setWindowTitle(QStringLiteral("File pane"));
    window.resize(760, 480);
    auto* layout = new QVBoxLayout(&window);
    auto* split = new TQvSplitPanel(&window);
    layout->addWidget(split);

    TQvPane* left = split->Pane1();
    left->SetCaption(QStringLiteral("Folders"));
    left->SetShowTitleBar(true);
    left->SetShowCloseButton(true);
    auto* leftLayout = new QVBoxLayout(left);
    auto* history = new TQvHistoryComboBox(left);
    history->AddToHistory(QDir(folder).filePath(QStringLiteral("Raw")));
    // History holds the Raw path and the folder itself.
    history->AddToHistory(folder);
    leftLayout->addWidget(history);
    auto* file = new TFileLabel(left);
    // Points at the first generated picture.
    file->SetFileName(QDir(folder).filePath(QStringLiteral("Beach 01.bmp")));
    file->setMinimumWidth(120);
    leftLayout->addWidget(file);
    auto* url = new TUrlLabel(left);
    url->SetCaption(QStringLiteral("https://example.org/tessaro"));
    leftLayout->addWidget(url);
    leftLayout->addStretch();

    TQvPane* right = split->Pane2();
    right->SetCaption(QStringLiteral("Holidays"));
    right->SetShowTitleBar(true);
    auto* rightLayout = new QVBoxLayout(right);
    auto* list = new TThumbShellList2(right);
    // 96 x 96 thumbnails with small icons and highlighted selection show what the list draws.
    list->SetThumbSize(TSize { 96, 96 });
    list->SetThumbShowSmallIcons(true);
    list->SetHighlightSelectedThumbs(true);
    list->SetThumbViewStyle(tvsThumbnail);
    list->SetFolder(folder);
    rightLayout->addWidget(list);

    window.show();
    split->SetPosition(220);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // 14 pictures, the text file and the Raw folder make 16 entries.
    ASSERT_EQ(list->FolderModel()->Count(), 16);
    // Waits until every .bmp item holds a thumbnail. Other entries never get one, so they are
    // skipped; otherwise the wait could not finish.
    ASSERT_TRUE(testsupport::WaitFor([&] {
        for (int row = 0; row < list->FolderModel()->Count(); ++row)
            if (list->Items(row)->FileName().endsWith(QStringLiteral(".bmp")) && list->Items(row)->IsEmpty())
                return false;
        return true;
    }));
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
    list->setFocus();
    // Item 2 becomes current and item 3 is added to the selection, so the picture shows both
    // highlight states.
    list->setCurrentIndex(list->FolderModel()->index(2));
    list->selectionModel()->select(list->FolderModel()->index(3), QItemSelectionModel::Select);
    // The wait lets the selection repaint before the grab.
    QTest::qWait(50);

    const QImage shot = window.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    const QByteArray dir = qgetenv("TESSARO_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        const QString path = QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("controls-shelllist.png"));
        ASSERT_TRUE(shot.save(path));
    }
}
