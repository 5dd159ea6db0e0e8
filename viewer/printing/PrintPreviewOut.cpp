#include "viewer/printing/PrintPreviewOut.h"

#include "foundation/QvUtils/QvUtils.h"
#include "imaging/codecs/QvJpegGraphic.h"
#include "imaging/core/QvDibGraphic.h"
#include "imaging/core/QvGraphicRegistry.h"
#include "imaging/core/QvGraphicUtils.h"
#include "platform/printing/Printers.h"
#include "platform/threads/WorkerThreads.h"
#include "viewer/printing/GraphicUtils.h"
#include "viewer/printing/PrintPreviewCommon.h"
#include "viewer/printing/PrintPreviewStrings.h"
#include "viewer/printing/QvThumbList.h"

#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

const QString SCannotRender = QStringLiteral("The picture cannot be rendered for printing.");

ComPtr<IMultiFrameGraphic> MultiFrameOf(TGraphic* graphic)
{
    return QueryGraphicInterface<IMultiFrameGraphic>(GraphicAsUnknown(graphic));
}

// Renders a picture for a page; a picture that cannot be rendered is an error.
std::unique_ptr<TBitmap> RenderForPrint(TGraphic* graphic)
{
    std::unique_ptr<TBitmap> bitmap = GraphicToPrintBitmap(graphic);
    if (!bitmap)
        throw Exception(SCannotRender);
    return bitmap;
}

// 32-bit pixels as the printer takes them: the alpha byte is not looked at, as a plain copy
// ignores it.
QImage OpaqueView(const uchar* bits, int width, int height, qsizetype bytesPerLine)
{
    return QImage(bits, width, height, bytesPerLine, QImage::Format_RGB32);
}

// The pixels a page prints of a picture. An opaque DIB picture (every decoded file but those with
// transparency) is printed from its own pixels, viewed in place or, for fewer than 32 bits,
// converted by Qt; any other picture is rendered on white first, into `rendered`. The image may
// view the picture's or the rendering's pixels: both outlive its use.
QImage PrintImageOf(TGraphic* graphic, std::unique_ptr<TBitmap>& rendered)
{
    auto* dib = dynamic_cast<TQvDibGraphic*>(graphic);
    if (dib && !dib->Empty()
        && !(HasGraphicCapability(dib->GetCapabilities(), gcAlphaChannel) && dib->GetTransparent())) {
        if (dib->PixelFormat() == TDibPixelFormat::dpf32Bit)
            return OpaqueView(static_cast<const uchar*>(dib->ConstScanLine(0)), dib->Width(), dib->Height(),
                              dib->BytesPerRow());
        return dib->Image()->View().convertToFormat(QImage::Format_RGB32);
    }
    rendered = RenderForPrint(graphic);
    const QImage& image = rendered->Image();
    if (image.depth() != 32)
        return image.convertToFormat(QImage::Format_RGB32);
    return OpaqueView(image.constBits(), image.width(), image.height(), image.bytesPerLine());
}

// Lays a page out by the size of the picture it stands for, while the pixels drawn may be a
// reduced load of it.
class TLayoutGraphic : public TGraphic {
public:
    TLayoutGraphic() = default;
    explicit TLayoutGraphic(TSize size) : size_(size) {}
    const char* className() const override { return "TLayoutGraphic"; }
    TGraphicClass ClassType() const override { return GraphicClassOf<TLayoutGraphic>(); }
    void Draw(TCanvas*, const TRect&) override {}
    bool GetEmpty() const override { return size_.cx <= 0 || size_.cy <= 0; }
    int GetWidth() const override { return size_.cx; }
    int GetHeight() const override { return size_.cy; }
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    void LoadFromStream(TStream*) override {}
    void SaveToStream(TStream*) override {}

private:
    TSize size_{0, 0};
};

} // namespace

// One picture file made ready for its page.
struct TPreparedPage {
    std::unique_ptr<TPicture> picture;
    std::unique_ptr<TBitmap> rendered;
    QImage image;       // views the picture's or the rendering's pixels
    TSize layoutSize{}; // the picture's own size
    QString error;      // the load's message when it failed
};

namespace {

// Loads a picture file and makes its page's pixels. A JPEG is decoded reduced by libjpeg when its
// pixels would still cover `printedBox` (device pixels, 0 x 0: no reduction) once fitted into it.
// Safe on any thread: the picture belongs to the page.
void PreparePage(const QString& fileName, TSize printedBox, TPreparedPage& page)
{
    try {
        page.picture = std::make_unique<TPicture>();
        if (printedBox.cx > 1 && printedBox.cy > 1
            && GraphicClassForFile(fileName) == GraphicClassOf<TQvJpegGraphic>()) {
            // A fitted load keeps at least twice the size it is given.
            auto jpeg = std::make_unique<TQvJpegGraphic>();
            jpeg->SetFittedLoadSize(TSize{printedBox.cx / 2, printedBox.cy / 2});
            jpeg->LoadFromFile(fileName);
            page.layoutSize = jpeg->UnreducedSize();
            page.picture->AdoptGraphic(jpeg.release());
        } else {
            page.picture->LoadFromFile(fileName);
            page.layoutSize = TSize{page.picture->Width(), page.picture->Height()};
        }
        page.image = PrintImageOf(page.picture->Graphic(), page.rendered);
    } catch (const Exception& e) {
        page.error = e.Message();
    } catch (const std::exception& e) {
        page.error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        // Nothing may leave a worker thread.
        page.error = QStringLiteral("Cannot load \"%1\".").arg(fileName);
    }
}

// Prepares the pages of a file list on a few threads, a few pages ahead of the printer, which
// takes them in order on its own thread. Leaving the scope stops and joins the threads.
class TPagePipeline {
public:
    TPagePipeline(const QStringList& files, TSize printedBox) : files_(files), box_(printedBox), pages_(files.size())
    {
        const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
        // The printer's own thread keeps a core; a few pages ahead keep the memory bounded.
        const int threads = std::min({std::max(cores - 1, 1), 4, int(files.size())});
        ahead_ = threads + 1;
        threads_.reserve(size_t(threads));
        for (int i = 0; i < threads; ++i)
            if (!StartThread(threads_, [this] { Work(); }))
                break;
    }
    ~TPagePipeline()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }
    TPagePipeline(const TPagePipeline&) = delete;
    TPagePipeline& operator=(const TPagePipeline&) = delete;

    // Waits for page `index`, the one after the last taken.
    TPreparedPage Take(int index)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return pages_[index].has_value(); });
        TPreparedPage page = std::move(*pages_[index]);
        pages_[index].reset();
        taken_ = index + 1;
        lock.unlock();
        changed_.notify_all();
        return page;
    }

private:
    void Work()
    {
        for (;;) {
            int index;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || next_ >= files_.size() || next_ < taken_ + ahead_; });
                if (stop_ || next_ >= files_.size())
                    return;
                index = next_++;
            }
            TPreparedPage page;
            PreparePage(files_[index], box_, page);
            {
                std::lock_guard lock(mutex_);
                pages_[index] = std::move(page);
            }
            changed_.notify_all();
        }
    }

    const QStringList& files_;
    const TSize box_;
    std::vector<std::optional<TPreparedPage>> pages_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int next_ = 0;
    int taken_ = 0;
    int ahead_ = 1;
    bool stop_ = false;
};

// Selects a picture's frame again when it leaves its scope.
class TFrameRestorer {
public:
    explicit TFrameRestorer(IMultiFrameGraphic* frames) : frames_(frames), index_(frames->GetFrameIndex()) {}
    ~TFrameRestorer() { frames_->SetFrameIndex(index_); }
    TFrameRestorer(const TFrameRestorer&) = delete;
    TFrameRestorer& operator=(const TFrameRestorer&) = delete;

private:
    IMultiFrameGraphic* frames_;
    int index_;
};

} // namespace

// ---- Base --------------------------------------------------------------------------------------

TBasePrintOut::TBasePrintOut(const QString& SettingsKey, const QString& Title)
    : FSettingsKey(SettingsKey)
    , FTitle(Title)
{
    FUserParams.LoadFromRegistry(SettingsKey);
    FGraphicPageParams.UserParams = &FUserParams;
    FGraphicPageParams.PrinterPageParams = &FPrinterPageParams;
}

TRect TBasePrintOut::PaperToDevice(const TPrintRect& Rect)
{
    TPrintRect printable;
    FGraphicPageParams.PaperToPrintable(Rect, printable);
    return InchRectToDevice(printable, FPrinterPageParams.LogPixelsX(), FPrinterPageParams.LogPixelsY(), 1);
}

void TBasePrintOut::DrawHeaderAndFooter(TCanvas* Canvas, const TRect& HeaderRect, const TRect& FooterRect)
{
    if (FUserParams.Header())
        DrawHeaderText(Canvas, FGraphicPageParams.ExpandMacros(FUserParams.HeaderText()), HeaderRect);
    if (FUserParams.Footer())
        DrawHeaderText(Canvas, FGraphicPageParams.ExpandMacros(FUserParams.FooterText()), FooterRect);
}

void TBitmapPrintOut::PrintPage(TBitmap* Bitmap, int PageIndex)
{
    PrintPageImage(Bitmap ? Bitmap->Image() : QImage(), PageIndex);
}

void TBitmapPrintOut::PrintPageImage(const QImage& Image, int PageIndex)
{
    FGraphicPageParams.PageIndex = PageIndex;
    TPrintRect imageRect, headerRect, footerRect;
    FGraphicPageParams.GetImageRect(imageRect);
    FGraphicPageParams.GetHeaderRect(headerRect);
    FGraphicPageParams.GetFooterRect(footerRect);
    TCanvas* canvas = Printer()->Canvas();
    DrawHeaderAndFooter(canvas, PaperToDevice(headerRect), PaperToDevice(footerRect));
    DrawImageToDevice(canvas, Image, PaperToDevice(imageRect));
}

TSize TBitmapPrintOut::PrintedBox()
{
    // Only a picture fitted to the page has a printed size known before its own size is.
    if (FUserParams.Mode() != 0)
        return TSize{0, 0};
    const float margins = FUserParams.FMargins();
    TPrintRect box;
    box.SetBounds(0, 0, FPrinterPageParams.PaperWidth() - 2 * margins, FPrinterPageParams.PaperHeight() - 2 * margins);
    const TRect device = InchRectToDevice(box, FPrinterPageParams.LogPixelsX(), FPrinterPageParams.LogPixelsY(), 1);
    return TSize{std::max(0, device.Width()), std::max(0, device.Height())};
}

// ---- One picture -------------------------------------------------------------------------------

TGraphicPrintOut::TGraphicPrintOut(const QString& SettingsKey, const QString& Title,
                                   const TPrintPreviewFileInfo& FileInfo, TGraphic* Graphic)
    : TBitmapPrintOut(SettingsKey, Title)
    , FFileInfo(FileInfo)
{
    FPicture.SetGraphic(Graphic);
    // The copy shows the frame the original shows.
    ComPtr<IMultiFrameGraphic> source = MultiFrameOf(Graphic);
    ComPtr<IMultiFrameGraphic> copy = MultiFrameOf(FPicture.Graphic());
    if (source && copy)
        copy->SetFrameIndex(source->GetFrameIndex());
}

int TGraphicPrintOut::GetPageCount()
{
    ComPtr<IMultiFrameGraphic> frames = MultiFrameOf(FPicture.Graphic());
    return frames ? frames->GetFrameCount() : 1;
}

void TGraphicPrintOut::Print()
{
    FGraphicPageParams.Graphic = FPicture.Graphic();
    FGraphicPageParams.FileInfo = FFileInfo;
    FGraphicPageParams.PageCount = GetPageCount();
    if (FUserParams.AllPages() && MultiFrameOf(FPicture.Graphic()))
        PrintAllFrames();
    else
        PrintCurrentFrame();
}

void TGraphicPrintOut::PrintAllFrames()
{
    ComPtr<IMultiFrameGraphic> frames = MultiFrameOf(FPicture.Graphic());
    TFrameRestorer restorer(frames.Get());
    TPrinter* printer = Printer();
    printer->SetTitle(FTitle);
    printer->BeginDoc();
    TPrintDocGuard guard(printer);
    const int count = frames->GetFrameCount();
    for (int i = 0; i < count; ++i) {
        frames->SetFrameIndex(i);
        std::unique_ptr<TBitmap> rendered;
        PrintPageImage(PrintImageOf(FPicture.Graphic(), rendered), i);
        if (i < count - 1)
            printer->NewPage();
    }
}

void TGraphicPrintOut::PrintCurrentFrame()
{
    // Rendered before the job begins: a picture that cannot be rendered sends nothing.
    std::unique_ptr<TBitmap> rendered;
    QImage image;
    auto* bitmap = dynamic_cast<TBitmap*>(FPicture.Graphic());
    if (bitmap && !bitmap->Empty())
        image = bitmap->Image();
    else
        image = PrintImageOf(FPicture.Graphic(), rendered);
    TPrinter* printer = Printer();
    printer->SetTitle(FTitle);
    printer->BeginDoc();
    TPrintDocGuard guard(printer);
    PrintPageImage(image, 0);
}

// ---- Picture files -----------------------------------------------------------------------------

TFilesPrintOut::TFilesPrintOut(const QString& SettingsKey, const QString& Title, const QStringList& Files)
    : TBitmapPrintOut(SettingsKey, Title)
    , FFiles(Files)
{
}

void TFilesPrintOut::Print()
{
    FErrors.clear();
    TPrinter* printer = Printer();
    printer->SetTitle(FTitle);
    bool begun = false;
    {
        // The job begins with its first page, so that no job is sent when no file loads.
        TPrintDocGuard guard(printer);
        TPagePipeline pipeline(FFiles, PrintedBox());
        for (int i = 0; i < FFiles.size(); ++i) {
            TPreparedPage page = pipeline.Take(i);
            PrintFile(i, page, begun);
        }
    }
    if (!FErrors.isEmpty())
        throw Exception(FErrors.join(QLatin1Char('\n')));
}

void TFilesPrintOut::PrintFile(int Index, TPreparedPage& Page, bool& Begun)
{
    const QString& fileName = FFiles[Index];
    if (!Page.error.isNull()) {
        FErrors.append(Format(PrintPreviewStrings::SFileError, {fileName, Page.error}));
        return;
    }
    TPrinter* printer = Printer();
    if (Begun) {
        printer->NewPage();
    } else {
        printer->BeginDoc();
        Begun = true;
    }
    TLayoutGraphic layout(Page.layoutSize);
    FGraphicPageParams.Graphic = &layout;
    FGraphicPageParams.FileInfo = {fileName, GetFileDateTime(fileName), FileSizeByName(fileName)};
    FGraphicPageParams.PageCount = GetPageCount();
    PrintPageImage(Page.image, Index);
    FGraphicPageParams.Graphic = nullptr;
}

// ---- Thumbnail sheets --------------------------------------------------------------------------

TThumbPrintOut::TThumbPrintOut(const QString& SettingsKey, const QString& Title, TQvThumbList* Thumbs)
    : TBasePrintOut(SettingsKey, Title)
    , FThumbs(Thumbs)
{
}

int TThumbPrintOut::GetPageCount()
{
    if (!FThumbs || FThumbs->Count() == 0)
        return 1;
    FGraphicPageParams.Thumbnails = FThumbs;
    return FGraphicPageParams.GetThumbPage(FThumbs->Count() - 1) + 1;
}

void TThumbPrintOut::Print()
{
    FGraphicPageParams.Thumbnails = FThumbs;
    FGraphicPageParams.PageIndex = 1;
    FGraphicPageParams.PageCount = GetPageCount();
    TPrintRect headerRect, footerRect;
    FGraphicPageParams.GetHeaderRect(headerRect);
    FGraphicPageParams.GetFooterRect(footerRect);
    const TRect headerDevice = PaperToDevice(headerRect);
    const TRect footerDevice = PaperToDevice(footerRect);

    TPrinter* printer = Printer();
    printer->SetTitle(FTitle);
    printer->BeginDoc();
    TPrintDocGuard guard(printer);
    TBitmap work;
    int page = 0;
    FGraphicPageParams.PageIndex = page;
    DrawHeaderAndFooter(printer->Canvas(), headerDevice, footerDevice);
    const int count = FThumbs ? FThumbs->Count() : 0;
    for (int i = 0; i < count; ++i) {
        const int thumbPage = FGraphicPageParams.GetThumbPage(i);
        if (thumbPage != page) {
            printer->NewPage();
            page = thumbPage;
            FGraphicPageParams.PageIndex = page;
            DrawHeaderAndFooter(printer->Canvas(), headerDevice, footerDevice);
        }
        DrawThumbnail(printer->Canvas(), &work, i);
    }
}

void TThumbPrintOut::DrawThumbnail(TCanvas* Canvas, TBitmap* Work, int Index)
{
    FThumbs->LoadImage(Index, Work);
    TPrintRect imageRect;
    FGraphicPageParams.GetThumbImageRect(Index, imageRect);
    DrawBitmapToDevice(Canvas, Work, PaperToDevice(imageRect));
    if (!FUserParams.ThumbPrintFileNames())
        return;
    TPrintRect captionRect;
    FGraphicPageParams.GetThumbCaptionRect(Index, captionRect);
    const int fontHeight =
        int(Round(double(FGraphicPageParams.GetThumbCaptionHeight(Index) * float(FPrinterPageParams.LogPixelsY()))));
    DrawCaptionText(Canvas, FGraphicPageParams.GetThumbFileName(Index), PaperToDevice(captionRect), fontHeight);
}

// ---- Entry points ------------------------------------------------------------------------------

void PrintGraphic(const QString& SettingsKey, TGraphic* Graphic, const TPrintPreviewFileInfo& FileInfo)
{
    TGraphicPrintOut printOut(SettingsKey, QFileInfo(FileInfo.FileName).fileName(), FileInfo, Graphic);
    printOut.Print();
}

void PrintFiles(const QString& SettingsKey, const QString& FileName)
{
    TFilesPrintOut printOut(SettingsKey, QFileInfo(FileName).fileName(), QStringList{FileName});
    printOut.Print();
}

void PrintThumbnails(const QString& SettingsKey, TQvThumbList* Thumbs)
{
    TThumbPrintOut printOut(SettingsKey, Format(PrintPreviewStrings::SThumbnailCount, {Thumbs ? Thumbs->Count() : 0}),
                            Thumbs);
    printOut.Print();
}
