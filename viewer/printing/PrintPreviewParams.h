#pragma once
// The page geometry of printing: the current printer's paper and printable area in inches
// (TPrinterPageParams), the rectangles of a picture, of a thumbnail sheet's images and captions
// and of the header and footer lines on the paper (TGraphicPageParams), and the header and footer
// macros. Every length is in inches, measured from the paper's top left corner unless a method
// says otherwise. Sizes of pictures, thumbnails and texts are taken in screen pixels and turned
// into inches at the screen's logical resolution (ScreenPixelsPerInch).
//
// GUI thread only (the printer and the screen belong to it).

#include "platform/vcl/SysUtils.h"

#include <QString>

#include <cstdint>

class TGraphic;
class TQvThumbList;
class TUserParams;

// A rectangle of inches.
struct TPrintRect {
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;

    void SetBounds(float X, float Y, float W, float H)
    {
        Left = X;
        Top = Y;
        Right = X + W;
        Bottom = Y + H;
    }
    float Width() const { return Right - Left; }
    float Height() const { return Bottom - Top; }
};

// The facts of a printed picture's file, for the header and footer macros.
struct TPrintPreviewFileInfo {
    QString FileName;  // full path
    TDateTime FileDate = 0;
    int64_t FileSize = 0;
};

// The screen's logical pixels per inch (96 without a screen).
int ScreenPixelsPerInch();

// The current printer's geometry (platform/printing), read afresh at every query. The queries are
// virtual so that layout tables can be checked on a fixed paper as well.
class TPrinterPageParams : public TObject {
public:
    const char* className() const override { return "TPrinterPageParams"; }

    virtual int LogPixelsX() const;
    virtual int LogPixelsY() const;
    virtual float PaperWidth() const;
    virtual float PaperHeight() const;
    virtual float PrintableWidth() const;
    virtual float PrintableHeight() const;
    // The unprintable margin at the left and at the top.
    virtual float OffsetX() const;
    virtual float OffsetY() const;
};

// Turns the settings, the printer geometry and a picture or a thumbnail collection into
// rectangles on the paper. Its user links PrinterPageParams and UserParams, sets Graphic or
// Thumbnails, FileInfo, PageCount and PageIndex, then asks. A query whose reference is missing
// raises Exception with the message naming it. Owns nothing.
class TGraphicPageParams : public TObject {
public:
    const char* className() const override { return "TGraphicPageParams"; }

    TPrinterPageParams* PrinterPageParams = nullptr;
    TUserParams* UserParams = nullptr;
    TGraphic* Graphic = nullptr;
    TQvThumbList* Thumbnails = nullptr;
    TPrintPreviewFileInfo FileInfo;
    int PageCount = 0;
    int PageIndex = 0;  // 0-based

    // Replaces the macros for FileInfo, PageIndex and PageCount. Inserted values are never
    // expanded again.
    QString ExpandMacros(const QString& Text) const;
    // The item's file name without its folder, and without its extension unless
    // ThumbPrintExtensions.
    QString GetThumbFileName(int Index) const;
    void GetImageRect(TPrintRect& Rect) const;
    int GetThumbPage(int Index) const;
    void GetThumbImageRect(int Index, TPrintRect& Rect) const;
    void GetThumbCaptionRect(int Index, TPrintRect& Rect) const;
    // The height of one caption line.
    float GetThumbCaptionHeight(int Index) const;
    void GetHeaderRect(TPrintRect& Rect) const;
    void GetFooterRect(TPrintRect& Rect) const;
    // Moves a rectangle from paper coordinates into the printable area's.
    void PaperToPrintable(const TPrintRect& Rect, TPrintRect& Result) const;

private:
    struct TThumbCell {
        float X, Y, W, H;
        int Page;
    };
    void CheckUserParams() const;
    void CheckPrinterPageParams() const;
    void CheckThumbnails() const;
    TThumbCell GetThumbCell(int Index) const;
    void GetTextLineRect(const QString& Text, bool Header, TPrintRect& Rect) const;
};
