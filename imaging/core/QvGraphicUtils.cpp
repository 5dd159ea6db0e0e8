/*
 * Ties bitmaps and other pictures to the shared picture interfaces and works directly on 32-bit
 * scan lines. TQvBitmap and TQvBitmapAdapter expose a bitmap through IGraphic and
 * IScanLineSupport, and their Assign copies any IGraphic into it through CopyGraphicInto.
 * CheckGraphicBitsPerPixel opens the scan-line interface for the alpha, blending, rotation and
 * copy routines and throws on the wrong depth. The file also has row byte-order converters and
 * CalcFitRect, which places a picture inside a target area.
 */
#include "imaging/core/QvGraphicUtils.h"

#include <QPainter>

#include <cstring>

#include <algorithm>
#include <climits>
#include <vector>

// ---- TQvBitmap and TQvBitmapAdapter ------------------------------------------------------------

int BitsPerPixelOf(TPixelFormat format)
{
    // The 15- and 16-bit formats report different depths, so code that compares against 32 treats
    // both as non-32-bit.
    switch (format) {
    case TPixelFormat::pf1bit: return 1;
    case TPixelFormat::pf4bit: return 4;
    case TPixelFormat::pf8bit: return 8;
    case TPixelFormat::pf15bit: return 15;
    case TPixelFormat::pf16bit: return 16;
    case TPixelFormat::pf24bit: return 24;
    case TPixelFormat::pf32bit: return 32;
    case TPixelFormat::pfDevice:
    case TPixelFormat::pfCustom: break;
    }
    // Device-dependent and custom formats give 0, which matches no depth, so
    // CheckGraphicBitsPerPixel rejects them.
    return 0;
}

void DrawBitmapToDC(TBitmap* bitmap, HDC DC, const TRect& Rect)
{
    TCanvas canvas(DC);
    bitmap->Draw(&canvas, Rect);
}

namespace {

// Assign of IGraphic for a bitmap: a 32-bit copy drawn by the source.
void AssignBitmapFrom(TBitmap* bitmap, IGraphic* source, bool lockCanvas)
{
    // The target is always made 32-bit at the source's size, or 0 × 0 without a source. Nothing is
    // drawn when that size is empty.
    bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    bitmap->SetWidth(source ? source->GetWidth() : 0);
    bitmap->SetHeight(source ? source->GetHeight() : 0);
    if (!source || bitmap->Empty())
        return;
    TCanvas* canvas = bitmap->Canvas();
    if (lockCanvas)
        canvas->Lock();
    // The catch unlocks the canvas before rethrowing, so a failed copy does not leave the canvas
    // locked.
    try {
        // The adapter presents the bitmap as IScanLineSupport, so CopyGraphicInto can take its
        // row-copy path.
        auto target = MakeComObject<TQvBitmapAdapter>(bitmap, false);
        CopyGraphicInto(source, target.Get(), canvas->Handle());
    } catch (...) {
        if (lockCanvas)
            canvas->Unlock();
        throw;
    }
    if (lockCanvas)
        canvas->Unlock();
}

} // namespace

void CopyGraphicInto(IGraphic* Source, IScanLineSupport* Target, HDC TargetDC)
{
    const int w = Target->GetWidth(), h = Target->GetHeight();
    auto lines = QueryGraphicInterface<IScanLineSupport>(Source);
    // The fast path copies rows only when both sides are 32-bit and the same size. Each row copies
    // w × 4 bytes. In every other case the source draws itself onto TargetDC over (0, 0, w, h).
    if (lines && lines->GetBitsPerPixel() == 32 && Target->GetBitsPerPixel() == 32 && lines->GetWidth() == w
        && lines->GetHeight() == h) {
        for (int y = 0; y < h; ++y)
            std::memcpy(Target->GetScanLine(y), lines->GetScanLine(y), size_t(w) * 4);
        return;
    }
    Source->DrawToDC(TargetDC, Rect(0, 0, w, h));
}

HRESULT TQvBitmap::QueryInterface(REFIID iid, void** object)
{
    // Asking for IUnknown, IGraphic or IGraphicObject gives the IGraphic pointer. IScanLineSupport
    // gives the other base. Any other IID clears *object and fails.
    if (!object)
        return E_POINTER;
    if (iid == IUnknown::IID || iid == IGraphic::IID || iid == IGraphicObject::IID)
        *object = static_cast<IGraphic*>(this);
    else if (iid == IScanLineSupport::IID)
        *object = static_cast<IScanLineSupport*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}

int TQvBitmap::GetBitsPerPixel() { return BitsPerPixelOf(PixelFormat()); }

void TQvBitmap::DrawToDC(HDC DC, const TRect& Rect) { DrawBitmapToDC(this, DC, Rect); }

void TQvBitmap::Assign(IGraphic* Source) { AssignBitmapFrom(this, Source, true); }

TQvBitmapAdapter::~TQvBitmapAdapter()
{
    // The wrapped bitmap is deleted only when the adapter owns it.
    if (ownsBitmap_)
        delete bitmap_;
}

bool TQvBitmapAdapter::QueryOtherInterface(REFIID iid, void** object)
{
    // IGraphicObject resolves to the IGraphic base. A false return sends the query to the caller's
    // own handling of the other IIDs.
    if (iid == IGraphicObject::IID) {
        *object = static_cast<IGraphic*>(this);
        return true;
    }
    return false;
}

int TQvBitmapAdapter::GetBitsPerPixel() { return BitsPerPixelOf(bitmap_->PixelFormat()); }

void TQvBitmapAdapter::DrawToDC(HDC DC, const TRect& Rect) { DrawBitmapToDC(bitmap_, DC, Rect); }

void TQvBitmapAdapter::Assign(IGraphic* Source) { AssignBitmapFrom(bitmap_, Source, false); }

// ---- Checks and alpha --------------------------------------------------------------------------

ComPtr<IScanLineSupport> CheckGraphicBitsPerPixel(IUnknown* Graphic, int BitsPerPixel)
{
    // Returns the scan-line interface it checked, so callers read and write rows through the same
    // object. It throws when the interface is missing or the depth differs.
    auto scanLines = QueryGraphicInterface<IScanLineSupport>(Graphic);
    if (!scanLines)
        throw Exception(QStringLiteral("Source graphic must have scanline support (IScanlineSupport)"));
    if (scanLines->GetBitsPerPixel() != BitsPerPixel)
        throw Exception(QStringLiteral("Graphic must have %d bits per pixel"), {BitsPerPixel});
    return scanLines;
}

ComPtr<IScanLineSupport> CheckGraphic32(IUnknown* Graphic) { return CheckGraphicBitsPerPixel(Graphic, 32); }

void SetAlphaChannel(IUnknown* Graphic, uint8_t Alpha)
{
    auto picture = CheckGraphic32(Graphic);
    const int width = picture->GetWidth();
    for (int y = 0, h = picture->GetHeight(); y < h; ++y) {
        auto* row = static_cast<uint8_t*>(picture->GetScanLine(y));
        for (int x = 0; x < width; ++x)
            row[x * 4 + 3] = Alpha;
    }
}

// ---- Alpha-blended drawing ---------------------------------------------------------------------

namespace {

// The picture's pixels as a non-premultiplied 32-bit image, copied row by row.
QImage ImageFromScanLines(IScanLineSupport* picture)
{
    const int w = picture->GetWidth(), h = picture->GetHeight();
    // Throws when Qt cannot allocate the image, for example at a huge size. Rows are copied as-is,
    // so the bytes must already be in ARGB32 order.
    QImage image(w, h, QImage::Format_ARGB32);
    if (image.isNull())
        throw EOutOfResources(QStringLiteral("Out of resources"));
    for (int y = 0; y < h; ++y)
        std::memcpy(image.scanLine(y), picture->GetScanLine(y), size_t(w) * 4);
    return image;
}

// Approximates (picture·alpha + target·(255−alpha)) / 255 with a shift. For picture 200, alpha
// 255, target 0: 51255 >> 8 = 200. For alpha 0, target 100: 25755 >> 8 = 100. The maximum, 65280
// >> 8 = 255, fits a byte.
inline uint8_t Blend(uint32_t picture, uint32_t alpha, uint32_t target)
{
    return uint8_t((picture * alpha + 255 + target * (255 - alpha)) >> 8);
}

} // namespace

void DrawAlphaBlended(TCanvas* Canvas, int X, int Y, IUnknown* Graphic)
{
    auto picture = CheckGraphic32(Graphic);
    const int w = picture->GetWidth(), h = picture->GetHeight();
    if (!Canvas || w <= 0 || h <= 0)
        return;
    TPoint offset;
    // DirectImage gives the canvas's backing image and the offset of canvas coordinates inside it.
    // Without one, the painter blends the ARGB32 copy itself.
    QImage* target = Canvas->DirectImage(offset);
    if (!target) {
        // A device we cannot read back: let the painter blend.
        Canvas->Handle()->drawImage(QPoint(X, Y), ImageFromScanLines(picture.Get()));
        return;
    }
    // Clipping to the target image keeps both the reads and the writes inside their buffers. A
    // picture placed fully outside gives an empty area and no loop runs.
    const QRect area = QRect(X + offset.X, Y + offset.Y, w, h).intersected(target->rect());
    for (int ty = area.top(); ty <= area.bottom(); ++ty) {
        // Maps the target row back to a picture row: the picture's row 0 lies at Y + offset.Y.
        const auto* source = static_cast<const uint8_t*>(picture->GetScanLine(ty - Y - offset.Y));
        uint8_t* row = target->scanLine(ty);
        for (int tx = area.left(); tx <= area.right(); ++tx) {
            const uint8_t* s = source + (tx - X - offset.X) * 4;
            uint8_t* t = row + tx * 4;
            const uint32_t a = s[3];
            t[0] = Blend(s[0], a, t[0]);
            t[1] = Blend(s[1], a, t[1]);
            // Only the three colour bytes are blended; the target's fourth byte is left unchanged.
            t[2] = Blend(s[2], a, t[2]);
        }
    }
}

void DrawAlphaBlendedRect(TCanvas* Canvas, const TRect& Rect, IUnknown* Graphic, const TScaleGraphicEvent& OnScale)
{
    auto picture = CheckGraphic32(Graphic);
    const int w = Rect.Width(), h = Rect.Height();
    if (w <= 0 || h <= 0)
        return;
    // At exactly the rectangle's size no temporary is needed. Otherwise the picture is first
    // scaled into a 32-bit w × h bitmap, then blended.
    if (picture->GetWidth() == w && picture->GetHeight() == h) {
        DrawAlphaBlended(Canvas, Rect.Left, Rect.Top, Graphic);
        return;
    }
    TQvBitmap scaled;
    scaled.SetPixelFormat(TPixelFormat::pf32bit);
    scaled.SetSize(w, h);
    if (OnScale) {
        OnScale(scaled.Canvas(), ::Rect(0, 0, w, h), Graphic);
    } else {
        // Scale with the alpha channel kept, so the blend still sees the picture's transparency.
        QPainter* painter = scaled.Canvas()->Handle();
        // Source mode replaces the cleared bitmap's pixels with the scaled picture's, alpha
        // included, instead of blending onto it.
        painter->setCompositionMode(QPainter::CompositionMode_Source);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter->drawImage(QRect(0, 0, w, h), ImageFromScanLines(picture.Get()));
    }
    // The temporary bitmap goes through the same 32-bit check and per-pixel blend as an unscaled
    // picture.
    DrawAlphaBlended(Canvas, Rect.Left, Rect.Top, scaled.AsUnknown());
}

// ---- Rotation ----------------------------------------------------------------------------------

void RotateGraphic(IUnknown* Graphic, uint8_t Code)
{
    auto picture = CheckGraphic32(Graphic);
    const int W = picture->GetWidth(), H = picture->GetHeight();
    if (W <= 0 || H <= 0)
        return;
    // Code 2 turns the picture half a turn in place: pixel (row i, column x) swaps with (row
    // H−1−i, column W−1−x). With odd H the middle row is only reversed, for example row 1 when H
    // is 3.
    if (Code == 2) {
        for (int i = 0; i < H / 2; ++i) {
            auto* top = static_cast<uint32_t*>(picture->GetScanLine(i));
            auto* bottom = static_cast<uint32_t*>(picture->GetScanLine(H - 1 - i));
            for (int x = 0; x < W; ++x)
                std::swap(top[x], bottom[W - 1 - x]);
        }
        if (H % 2) {
            auto* middle = static_cast<uint32_t*>(picture->GetScanLine(H / 2));
            std::reverse(middle, middle + W);
        }
        return;
    }
    // Codes above 2 do nothing. Codes 0 and 1 build a new H-wide, W-high bitmap and assign it
    // back.
    if (Code > 1)
        return;
    auto target = QueryGraphicInterface<IGraphic>(Graphic);
    if (!target)
        return;
    // Source rows are collected before the result is assigned back, which replaces the picture's
    // pixels.
    std::vector<const uint32_t*> rows(size_t(H), nullptr);
    for (int x = 0; x < H; ++x)
        rows[size_t(x)] = static_cast<const uint32_t*>(picture->GetScanLine(x));
    TQvBitmap turned;
    turned.SetPixelFormat(TPixelFormat::pf32bit);
    turned.SetSize(H, W);
    for (int y = 0; y < W; ++y) {
        // Code 1 turns clockwise: source row x, column y lands at row y, column H−1−x. With W 3
        // and H 2, row 0, column 2 goes to row 2, column 1. Code 0 writes row W−1−y, column x,
        // which turns the other way.
        if (Code == 1) {
            auto* row = static_cast<uint32_t*>(turned.ScanLine(y));
            for (int x = 0; x < H; ++x)
                row[H - 1 - x] = rows[size_t(x)][y];
        } else {
            auto* row = static_cast<uint32_t*>(turned.ScanLine(W - 1 - y));
            for (int x = 0; x < H; ++x)
                row[x] = rows[size_t(x)][y];
        }
    }
    target->Assign(&turned);
}

bool RotateViaInterface(IUnknown* Graphic, uint8_t Code)
{
    // False tells the caller the picture cannot rotate itself, so it can fall back to
    // RotateGraphic.
    auto rotation = QueryGraphicInterface<IGraphicRotation>(Graphic);
    if (!rotation)
        return false;
    rotation->Rotate(Code);
    return true;
}

IUnknown* GraphicAsUnknown(TGraphic* Graphic)
{
    // Tries each interface in a fixed order and returns the first one Graphic implements, as its
    // IUnknown. Null means none of them.
    if (auto* object = dynamic_cast<IGraphicObject*>(Graphic))
        return object;
    if (auto* scanLines = dynamic_cast<IScanLineSupport*>(Graphic))
        return scanLines;
    if (auto* terminable = dynamic_cast<ITerminable*>(Graphic))
        return terminable;
    if (auto* capabilities = dynamic_cast<IGraphicCapabilities*>(Graphic))
        return capabilities;
    return nullptr;
}

// ---- Row converters ----------------------------------------------------------------------------

void RgbRowToBgra(const void* Source, void* Target, int Count)
{
    const auto* s = static_cast<const uint8_t*>(Source);
    auto* t = static_cast<uint8_t*>(Target);
    // Count is in pixels. Bytes 0 and 2 are exchanged and alpha is set to 255. Source and Target
    // must be separate buffers, because the writes overtake the reads.
    for (int i = 0; i < Count; ++i, s += 3, t += 4) {
        t[0] = s[2];
        t[1] = s[1];
        t[2] = s[0];
        t[3] = 255;
    }
}

void BgraRowToRgb(const void* Source, void* Target, int Count)
{
    const auto* s = static_cast<const uint8_t*>(Source);
    auto* t = static_cast<uint8_t*>(Target);
    // Drops the fourth byte and exchanges bytes 0 and 2, leaving 3 × Count bytes in Target.
    for (int i = 0; i < Count; ++i, s += 4, t += 3) {
        t[0] = s[2];
        t[1] = s[1];
        t[2] = s[0];
    }
}

void SwapRedBlue24(void* Row, int Count)
{
    auto* p = static_cast<uint8_t*>(Row);
    // Exchanges bytes 0 and 2 of each pixel in place; applying it twice restores the row.
    for (int i = 0; i < Count; ++i, p += 3)
        std::swap(p[0], p[2]);
}

void SwapRedBlue32(void* Row, int Count)
{
    auto* p = static_cast<uint8_t*>(Row);
    for (int i = 0; i < Count; ++i, p += 4)
        std::swap(p[0], p[2]);
}

void CopyRgb24ToRgba32(IUnknown* Source, IUnknown* Target)
{
    auto source = CheckGraphicBitsPerPixel(Source, 24);
    auto target = CheckGraphic32(Target);
    // Both pictures must be the same size; any mismatch throws before a pixel is written.
    if (source->GetWidth() != target->GetWidth() || source->GetHeight() != target->GetHeight())
        throw Exception(QStringLiteral("Source and target graphic must have equal width and height"));
    const int w = source->GetWidth();
    for (int y = 0, h = source->GetHeight(); y < h; ++y) {
        const auto* s = static_cast<const uint8_t*>(source->GetScanLine(y));
        auto* t = static_cast<uint8_t*>(target->GetScanLine(y));
        // Bytes are copied in their existing order, unlike RgbRowToBgra, and every pixel is made
        // opaque.
        for (int x = 0; x < w; ++x, s += 3, t += 4) {
            t[0] = s[0];
            t[1] = s[1];
            t[2] = s[2];
            t[3] = 255;
        }
    }
}

// ---- Placement ---------------------------------------------------------------------------------

namespace {
// Clamping to half the int range keeps a rectangle's width and height, which are differences of
// two clamped edges, within int.
int ClampToInt(int64_t value) { return int(std::clamp<int64_t>(value, INT_MIN / 2, INT_MAX / 2)); }
}

void CalcFitRect(int SrcWidth, int SrcHeight, int DstWidth, int DstHeight, bool Enlarge, bool Shrink, bool Stretch,
                 bool Center, TRect& Rect)
{
    // Stretch, or Enlarge without Shrink, fills the whole destination and ignores the aspect
    // ratio.
    if ((Enlarge && !Shrink) || Stretch) {
        Rect = ::Rect(0, 0, DstWidth, DstHeight);
        return;
    }
    // 64-bit products; a zero extent is never a divisor.
    int64_t w = SrcWidth, h = SrcHeight;
    const int64_t dw = DstWidth, dh = DstHeight;
    // The picture is scaled to the destination width, then to its height if it is still shorter. A
    // 100 × 50 picture in a 400 × 400 area becomes 400 × 200, then 800 × 400.
    if (Enlarge) {
        if (dw > w && w > 0) {
            h = h * dw / w;
            w = dw;
        }
        if (h < dh && h > 0) {
            w = w * dh / h;
            h = dh;
        }
    }
    // Shrink undoes any overshoot: the 800 × 400 above becomes 400 × 200. A result of 0 is raised
    // to 1, so a visible picture never gets an empty rectangle.
    if (Shrink) {
        if (dw < w && w > 0) {
            h = h * dw / w;
            w = dw;
        }
        if (h > dh && h > 0) {
            w = dh * w / h;
            h = dh;
        }
        if (w == 0)
            w = 1;
        if (h == 0)
            h = 1;
    }
    // Centring gives the 400 × 200 example (0, 100, 400, 300). An offset that would be negative is
    // clamped to 0, so an oversized picture stays anchored at the top left.
    if (Center) {
        const int64_t x = std::max<int64_t>((dw - w) / 2, 0);
        const int64_t y = std::max<int64_t>((dh - h) / 2, 0);
        Rect = ::Rect(ClampToInt(x), ClampToInt(y), ClampToInt(x + w), ClampToInt(y + h));
    } else {
        Rect = ::Rect(0, 0, ClampToInt(w), ClampToInt(h));
    }
}

void CalcFitRectByFlags(int SrcWidth, int SrcHeight, int DstWidth, int DstHeight, uint32_t Flags, TRect& Rect)
{
    // Flag bits: 1 Enlarge, 2 Shrink, 4 Stretch, 8 Center.
    CalcFitRect(SrcWidth, SrcHeight, DstWidth, DstHeight, Flags & 1, Flags & 2, Flags & 4, Flags & 8, Rect);
}

// For example, −5 gives 0 and 300 gives 255.
uint8_t ClampByte(int Value) { return uint8_t(std::clamp(Value, 0, 255)); }
