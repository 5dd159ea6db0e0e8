// A window holding each control, drawn and saved as a picture for a person
// to look at. Saved to $TESSARO_SCREENSHOT_DIR when it is set, e.g.
//   xvfb-run -a env QT_QPA_PLATFORM=xcb TESSARO_SCREENSHOT_DIR=/tmp
//       build/tests/test_controls --gtest_filter=Showcase.*

#include "controls/editors/QvCxEditors.h"
#include "controls/bars/QvDxBarItems.h"
#include "controls/treelist/QvDxColumns.h"
#include "controls/buttons/TbButton97.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QToolBar>

namespace {

// A 16 x 16 picture: a blue disc with a soft edge on transparency.
QImage DiscGlyph()
{
    // Filled with 0 first, so every pixel starts fully transparent.
    QImage glyph(16, 16, QImage::Format_ARGB32);
    glyph.fill(0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const double d = std::hypot(x - 7.5, y - 7.5);
            // Alpha falls linearly with the distance from the centre (7.5, 7.5). At d = 7 it is
            // (0.5*160) = 80, inside about 5.9 it is clamped to 255, and at 7.5 and beyond it is
            // 0.
            const int alpha = std::clamp(int((7.5 - d) * 160), 0, 255);
            glyph.setPixel(x, y, qRgba(40, 90, 200, alpha));
        }
    return glyph;
}

// A two-picture strip on a magenta key: a black arrow, and its disabled cell.
QImage ArrowStrip()
{
    // RGB32 has no alpha, so the magenta fill is the only thing that marks the background.
    QImage strip(32, 16, QImage::Format_RGB32);
    strip.fill(QColor(255, 0, 255));
    // Each 16-pixel cell gets a triangle six rows high, with row r spanning x 5-r..5+r plus an
    // offset of 2, drawn at y r+5. The second cell is grey.
    for (int cell = 0; cell < 2; ++cell)
        for (int row = 0; row < 6; ++row)
            for (int x = 5 - row; x <= 5 + row; ++x)
                strip.setPixel(cell * 16 + x + 2, row + 5, cell ? qRgb(128, 128, 128) : qRgb(0, 0, 0));
    return strip;
}

} // namespace

TEST(Showcase, EveryControlInOneWindow)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Controls"));
    auto* grid = new QGridLayout(&window);
    int row = 0;
    // Each call puts a caption in column 0 and the widget in column 1 on a new grid row.
    const auto add = [&](const QString& label, QWidget* widget) {
        grid->addWidget(new QLabel(label), row, 0);
        grid->addWidget(widget, row, 1);
        ++row;
    };

    auto* buttons = new QWidget;
    auto* b1 = new TQvToolbarButton97(buttons);
    b1->SetCaption(QStringLiteral("&Play"));
    // This button draws from the alpha glyph rather than the two-cell strip, because
    // SetUseGlyph32A is switched on.
    b1->SetGlyph32A(DiscGlyph());
    b1->SetUseGlyph32A(true);
    b1->setGeometry(0, 0, 70, 24);
    b1->SetAlwaysBorder(true);
    auto* b2 = new TQvToolbarButton97(buttons);
    b2->SetCaption(QStringLiteral("Down"));
    // The full 32-pixel strip holds both the normal and the disabled arrow.
    b2->SetGlyph(ArrowStrip());
    b2->SetGroupIndex(1);
    // The button has group index 1 and is set down, so it shows its latched state; the check after
    // the grab relies on this.
    b2->SetDown(true);
    b2->setGeometry(75, 0, 70, 24);
    auto* b3 = new TQvToolbarButton97(buttons);
    b3->SetCaption(QStringLiteral("Off"));
    // Only the first cell, which is the black arrow, is used for the disabled button.
    b3->SetGlyph(ArrowStrip().copy(0, 0, 16, 16));
    b3->setEnabled(false);
    b3->setGeometry(150, 0, 60, 24);
    auto* menu = new QMenu(buttons);
    menu->addAction(QStringLiteral("One"));
    auto* b4 = new TQvToolbarButton97(buttons);
    b4->SetCaption(QStringLiteral("Menu"));
    b4->SetDropdownMenu(menu);
    b4->setGeometry(215, 0, 70, 24);
    b4->SetFlat(false);
    auto* b5 = new TQvToolbarButton97(buttons);
    b5->SetCaption(QStringLiteral("Split"));
    b5->SetDropdownMenu(menu);
    b5->setGeometry(290, 0, 60, 24);
    // Combo mode gives the button a separate dropdown part next to its caption.
    b5->SetDropdownCombo(true);
    b5->SetAlwaysBorder(true);
    auto* b6 = new TQvFontButton97(buttons);
    b6->SetCaption(QStringLiteral("Font"));
    // With the glyph above the caption, this button is made taller (40) than the others.
    b6->SetLayout(blGlyphTop);
    b6->SetGlyph32A(DiscGlyph());
    b6->SetUseGlyph32A(true);
    b6->setEnabled(false);
    b6->setGeometry(365, 0, 50, 40);
    buttons->setMinimumSize(420, 42);
    add(QStringLiteral("Tool-bar buttons"), buttons);

    auto* bar = new QToolBar;
    auto* barButton = new TQvBarButton(bar);
    barButton->setText(QStringLiteral("Glyph"));
    barButton->SetGlyph(DiscGlyph());
    bar->addAction(barButton);
    auto* disabledButton = new TQvBarButton(bar);
    disabledButton->SetGlyph(DiscGlyph());
    disabledButton->setEnabled(false);
    bar->addAction(disabledButton);
    auto* volume = new TQvTrackBarItem(bar);
    volume->SetMax(100);
    volume->SetPosition(60);
    bar->addAction(volume);
    auto* slide = new TQvBarSpinEdit(bar);
    slide->SetWidth(110);
    slide->SetValue(3);
    slide->SetGlyph(DiscGlyph());
    bar->addAction(slide);
    add(QStringLiteral("Bar items"), bar);

    auto* fileName = new TQvCxFileNameEdit;
    fileName->SetFileName(QStringLiteral("/pictures/holiday/beach.jpg"));
    add(QStringLiteral("File name"), fileName);
    auto* spin = new TQvCxSpinEdit;
    spin->SetValueType(vtFloat);
    spin->SetDigitsAfterDecimalPoint(1);
    spin->setValue(2.26);
    add(QStringLiteral("Spin edit"), spin);
    auto* minSec = new TQvCxMinSecEdit;
    minSec->SetValue(90);
    add(QStringLiteral("Minutes:seconds"), minSec);
    // One 16 x 16 image list serves both the image combo and the Sound column.
    auto* images = new TCustomImageList(16, 16, &window);
    images->Add(DiscGlyph());
    auto* combo = new TQvCxImageComboBox;
    combo->SetImages(images);
    combo->AddItem({ QStringLiteral("Disc"), 0, 1 });
    add(QStringLiteral("Image combo"), combo);

    auto* list = new TQvTreeList;
    // The columns are created in order 0..3, which the setData and setText column indices below
    // must match.
    list->CreateColumn<TQvTreeListGraphicColumn>(QStringLiteral("Picture"))->SetDrawSelection(true);
    list->CreateColumn<TQvTreeListButtonColumn>(QStringLiteral("File"));
    auto* caption = list->CreateColumn<TQvTreeListBlobColumn>(QStringLiteral("Caption"));
    caption->SetMultiLineText(true);
    auto* sound = list->CreateColumn<TQvTreeListImageColumn>(QStringLiteral("Sound"));
    sound->SetImages(images);
    // Each entry is a caption, an image index (-1 for none) and a last field of 0 or 1.
    sound->Items = { { QStringLiteral("None"), -1, 0 }, { QStringLiteral("Play"), 0, 1 } };
    for (int i = 0; i < 3; ++i) {
        TdxTreeListNode* node = list->Add();
        node->setData(0, Qt::DecorationRole, DiscGlyph());
        node->setText(1, QStringLiteral("slide%1.jpg").arg(i + 1));
        node->setText(2, QStringLiteral("Caption %1\nsecond line").arg(i + 1));
        // i % 2 alternates between 0 and 1, the last fields of the two Sound entries.
        node->setData(3, Qt::EditRole, i % 2);
    }
    // Selecting the middle row lets the picture show the graphic column's selection drawing.
    list->topLevelItem(1)->setSelected(true);
    list->setMinimumHeight(120);
    add(QStringLiteral("Tree list"), list);

    window.resize(620, 480);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage shot = window.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The latched button shows its sunken border; a flat button at rest none.
    EXPECT_NE(b2->grab().toImage().pixel(0, 0), b3->grab().toImage().pixel(0, 0));

    const QByteArray dir = qgetenv("TESSARO_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        const QString path = QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("controls.png"));
        ASSERT_TRUE(shot.save(path));
        // The saved path is printed so that a run shows where the picture went.
        std::printf("screenshot: %s\n", qPrintable(path));
    }
}
