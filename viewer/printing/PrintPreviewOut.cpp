#include "viewer/printing/PrintPreviewOut.h"

#include "foundation/QvUtils/QvUtils.h"
#include "imaging/core/QvGraphicUtils.h"
#include "platform/printing/Printers.h"
#include "viewer/printing/GraphicUtils.h"
#include "viewer/printing/PrintPreviewCommon.h"
#include "viewer/printing/PrintPreviewStrings.h"
#include "viewer/printing/QvThumbList.h"

#include <QFileInfo>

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
    FGraphicPageParams.PageIndex = PageIndex;
    TPrintRect imageRect, headerRect, footerRect;
    FGraphicPageParams.GetImageRect(imageRect);
    FGraphicPageParams.GetHeaderRect(headerRect);
    FGraphicPageParams.GetFooterRect(footerRect);
    TCanvas* canvas = Printer()->Canvas();
    DrawHeaderAndFooter(canvas, PaperToDevice(headerRect), PaperToDevice(footerRect));
    DrawBitmapToDevice(canvas, Bitmap, PaperToDevice(imageRect));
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
        std::unique_ptr<TBitmap> bitmap = RenderForPrint(FPicture.Graphic());
        PrintPage(bitmap.get(), i);
        if (i < count - 1)
            printer->NewPage();
    }
}

void TGraphicPrintOut::PrintCurrentFrame()
{
    // Rendered before the job begins: a picture that cannot be rendered sends nothing.
    std::unique_ptr<TBitmap> rendered;
    auto* bitmap = dynamic_cast<TBitmap*>(FPicture.Graphic());
    if (!bitmap || bitmap->Empty()) {
        rendered = RenderForPrint(FPicture.Graphic());
        bitmap = rendered.get();
    }
    TPrinter* printer = Printer();
    printer->SetTitle(FTitle);
    printer->BeginDoc();
    TPrintDocGuard guard(printer);
    PrintPage(bitmap, 0);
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
        for (int i = 0; i < FFiles.size(); ++i)
            PrintFile(i, begun);
    }
    if (!FErrors.isEmpty())
        throw Exception(FErrors.join(QLatin1Char('\n')));
}

void TFilesPrintOut::PrintFile(int Index, bool& Begun)
{
    const QString& fileName = FFiles[Index];
    TPicture picture;
    std::unique_ptr<TBitmap> bitmap;
    try {
        picture.LoadFromFile(fileName);
        bitmap = RenderForPrint(picture.Graphic());
    } catch (const Exception& e) {
        FErrors.append(Format(PrintPreviewStrings::SFileError, {fileName, e.Message()}));
        return;
    } catch (const std::exception& e) {
        FErrors.append(Format(PrintPreviewStrings::SFileError, {fileName, QString::fromLocal8Bit(e.what())}));
        return;
    }
    TPrinter* printer = Printer();
    if (Begun) {
        printer->NewPage();
    } else {
        printer->BeginDoc();
        Begun = true;
    }
    FGraphicPageParams.Graphic = bitmap.get();
    FGraphicPageParams.FileInfo = {fileName, GetFileDateTime(fileName), FileSizeByName(fileName)};
    FGraphicPageParams.PageCount = GetPageCount();
    PrintPage(bitmap.get(), Index);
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
