#include "platform/printing/Printers.h"

#include "platform/vcl/Classes.h"
#include "platform/vcl/FileSync.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TempFiles.h"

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
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <sys/stat.h>

#include <cerrno>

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

// The file a PDF job writes. The PDF engine neither reports failed writes nor cleans up, so the
// job goes into a replacement file beside the target; every write is checked, and only a file that
// is wholly on disk replaces the target, in one rename. A failed or abandoned job leaves the
// target as it was and no temporary file behind; what a killed job left goes with the next job
// to the same file. A target that is a symbolic link is written through, as a saved document is:
// the link stays.
class TPdfOutputFile : public QIODevice {
public:
    explicit TPdfOutputFile(const QString& target)
        : target_(target)
        , file_(ReplacedFileName(target))
    {
    }
    ~TPdfOutputFile() override { Discard(); }
    TPdfOutputFile(const TPdfOutputFile&) = delete;
    TPdfOutputFile& operator=(const TPdfOutputFile&) = delete;

    // The file name the job was given, for messages.
    const QString& Target() const { return target_; }
    bool isSequential() const override { return true; }

    // 0 or the errno of creating the file; a target the user may not write is refused first. The
    // print-out keeps the permissions of the file it replaces, as a saved document does.
    int Create()
    {
        if (const int error = SaveTargetAccessError(Target()))
            return error;
        if (const int error = file_.CreateKeepingPermissions(0666))
            return error;
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        return 0;
    }

    // Puts the finished file in the target's place: empty on success, else the cause, and then
    // nothing of the job is left.
    QString Commit()
    {
        if (!error_)
            Flush();
        struct stat finished {};
        if (!error_)
            error_ = SyncFile(file_.Handle());
        if (!error_
            && (::fstat(file_.Handle(), &finished) != 0 || qint64(finished.st_size) != written_ || written_ == 0))
            error_ = EIO;
        if (!error_)
            error_ = file_.Commit();
        if (error_) {
            const QString cause = SysErrorMessage(error_);
            Discard();
            return cause;
        }
        close();
        return {};
    }

    // Drops the job's file.
    void Discard()
    {
        file_.Discard();
        buffer_.clear();
        if (isOpen())
            close();
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (error_ || file_.Handle() < 0)
            return -1;
        // The engine writes many small pieces; they go to the file in large blocks.
        buffer_.append(data, size);
        if (buffer_.size() >= BlockSize)
            Flush();
        return error_ ? -1 : size;
    }

private:
    static constexpr qsizetype BlockSize = 1 << 20;

    void Flush()
    {
        if (buffer_.isEmpty())
            return;
        error_ = WriteAll(file_.Handle(), buffer_.constData(), buffer_.size());
        if (!error_)
            written_ += buffer_.size();
        buffer_.clear();
    }

    QString target_;
    TReplacementFile file_;
    int error_ = 0;
    qint64 written_ = 0;
    QByteArray buffer_;
};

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
    if (IsPdfPrinter()) {
        BeginPdfDoc();
        return;
    }
    auto job = MakeQPrinter();
    job->setDocName(title_);
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(job.get()) || job->printerState() == QPrinter::Error)
        throw EPrinter(QStringLiteral("Printing on \"%1\" could not begin.").arg(PrinterName()));
    StartJob(std::move(job), std::move(painter));
}

void TPrinter::BeginPdfDoc()
{
    QString fileName = outputFileName_;
    if (fileName.isEmpty() && OnAskFileName)
        fileName = OnAskFileName();
    if (fileName.isEmpty())
        throw EPrinter(QStringLiteral("Printing on \"%1\" could not begin: no file was chosen.").arg(PrinterName()));
    auto output = std::make_unique<TPdfOutputFile>(fileName);
    if (const int error = output->Create())
        throw EPrinter(QStringLiteral("Printing on \"%1\" could not begin: \"%2\" cannot be written. %3")
                           .arg(PrinterName(), fileName, SysErrorMessage(error)));
    const QPrinter& settings = QueryPrinter();
    auto job = std::make_unique<QPdfWriter>(output.get());
    job->setResolution(settings.resolution());
    job->setPageLayout(settings.pageLayout());
    job->setTitle(title_);
    job->setCreator(QCoreApplication::applicationName());
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(job.get()))
        throw EPrinter(QStringLiteral("Printing on \"%1\" could not begin.").arg(PrinterName()));
    pdfOutput_ = std::move(output);
    StartJob(std::move(job), std::move(painter));
}

QPrinter* TPrinter::QueueJob() const
{
    return pdfOutput_ ? nullptr : static_cast<QPrinter*>(job_.get());
}

void TPrinter::StartJob(std::unique_ptr<QPagedPaintDevice> job, std::unique_ptr<QPainter> painter)
{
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
    pdfOutput_.reset(); // an output file not committed by now is dropped
    pageNumber_ = 0;
}

void TPrinter::EndDoc()
{
    if (!Printing())
        throw EPrinter(QStringLiteral("Printer is not currently printing"));
    const bool ended = painter_->end();
    const bool failed = !ended || (QueueJob() && QueueJob()->printerState() == QPrinter::Error);
    if (pdfOutput_) {
        // The engine has written everything by now; the writer goes before its file is sealed.
        std::unique_ptr<TPdfOutputFile> output = std::move(pdfOutput_);
        FinishJob();
        const QString cause = failed ? SysErrorMessage(EIO) : output->Commit();
        if (!cause.isEmpty())
            throw EPrinter(QStringLiteral("Printing to \"%1\" failed: %2").arg(output->Target(), cause));
        return;
    }
    FinishJob();
    if (failed)
        throw EPrinter(QStringLiteral("The printer \"%1\" did not take the job.").arg(PrinterName()));
}

void TPrinter::Abort()
{
    if (!Printing())
        return;
    if (QPrinter* queueJob = QueueJob())
        queueJob->abort();
    painter_->end();
    FinishJob();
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
