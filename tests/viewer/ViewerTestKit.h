#pragma once
// Shared pieces of the viewer tests: a fixed paper for layout tables, small pictures, the PDF
// file printer in a sandbox, and poppler-utils as the reader of printed files.

#include "imaging/core/QvGraphicUtils.h"
#include "platform/printing/Printers.h"
#include "tests/support/TestSupport.h"
#include "viewer/printing/PrintPreviewParams.h"

#include <QPageSize>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <ostream>
#include <memory>

namespace viewertest {

// Paper of a fixed size at 96 dots per inch, with a printable area of its own.
class TFixedPageParams : public TPrinterPageParams {
public:
    float paperW = 8.5f, paperH = 11.0f, offsetX = 0, offsetY = 0, printableW = 8.5f, printableH = 11.0f;
    int LogPixelsX() const override { return 96; }
    int LogPixelsY() const override { return 96; }
    float PaperWidth() const override { return paperW; }
    float PaperHeight() const override { return paperH; }
    float PrintableWidth() const override { return printableW; }
    float PrintableHeight() const override { return printableH; }
    float OffsetX() const override { return offsetX; }
    float OffsetY() const override { return offsetY; }
};

// A 32-bit picture of one colour ($00RRGGBB).
inline std::unique_ptr<TQvBitmap> SolidBitmap(int w, int h, uint32_t rgb)
{
    auto bitmap = std::make_unique<TQvBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    bitmap->SetSize(w, h);
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<uint32_t*>(bitmap->ScanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = rgb | 0xFF000000u;
    }
    return bitmap;
}

// The current printer becomes the PDF file printer on Letter paper, writing to fileName; a job
// without a file asks nobody.
inline void UsePdfPrinter(const QString& fileName)
{
    Printer()->OnAskFileName = nullptr;
    Printer()->SelectPdfPrinter(fileName);
    Printer()->SetPageSize(QPageSize(QPageSize::Letter));
    Printer()->SetOrientation(poPortrait);
    Printer()->SetCopies(1);
}

// Runs a program and returns its standard output ("" when it fails).
inline QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The "Pages:" count of pdfinfo; -1 when the file cannot be read.
inline int PdfPageCount(const QString& fileName)
{
    const QString info = RunTool(QStringLiteral("pdfinfo"), {fileName});
    for (const QString& line : info.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// The text of one page (1-based), or of the whole file for page 0.
inline QString PdfText(const QString& fileName, int page = 0)
{
    QStringList arguments{QStringLiteral("-layout")};
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    arguments << fileName << QStringLiteral("-");
    return RunTool(QStringLiteral("pdftotext"), arguments);
}

} // namespace viewertest
