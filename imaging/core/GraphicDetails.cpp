/*
 * Builds the status-bar texts for a picture and its file, and makes resized copies of pictures.
 * GetPictureInfoTexts queries optional interfaces on the graphic and joins the parts with
 * AppendPart and JoinLines, so a missing part leaves no stray separator. CreateResizedJpeg hands a
 * new JPEG picture to ResizeIntoDib, which sizes the target from the source's reported size,
 * composes transparent sources over the background, then draws them plainly or anti-aliased.
 * LoadFittedBitmap loads through LoadPictureForFittedCopy and fits the picture into a 24-bit
 * bitmap. For a JPEG decoded reduced, both paths fit by UnreducedSize, so the copy gets the size
 * it would have from the whole picture.
 */
#include "imaging/core/GraphicDetails.h"

#include "imaging/resample/QvGraphicAntiAliasingV2.h"
#include "imaging/core/QvGraphicRegistry.h"
#include "imaging/core/QvGraphicUtils.h"
#include "imaging/codecs/QvJpegGraphic.h"
#include "platform/vcl/Classes.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <memory>

namespace {

// Background value meaning "leave unfilled": FillBackground and ComposeOverBackground both return
// at once on it.
constexpr TColor NoBackgroundColor = 0x1FFFFFFF;
const QString Bullet = QString(QChar(0x2022)); // the bullet of Windows-1252 (149)

template <class I> ComPtr<I> GraphicInterface(TGraphic* Graphic)
{
    return QueryGraphicInterface<I>(GraphicAsUnknown(Graphic));
}

// "%.3g" that switches to a whole number where the C format would print an exponent (values of
// 1000 and more after rounding to three digits).
QString ThreeSignificantDigits(double value)
{
    // 977.5 gives "978", but 1000.4 gives "1e+03" under 'g', so it is rounded to "1000" instead.
    QString text = QString::number(value, 'g', 3);
    if (text.contains(QLatin1Char('e')))
        text = QString::number(std::round(value), 'f', 0);
    return text;
}

// The user's short date and long time, without the time-zone name some locales append.
QString FileDateText(TDateTime value)
{
    const QLocale locale;
    const QDateTime when = DateTimeToQDateTime(value);
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Dropping every 't' removes the time-zone placeholder, so "h:mm:ss AP t" becomes "h:mm:ss
    // AP", with trimmed() taking off the space left behind.
    timeFormat.remove(QLatin1Char('t'));
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(when.time(), timeFormat.trimmed());
}

QString FileInfoText(const QString& FileName, TDateTime FileDate, int64_t FileSize)
{
    const QFileInfo info(FileName);
    QString text = info.fileName() + QStringLiteral("   ");
    // A file that no longer exists keeps its name but shows no size or date.
    if (!info.exists())
        return text + QStringLiteral("(no data...)");
    return text + QLatin1Char('(') + FormatByteSize(FileSize) + QLatin1Char(' ') + Bullet + QLatin1Char(' ')
        + FileDateText(FileDate) + QLatin1Char(')');
}

QString FramesText(TGraphic* Graphic)
{
    auto frames = GraphicInterface<IMultiFrameGraphic>(Graphic);
    // An empty text for one frame or no frame interface means AppendPart adds nothing to the
    // details.
    if (!frames || frames->GetFrameCount() <= 1)
        return {};
    const QString word = IsAnimatable(Graphic) ? QStringLiteral("frames") : QStringLiteral("pages");
    if (IsAnimating(Graphic))
        return Format(QStringLiteral("%d %s"), { frames->GetFrameCount(), word });
    // The frame index counts from 0, so index 1 of 5 reads "2 of 5 pages".
    return Format(QStringLiteral("%d of %d %s"), { frames->GetFrameIndex() + 1, frames->GetFrameCount(), word });
}

void FillBackground(TCanvas* Canvas, const TRect& Rect, TColor BackgroundColor)
{
    if (BackgroundColor == NoBackgroundColor)
        return;
    Canvas->Brush().Color = BackgroundColor;
    Canvas->FillRect(Rect);
}

bool HasAlphaChannel(IUnknown* Graphic)
{
    auto capabilities = QueryGraphicInterface<IGraphicCapabilities>(Graphic);
    auto lines = QueryGraphicInterface<IScanLineSupport>(Graphic);
    // Alpha counts only when the capability flag is set and the lines are 32 bits; a 24-bit
    // picture with the flag is not blended.
    return capabilities && HasGraphicCapability(capabilities->GetCapabilities(), gcAlphaChannel) && lines
        && lines->GetBitsPerPixel() == 32;
}

bool IsTransparent(IUnknown* Graphic)
{
    auto transparency = QueryGraphicInterface<IGraphicTransparency>(Graphic);
    return transparency && transparency->GetTransparent();
}

// Source composed over the background at its own size, opaque; false when it needs no composing.
bool ComposeOverBackground(IGraphic* Source, TColor BackgroundColor, TQvBitmap& Composed)
{
    if (BackgroundColor == NoBackgroundColor)
        return false;
    const bool alpha = HasAlphaChannel(Source);
    if (!alpha && !IsTransparent(Source))
        return false;
    Composed.SetPixelFormat(TPixelFormat::pf32bit);
    Composed.SetSize(Source->GetWidth(), Source->GetHeight());
    TCanvasLock lock(Composed.Canvas());
    const TRect whole = Rect(0, 0, Composed.Width(), Composed.Height());
    FillBackground(Composed.Canvas(), whole, BackgroundColor);
    // Alpha pictures are blended per pixel; pictures that are only transparent draw themselves, so
    // their transparent colour lets the fill show through.
    if (alpha)
        DrawAlphaBlended(Composed.Canvas(), 0, 0, Source);
    else
        Source->DrawToDC(Composed.Canvas()->Handle(), whole);
    // All alpha is set to 255 so the composed copy is opaque and is not blended a second time when
    // drawn into the target.
    SetAlphaChannel(Composed.AsUnknown(), 255);
    return true;
}

// The size a picture stands for: a JPEG picture loaded reduced for a resized copy stands for its
// file's whole picture.
TSize ReportedSize(IGraphic* Graphic)
{
    if (auto* jpeg = dynamic_cast<TQvJpegGraphic*>(Graphic))
        return jpeg->UnreducedSize();
    return TSize{Graphic->GetWidth(), Graphic->GetHeight()};
}

} // namespace

QString ColorCountText(uint32_t Count)
{
    if (Count == 0)
        return {};
    // 16,777,216 is 2^24, which BitDepthText(24) produces.
    if (Count == 16777216u)
        return QStringLiteral("True color");
    if (Count == 0xFFFFFFFFu)
        return QStringLiteral("True color-32bit");
    return Format(QStringLiteral("%d colors"), { qulonglong(Count) });
}

QString BitDepthText(int BitsPerPixel)
{
    if (BitsPerPixel >= 32)
        return ColorCountText(0xFFFFFFFFu);
    if (BitsPerPixel <= 0)
        return ColorCountText(0);
    // For 1 to 31 bits the count is 2^bits, e.g. 8 bits gives "256 colors".
    return ColorCountText(uint32_t(1) << BitsPerPixel);
}

QString PngBitsText(IPngInfo* PngInfo)
{
    return Format(QStringLiteral("%d bits/pixel"), { PngInfo->GetBitDepth() * PngInfo->GetChannelCount() });
}

QString FormatByteSize(int64_t Size)
{
    const double s = double(Size);
    // The thresholds are decimal while the divisors are binary, so each unit stays below 1000:
    // 999,999 bytes is "977KB", and 1,000,000 bytes is "0.954MB".
    if (s < 1024)
        return Format(QStringLiteral("%.0n bytes"), { s });
    if (s < 1000000.0)
        return ThreeSignificantDigits(s / 1024) + QStringLiteral("KB");
    if (s < 1000000000.0)
        return ThreeSignificantDigits(s / 1048576.0) + QStringLiteral("MB");
    // This limit is 1024 GB, so values from 1000 up to 1023.9 GB rely on ThreeSignificantDigits'
    // whole-number fallback, e.g. "1024GB".
    if (s < 1024.0 * 1073741824.0)
        return ThreeSignificantDigits(s / 1073741824.0) + QStringLiteral("GB");
    return ThreeSignificantDigits(s / (1024.0 * 1073741824.0)) + QStringLiteral("TB");
}

QString AppendPart(const QString& Base, const QString& Part, const QString& Separator)
{
    // Empty parts are skipped and an empty base takes no leading separator, so "" + "a" gives "a",
    // not ", a".
    if (Part.isEmpty())
        return Base;
    if (Base.isEmpty())
        return Part;
    return Base + Separator + Part;
}

QString JoinLines(const QString& Base, const TStrings* Lines, const QString& Separator)
{
    QString text = Base;
    // A null Lines leaves Base unchanged.
    for (int i = 0; Lines && i < Lines->Count(); ++i)
        text = text.isEmpty() ? Lines->Strings(i) : text + Separator + Lines->Strings(i);
    return text;
}

bool IsAnimatable(TGraphic* Graphic)
{
    return bool(GraphicInterface<IGraphicAnimation>(Graphic));
}

bool IsAnimating(TGraphic* Graphic)
{
    auto animation = GraphicInterface<IGraphicAnimation>(Graphic);
    return animation && animation->GetAnimate();
}

void GetPictureInfoTexts(const QString& FileName, TGraphic* Graphic, int ZoomPercent, TDateTime FileDate,
    int64_t FileSize, QString& FileText, QString& ImageText, QString& FormatText, QString& DetailsText)
{
    FileText.clear();
    ImageText.clear();
    FormatText.clear();
    DetailsText.clear();
    // The outputs are cleared first, so this early return leaves all four empty.
    if (FileName.isEmpty() || !Graphic || Graphic->Empty())
        return;
    const QString separator = QStringLiteral(", ");
    FileText = FileInfoText(FileName, FileDate, FileSize);
    // The size shown is the graphic's loaded size, not ReportedSize.
    ImageText = Format(QStringLiteral("%dx%d"), { Graphic->Width(), Graphic->Height() });
    FormatText = QFileInfo(FileName).suffix().toUpper();
    // PNG bits take precedence over the source bit depth; only one of them is appended.
    if (auto png = GraphicInterface<IPngInfo>(Graphic))
        ImageText = AppendPart(ImageText, PngBitsText(png.Get()), separator);
    else if (auto depth = GraphicInterface<ISourceBitDepth>(Graphic))
        ImageText = AppendPart(ImageText, BitDepthText(depth->GetSourceBitDepth()), separator);
    DetailsText = AppendPart(DetailsText, FramesText(Graphic), separator);
    if (auto info = GraphicInterface<IGraphicInfo>(Graphic)) {
        // The graphic's own format name replaces the upper-cased file extension.
        FormatText = info->GetFormatName();
        DetailsText = JoinLines(DetailsText, info->GetFormatDetails(), separator);
    }
    // The zoom goes last, giving e.g. "800x600, True color, 50%".
    if (ZoomPercent != -1)
        ImageText = AppendPart(ImageText, QString::number(ZoomPercent) + QLatin1Char('%'), separator);
}

void ResizeIntoDib(IGraphic* Source, IGraphic* Target, bool Resize, int MaxWidth, int MaxHeight, TColor BackgroundColor,
    bool AntiAlias)
{
    // Both interfaces are checked before anything is created, so a failing target is left
    // untouched.
    auto newImage = QueryGraphicInterface<INewImageSupport>(Target);
    if (!newImage)
        throw Exception(QStringLiteral("Graphic object must implement INewImageSupport"));
    auto drawable = QueryGraphicInterface<IDrawableGraphic>(Target);
    if (!drawable)
        throw Exception(QStringLiteral("Graphic object must implement IDrawableGraphic"));
    const TSize size = ReportedSize(Source);
    // Without Resize the bounds become the source's own reported size, so the fit is 1:1.
    if (!Resize) {
        MaxWidth = size.cx;
        MaxHeight = size.cy;
    }
    TRect fit;
    CalcFitRectByFlags(size.cx, size.cy, MaxWidth, MaxHeight, 0x0A, fit);
    // The target's new image has exactly the fitted size, so drawing fills it edge to edge.
    newImage->CreateImage(fit.Width(), fit.Height(), 0);

    TQvBitmap composed;
    IGraphic* drawn = Source;
    // Drawing the composed, opaque copy keeps the resampler from mixing in the colour of the
    // source's transparent pixels.
    if (ComposeOverBackground(Source, BackgroundColor, composed))
        drawn = &composed;
    TCanvas* canvas = drawable->GetCanvas();
    TCanvasLock lock(canvas);
    const TRect whole = Rect(0, 0, fit.Width(), fit.Height());
    FillBackground(canvas, whole, BackgroundColor);
    if (AntiAlias)
        DrawAntiAliasedQuality(canvas, whole, drawn, TResampleFilter::rfLanczos3);
    else
        drawn->DrawToDC(canvas->Handle(), whole);
}

TQvJpegGraphic* CreateResizedJpeg(TGraphic* Graphic, bool Resize, int MaxWidth, int MaxHeight, TColor BackgroundColor,
    uint8_t Quality, bool AntiAlias)
{
    auto source = GraphicInterface<IGraphic>(Graphic);
    if (!source)
        throw Exception(QStringLiteral("Graphic object (%s) must implement IGraphic"),
            { Graphic ? QString::fromLatin1(Graphic->className()) : QStringLiteral("nil") });
    // The unique_ptr frees the JPEG if ResizeIntoDib throws; release hands ownership to the caller
    // only on success.
    auto jpeg = std::make_unique<TQvJpegGraphic>();
    jpeg->SetQuality(Quality);
    ResizeIntoDib(source.Get(), jpeg.get(), Resize, MaxWidth, MaxHeight, BackgroundColor, AntiAlias);
    return jpeg.release();
}

void LoadPictureForFittedCopy(TPicture& Picture, const QString& FileName, int MaxWidth, int MaxHeight, bool AntiAlias)
{
    // The reduced decode is used only for JPEG files drawn anti-aliased; other files load whole
    // through the picture.
    if (AntiAlias && GraphicClassForFile(FileName) == GraphicClassOf<TQvJpegGraphic>()) {
        auto jpeg = std::make_unique<TQvJpegGraphic>();
        // The fitted load size is set before LoadFromFile, because the decode size is chosen
        // during the load.
        jpeg->SetFittedLoadSize(TSize{MaxWidth, MaxHeight});
        jpeg->LoadFromFile(FileName);
        // The picture takes ownership of the JPEG, which is released from the unique_ptr only at
        // that point.
        Picture.AdoptGraphic(jpeg.release());
        return;
    }
    Picture.LoadFromFile(FileName);
}

TBitmap* LoadFittedBitmap(const QString& FileName, int MaxWidth, int MaxHeight, TColor BackgroundColor, bool AntiAlias)
{
    TPicture picture;
    LoadPictureForFittedCopy(picture, FileName, MaxWidth, MaxHeight, AntiAlias);
    TSize size{picture.Width(), picture.Height()};
    // A reduced JPEG reports its whole size, so the fit matches what an unreduced load would give.
    if (auto* jpeg = dynamic_cast<TQvJpegGraphic*>(picture.Graphic()))
        size = jpeg->UnreducedSize();
    TRect fit;
    CalcFitRect(size.cx, size.cy, MaxWidth, MaxHeight, false, true, false, true, fit);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    bitmap->SetSize(fit.Width(), fit.Height());
    // A zero-sized fit returns the empty bitmap before the canvas is locked or drawn on.
    if (bitmap->Empty())
        return bitmap.release();
    TCanvasLock lock(bitmap->Canvas());
    const TRect whole = Rect(0, 0, fit.Width(), fit.Height());
    FillBackground(bitmap->Canvas(), whole, BackgroundColor);
    if (AntiAlias)
        DrawGraphicAntiAliased(bitmap->Canvas(), whole, picture.Graphic(), TResampleFilter::rfLanczos3);
    else
        bitmap->Canvas()->StretchDraw(whole, picture.Graphic());
    return bitmap.release();
}
