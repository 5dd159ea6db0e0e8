/*
 * Holds a picture's pixels in a TQvDibImage that other pictures may share. Every swap of that
 * reference goes through ReplaceImage under g_imageLock, and each writing entry point calls
 * Unshare before writing. Building, assigning and rotating run between BeginUpdate and EndUpdate,
 * so nested work reports a single change when the outermost update closes. Draw picks one of three
 * paths: plain drawing for non-32-bit images, optional downscaling through a TInternalGraphic that
 * reads without unsharing, and alpha blending when the format and transparency ask for it.
 */
#include "imaging/core/QvDibGraphic.h"

#include "imaging/resample/QvGraphicAntiAliasingNG.h"
#include "imaging/resample/QvGraphicAntiAliasingV2.h"
#include "imaging/core/QvGraphicUtils.h"

#include <QPainter>

#include <cstring>
#include <mutex>

namespace {

// Inches in one metre, the inverse of 0.0254.
constexpr double kInchesPerMetre = 39.37007874015748;

// Guards every exchange of a picture's image reference.
std::mutex g_imageLock;

// Each call makes a new empty image, so cleared pictures share nothing with each other.
std::shared_ptr<TQvDibImage> EmptyImage() { return std::make_shared<TQvDibImage>(); }

// Turns the stored pixels-per-metre into dots per inch: 3780 gives 96. Zero, negative or
// out-of-range input gives 0, meaning no resolution.
uint16_t DpiFromPelsPerMeter(int pelsPerMeter)
{
    if (pelsPerMeter <= 0)
        return 0;
    const int64_t dpi = Round(pelsPerMeter / kInchesPerMetre);
    return dpi < 0 || dpi > 65535 ? 0 : uint16_t(dpi);
}

// Reads a picture's pixels for the resamplers and blending without unsharing it and without
// recursing into its own Draw: its DrawToDC is the plain, unsmoothed drawing.
class TInternalGraphic : public ComObject<IScanLineSupport, IGraphic> {
public:
    // Borrows the picture and does not own it, so it must not outlive the Draw call that makes it.
    explicit TInternalGraphic(TQvDibGraphic* graphic) : graphic_(graphic) {}
    // Reads through ConstScanLine, so resampling a shared image does not copy it.
    void* GetScanLine(int Row) override { return const_cast<void*>(graphic_->ConstScanLine(Row)); }
    int GetBitsPerPixel() override { return graphic_->GetBitsPerPixel(); }
    int GetWidth() override { return graphic_->Width(); }
    int GetHeight() override { return graphic_->Height(); }
    IGraphicSite* GetSite() override { return graphic_->GetSite(); }
    void SetSite(IGraphicSite* Site) override { graphic_->SetSite(Site); }
    // Always draws fast and plain, so a resampler drawing its source cannot re-enter the picture's
    // smoothed, blended Draw.
    void DrawToDC(HDC DC, const TRect& Rect) override { graphic_->DrawPlain(DC, Rect, true); }
    bool GetEmpty() override { return graphic_->Empty(); }
    void Clear() override { graphic_->Clear(); }
    void Assign(IGraphic* Source) override { graphic_->Assign(Source); }

protected:
    // For IGraphicObject it hands out its IGraphic face; any other id is answered false here.
    bool QueryOtherInterface(REFIID iid, void** object) override
    {
        if (iid == IGraphicObject::IID) {
            *object = static_cast<IGraphic*>(this);
            return true;
        }
        return false;
    }

private:
    TQvDibGraphic* graphic_;
};

} // namespace

TAntiAliasingType ResolveAntiAliasingType(TAntiAliasingType Type, int PictureWidth, int PictureHeight, int Width,
                                          int Height)
{
    // Only atSmart is resolved; every other type is returned as given.
    if (Type != TAntiAliasingType::atSmart)
        return Type;
    // Areas are in units of 2^20 pixels. A 1920 x 1080 source gives 1.98 and so atFast, while 800
    // x 600 into 200 x 150 gives 0.46 and 0.03 and so atQuality.
    const double sourceArea = double(PictureWidth) * PictureHeight / 1048576.0;
    const double targetArea = double(Width) * Height / 1048576.0;
    return sourceArea > 0.75 || targetArea > 0.2 ? TAntiAliasingType::atFast : TAntiAliasingType::atQuality;
}

// Makes this class TPicture's class for CF_BITMAP.
void InitializeQvDibGraphic() { TPicture::RegisterClipboardFormat(CF_BITMAP, GraphicClassOf<TQvDibGraphic>()); }

void FinalizeQvDibGraphic() { TPicture::UnregisterGraphicClass(GraphicClassOf<TQvDibGraphic>()); }

// image_ starts as an empty image and is never null afterwards, so members dereference it without
// checks.
TQvDibGraphic::TQvDibGraphic() : image_(EmptyImage()) {}

TQvDibGraphic::~TQvDibGraphic()
{
    // The reference is dropped under the same lock as every other exchange, so a reader copying it
    // from another picture never sees it half released.
    std::lock_guard lock(g_imageLock);
    image_.reset();
}

// Without reference counting, no AddRef is done before handing out a pointer.
HRESULT TQvDibGraphic::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    // All four ids get the IDrawableGraphic face, which is also the one AsUnknown returns.
    if (iid == IUnknown::IID || iid == IGraphic::IID || iid == IGraphicObject::IID || iid == IDrawableGraphic::IID)
        *object = static_cast<IDrawableGraphic*>(this);
    else if (iid == IGraphicInfo::IID)
        *object = static_cast<IGraphicInfo*>(this);
    else if (iid == IGraphicCapabilities::IID)
        *object = static_cast<IGraphicCapabilities*>(this);
    else if (iid == IGraphicTransparency::IID)
        *object = static_cast<IGraphicTransparency*>(this);
    else if (iid == IAntiAliasing::IID)
        *object = static_cast<IAntiAliasing*>(this);
    else if (iid == IGraphicRotation::IID)
        *object = static_cast<IGraphicRotation*>(this);
    else if (iid == IScanLineSupport::IID)
        *object = static_cast<IScanLineSupport*>(this);
    else if (iid == INewImageSupport::IID)
        *object = static_cast<INewImageSupport*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}

QString TQvDibGraphic::InvalidImageMessage() const
{
    // className is virtual, so a derived format puts its own class name in the message.
    return QStringLiteral("%1: image is not valid").arg(QString::fromLatin1(className()));
}

// ---- Image references --------------------------------------------------------------------------

void TQvDibGraphic::ReplaceImage(std::shared_ptr<TQvDibImage> image)
{
    // Holds the old reference until after the lock is released, so freeing a large pixel buffer
    // never happens while other pictures wait on g_imageLock.
    std::shared_ptr<TQvDibImage> old;
    {
        std::lock_guard lock(g_imageLock);
        old = std::exchange(image_, std::move(image));
    }
    // The old image (when this was its last picture) goes outside the lock.
}

void TQvDibGraphic::Unshare()
{
    bool shared;
    {
        std::lock_guard lock(g_imageLock);
        // A count above one means another holder still has the image, so writing in place would
        // change it too.
        shared = image_.use_count() > 1;
    }
    if (shared)
        ReplaceImage(image_->Copy());
}

// ---- Notification ------------------------------------------------------------------------------

void TQvDibGraphic::EndUpdate()
{
    // Never drops below zero, so an extra EndUpdate still reports a change.
    if (updateCount_ > 0)
        --updateCount_;
    Changed();
}

void TQvDibGraphic::Changed()
{
    // Nested updates report nothing; only the outermost EndUpdate that brings the count to 0 does.
    if (updateCount_ != 0)
        return;
    // A site, when set, gets the notice in place of the TGraphic path.
    if (site_)
        site_->Changed();
    else
        TGraphic::Changed(this);
}

// ---- Assignment --------------------------------------------------------------------------------

void TQvDibGraphic::Assign(const TPersistent* Source)
{
    // A null source empties the picture and reports the change.
    if (!Source) {
        ReplaceImage(EmptyImage());
        Changed();
        return;
    }
    if (auto* dib = dynamic_cast<const TQvDibGraphic*>(Source)) {
        // Self-assignment leaves the image alone and reports no change.
        if (dib == this)
            return;
        // Only the image is shared: transparency, anti-aliasing type and site stay this picture's
        // own. The copy is taken under the lock because the source may be touched on another
        // thread.
        std::shared_ptr<TQvDibImage> shared;
        {
            std::lock_guard lock(g_imageLock);
            shared = dib->image_;
        }
        ReplaceImage(std::move(shared));
        Changed();
        return;
    }
    if (auto* graphic = dynamic_cast<const TGraphic*>(Source)) {
        // The update keeps the nested NewImage from reporting its own change, so only the drawn
        // result is announced.
        BeginUpdate();
        try {
            // Any other TGraphic becomes a 32-bit image of its size, which the source then draws
            // into through the image's canvas.
            NewImage(graphic->Width(), graphic->Height(), TDibPixelFormat::dpf32Bit, nullptr, 0, 0);
            // A zero-size source leaves an empty image, and then nothing is drawn.
            if (!image_->Empty())
                const_cast<TGraphic*>(graphic)->Draw(image_->Canvas(), Rect(0, 0, image_->Width(), image_->Height()));
        } catch (...) {
            // Closing the update before rethrowing keeps the count balanced, so later changes are
            // still reported.
            EndUpdate();
            throw;
        }
        EndUpdate();
        return;
    }
    if (auto* clipboard = dynamic_cast<const TClipboard*>(Source)) {
        LoadFromClipboardFormat(CF_BITMAP, clipboard->GetAsBitmap());
        return;
    }
    // Left to TGraphic for every other kind of source.
    TGraphic::Assign(Source);
}

void TQvDibGraphic::AssignTo(TPersistent* Dest) const
{
    if (auto* dib = dynamic_cast<TQvDibGraphic*>(Dest)) {
        // The destination shares this picture's image through Assign.
        dib->Assign(static_cast<const TPersistent*>(this));
        return;
    }
    // A null destination is named nil in the message.
    throw EDibGraphicException(QStringLiteral("Cannot assign a %s to a %s"),
                               {QString::fromLatin1(className()),
                                QString::fromLatin1(Dest ? Dest->className() : "nil")});
}

void TQvDibGraphic::Assign(IGraphic* Source)
{
    if (!Source) {
        // A null interface clears the picture, as Assign(nullptr) does.
        Clear();
        return;
    }
    BeginUpdate();
    try {
        // Like assigning a TGraphic, this makes a 32-bit copy whose pixels are drawn from the
        // source.
        NewImage(Source->GetWidth(), Source->GetHeight(), TDibPixelFormat::dpf32Bit, nullptr, 0, 0);
        if (!image_->Empty())
            CopyGraphicInto(Source, this, image_->Canvas()->Handle());
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TQvDibGraphic::Clear()
{
    ReplaceImage(EmptyImage());
    Changed();
}

// ---- Image building ----------------------------------------------------------------------------

void TQvDibGraphic::NewImage(int Width, int Height, TDibPixelFormat PixelFormat, const TLogPalette* Palette,
                             uint16_t XResolution, uint16_t YResolution)
{
    // Zero-fills the bits; NewUnclearedImage differs only in the clear flag.
    BuildImage(Width, Height, PixelFormat, Palette, XResolution, YResolution, true);
}

void TQvDibGraphic::NewUnclearedImage(int Width, int Height, TDibPixelFormat PixelFormat, const TLogPalette* Palette,
                                      uint16_t XResolution, uint16_t YResolution)
{
    BuildImage(Width, Height, PixelFormat, Palette, XResolution, YResolution, false);
}

void TQvDibGraphic::BuildImage(int Width, int Height, TDibPixelFormat PixelFormat, const TLogPalette* Palette,
                               uint16_t XResolution, uint16_t YResolution, bool clear)
{
    // The new image is built apart from image_, so other pictures sharing the current image are
    // never touched.
    BeginUpdate();
    try {
        auto image = std::make_shared<TQvDibImage>();
        try {
            image->NewImage(Width, Height, PixelFormat, Palette, XResolution, YResolution, InvalidImageMessage(),
                            clear);
        } catch (...) {
            // A failed build leaves the picture empty instead of keeping the old image, and the
            // outer catch still closes the update.
            ReplaceImage(EmptyImage());
            throw;
        }
        ReplaceImage(std::move(image));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TQvDibGraphic::CreateImage(int Width, int Height, int BitsPerPixel)
{
    // A bit count of 0 asks for a 32-bit image; any other count goes through
    // DibPixelFormatForBits.
    NewImage(Width, Height, BitsPerPixel == 0 ? TDibPixelFormat::dpf32Bit : DibPixelFormatForBits(BitsPerPixel),
             nullptr, 0, 0);
}

// ---- Properties --------------------------------------------------------------------------------

bool TQvDibGraphic::GetEmpty() const { return image_->Empty(); }
int TQvDibGraphic::GetWidth() const { return image_->Width(); }
int TQvDibGraphic::GetHeight() const { return image_->Height(); }
bool TQvDibGraphic::GetTransparent() const { return transparent_; }

void TQvDibGraphic::SetTransparent(bool Value)
{
    // Reports a change only when the value actually differs.
    if (Value != transparent_) {
        transparent_ = Value;
        Changed();
    }
}

void TQvDibGraphic::SetAntiAliasingType(TAntiAliasingType Value)
{
    if (Value != antiAliasingType_) {
        antiAliasingType_ = Value;
        Changed();
    }
}

// This base reads no stream, as its empty LoadFromStream shows.
bool TQvDibGraphic::CanLoadFromStream(TStream*) { return false; }

uint16_t TQvDibGraphic::XResolution() const { return DpiFromPelsPerMeter(image_->XPelsPerMeter()); }
uint16_t TQvDibGraphic::YResolution() const { return DpiFromPelsPerMeter(image_->YPelsPerMeter()); }

// ---- Pixel access ------------------------------------------------------------------------------

namespace {
// Scan lines out of range throw instead of returning a pointer outside the buffer.
[[noreturn]] void RowError(int row)
{
    throw EDibGraphicException(QStringLiteral("Scan line index out of range: %d"), {row});
}
} // namespace

uint8_t* TQvDibGraphic::Bits()
{
    // Unshares first, because the caller may write through the pointer.
    Unshare();
    return image_->Bits();
}

void* TQvDibGraphic::ScanLine(int Row)
{
    // The row is checked before Unshare, so a bad row throws without copying the image.
    if (Row < 0 || Row >= image_->Height())
        RowError(Row);
    Unshare();
    return image_->ScanLine(Row);
}

const void* TQvDibGraphic::ConstScanLine(int Row) const
{
    if (Row < 0 || Row >= image_->Height())
        RowError(Row);
    // Points into a possibly shared image, so callers must not write through it.
    return image_->ScanLine(Row);
}

namespace {
void CheckPixel(const TQvDibImage& image, int X, int Y)
{
    if (X < 0 || Y < 0 || X >= image.Width() || Y >= image.Height())
        throw EDibGraphicException(QStringLiteral("Pixel index out of range: %d, %d"), {X, Y});
}
// A format counts as a palette format exactly when it has a default palette.
bool Paletted(TDibPixelFormat format) { return DefaultDibPalette(format) != nullptr; }
} // namespace

uint8_t TQvDibGraphic::GetPixelIndex(int X, int Y) const
{
    if (!Paletted(PixelFormat()))
        throw EDibGraphicException(QStringLiteral("Image does not have palette"));
    CheckPixel(*image_, X, Y);
    // Palette indices fit in 8 bits, so the read value is narrowed to a byte.
    return uint8_t(image_->ReadPixel(image_->ScanLine(Y), X));
}

void TQvDibGraphic::SetPixelIndex(int X, int Y, uint8_t Index)
{
    if (!Paletted(PixelFormat()))
        throw EDibGraphicException(QStringLiteral("Image does not have palette"));
    CheckPixel(*image_, X, Y);
    Unshare();
    image_->WritePixel(image_->ScanLine(Y), X, Index);
}

uint32_t TQvDibGraphic::Pixels(int X, int Y) const
{
    CheckPixel(*image_, X, Y);
    if (Paletted(PixelFormat())) {
        // Looks the index up in the palette: red 0x12, green 0x34, blue 0x56 give 0x123456.
        const TPaletteEntry& e = image_->Palette().palPalEntry[GetPixelIndex(X, Y)];
        return uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue;
    }
    // True-colour pixels return their stored value as it stands.
    return image_->ReadPixel(image_->ScanLine(Y), X);
}

void TQvDibGraphic::SetPixels(int X, int Y, uint32_t Value)
{
    CheckPixel(*image_, X, Y);
    Unshare();
    if (Paletted(PixelFormat()))
        image_->WritePixel(image_->ScanLine(Y), X, image_->Converter()->Index(Value & 0xFFFFFF));
    else
        image_->WritePixel(image_->ScanLine(Y), X, Value);
}

TCanvas* TQvDibGraphic::GetCanvas()
{
    // Unshares before handing out the canvas, since drawing on it writes into the image.
    Unshare();
    return image_->Canvas();
}

// ---- Rotation ----------------------------------------------------------------------------------

void TQvDibGraphic::Rotate(uint8_t Code)
{
    // Only non-empty 32-bit images rotate; any other picture is silently left as it is.
    if (PixelFormat() != TDibPixelFormat::dpf32Bit || image_->Empty())
        return;
    // Unshares before rotating, so pictures sharing the old image keep it unrotated.
    Unshare();
    BeginUpdate();
    try {
        RotateGraphic(AsUnknown(), Code);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// ---- Drawing -----------------------------------------------------------------------------------

void TQvDibGraphic::DrawPlain(HDC DC, const TRect& Rect, bool fast) const
{
    // fast turns smoothing off; alpha is never applied on this path.
    DrawImagePlain(DC, Rect, image_->View(), !fast);
}

void TQvDibGraphic::DrawToDC(HDC DC, const TRect& Rect)
{
    // Wraps the raw DC so that it goes through the same smoothing and blending as Draw.
    TCanvas canvas(DC);
    Draw(&canvas, Rect);
}

void TQvDibGraphic::Draw(TCanvas* Canvas, const TRect& Rect)
{
    // A null canvas or an empty image draws nothing.
    if (!Canvas || image_->Empty())
        return;
    // Non-32-bit images skip smoothing and blending and draw plainly.
    if (PixelFormat() != TDibPixelFormat::dpf32Bit) {
        DrawPlain(Canvas->Handle(), Rect, false);
        return;
    }
    const int w = Rect.Width(), h = Rect.Height();
    // Downscaling applies only when both sides shrink and the target is at least 3 x 3. For
    // example, 4000 x 3000 into 400 x 300 shrinks, but 4000 x 3000 into 400 x 3000 does not.
    const bool shrinking = w < Width() && h < Height() && w >= 3 && h >= 3;
    // This class's own GetCapabilities returns 0, so only a format that reports gcAlphaChannel and
    // is set transparent blends.
    const bool blending = HasGraphicCapability(GetCapabilities(), gcAlphaChannel) && GetTransparent();
    // The resamplers read through this wrapper, so they neither unshare the image nor call back
    // into Draw.
    auto internal = MakeComObject<TInternalGraphic>(this);
    IUnknown* source = static_cast<IGraphic*>(internal.Get());

    TQvBitmap resampled;
    bool haveResampled = false;
    if (shrinking && antiAliasingType_ != TAntiAliasingType::atNone) {
        resampled.SetPixelFormat(TPixelFormat::pf32bit);
        resampled.SetSize(w, h);
        // The target's alpha is set to 255 before resampling.
        SetAlphaChannel(resampled.AsUnknown(), 255);
        const TAntiAliasingType type = ResolveAntiAliasingType(antiAliasingType_, Width(), Height(), w, h);
        // Lanczos3 is used only for atQuality. atFast, or a filtered stretch that returns false,
        // falls back to area averaging.
        if (type != TAntiAliasingType::atQuality
            || !StretchFilteredDLL(source, resampled.AsUnknown(), TResampleFilter::rfLanczos3, 0))
            ShrinkAreaAverage(source, resampled.AsUnknown(), false);
        // Blending then takes the downscaled copy in place of the full picture.
        source = resampled.AsUnknown();
        haveResampled = true;
    }
    if (blending) {
        DrawAlphaBlendedRect(Canvas, Rect, source);
    } else if (haveResampled) {
        resampled.Draw(Canvas, Rect);
    } else {
        DrawPlain(Canvas->Handle(), Rect, false);
    }
}

// ---- Clipboard ---------------------------------------------------------------------------------

void TQvDibGraphic::LoadFromClipboardFormat(uint16_t Format, const QImage& Data)
{
    // Any format but CF_BITMAP, or a null image, throws.
    if (Format != CF_BITMAP || Data.isNull())
        throw EDibGraphicException(QStringLiteral("Unknown clipboard format, %d"), {int(Format)});
    AssignFromBitmapHandle(Data);
}

void TQvDibGraphic::SaveToClipboardFormat(uint16_t& Format, QImage& Data)
{
    Format = CF_BITMAP;
    const QImage view = image_->View();
    // An empty picture hands over a null image and throws nothing.
    if (view.isNull()) {
        Data = QImage();
        return;
    }
    // 1-bit images are copied as they are; every other format goes to the clipboard as 32-bit RGB.
    Data = PixelFormat() == TDibPixelFormat::dpf1Bit ? view.copy() : view.convertToFormat(QImage::Format_RGB32);
    if (Data.isNull())
        throw EDibGraphicException(QStringLiteral("SaveToClipboardFormat: CreateBitmap failed"));
}

void TQvDibGraphic::AssignFromBitmapHandle(const QImage& Bitmap)
{
    if (Bitmap.isNull())
        throw EInvalidGraphic(QStringLiteral("GetBitmapHeader: Windows.GetObject failed"));
    // Bit depth as the clipboard hands it over: 16 and 32 bits become 24.
    QImage source;
    TDibPixelFormat format;
    switch (Bitmap.format()) {
    // Format_Mono keeps its bits as they are; MonoLSB is repacked to Mono below, so both land as
    // dpf1Bit.
    case QImage::Format_Mono:
        source = Bitmap;
        format = TDibPixelFormat::dpf1Bit;
        break;
    case QImage::Format_MonoLSB:
        source = Bitmap.convertToFormat(QImage::Format_Mono);
        format = TDibPixelFormat::dpf1Bit;
        break;
    case QImage::Format_Indexed8:
        source = Bitmap;
        format = TDibPixelFormat::dpf8Bit;
        break;
    default:
        // Every other Qt format becomes 3-byte rows for dpf24Bit.
        source = Bitmap.convertToFormat(QImage::Format_BGR888);
        format = TDibPixelFormat::dpf24Bit;
        break;
    }
    if (source.isNull())
        throw EDibGraphicException(QStringLiteral("AssignFromBitmapHandle: GlobalAlloc failed"));
    TLogPalette palette;
    const TLogPalette* paletteArg = nullptr;
    if (format != TDibPixelFormat::dpf24Bit) {
        // The bitmap's own colour table: all 2^bits entries when it names none.
        const QList<QRgb> colors = source.colorTable();
        // A 1-bit table has at most 2 entries and an 8-bit one at most 256. A 16-colour Indexed8
        // table gives 16 entries, while an empty table gives the full count, all black.
        const int full = format == TDibPixelFormat::dpf1Bit ? 2 : 256;
        const int count = colors.isEmpty() ? full : std::min<int>(int(colors.size()), full);
        palette.palNumEntries = uint16_t(count);
        for (int i = 0; i < count; ++i) {
            const QRgb c = i < colors.size() ? colors[i] : qRgb(0, 0, 0);
            palette.palPalEntry[size_t(i)] = TPaletteEntry{uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c)), 0};
        }
        paletteArg = &palette;
    }
    BeginUpdate();
    try {
        NewImage(source.width(), source.height(), format, paletteArg, DpiFromPelsPerMeter(source.dotsPerMeterX()),
                 DpiFromPelsPerMeter(source.dotsPerMeterY()));
        // Copies only the bytes both strides hold, so neither the source nor the image row is
        // overrun.
        const size_t bytes = std::min<size_t>(size_t(image_->BytesPerRow()), size_t(source.bytesPerLine()));
        for (int y = 0; y < image_->Height(); ++y)
            std::memcpy(image_->ScanLine(y), source.constScanLine(y), bytes);
    } catch (...) {
        // Closes the update on failure too; NewImage's own failure path has by then emptied the
        // picture.
        EndUpdate();
        throw;
    }
    EndUpdate();
}
