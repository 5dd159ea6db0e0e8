#pragma once
// The print-outs: one picture per page (a picture in memory with all its frames, or a list of
// picture files) or sheets of thumbnails with their file names, each page with an optional header
// and footer line. A print-out reads the user's print settings from its settings key when it is
// made, prints once on the current printer (platform/printing) and is freed by its creator. It
// never writes the settings.
//
// GUI thread only.

#include "viewer/printing/PrintPreviewParams.h"
#include "viewer/printing/PrintPreviewUserParams.h"
#include "platform/vclgraphics/VclGraphics.h"

#include <QStringList>

#include <memory>

class TQvThumbList;
struct TPreparedPage;

class TBasePrintOut : public TObject {
public:
    TBasePrintOut(const QString& SettingsKey, const QString& Title);
    const char* className() const override { return "TBasePrintOut"; }

    virtual int GetPageCount() = 0;
    virtual void Print() = 0;

    const QString& SettingsKey() const { return FSettingsKey; }
    const QString& Title() const { return FTitle; }
    TUserParams* UserParams() { return &FUserParams; }
    TGraphicPageParams* GraphicPageParams() { return &FGraphicPageParams; }

protected:
    // An inch rectangle on the paper in printer pixels, with the printable corner as origin.
    TRect PaperToDevice(const TPrintRect& Rect);
    // The header and footer lines switched on, for the page parameters' current page.
    void DrawHeaderAndFooter(TCanvas* Canvas, const TRect& HeaderRect, const TRect& FooterRect);

    QString FSettingsKey;
    QString FTitle;
    TUserParams FUserParams;
    TPrinterPageParams FPrinterPageParams;
    TGraphicPageParams FGraphicPageParams;
};

class TBitmapPrintOut : public TBasePrintOut {
public:
    using TBasePrintOut::TBasePrintOut;
    const char* className() const override { return "TBitmapPrintOut"; }

    // Draws one page on the printer's current page: header, footer and the bitmap in the image
    // rectangle of the page parameters' picture.
    void PrintPage(TBitmap* Bitmap, int PageIndex);
    // The same with the page's pixels as an image (32 bits, alpha not looked at).
    void PrintPageImage(const QImage& Image, int PageIndex);

protected:
    // The device pixels a picture fitted to the page fills at most; 0 x 0 when the layout does not
    // fit pictures to the page.
    TSize PrintedBox();
};

// One page per frame of a picture (or the frame shown, unless the settings ask for all pages).
// A frame that cannot be rendered raises its error; the document is ended.
class TGraphicPrintOut : public TBitmapPrintOut {
public:
    TGraphicPrintOut(const QString& SettingsKey, const QString& Title, const TPrintPreviewFileInfo& FileInfo,
                     TGraphic* Graphic);
    const char* className() const override { return "TGraphicPrintOut"; }
    int GetPageCount() override;
    void Print() override;
    // The print-out's own copy of the picture.
    TGraphic* Graphic() const { return FPicture.Graphic(); }

private:
    void PrintAllFrames();
    void PrintCurrentFrame();

    TPicture FPicture;
    TPrintPreviewFileInfo FFileInfo;
};

// One page per picture file. A file that cannot be loaded is left out and its "%s: %s" line kept;
// after the document has ended, the lines are raised together as one error. When no file loads no
// job is sent. The files are loaded on a few threads ahead of the printer; a JPEG fitted to the
// page is decoded no larger than the printer's pixels need.
class TFilesPrintOut : public TBitmapPrintOut {
public:
    TFilesPrintOut(const QString& SettingsKey, const QString& Title, const QStringList& Files);
    const char* className() const override { return "TFilesPrintOut"; }
    int GetPageCount() override { return int(FFiles.size()); }
    void Print() override;
    const QStringList& Errors() const { return FErrors; }

private:
    void PrintFile(int Index, TPreparedPage& Page, bool& Begun);

    QStringList FFiles;
    QStringList FErrors;
};

// Sheets of thumbnails with their file names.
class TThumbPrintOut : public TBasePrintOut {
public:
    TThumbPrintOut(const QString& SettingsKey, const QString& Title, TQvThumbList* Thumbs);
    const char* className() const override { return "TThumbPrintOut"; }
    int GetPageCount() override;
    void Print() override;

private:
    void DrawThumbnail(TCanvas* Canvas, TBitmap* Work, int Index);

    TQvThumbList* FThumbs;
};

void PrintGraphic(const QString& SettingsKey, TGraphic* Graphic, const TPrintPreviewFileInfo& FileInfo);
void PrintFiles(const QString& SettingsKey, const QString& FileName);
void PrintThumbnails(const QString& SettingsKey, TQvThumbList* Thumbs);
