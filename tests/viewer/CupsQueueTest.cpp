// One print job through a real CUPS queue. It runs only under scripts/cups-test.sh, which starts
// a private cupsd with a cups-pdf queue as the default destination and names the queue and the
// folder where cups-pdf puts its files (TESSARO_CUPS_QUEUE, TESSARO_CUPS_PDF_DIR); elsewhere it
// is skipped.

#include "foundation/persistence/QvRegIniFile.h"
#include "tests/viewer/ViewerTestKit.h"
#include "viewer/printing/PrintPreviewOut.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QFileInfo>
#include <QSet>

using namespace viewertest;

namespace {

QSet<QString> PdfFilesIn(const QString& folder)
{
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    return QSet<QString>(names.begin(), names.end());
}

} // namespace

TEST(CupsQueueTest, TheDefaultQueueIsChosenAndPrintsAPicture)
{
    const QString queue = qEnvironmentVariable("TESSARO_CUPS_QUEUE");
    const QString folder = qEnvironmentVariable("TESSARO_CUPS_PDF_DIR");
    if (queue.isEmpty() || folder.isEmpty())
        GTEST_SKIP() << "run by scripts/cups-test.sh with a private cupsd";
    testsupport::Sandbox sandbox;

    TPrinter fresh;
    EXPECT_EQ(fresh.PrinterName(), queue);
    EXPECT_FALSE(fresh.IsPdfPrinter());
    EXPECT_GT(fresh.Resolution(), 0);
    EXPECT_FALSE(fresh.PrintableRect().isEmpty());

    const QSet<QString> before = PdfFilesIn(folder);
    Printer()->SelectQueue(queue);
    auto picture = SolidBitmap(96, 96, 0xCC3300);
    const QString key = QStringLiteral("\\Software\\Quorvel Software\\Tessaro 2\\PrintPreview");
    PrintGraphic(key, picture.get(), {QStringLiteral("/pictures/queue-test.png"), 0, 0});

    QString arrived;
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            const QSet<QString> now = PdfFilesIn(folder) - before;
            if (!now.isEmpty())
                arrived = QDir(folder).filePath(*now.begin());
            return !arrived.isEmpty() && QFileInfo(arrived).size() > 0;
        },
        std::chrono::seconds(60)));
    if (!arrived.isEmpty() && testsupport::HasProgram(QStringLiteral("pdftoppm"))) {
        EXPECT_EQ(PdfPageCount(arrived), 1);
        // The picture, centred on the page by the default settings, came through the filters.
        const QString prefix = sandbox.FilePath(QStringLiteral("arrived"));
        RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-png"),
                                             QStringLiteral("-singlefile"), arrived, prefix});
        const QImage page(prefix + QStringLiteral(".png"));
        ASSERT_FALSE(page.isNull());
        const QRgb centre = page.pixel(page.width() / 2, page.height() / 2);
        EXPECT_GT(qRed(centre), 150);
        EXPECT_LT(qBlue(centre), 60);
    }
    if (!arrived.isEmpty())
        QFile::remove(arrived);
    Printer()->SelectPdfPrinter();
}
