// Pictures of printing for a person to look at: the print preview of a picture and of a thumbnail
// sheet, and the pages of printed PDF files. Runs only when $TESSARO_SCREENSHOT_DIR names a
// folder (scripts/screenshots.sh draws them under Xvfb with Qt's X11 platform).

#include "controls/editors/QvHistoryCombo.h"
#include "foundation/persistence/QvRegIniFile.h"
#include "tests/viewer/ViewerTestKit.h"
#include "viewer/printing/PrintPreview.h"
#include "viewer/printing/PrintPreviewOut.h"
#include "viewer/printing/QvThumbList.h"

#include <QDir>
#include <QTest>

#include <cmath>

using namespace viewertest;

namespace {

// The settings key that StoreSettings writes and that every preview form and print call below is
// given, so that all of them read the same header and footer settings.
const QString Key = QStringLiteral("\\Software\\Quorvel Software\\Tessaro 2\\PrintPreview");

// Paints a picture pixel by pixel: a sun disc, a wavy hill and a sky that shades with height. For
// 1200×800 the sun is centred at (840, 240) with a radius of 96.
std::unique_ptr<TQvBitmap> Landscape(int w, int h)
{
    auto bitmap = SolidBitmap(w, h, 0);
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<uint32_t*>(bitmap->ScanLine(y));
        for (int x = 0; x < w; ++x) {
            const bool sun = std::hypot(x - w * 0.7, y - h * 0.3) < h * 0.12;
            // The hill's edge swings about 60% of the height by up to 8% of the height, so the
            // bottom of the picture is green.
            const bool hill = y > h * 0.6 + std::sin(x * 0.02) * h * 0.08;
            // Outside the sun and hill the red of the sky rises from 120 at the top toward 220 at
            // the bottom.
            const int r = sun ? 255 : hill ? 60 : 120 + 100 * y / h;
            const int g = sun ? 210 : hill ? 140 + 40 * x / w : 170 + 60 * y / h;
            const int b = sun ? 60 : hill ? 60 : 255;
            // Packs the colour as opaque 0xAARRGGBB, one 32-bit word per pixel of the scan line.
            row[x] = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
        }
    }
    return bitmap;
}

// Writes the flags and the one-line header and footer texts before any form opens, so the preview
// and the printed pages show them on all pages.
void StoreSettings(bool header, bool footer, const QString& headerText, const QString& footerText)
{
    TQvRegistryIniFile ini(Key);
    ini.WriteBool(QString(), QStringLiteral("Header"), header);
    ini.WriteBool(QString(), QStringLiteral("Footer"), footer);
    ini.WriteBool(QString(), QStringLiteral("AllPages"), true);
    TStringList lines;
    lines.Add(headerText);
    ini.WriteStrings(QStringLiteral("Header"), &lines);
    lines.Clear();
    lines.Add(footerText);
    ini.WriteStrings(QStringLiteral("Footer"), &lines);
}

void Grab(QWidget& window, const QString& dir, const QString& name)
{
    window.show();
    // The wait lets the shown window lay itself out and paint before it is grabbed.
    QTest::qWait(200);
    const QImage shot = window.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(QDir(dir).filePath(name)));
}

// Renders each PDF page as a PNG at 60 dpi, named from prefix with a page number.
void PdfPagesToPng(const QString& pdf, const QString& prefix)
{
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"), pdf, prefix});
}

} // namespace

TEST(ShowcasePrint, PreviewAndPrintedPages)
{
    const QString dir = qEnvironmentVariable("TESSARO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set TESSARO_SCREENSHOT_DIR to save the pictures";
    testsupport::Sandbox sandbox;
    const QString pdf = QDir(dir).filePath(QStringLiteral("print-gif.pdf"));
    // Everything printed goes into print-gif.pdf in the screenshot folder until SelectPdfPrinter
    // names another file.
    UsePdfPrinter(pdf);
    StoreSettings(true, true, QStringLiteral("Page &p of &P"), QStringLiteral("&fn, &fs"));

    auto picture = Landscape(1200, 800);
    // The name, time and size that the header and footer texts can show.
    const TPrintPreviewFileInfo info{QStringLiteral("/pictures/Hills at noon.jpg"), Now(), 245000};
    {
        TPrintPreviewForm form(nullptr, Key);
        form.Prepare(0, picture.get(), poPortrait, false, nullptr, info);
        form.resize(760, 560);
        Grab(form, dir, QStringLiteral("print-preview.png"));
        // The second picture shows the preview after its parameters change: the picture is no
        // longer centred vertically, starts at 0.25 from the top and is zoomed to 60.
        form.UserParams()->SetCenterVert(false);
        form.UserParams()->SetTop(0.25f);
        form.UserParams()->SetZoom(60);
        Grab(form, dir, QStringLiteral("print-preview-custom.png"));
    }

    TQvThumbList thumbs;
    auto thumb = Landscape(120, 80);
    // Sixteen thumbnails with long file names, each 130 wide and high, sharing one 120×80 image.
    for (int i = 0; i < 16; ++i) {
        TQvThumbItem* item = thumbs.Add();
        item->FileName = QStringLiteral("/pictures/A long holiday picture name %1.jpg").arg(i + 1);
        item->Width = item->Height = 130;
        item->SetImage(thumb.get());
    }
    {
        TPrintPreviewForm form(nullptr, Key);
        // Mode 1 with a thumbnail list and no picture, where mode 0 took a picture.
        form.Prepare(1, nullptr, poPortrait, false, &thumbs, {});
        form.resize(760, 560);
        Grab(form, dir, QStringLiteral("print-preview-thumbnails.png"));
    }

    TPicture gif;
    gif.LoadFromFile(testsupport::TestDataPath(QStringLiteral("viewer/three-frames.gif")));
    PrintGraphic(Key, gif.Graphic(), {testsupport::TestDataPath(QStringLiteral("viewer/three-frames.gif")), Now(), 285});
    PdfPagesToPng(pdf, QDir(dir).filePath(QStringLiteral("print-gif")));
    const QString sheets = QDir(dir).filePath(QStringLiteral("print-thumbnails.pdf"));
    // The thumbnail sheets print into a second PDF so that their pages are converted apart from
    // those of the GIF.
    Printer()->SelectPdfPrinter(sheets);
    PrintThumbnails(Key, &thumbs);
    PdfPagesToPng(sheets, QDir(dir).filePath(QStringLiteral("print-thumbnails")));
    Printer()->SelectPdfPrinter();
}
