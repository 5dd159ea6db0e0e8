// A window with the split panel, its titled panes, the panels and the labels, drawn and saved as
// a picture for a person to look at. Saved to $TESSARO_SCREENSHOT_DIR when it is set, e.g.
//   xvfb-run -a env QT_QPA_PLATFORM=xcb TESSARO_SCREENSHOT_DIR=/tmp
//       build/tests/test_controls --gtest_filter=ShowcasePanes.*

#include "controls/panels/FileLbl.h"
#include "controls/panels/QvExPanel.h"
#include "controls/panels/QvGridLabel.h"
#include "controls/editors/QvHistoryCombo.h"
#include "controls/panels/QvSplitPanel.h"
#include "controls/panels/UrlLabel.h"
#include "controls/panels/nfPanel.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTest>
#include <QVBoxLayout>

TEST(ShowcasePanes, SplitPanelPanesAndLabelsInOneWindow)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Panes and labels"));
    window.resize(640, 420);
    auto* layout = new QVBoxLayout(&window);
    // The split panel owns two panes. Each pane gets a layout of its own below.
    auto* main = new TQvSplitPanel(&window);
    main->setObjectName(QStringLiteral("MainSplit"));
    layout->addWidget(main);

    // Pane1 is the left side of the split. Its title bar shows the caption and a flat close
    // button.
    TQvPane* left = main->Pane1();
    left->SetCaption(QStringLiteral("Folders"));
    left->SetShowTitleBar(true);
    left->SetShowCloseButton(true);
    left->SetFlatCloseButton(true);
    auto* leftLayout = new QVBoxLayout(left);
    auto* history = new TQvHistoryComboBox(left);
    // Three entries go into the combo's history.
    for (const char* text : { "/home/user/Pictures", "/media/camera/DCIM", "/tmp" })
        history->AddToHistory(QString::fromLatin1(text));
    leftLayout->addWidget(history);
    auto* url = new TUrlLabel(left);
    url->SetCaption(QStringLiteral("https://example.org/tessaro"));
    leftLayout->addWidget(url);
    auto* file = new TFileLabel(left);
    // The long path is wider than the label's minimum width, so the label should show a shortened
    // text; the check after layout relies on this.
    file->SetFileName(QStringLiteral("/home/user/Pictures/Holidays/2004/Summer/Beach/img001.jpg"));
    file->setMinimumWidth(150);
    leftLayout->addWidget(file);
    auto* bevel = new TnfPanel(left);
    bevel->SetBevelOuter(bvLowered);
    bevel->SetBevelInner(bvRaised);
    bevel->SetBevelWidth(2);
    // The outer bevel's highlight and shadow get two different colours, so both edges can be told
    // apart in the saved picture.
    bevel->SetHighlightBevelOuterColor(0x0000C0);
    bevel->SetShadowBevelOuterColor(0xC00000);
    bevel->setMinimumHeight(40);
    leftLayout->addWidget(bevel);
    leftLayout->addStretch();

    TQvPane* right = main->Pane2();
    right->SetCaption(QStringLiteral("File list"));
    right->SetShowTitleBar(true);
    right->SetShowCloseButton(true);
    auto* rightLayout = new QVBoxLayout(right);
    auto* grid = new TQvGridLabel(right);
    grid->SetTransparent(false);
    grid->SetColCount(3);
    grid->SetRowCount(3);
    const char* cells[3][3] = { { "Size", "Width", "Height" }, { "Small", "320", "240" }, { "Large", "1024", "768" } };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            grid->SetCells(c, r, QString::fromLatin1(cells[r][c]));
    // The minimum size is taken from TableSize, so the layout cannot squeeze the 3 x 3 table.
    grid->setMinimumSize(grid->TableSize());
    rightLayout->addWidget(grid);
    auto* plain = new TQvExPanel(right);
    plain->SetColor(0xE0F0FF);
    rightLayout->addWidget(plain);
    rightLayout->addStretch();

    window.show();
    // The split position is set after show, and the check below expects the left pane to be
    // exactly this wide.
    main->SetPosition(260);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    history->setFocus();
    // The short wait lets focus and pending paint events run before the checks and the grab.
    QTest::qWait(50);
    EXPECT_EQ(left->geometry().width(), 260);
    // The label's displayed text is shorter than the stored file name, which shows that the path
    // was shortened to fit.
    EXPECT_LT(file->text().size(), file->FileName().size());

    // grab renders the whole window off screen, including child widgets.
    const QImage shot = window.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    const QByteArray dir = qgetenv("TESSARO_SCREENSHOT_DIR");
    // Without the environment variable, the test only checks that a picture could be made.
    if (!dir.isEmpty()) {
        const QString path = QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("controls-panes.png"));
        ASSERT_TRUE(shot.save(path));
    }
}
