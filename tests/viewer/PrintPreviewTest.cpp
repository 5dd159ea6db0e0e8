// The print preview on the offscreen platform: the drawn page sampled pixel by pixel, the unit
// conversion of the length edits, the page controls, and the entry point's results.

#include "controls/editors/QvCxEditors.h"
#include "controls/editors/QvHistoryCombo.h"
#include "controls/panels/nfPanel.h"
#include "foundation/persistence/QvRegIniFile.h"
#include "tests/viewer/ViewerTestKit.h"
#include "tests/viewer/LayoutCheck.h"
#include "controls/buttons/TbButton97.h"
#include "viewer/printing/PrintPreview.h"
#include "viewer/printing/PrintPreviewParamInfo.h"
#include "viewer/printing/QvThumbList.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

using namespace viewertest;

namespace {

const QString Key = QStringLiteral("\\Software\\Quorvel Software\\Tessaro 2\\PrintPreview");

// Each test builds its forms from this key, so values written here beforehand are what a new
// TPrintPreviewForm reads and what the Close test reads back after the form has stored them.
class PrintPreviewTest : public testsupport::SandboxTest {
protected:
    // SetUp picks the output path before UsePdfPrinter, so the last test can check whether Print
    // wrote that file or left it absent.
    void SetUp() override
    {
        pdf = sandbox.FilePath(QStringLiteral("out.pdf"));
        UsePdfPrinter(pdf);
    }
    // Puts the PDF printer back after each test, so a later test does not inherit this test's
    // printer.
    void TearDown() override { Printer()->SelectPdfPrinter(); }

    // Custom placement at 100 % stored under the key.
    void StoreCustomPlacement(float left, float top)
    {
        // Mode 1 with both centring flags off lets the stored left and top decide where the
        // picture sits, in inches, as EdgesShowWhereThePictureLeavesThePrintableArea relies on.
        TQvRegistryIniFile ini(Key);
        ini.WriteInteger(QString(), QStringLiteral("Mode"), 1);
        ini.WriteBool(QString(), QStringLiteral("CenterHorz"), false);
        ini.WriteBool(QString(), QStringLiteral("CenterVert"), false);
        ini.WriteFloat(QString(), QStringLiteral("Left"), left);
        ini.WriteFloat(QString(), QStringLiteral("Top"), top);
    }

    // Path of the sandbox PDF that printing writes to; it exists only after a Print, never after
    // Close.
    QString pdf;
};

// The printable area's edges in the preview page (right and bottom outside it).
struct TPreviewEdges {
    // Pixel coordinates in the preview image; right and bottom are one past the printable area, so
    // its last column is right - 1 and its last row is bottom - 1.
    int left, top, right, bottom;
};

// s is preview pixels per inch: the scale times 96. The printable area starts 0.25 in from the
// top-left and is 8 x 10.5 in. Each length is rounded separately. For example, at scale 0.5 s is
// 48, so left = top = 12, right = 12 + 384 = 396 and bottom = 12 + 504 = 516.
TPreviewEdges PrintableEdges(TPrintPreviewForm& form)
{
    const double s = form.GetPreviewScale() * 96;
    const int left = int(std::nearbyint(0.25 * s)), top = int(std::nearbyint(0.25 * s));
    return {left, top, left + int(std::nearbyint(8.0 * s)), top + int(std::nearbyint(10.5 * s))};
}

// How many pixels along a line have the colour (0xRRGGBB).
int CountColour(const QImage& image, QPoint from, QPoint to, QRgb rgb)
{
    int count = 0;
    // One sample per pixel along the longer axis; max(1, steps) keeps a zero-length line from
    // dividing by zero and gives a single sample. For example, (10,5) to (14,5) gives steps 4 and
    // samples x = 10..14 on row 5. The mask drops alpha before comparing.
    const int steps = std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y()));
    for (int i = 0; i <= steps; ++i) {
        const int x = from.x() + (to.x() - from.x()) * i / std::max(1, steps);
        const int y = from.y() + (to.y() - from.y()) * i / std::max(1, steps);
        if ((image.pixel(x, y) & 0xFFFFFF) == rgb)
            ++count;
    }
    return count;
}

// Only RGB is compared, so these carry no alpha byte.
constexpr QRgb Red = 0xFF0000, Blue = 0x0000FF, Green = 0x008000;

// Colours found on the four edges: top, right, bottom, left.
std::array<QRgb, 4> EdgeColours(TPrintPreviewForm& form)
{
    const QImage& image = form.PreviewImage();
    const TPreviewEdges e = PrintableEdges(form);
    // Each line starts 2 pixels in and stops 3 short, so a neighbouring edge's colour at a corner
    // is not counted. More than 5 matching pixels are needed before a colour counts for an edge.
    const std::pair<QPoint, QPoint> lines[4] = {{{e.left + 2, e.top}, {e.right - 3, e.top}},
                                                {{e.right - 1, e.top + 2}, {e.right - 1, e.bottom - 3}},
                                                {{e.left + 2, e.bottom - 1}, {e.right - 3, e.bottom - 1}},
                                                {{e.left, e.top + 2}, {e.left, e.bottom - 3}}};
    // A zero entry means no colour passed on that edge. The marker value set for two colours
    // matches none of Red, Blue or Green, so the array comparison fails.
    std::array<QRgb, 4> found{};
    for (int i = 0; i < 4; ++i) {
        for (QRgb colour : {Red, Blue, Green})
            if (CountColour(image, lines[i].first, lines[i].second, colour) > 5)
                found[size_t(i)] = found[size_t(i)] ? 0xDEAD : colour; // two colours on one edge
    }
    return found;
}

} // namespace

TEST_F(PrintPreviewTest, EdgesShowWhereThePictureLeavesThePrintableArea)
{
    // The picture is 2.5 in wide at left 6, so its right edge lands at 8.5 in. That is past the
    // printable right at 0.25 + 8 = 8.25 in, hence Red on the right edge. Top 2 keeps the other
    // edges inside, hence Blue.
    StoreCustomPlacement(6, 2);
    auto picture = SolidBitmap(240, 96, 0x808080); // 2.5 x 1 in: its right edge at 8.5 in
    TPrintPreviewForm form(nullptr, Key);
    form.Prepare(0, picture.get(), poPortrait, false, nullptr, {});
    // EdgeColours reads pixels, so a null image must stop the test here.
    ASSERT_FALSE(form.PreviewImage().isNull());
    EXPECT_EQ(EdgeColours(form), (std::array<QRgb, 4>{Blue, Red, Blue, Blue}));

    // A top on the printable top: green.
    form.UserParams()->SetLeft(1);
    // No DrawPreview call follows, so setting the parameters is expected to redraw the preview by
    // itself. 0.25 in equals the printable top in PrintableEdges.
    form.UserParams()->SetTop(0.25f);
    EXPECT_EQ(EdgeColours(form), (std::array<QRgb, 4>{Green, Blue, Blue, Blue}));

    // The unprintable bands and the page's black frame.
    const QImage& image = form.PreviewImage();
    const TPreviewEdges e = PrintableEdges(form);
    // Column 1 is in the left unprintable band, just inside the black frame at column 0. The next
    // two points lie just past the printable bottom and right.
    EXPECT_EQ(image.pixel(1, image.height() / 2) & 0xFFFFFF, 0xF1F1F1u);
    EXPECT_EQ(image.pixel(image.width() / 2, e.bottom + 1) & 0xFFFFFF, 0xF1F1F1u);
    EXPECT_EQ(image.pixel(e.right + 1, image.height() / 2) & 0xFFFFFF, 0xF1F1F1u);
    for (QPoint corner : {QPoint(0, 0), QPoint(image.width() - 1, image.height() - 1), QPoint(image.width() / 2, 0)})
        EXPECT_EQ(image.pixel(corner) & 0xFFFFFF, 0u);
    // The picture itself, inside.
    const double s = form.GetPreviewScale() * 96;
    // After left 1 and top 0.25 the picture covers 1..3.5 in across and 0.25..1.25 in down, so
    // (1.5, 0.75) in falls inside it. The red channel of 0x808080 is 0x80; the tolerance of 2
    // allows for scaling.
    EXPECT_NEAR(qRed(image.pixel(int(1.5 * s), int(0.75 * s))), 0x80, 2);
    // The page is centred in the panel and leaves 5 pixels on its long side.
    EXPECT_NEAR(form.PageRect().height(), std::min(form.PreviewPanel->width(), form.PreviewPanel->height()) - 10, 1);
}

TEST_F(PrintPreviewTest, UnitsConvertTheLengthEditsBothWays)
{
    {
        // The block ends the ini object before the form is built from the same key. Mode 0 is fit
        // to page, as CustomLayoutControlsAreEnabledByMode confirms.
        TQvRegistryIniFile ini(Key);
        ini.WriteInteger(QString(), QStringLiteral("Mode"), 0);
        ini.WriteFloat(QString(), QStringLiteral("FMargins"), 0.5);
        ini.WriteFloat(QString(), QStringLiteral("Left"), 1);
    }
    auto picture = SolidBitmap(20, 20, 0);
    TPrintPreviewForm form(nullptr, Key);
    form.Prepare(0, picture.get(), poPortrait, false, nullptr, {});
    EXPECT_DOUBLE_EQ(form.FitToPageMarginsEdit->value(), 0.5);
    // Index 1 is millimetres: 0.5 in × 25.4 = 12.7. The paper label rounds 215.9 to 216 and 279.4
    // to 279.
    form.UnitCombo->setCurrentIndex(1);
    EXPECT_NEAR(form.FitToPageMarginsEdit->value(), 12.7, 1e-9);
    EXPECT_DOUBLE_EQ(form.FitToPageMarginsEdit->singleStep(), 1.0);
    EXPECT_EQ(form.FitToPageMarginsLabel->text(), QStringLiteral("mm"));
    EXPECT_EQ(form.PaperSizeLabel->text(), QStringLiteral("216 x 279 mm"));
    EXPECT_FLOAT_EQ(form.UserParams()->FMargins(), 0.5f); // the settings stay in inches
    form.UnitCombo->setCurrentIndex(0);
    EXPECT_DOUBLE_EQ(form.FitToPageMarginsEdit->value(), 0.5);
    // Index 2 is centimetres: left 1 in × 2.54 = 2.54. The 0.25 in bands give 0.635, shown as
    // 0.64.
    form.UnitCombo->setCurrentIndex(2);
    EXPECT_NEAR(form.LeftPosEdit->value(), 2.54, 1e-9);
    EXPECT_EQ(form.UnprintableAreaLabel->text(), QStringLiteral("0.64 : 0.64 : 0.64 : 0.64 cm"));

    // Typing a length in centimetres stores inches.
    form.FitToPageMarginsEdit->setValue(2.54);
    EXPECT_FLOAT_EQ(form.UserParams()->FMargins(), 1.0f);
    // Converting from unit 1 to unit 0 turns 12.7 mm back into 0.5 in.
    EXPECT_FLOAT_EQ(TPrintPreviewForm::ConvertLength(1, 0, 12.7f), 0.5f);
}

TEST_F(PrintPreviewTest, PageControlsFollowTheFrames)
{
    auto picture = SolidBitmap(20, 20, 0);
    {
        TPrintPreviewForm form(nullptr, Key);
        form.Prepare(0, picture.get(), poPortrait, false, nullptr, {});
        // A single plain picture is one page, so the page index and print-all controls stay
        // disabled.
        EXPECT_EQ(form.PageCountLabel->text(), QStringLiteral("of 1"));
        EXPECT_FALSE(form.PageIndexEdit->isEnabled());
        EXPECT_FALSE(form.PrintAllPagesCheckBox->isEnabled());
        EXPECT_EQ(form.PrintBtn->text(), QStringLiteral("Print"));
        EXPECT_EQ(form.PrinterNameLabel->text(), TPrinter::PdfPrinterName());
        // These labels describe the PDF printer selected in SetUp: 1200 dpi, with US Letter shown
        // in inches while the unit is inches.
        EXPECT_EQ(form.ResolutionLabel->text(), QStringLiteral("1200 x 1200 dpi"));
        EXPECT_EQ(form.PaperSizeLabel->text(), QStringLiteral("8.50 x 11.00 inches"));
    }
    TPicture gif;
    gif.LoadFromFile(testsupport::TestDataPath(QStringLiteral("viewer/three-frames.gif")));
    TPrintPreviewForm form(nullptr, Key);
    form.Prepare(0, gif.Graphic(), poPortrait, false, nullptr, {});
    EXPECT_EQ(form.PageCountLabel->text(), QStringLiteral("of 3"));
    EXPECT_TRUE(form.PageIndexEdit->isEnabled());
    EXPECT_TRUE(form.PrintAllPagesCheckBox->isEnabled());

    // A positive vertical delta of 120 (one wheel notch in Qt) goes back a page, and a negative
    // one goes forward. The index is clamped to 0..2 for three frames.
    auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&form, &event);
        return form.GetPreviewPageIndex();
    };
    EXPECT_EQ(wheel(120), 0); // up on the first page
    EXPECT_EQ(wheel(-120), 1);
    // The edit counts from 1 while GetPreviewPageIndex counts from 0, so page index 1 shows as 2.
    EXPECT_EQ(form.PageIndexEdit->value(), 2);
    EXPECT_EQ(wheel(-120), 2);
    EXPECT_EQ(wheel(-120), 2); // down on the last page
    form.PageIndexEdit->setValue(1);
    EXPECT_EQ(form.GetPreviewPageIndex(), 0);
    // The caller's picture keeps its own frame.
    EXPECT_EQ(QueryGraphicInterface<IMultiFrameGraphic>(GraphicAsUnknown(gif.Graphic()))->GetFrameIndex(), 0);
}

TEST_F(PrintPreviewTest, CustomLayoutControlsAreEnabledByMode)
{
    auto picture = SolidBitmap(20, 20, 0);
    TPrintPreviewForm form(nullptr, Key); // loads the defaults: custom, centred both ways
    form.Prepare(0, picture.get(), poPortrait, false, nullptr, {});
    EXPECT_TRUE(form.CustomRadio->isChecked());
    EXPECT_TRUE(form.ZoomEdit->isEnabled());
    EXPECT_FALSE(form.LeftPosEdit->isEnabled());
    EXPECT_FALSE(form.FitToPageMarginsEdit->isEnabled());
    // Unchecking only the horizontal centring enables the left position alone; top stays disabled
    // while vertical centring is on.
    form.CenterHorzCheck->setChecked(false);
    EXPECT_TRUE(form.LeftPosEdit->isEnabled());
    EXPECT_FALSE(form.TopPosEdit->isEnabled());
    // Choosing fit to page writes Mode 0 straight into the parameters and swaps the zoom and
    // position edits for the margin edit.
    form.FitToPageRadio->setChecked(true);
    EXPECT_EQ(form.UserParams()->Mode(), 0);
    EXPECT_FALSE(form.ZoomEdit->isEnabled());
    EXPECT_FALSE(form.LeftPosEdit->isEnabled());
    EXPECT_TRUE(form.FitToPageMarginsEdit->isEnabled());
}

TEST_F(PrintPreviewTest, ThumbnailSheetsPageAndAlwaysDrawBlueEdges)
{
    TQvThumbList thumbs;
    auto image = SolidBitmap(96, 64, 0x3366CC);
    // The 14 thumbnails of 144 x 144 fill two sheets at the stored zoom. Prepare's first argument
    // 1 with a null picture and this list previews thumbnail sheets.
    for (int i = 0; i < 14; ++i) {
        TQvThumbItem* item = thumbs.Add();
        item->FileName = QStringLiteral("/pictures/photo-%1.jpg").arg(i);
        item->Width = item->Height = 144;
        item->SetImage(image.get());
    }
    TPrintPreviewForm form(nullptr, Key);
    form.Prepare(1, nullptr, poPortrait, false, &thumbs, {});
    EXPECT_EQ(form.PrintBtn->text(), QStringLiteral("Print 14 thumbnail(s)"));
    EXPECT_EQ(form.PageCountLabel->text(), QStringLiteral("of 2"));
    EXPECT_TRUE(form.PageIndexEdit->isEnabled());
    // Print-all stays disabled for thumbnail sheets even with two pages.
    EXPECT_FALSE(form.PrintAllPagesCheckBox->isEnabled());
    EXPECT_EQ(EdgeColours(form)[0], Blue);
    // Smaller margins fit every thumbnail on one page; the current page comes back to the first.
    form.PageIndexEdit->setValue(2);
    EXPECT_EQ(form.GetPreviewPageIndex(), 1);
    // At zoom 40 all 14 fit on one sheet, so the page count drops to 1 and the index falls back to
    // 0.
    form.UserParams()->SetThumbZoom(40);
    EXPECT_EQ(form.GetPreviewPageIndex(), 0);
    EXPECT_EQ(form.PageCountLabel->text(), QStringLiteral("of 1"));
}

TEST_F(PrintPreviewTest, ASmallPanelDrawsNothing)
{
    auto picture = SolidBitmap(20, 20, 0);
    TPrintPreviewForm form(nullptr, Key);
    form.Prepare(0, picture.get(), poPortrait, false, nullptr, {});
    const QSize before = form.PreviewImage().size();
    // Qt's resize clamps to the minimum size, so it is cleared first. A width of 9 leaves nothing
    // once 5 pixels come off each side.
    form.PreviewPanel->setMinimumSize(0, 0);
    form.PreviewPanel->resize(9, 200);
    form.DrawPreview();
    // A zero scale marks that nothing was drawn; the old image keeps its size.
    EXPECT_EQ(form.GetPreviewScale(), 0.0f);
    EXPECT_EQ(form.PreviewImage().size(), before);
}

TEST_F(PrintPreviewTest, AFileThatCannotBeLoadedFailsBeforeAnyWindow)
{
    // The file holds only a GIF signature, so loading it throws before any dialog becomes modal.
    const QString broken = sandbox.WriteFile(QStringLiteral("broken.gif"), QByteArray("GIF89a"));
    EXPECT_THROW(PrintPreviewFile(Key, broken, true, poPortrait, false), Exception);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(PrintPreviewTest, MacroWindowShowsTheExpandedHeaderAndEndsWithThePreview)
{
    auto picture = SolidBitmap(20, 20, 0);
    {
        TPrintPreviewForm form(nullptr, Key);
        // The header is expanded against /pictures/sea.jpg: &fn gives the file's name without its
        // folder, and &p the page number 1.
        form.Prepare(0, picture.get(), poPortrait, false, nullptr, {QStringLiteral("/pictures/sea.jpg"), 0, 10});
        form.HeaderCombo->setEditText(QStringLiteral("&fn, page &p"));
        form.TitleHelpBtn->click();
        // The help window stays reachable through PrintParamInfoForm while the preview form lives,
        // and is gone once the block destroys the form.
        TParamInfoForm* info = PrintParamInfoForm();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->HeaderLabel->text(), QStringLiteral("sea.jpg, page 1"));
        EXPECT_EQ(info->InfoGrid->rowCount(), 14);
        // At its least size every line of the help and every row of the table shows whole.
        info->resize(info->minimumSize());
        QCoreApplication::processEvents();
        layoutcheck::ExpectLaidOut(info);
        const QFontMetrics metrics(info->InfoGrid->font());
        for (int row = 0; row < info->InfoGrid->rowCount(); ++row) {
            for (int column = 0; column < 2; ++column) {
                const QRect cell = info->InfoGrid->visualRect(info->InfoGrid->model()->index(row, column));
                EXPECT_TRUE(info->InfoGrid->viewport()->rect().contains(cell)) << row << "," << column;
                const QString text = info->InfoGrid->item(row, column)->text();
                EXPECT_LE(metrics.horizontalAdvance(text), cell.width()) << text.toStdString();
            }
        }
        // The help's header follows later edits of the combo; &P is the page count.
        form.HeaderCombo->setEditText(QStringLiteral("&P pages"));
        EXPECT_EQ(info->HeaderLabel->text(), QStringLiteral("1 pages"));
    }
    EXPECT_EQ(PrintParamInfoForm(), nullptr);
}

TEST_F(PrintPreviewTest, AnEmptyKeyIsRefused)
{
    try {
        TPrintPreviewForm form(nullptr, QString());
        // Reached only if the constructor did not throw.
        FAIL() << "made a window without a key";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("PrintPreview: registry path is not specified."));
    }
}

TEST_F(PrintPreviewTest, CloseKeepsTheLayoutAndPrintsNothingWhilePrintPrints)
{
    auto picture = SolidBitmap(48, 48, 0x00FF00);
    auto answer = [](bool print) {
        // singleShot(0) runs once PrintPreviewGraphic's modal loop starts, when the preview is the
        // active modal widget. ASSERT_NE there returns only from the lambda.
        QTimer::singleShot(0, [print] {
            auto* form = qobject_cast<TPrintPreviewForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            form->ZoomEdit->setValue(250);
            form->HeaderCombo->setEditText(QStringLiteral("Header &p"));
            (print ? form->PrintBtn : form->CloseBtn)->click();
        });
    };
    answer(false);
    // Close returns false and writes no PDF, yet the zoom and header edits are stored under the
    // key.
    EXPECT_FALSE(PrintPreviewGraphic(Key, picture.get(), {}, poPortrait, false, true));
    EXPECT_FALSE(QFileInfo::exists(pdf));
    TUserParams stored;
    stored.LoadFromRegistry(Key);
    EXPECT_EQ(stored.Zoom(), 250);
    EXPECT_EQ(stored.HeaderText(), QStringLiteral("Header &p"));

    answer(true);
    EXPECT_TRUE(PrintPreviewGraphic(Key, picture.get(), {}, poLandscape, true, true));
    // Printing leaves the printer in landscape, so it is reset for later tests. pdfinfo is
    // optional: without it only the file's existence is checked.
    EXPECT_EQ(Printer()->Orientation(), poLandscape);
    Printer()->SetOrientation(poPortrait);
    if (testsupport::HasProgram(QStringLiteral("pdfinfo")))
        EXPECT_EQ(PdfPageCount(pdf), 1);
    else
        EXPECT_TRUE(QFileInfo::exists(pdf));
}
