#pragma once
// The program's one current printer, as the component library's printer object was: a CUPS
// queue, or a PDF file printer when there is none. It keeps its own settings (queue or PDF file,
// paper, orientation, copies, job title) and makes a fresh QPrinter from them for every job on a
// queue and for the geometry queries (a PDF job writes through a QPdfWriter of the same page
// layout and resolution), so a job that failed to begin never leaves a printer stuck in an
// active state.
//
// At first use the current printer is the default CUPS queue, else the first queue, else the PDF
// file printer (the locale's paper with a 0.25 inch unprintable margin on each side).
//
// Geometry is in device pixels at Resolution() dots per inch. During a job the canvas's origin is
// the printable area's top left corner, as on a printer's device context.
//
// GUI thread only.

#include "platform/vcl/Classes.h"
#include "platform/vclgraphics/VclGraphics.h"

#include <QPageSize>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class TPdfOutputFile;
class QWidget;

TESSARO_DECLARE_EXCEPTION(EPrinter, Exception);

enum TPrinterOrientation { poPortrait, poLandscape };

class TPrinter : public TObject {
public:
    // The default choice described above.
    TPrinter();
    ~TPrinter() override;
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;
    const char* className() const override { return "TPrinter"; }

    // The CUPS queues known now.
    static QStringList QueueNames();
    // The name the PDF file printer goes by.
    static QString PdfPrinterName();

    // The queue's name, or PdfPrinterName().
    QString PrinterName() const;
    bool IsPdfPrinter() const { return queue_.isEmpty(); }
    // Raises EPrinter for a queue that does not exist. The paper becomes the queue's default.
    void SelectQueue(const QString& name);
    // The PDF file printer writing to fileName (empty: asked for when a job begins).
    void SelectPdfPrinter(const QString& fileName = {});

    QString OutputFileName() const { return outputFileName_; }
    void SetOutputFileName(const QString& fileName) { outputFileName_ = fileName; }
    QPageSize PageSize() const;
    void SetPageSize(const QPageSize& pageSize);
    TPrinterOrientation Orientation() const { return orientation_; }
    void SetOrientation(TPrinterOrientation value);
    int Copies() const { return copies_; }
    void SetCopies(int value);
    QString Title() const { return title_; }
    void SetTitle(const QString& value) { title_ = value; }

    // Device geometry: dots per inch (the same both ways), the whole paper, and the printable
    // area measured from the paper's top left corner.
    int Resolution() const;
    QRect PaperRect() const;
    QRect PrintableRect() const;

    // A job. BeginDoc raises EPrinter naming the printer when the job cannot begin (no file chosen,
    // a file that cannot be written, a queue that refuses), and then nothing is sent. EndDoc
    // raises EPrinter when the queue did not take the finished job, or when the PDF file could not
    // be written whole (naming the file and the cause). A PDF job writes beside its file and
    // replaces it only once the whole document is on disk: a failed or aborted job leaves the file
    // as it was.
    void BeginDoc();
    void NewPage();
    void EndDoc();
    // Ends the job without sending it (a PDF job leaves its file as it was).
    void Abort();
    bool Printing() const { return painter_ != nullptr; }
    // 1-based number of the page being drawn.
    int PageNumber() const { return pageNumber_; }
    // Drawing on the current page; EPrinter "Printer is not currently printing" outside a job.
    TCanvas* Canvas();

    // The platform's print dialog over this printer's settings; True when accepted, after which the
    // chosen queue or file, paper, orientation and copies are this printer's settings.
    bool ExecuteSetupDialog(QWidget* parent);

    // Asked for a file when a PDF job begins without one; empty means none was chosen. Without a
    // handler the job cannot begin. At first it is AskPdfFileName with the job's title.
    std::function<QString()> OnAskFileName;
    // The platform's save dialog for a PDF file named after the title, in the user's documents.
    static QString AskPdfFileName(const QString& title);

private:
    std::unique_ptr<QPrinter> MakeQPrinter() const;
    const QPrinter& QueryPrinter() const;
    // The geometry is read again from a printer made from the new settings.
    void SettingsChanged();
    void BeginPdfDoc();
    void StartJob(std::unique_ptr<QPagedPaintDevice> job, std::unique_ptr<QPainter> painter);
    void FinishJob();

    QString queue_;
    QString outputFileName_;
    std::optional<QPageSize> pageSize_;
    TPrinterOrientation orientation_ = poPortrait;
    int copies_ = 1;
    QString title_;

    // The job when it prints on a queue rather than into a PDF file.
    QPrinter* QueueJob() const;

    mutable std::unique_ptr<QPrinter> queryPrinter_;
    std::unique_ptr<TPdfOutputFile> pdfOutput_; // declared before the job that writes into it
    std::unique_ptr<QPagedPaintDevice> job_;
    std::unique_ptr<QPainter> painter_;
    std::unique_ptr<TCanvas> canvas_;
    int pageNumber_ = 0;
};

// The process's current printer, made on first use.
TPrinter* Printer();

// Ends the printer's document when it leaves its scope, also when an exception passes. A failure
// of the ending itself is not raised while another exception is already on its way.
class TPrintDocGuard {
public:
    explicit TPrintDocGuard(TPrinter* printer) : printer_(printer) {}
    ~TPrintDocGuard() noexcept(false);
    TPrintDocGuard(const TPrintDocGuard&) = delete;
    TPrintDocGuard& operator=(const TPrintDocGuard&) = delete;

private:
    TPrinter* printer_;
    int exceptions_ = std::uncaught_exceptions();
};
