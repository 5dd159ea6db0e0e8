/*
 * Turns printer geometry, user settings and picture or thumbnail sizes into rectangles in inches
 * on the paper, and expands the header and footer macros. TPrinterPageParams divides the printer's
 * device-pixel rectangles by its resolution. TGraphicPageParams combines that with TUserParams,
 * with picture sizes converted at ScreenPixelsPerInch, and with measured texts. Thumbnail
 * rectangle and page queries go through GetThumbCell, which replays the grid from the first item,
 * so each query costs time in proportion to the index. Captions, the header and the footer are
 * measured after macro expansion, so their sizes depend on FileInfo, PageIndex, PageCount and the
 * current time.
 */
#include "viewer/printing/PrintPreviewParams.h"

#include "foundation/QvUtils/QvUtils.h"
#include "platform/printing/Printers.h"
#include "viewer/printing/PrintPreviewCommon.h"
#include "viewer/printing/PrintPreviewUserParams.h"
#include "viewer/printing/QvThumbList.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>

#include <cmath>
#include <utility>
#include <vector>

namespace {

// Space between a header or footer line and the printable area's edge, and around captions.
constexpr float TextLineGap = 0.059f;
// In inches, like every length here: a caption is inset by this much on each side of its widened
// cell.
constexpr float CaptionSideGap = 0.039f;

// Replaces every occurrence of Macro in the parts not yet inserted by an earlier replacement.
// A part is (text, inserted).
using TTextParts = std::vector<std::pair<QString, bool>>;

// Splits parts around each match. For "a&pb&p" with macro "&p" and value "7", the untouched part
// becomes a, 7, b, 7, and the 7s are marked inserted so later macros never look inside them. Parts
// already inserted pass through whole.
void ReplaceMacro(TTextParts& parts, const QString& Macro, const QString& Value)
{
    TTextParts result;
    for (const auto& [text, inserted] : parts) {
        if (inserted) {
            result.emplace_back(text, true);
            continue;
        }
        int from = 0;
        for (int at = text.indexOf(Macro, 0, Qt::CaseSensitive); at >= 0;
             at = text.indexOf(Macro, from, Qt::CaseSensitive)) {
            if (at > from)
                result.emplace_back(text.mid(from, at - from), false);
            result.emplace_back(Value, true);
            from = at + int(Macro.size());
        }
        // The tail after the last match; nothing is added when the text ends in the macro.
        if (from < text.size())
            result.emplace_back(text.mid(from), false);
    }
    parts = std::move(result);
}

// Dates and times follow the default locale's short or long format.
QString ShortDate(const QDateTime& when) { return QLocale().toString(when.date(), QLocale::ShortFormat); }
QString ShortTime(const QDateTime& when) { return QLocale().toString(when.time(), QLocale::ShortFormat); }
QString LongDate(const QDateTime& when) { return QLocale().toString(when.date(), QLocale::LongFormat); }
QString LongTime(const QDateTime& when) { return QLocale().toString(when.time(), QLocale::LongFormat); }

} // namespace

int ScreenPixelsPerInch()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 96;
    // The logical DPI is rounded; a missing screen or a nonpositive value falls back to 96.
    const int ppi = int(std::lround(screen->logicalDotsPerInch()));
    return ppi > 0 ? ppi : 96;
}

// ---- Printer geometry --------------------------------------------------------------------------

int TPrinterPageParams::LogPixelsX() const { return Printer()->Resolution(); }
int TPrinterPageParams::LogPixelsY() const { return Printer()->Resolution(); }
// Device pixels are divided by the one resolution used for both axes: a paper 5100 pixels wide at
// 600 dpi is 8.5 inches.
float TPrinterPageParams::PaperWidth() const { return float(Printer()->PaperRect().width()) / float(LogPixelsX()); }
float TPrinterPageParams::PaperHeight() const { return float(Printer()->PaperRect().height()) / float(LogPixelsY()); }
float TPrinterPageParams::PrintableWidth() const
{
    return float(Printer()->PrintableRect().width()) / float(LogPixelsX());
}
float TPrinterPageParams::PrintableHeight() const
{
    return float(Printer()->PrintableRect().height()) / float(LogPixelsY());
}
float TPrinterPageParams::OffsetX() const { return float(Printer()->PrintableRect().left()) / float(LogPixelsX()); }
float TPrinterPageParams::OffsetY() const { return float(Printer()->PrintableRect().top()) / float(LogPixelsY()); }

// ---- Checks ------------------------------------------------------------------------------------

void TGraphicPageParams::CheckUserParams() const
{
    if (!UserParams)
        throw Exception(QStringLiteral("UserParams reference is null."));
}

void TGraphicPageParams::CheckPrinterPageParams() const
{
    if (!PrinterPageParams)
        throw Exception(QStringLiteral("PrinerPageParams reference is null."));
}

void TGraphicPageParams::CheckThumbnails() const
{
    if (!Thumbnails)
        throw Exception(QStringLiteral("Thumbnail collection reference is null."));
}

// ---- Macros ------------------------------------------------------------------------------------

QString TGraphicPageParams::ExpandMacros(const QString& Text) const
{
    // Order matters. The file macros go first, so "&fp" or "&fD" are consumed before "&p" or "&D"
    // could match inside them, and "&&" goes last. Matching is case-sensitive, so "Page &p of &P"
    // with PageIndex 2 and PageCount 5 gives "Page 3 of 5". Without a FileName the file macros
    // stay as typed.
    TTextParts parts{{Text, false}};
    if (!FileInfo.FileName.isEmpty()) {
        const QDateTime fileDate = DateTimeToQDateTime(FileInfo.FileDate);
        ReplaceMacro(parts, QStringLiteral("&fn"), QFileInfo(FileInfo.FileName).fileName());
        ReplaceMacro(parts, QStringLiteral("&fp"), FileInfo.FileName);
        ReplaceMacro(parts, QStringLiteral("&fs"), FormatFileSizeKB(FileInfo.FileSize));
        ReplaceMacro(parts, QStringLiteral("&fd"), ShortDate(fileDate));
        ReplaceMacro(parts, QStringLiteral("&ft"), ShortTime(fileDate));
        ReplaceMacro(parts, QStringLiteral("&fD"), LongDate(fileDate));
        ReplaceMacro(parts, QStringLiteral("&fT"), LongTime(fileDate));
    }
    ReplaceMacro(parts, QStringLiteral("&p"), QString::number(PageIndex + 1));
    ReplaceMacro(parts, QStringLiteral("&P"), QString::number(PageCount));
    // One clock reading serves all four date and time macros, so they agree with each other.
    const QDateTime now = QDateTime::currentDateTime();
    ReplaceMacro(parts, QStringLiteral("&d"), ShortDate(now));
    ReplaceMacro(parts, QStringLiteral("&t"), ShortTime(now));
    ReplaceMacro(parts, QStringLiteral("&D"), LongDate(now));
    ReplaceMacro(parts, QStringLiteral("&T"), LongTime(now));
    ReplaceMacro(parts, QStringLiteral("&&"), QStringLiteral("&"));
    QString result;
    for (const auto& part : parts)
        result += part.first;
    return result;
}

QString TGraphicPageParams::GetThumbFileName(int Index) const
{
    CheckThumbnails();
    const QString name = QFileInfo(Thumbnails->Items(Index)->FileName).fileName();
    if (UserParams && UserParams->ThumbPrintExtensions())
        return name;
    // The test dot > 0 keeps a name whose only dot is its first character whole: "a.b.jpg" gives
    // "a.b", while ".hidden" stays as it is.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// ---- Picture -----------------------------------------------------------------------------------

void TGraphicPageParams::GetImageRect(TPrintRect& Rect) const
{
    CheckUserParams();
    CheckPrinterPageParams();
    if (!Graphic)
        throw Exception(QStringLiteral("Graphic reference is null."));
    // Picture pixels become inches at screen resolution, so a 96-pixel side is one inch at 96 dpi.
    const float ppi = float(ScreenPixelsPerInch());
    float X = 0, Y = 0;
    float W = float(Graphic->Width()) / ppi;
    float H = float(Graphic->Height()) / ppi;
    const float paperW = PrinterPageParams->PaperWidth();
    const float paperH = PrinterPageParams->PaperHeight();
    // Mode 0 fits the picture into the margins, and mode 1 uses Zoom and the user's position. Any
    // other mode places the picture unscaled at the paper's top left corner.
    if (UserParams->Mode() == 0) {
        const float margins = UserParams->FMargins();
        const float availW = paperW - 2 * margins;
        const float availH = paperH - 2 * margins;
        // No room, or a picture without area: nothing to place.
        if (availW <= 0 || availH <= 0 || W <= 0 || H <= 0) {
            Rect.SetBounds(0, 0, 0, 0);
            return;
        }
        // Scales to the free width first, then shrinks to the free height if needed, keeping the
        // aspect ratio; small pictures grow too. Example: 8.5 x 11 paper with 1-inch margins
        // leaves 6.5 x 9. An 800 x 600 picture at 96 dpi is 8.33 x 6.25, becomes 6.5 x 4.875 and
        // is placed at 1, 3.06.
        float k = availW / W;
        H = k * H;
        W = availW;
        if (H > availH) {
            k = availH / H;
            W = k * W;
            H = availH;
        }
        X = (paperW - W) / 2;
        Y = (paperH - H) / 2;
    } else if (UserParams->Mode() == 1) {
        // Zoom is a percentage: 150 makes a 2-inch side 3 inches. Left and Top are used only when
        // the matching center switch is off.
        W = float(UserParams->Zoom()) * W / 100;
        H = float(UserParams->Zoom()) * H / 100;
        X = UserParams->CenterHorz() ? (paperW - W) / 2 : UserParams->Left();
        Y = UserParams->CenterVert() ? (paperH - H) / 2 : UserParams->Top();
    }
    Rect.SetBounds(X, Y, W, H);
}

// ---- Thumbnail sheets --------------------------------------------------------------------------

TGraphicPageParams::TThumbCell TGraphicPageParams::GetThumbCell(int Index) const
{
    CheckUserParams();
    CheckPrinterPageParams();
    CheckThumbnails();
    const float ppi = float(ScreenPixelsPerInch());
    const TQvThumbItem* item = Thumbnails->Items(Index);
    // The sheet assumes cells of one size: the asked item's.
    const float CW = float(item->Width) / ppi * float(UserParams->ThumbZoom()) / 100;
    const float CH = float(item->Height) / ppi * float(UserParams->ThumbZoom()) / 100;
    // maxX and maxY are the paper's far edges less the margin; a cell may reach them but not cross
    // them.
    const float m = UserParams->ThumbMargins();
    const float maxX = PrinterPageParams->PaperWidth() - m;
    const float maxY = PrinterPageParams->PaperHeight() - m;
    float X = m, Y = m;
    int page = 0;
    // Replays the grid from item 0. Each step moves one cell right, wraps to the next row when the
    // cell would cross maxX, and starts a new page at the top when the row would cross maxY. With
    // 8.5-inch paper, margin 1, CW 1.5 and ThumbHorz 1, cells sit at X 1, 3.5 and 6, and the
    // fourth cell wraps.
    for (int i = 0; i < Index; ++i) {
        X = X + CW + UserParams->ThumbHorz();
        if (X + CW > maxX) {
            X = m;
            Y = Y + CH + UserParams->ThumbVert();
            if (Y + CH > maxY) {
                Y = m;
                ++page;
            }
        }
    }
    // Page is 0-based, counted from the first sheet.
    return {X, Y, CW, CH, page};
}

int TGraphicPageParams::GetThumbPage(int Index) const
{
    return GetThumbCell(Index).Page;
}

void TGraphicPageParams::GetThumbImageRect(int Index, TPrintRect& Rect) const
{
    const TThumbCell cell = GetThumbCell(Index);
    const float ppi = float(ScreenPixelsPerInch());
    // The image's own size at the same zoom, decoded from the item's stream. The image is centered
    // in the cell and may be smaller than the cell.
    const float IW = float(Thumbnails->ImageWidth(Index)) / ppi * float(UserParams->ThumbZoom()) / 100;
    const float IH = float(Thumbnails->ImageHeight(Index)) / ppi * float(UserParams->ThumbZoom()) / 100;
    Rect.SetBounds(cell.X + (cell.W - IW) / 2, cell.Y + (cell.H - IH) / 2, IW, IH);
}

float TGraphicPageParams::GetThumbCaptionHeight(int Index) const
{
    CheckThumbnails();
    const QString text = ExpandMacros(GetThumbFileName(Index));
    // Measured in the caption font after macro expansion, in screen pixels, then converted to
    // inches.
    return float(MeasureText(CaptionFontName(), CaptionFontPoints, text).height()) / float(ScreenPixelsPerInch());
}

void TGraphicPageParams::GetThumbCaptionRect(int Index, TPrintRect& Rect) const
{
    const TThumbCell cell = GetThumbCell(Index);
    const float LH = GetThumbCaptionHeight(Index);
    const float horz = UserParams->ThumbHorz();
    // The caption starts TextLineGap below the cell. It spans the cell plus half the gap to each
    // neighbour, less CaptionSideGap on each side, and is two lines tall.
    Rect.SetBounds(cell.X - horz / 2 + CaptionSideGap, cell.Y + cell.H + TextLineGap,
                   cell.W + horz - 2 * CaptionSideGap, 2 * LH);
}

// ---- Header and footer -------------------------------------------------------------------------

void TGraphicPageParams::GetTextLineRect(const QString& Text, bool Header, TPrintRect& Rect) const
{
    CheckUserParams();
    CheckPrinterPageParams();
    const float ppi = float(ScreenPixelsPerInch());
    // The header and the footer both use the header font, measured after macro expansion.
    const QSizeF size = MeasureText(HeaderFontName(), HeaderFontPoints, ExpandMacros(Text));
    const float W = float(size.width()) / ppi;
    const float H = float(size.height()) / ppi;
    // Centered on the paper's width. The header sits TextLineGap below the printable area's top;
    // the footer's bottom sits TextLineGap above the printable area's bottom.
    const float X = (PrinterPageParams->PaperWidth() - W) / 2;
    const float Y = Header ? PrinterPageParams->OffsetY() + TextLineGap
                           : PrinterPageParams->OffsetY() + PrinterPageParams->PrintableHeight() - H - TextLineGap;
    Rect.SetBounds(X, Y, W, H);
}

void TGraphicPageParams::GetHeaderRect(TPrintRect& Rect) const
{
    CheckUserParams();
    GetTextLineRect(UserParams->HeaderText(), true, Rect);
}

void TGraphicPageParams::GetFooterRect(TPrintRect& Rect) const
{
    CheckUserParams();
    GetTextLineRect(UserParams->FooterText(), false, Rect);
}

void TGraphicPageParams::PaperToPrintable(const TPrintRect& Rect, TPrintRect& Result) const
{
    CheckPrinterPageParams();
    const float dx = PrinterPageParams->OffsetX();
    const float dy = PrinterPageParams->OffsetY();
    // Only the position shifts; width and height stay. A rectangle at paper left 1 with OffsetX
    // 0.25 starts at 0.75 in printable coordinates.
    Result = {Rect.Left - dx, Rect.Top - dy, Rect.Right - dx, Rect.Bottom - dy};
}
