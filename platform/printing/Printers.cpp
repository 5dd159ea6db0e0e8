#include "platform/printing/Printers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QLocale>
#include <QMarginsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

// The PDF file printer's unprintable margin on every side, in inches.
constexpr double PdfMarginInches = 0.25;

QPageSize LocalePaper()
{
    return QLocale().measurementSystem() == QLocale::MetricSystem ? QPageSize(QPageSize::A4)
                                                                    : QPageSize(QPageSize::Letter);
}

QPageLayout::Orientation ToPageOrientation(TPrinterOrientation value)
{
    return value == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

} // namespace

TPrinter::TPrinter()
{
    QPrinterInfo chosen = QPrinterInfo::defaultPrinter();
    if (chosen.isNull()) {
        const QList<QPrinterInfo> all = QPrinterInfo::availablePrinters();
        if (!all.isEmpty())
            chosen = all.first();
    }
    queue_ = chosen.isNull() ? QString() : chosen.printerName();
    OnAskFileName = [this] { return AskPdfFileName(title_); };
}

QString TPrinter::AskPdfFileName(const QString& title)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString name = QFileInfo(title).completeBaseName();
    if (name.isEmpty())
        name = QStringLiteral("Print");
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), QStringLiteral("Print to PDF file"),
                                        QDir(folder).filePath(name + QStringLiteral(".pdf")),
                                        QStringLiteral("PDF files (*.pdf)"));
}

TPrinter::~TPrinter()
{
    if (Printing())
        Abort();
}

void TPrinter::SettingsChanged()
{
    queryPrinter_.reset();
}

QStringList TPrinter::QueueNames()
{
    return QPrinterInfo::availablePrinterNames();
}

QString TPrinter::PdfPrinterName()
{
    return QStringLiteral("PDF file");
}

QString TPrinter::PrinterName() const
{
    return IsPdfPrinter() ? PdfPrinterName() : queue_;
}

void TPrinter::SelectQueue(const QString& name)
{
    if (name.isEmpty() || !QueueNames().contains(name))
        throw EPrinter(QStringLiteral("Printer \"%1\" is not installed.").arg(name));
    queue_ = name;
    pageSize_.reset();
    SettingsChanged();
}

void TPrinter::SelectPdfPrinter(const QString& fileName)
{
    queue_.clear();
    outputFileName_ = fileName;
    SettingsChanged();
}

QPageSize TPrinter::PageSize() const
{
    return QueryPrinter().pageLayout().pageSize();
}

void TPrinter::SetPageSize(const QPageSize& pageSize)
{
    pageSize_ = pageSize;
    SettingsChanged();
}

void TPrinter::SetOrientation(TPrinterOrientation value)
{
    orientation_ = value;
    SettingsChanged();
}

void TPrinter::SetCopies(int value)
{
    copies_ = std::max(1, value);
}

std::unique_ptr<QPrinter> TPrinter::MakeQPrinter() const
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (IsPdfPrinter()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        const QMarginsF margins(PdfMarginInches, PdfMarginInches, PdfMarginInches, PdfMarginInches);
        printer->setPageLayout(QPageLayout(pageSize_.value_or(LocalePaper()), ToPageOrientation(orientation_),
                                           margins, QPageLayout::Inch));
    } else {
        printer->setPrinterName(queue_);
        if (pageSize_)
            printer->setPageSize(*pageSize_);
        printer->setPageOrientation(ToPageOrientation(orientation_));
    }
    printer->setCopyCount(copies_);
    return printer;
}

const QPrinter& TPrinter::QueryPrinter() const
{
    if (!queryPrinter_)
        queryPrinter_ = MakeQPrinter();
    return *queryPrinter_;
}

int TPrinter::Resolution() const
{
    return QueryPrinter().resolution();
}

QRect TPrinter::PaperRect() const
{
    const QPrinter& printer = QueryPrinter();
    return printer.pageLayout().fullRectPixels(printer.resolution());
}

QRect TPrinter::PrintableRect() const
{
    const QPrinter& printer = QueryPrinter();
    return printer.pageLayout().paintRectPixels(printer.resolution());
}

void TPrinter::BeginDoc()
{
    if (Printing())
        throw EPrinter(QStringLiteral("Printing in progress"));
    QString fileName;
    if (IsPdfPrinter()) {
        fileName = outputFileName_;
        if (fileName.isEmpty() && OnAskFileName)
            fileName = OnAskFileName();
        if (fileName.isEmpty())
            throw EPrinter(QStringLiteral("Printing on \"%1\" could not begin: no file was chosen.").arg(PrinterName()));
    }
    auto job = MakeQPrinter();
    job->setDocName(title_);
    if (IsPdfPrinter())
        job->setOutputFileName(fileName);
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(job.get()) || job->printerState() == QPrinter::Error)
        throw EPrinter(QStringLiteral("Printing on \"%1\" could not begin.").arg(PrinterName()));
    job_ = std::move(job);
    painter_ = std::move(painter);
    canvas_ = std::make_unique<TCanvas>(painter_.get());
    pageNumber_ = 1;
}

TCanvas* TPrinter::Canvas()
{
    if (!Printing())
        throw EPrinter(QStringLiteral("Printer is not currently printing"));
    return canvas_.get();
}

void TPrinter::NewPage()
{
    if (!Printing())
        throw EPrinter(QStringLiteral("Printer is not currently printing"));
    if (!job_->newPage())
        throw EPrinter(QStringLiteral("Printing on \"%1\" failed at page %2.").arg(PrinterName()).arg(pageNumber_ + 1));
    ++pageNumber_;
}

void TPrinter::FinishJob()
{
    canvas_.reset();
    painter_.reset();
    job_.reset();
    pageNumber_ = 0;
}

void TPrinter::EndDoc()
{
    if (!Printing())
        throw EPrinter(QStringLiteral("Printer is not currently printing"));
    const bool ended = painter_->end();
    const bool failed = !ended || job_->printerState() == QPrinter::Error;
    FinishJob();
    if (failed)
        throw EPrinter(QStringLiteral("The printer \"%1\" did not take the job.").arg(PrinterName()));
}

void TPrinter::Abort()
{
    if (!Printing())
        return;
    job_->abort();
    const QString fileName = IsPdfPrinter() ? job_->outputFileName() : QString();
    painter_->end();
    FinishJob();
    if (!fileName.isEmpty())
        QFile::remove(fileName);
}

bool TPrinter::ExecuteSetupDialog(QWidget* parent)
{
    auto printer = MakeQPrinter();
    if (IsPdfPrinter())
        printer->setOutputFileName(outputFileName_);
    QPrintDialog dialog(printer.get(), parent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const bool toFile = printer->outputFormat() == QPrinter::PdfFormat || printer->printerName().isEmpty();
    queue_ = toFile ? QString() : printer->printerName();
    if (toFile)
        outputFileName_ = printer->outputFileName();
    pageSize_ = printer->pageLayout().pageSize();
    orientation_ = printer->pageLayout().orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
    copies_ = std::max(1, printer->copyCount());
    SettingsChanged();
    return true;
}

TPrinter* Printer()
{
    static TPrinter* printer = new TPrinter; // lives to the end of the program, as the original's did
    return printer;
}

TPrintDocGuard::~TPrintDocGuard() noexcept(false)
{
    if (!printer_->Printing())
        return;
    if (std::uncaught_exceptions() > exceptions_) {
        try {
            printer_->EndDoc();
        } catch (const std::exception&) {
            // The exception already on its way says more.
        }
        return;
    }
    printer_->EndDoc();
}
