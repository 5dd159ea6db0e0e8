#pragma once
// The component library's bitmap with the picture interfaces (TQvBitmap, TQvBitmapAdapter) and
// the pixel routines over any picture that answers IScanLineSupport with 32 bits per pixel:
// depth checks, alpha, alpha-blended drawing, rotations, row converters and the placement
// rectangle. The routines work on whatever thread owns the picture; pictures are never shared
// between threads while a routine runs.

#include "foundation/documents/QvGraphicInterfaces.h"
#include "platform/vclgraphics/VclGraphics.h"

#include <cstdint>
#include <functional>
#include <type_traits>

// Implements IUnknown for a TGraphic-derived class whose reference counting is off: AddRef and
// Release only report, the owner frees the object.
#define TESSARO_UNCOUNTED_IUNKNOWN                                                               \
    uint32_t AddRef() override { return 1; }                                                     \
    uint32_t Release() override { return 1; }

// A bitmap that answers IScanLineSupport and IGraphic. Not reference counted (a TGraphic).
class TQvBitmap : public TBitmap, public IScanLineSupport, public IGraphic {
public:
    TQvBitmap() = default;
    const char* className() const override { return "TQvBitmap"; }
    TGraphicClass ClassType() const override { return GraphicClassOf<TQvBitmap>(); }

    HRESULT QueryInterface(REFIID iid, void** object) override;
    TESSARO_UNCOUNTED_IUNKNOWN

    template <class T>
        requires std::is_base_of_v<TPersistent, T>
    void Assign(const T* Source) { TBitmap::Assign(static_cast<const TPersistent*>(Source)); }

    // IScanLineSupport and IGraphic.
    void* GetScanLine(int Row) override { return ScanLine(Row); }
    int GetBitsPerPixel() override;
    using TBitmap::GetWidth;
    using TBitmap::GetHeight;
    using TBitmap::GetEmpty;
    using TBitmap::Assign;
    int GetWidth() override { return TBitmap::GetWidth(); }
    int GetHeight() override { return TBitmap::GetHeight(); }
    IGraphicSite* GetSite() override { return site_.Get(); }
    void SetSite(IGraphicSite* Site) override { site_ = ComPtr<IGraphicSite>::Retain(Site); }
    void DrawToDC(HDC DC, const TRect& Rect) override;
    bool GetEmpty() override { return TBitmap::GetEmpty(); }
    void Clear() override { ReleaseImage(); }
    void Assign(IGraphic* Source) override;

    // The picture as IUnknown (the class has more than one IUnknown base).
    IUnknown* AsUnknown() { return static_cast<IGraphic*>(this); }

private:
    ComPtr<IGraphicSite> site_;
};

// A reference-counted adapter over an existing bitmap; frees the bitmap with itself when it owns
// it.
class TQvBitmapAdapter : public ComObject<IScanLineSupport, IGraphic> {
public:
    TQvBitmapAdapter(TBitmap* Bitmap, bool OwnsBitmap) : bitmap_(Bitmap), ownsBitmap_(OwnsBitmap) {}

    void* GetScanLine(int Row) override { return bitmap_->ScanLine(Row); }
    int GetBitsPerPixel() override;
    int GetWidth() override { return bitmap_->Width(); }
    int GetHeight() override { return bitmap_->Height(); }
    IGraphicSite* GetSite() override { return site_.Get(); }
    void SetSite(IGraphicSite* Site) override { site_ = ComPtr<IGraphicSite>::Retain(Site); }
    void DrawToDC(HDC DC, const TRect& Rect) override;
    bool GetEmpty() override { return bitmap_->Empty(); }
    void Clear() override { bitmap_->ReleaseImage(); }
    void Assign(IGraphic* Source) override;

    TBitmap* Bitmap() const { return bitmap_; }

protected:
    ~TQvBitmapAdapter() override;
    bool QueryOtherInterface(REFIID iid, void** object) override;

private:
    TBitmap* bitmap_;
    bool ownsBitmap_;
    ComPtr<IGraphicSite> site_;
};

// Bits per pixel of a bitmap pixel format (0 for pfDevice and pfCustom).
int BitsPerPixelOf(TPixelFormat format);

// Draws a bitmap plainly (opaque) into a device context.
void DrawBitmapToDC(TBitmap* bitmap, HDC DC, const TRect& Rect);

// The copy step of IGraphic's Assign: a 32-bit source of the target's size is copied row by row
// with its alpha bytes; any other source draws itself into the target's device context.
void CopyGraphicInto(IGraphic* Source, IScanLineSupport* Target, HDC TargetDC);

// ---- Routines ----------------------------------------------------------------------------------

// "Source graphic must have scanline support (IScanlineSupport)" without IScanLineSupport,
// "Graphic must have %d bits per pixel" for another depth. Returns the scan-line interface.
ComPtr<IScanLineSupport> CheckGraphicBitsPerPixel(IUnknown* Graphic, int BitsPerPixel);
ComPtr<IScanLineSupport> CheckGraphic32(IUnknown* Graphic);

void SetAlphaChannel(IUnknown* Graphic, uint8_t Alpha);

// Blends the picture at (X, Y) over the canvas: each colour channel becomes
// (picture * a + 255 + canvas * (255 - a)) shr 8; the canvas's alpha stays.
void DrawAlphaBlended(TCanvas* Canvas, int X, int Y, IUnknown* Graphic);

using TScaleGraphicEvent = std::function<void(TCanvas* Canvas, const TRect& Rect, IUnknown* Graphic)>;
// As DrawAlphaBlended into Rect, first scaling the picture to Rect's size when it differs.
void DrawAlphaBlendedRect(TCanvas* Canvas, const TRect& Rect, IUnknown* Graphic, const TScaleGraphicEvent& OnScale = {});

// 0 = 90 degrees counter-clockwise, 1 = 90 degrees clockwise, 2 = 180 degrees; other codes do
// nothing.
void RotateGraphic(IUnknown* Graphic, uint8_t Code);

void RgbRowToBgra(const void* Source, void* Target, int Count);
void BgraRowToRgb(const void* Source, void* Target, int Count);
void SwapRedBlue24(void* Row, int Count);
void SwapRedBlue32(void* Row, int Count);
void CopyRgb24ToRgba32(IUnknown* Source, IUnknown* Target);

// Placement of a SrcWidth x SrcHeight picture in a DstWidth x DstHeight area.
void CalcFitRect(int SrcWidth, int SrcHeight, int DstWidth, int DstHeight, bool Enlarge, bool Shrink, bool Stretch,
                 bool Center, TRect& Rect);
// Flags: bit 0 Enlarge, bit 1 Shrink, bit 2 Stretch, bit 3 Center.
void CalcFitRectByFlags(int SrcWidth, int SrcHeight, int DstWidth, int DstHeight, uint32_t Flags, TRect& Rect);

uint8_t ClampByte(int Value);

// Rotate through IGraphicRotation; False when the object does not answer it.
bool RotateViaInterface(IUnknown* Graphic, uint8_t Code);

// A picture object as IUnknown, for asking it for the optional interfaces: reached through
// whichever interface its class derives from (IGraphicObject, IScanLineSupport, ITerminable,
// IGraphicCapabilities); null for a class that answers none.
IUnknown* GraphicAsUnknown(TGraphic* Graphic);
