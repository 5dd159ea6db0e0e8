#pragma once
// TQvDibGraphic: the base of every picture format decoded into a device-independent image (JPEG,
// BMP, TIFF, PNG, PSD, PCD). Its pixels live in a TQvDibImage that pictures share: assigning one
// DIB picture to another shares the image, and any write access (scan lines, pixels, canvas,
// rotation) first gives the writing picture its own copy. Draws itself with alpha blending and
// anti-aliased downscaling.
//
// Rows are stored top-down with a stride of whole 32-bit words; reach them only through ScanLine.
// A picture object is used by one thread at a time; images may be shared between pictures on
// different threads (the exchange of image references is guarded by one process-wide lock).

#include "foundation/documents/QvGraphicInterfaces.h"
#include "platform/vclgraphics/PixelBuffer.h"
#include "platform/vclgraphics/VclGraphics.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>

TESSARO_DECLARE_EXCEPTION(EDibGraphicException, Exception);

enum class TDibPixelFormat : uint8_t { dpf1Bit, dpf4BitGray, dpf8BitGray, dpf4Bit, dpf8Bit, dpf24Bit, dpf32Bit };

// The bits per pixel of a format.
int DibBitsPerPixel(TDibPixelFormat format);
// The format for a bit count: the table in code order without the grey formats; dpf32Bit when
// nothing matches.
TDibPixelFormat DibPixelFormatForBits(int bitsPerPixel);

struct TPaletteEntry {
    uint8_t peRed = 0;
    uint8_t peGreen = 0;
    uint8_t peBlue = 0;
    uint8_t peFlags = 0;
};

// A logical palette with room for 256 entries (1,028 bytes).
struct TLogPalette {
    uint16_t palVersion = 0x300;
    uint16_t palNumEntries = 0;
    std::array<TPaletteEntry, 256> palPalEntry{};
};
static_assert(sizeof(TLogPalette) == 1028);

// The default palette of a palette format (null for true colour).
const TLogPalette* DefaultDibPalette(TDibPixelFormat format);

// Finds the nearest palette index for $00RRGGBB colours, with a 1020-slot cache.
class TRgbToPaletteConverter {
public:
    explicit TRgbToPaletteConverter(const TLogPalette* palette);
    uint16_t Index(uint32_t color);
    int Hits() const { return hits_; }
    int Misses() const { return misses_; }

private:
    struct Slot {
        uint32_t color = 0;
        uint16_t index = 0xFFFF;
    };
    const TLogPalette* palette_;
    std::array<Slot, 1020> cache_{};
    int hits_ = 0;
    int misses_ = 0;
};

// The shared image: pixel buffer, format, palette and resolution. Freed with its last picture.
class TQvDibImage {
public:
    TQvDibImage() = default;
    ~TQvDibImage();
    TQvDibImage(const TQvDibImage&) = delete;
    TQvDibImage& operator=(const TQvDibImage&) = delete;

    // Builds the image; `invalidMessage` is the text for a size over the pixel cap or negative.
    // The bits are zero unless `clear` is false (for a decoder that writes every row itself).
    void NewImage(int Width, int Height, TDibPixelFormat PixelFormat, const TLogPalette* Palette,
                  uint16_t XResolution, uint16_t YResolution, const QString& invalidMessage, bool clear = true);
    // A new image with the same size, format, palette, resolution and bits.
    std::shared_ptr<TQvDibImage> Copy() const;

    bool Empty() const { return !bits_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    TDibPixelFormat PixelFormat() const { return format_; }
    int BytesPerRow() const { return bytesPerRow_; }
    uint8_t* Bits() const { return bits_.get(); }
    uint8_t* ScanLine(int row) const { return bits_.get() + int64_t(row) * bytesPerRow_; }
    const TLogPalette& Palette() const { return palette_; }
    int XPelsPerMeter() const { return xPelsPerMeter_; }
    int YPelsPerMeter() const { return yPelsPerMeter_; }

    uint32_t ReadPixel(const uint8_t* row, int x) const;
    void WritePixel(uint8_t* row, int x, uint32_t value) const;
    TRgbToPaletteConverter* Converter() const { return converter_.get(); }
    // A canvas drawing into the image (24- and 32-bit images only).
    TCanvas* Canvas();
    // A view of the pixels for Qt drawing (palette images with their colour table; 4-bit images
    // are expanded into a copy).
    QImage View() const;

private:
    void Free();

    TPixelBuffer bits_;
    int width_ = 0;
    int height_ = 0;
    int bytesPerRow_ = 0;
    TDibPixelFormat format_ = TDibPixelFormat::dpf32Bit;
    TLogPalette palette_{};
    int xPelsPerMeter_ = 0;
    int yPelsPerMeter_ = 0;
    std::unique_ptr<TRgbToPaletteConverter> converter_;
    std::unique_ptr<QImage> canvasImage_;
    std::unique_ptr<TCanvas> canvas_;
};

class TQvDibGraphic : public TGraphic,
                      public IGraphicInfo,
                      public IGraphicCapabilities,
                      public IGraphicTransparency,
                      public IAntiAliasing,
                      public IGraphicRotation,
                      public IScanLineSupport,
                      public INewImageSupport,
                      public IDrawableGraphic {
public:
    TQvDibGraphic();
    ~TQvDibGraphic() override;
    TQvDibGraphic(const TQvDibGraphic&) = delete;
    TQvDibGraphic& operator=(const TQvDibGraphic&) = delete;
    const char* className() const override { return "TQvDibGraphic"; }
    TGraphicClass ClassType() const override { return GraphicClassOf<TQvDibGraphic>(); }

    // IUnknown without reference counting: the owner frees the picture.
    HRESULT QueryInterface(REFIID iid, void** object) override;
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    // The picture as IUnknown (it has several IUnknown bases).
    IUnknown* AsUnknown() { return static_cast<IGraphic*>(static_cast<IDrawableGraphic*>(this)); }

    // TGraphic.
    void Assign(const TPersistent* Source) override;
    template <class T>
        requires std::is_base_of_v<TPersistent, T>
    void Assign(const T* Source) { Assign(static_cast<const TPersistent*>(Source)); }
    void Draw(TCanvas* Canvas, const TRect& Rect) override;
    bool GetEmpty() const override;
    int GetWidth() const override;
    int GetHeight() const override;
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    bool GetTransparent() const override;
    void SetTransparent(bool Value) override;
    void LoadFromStream(TStream*) override {}
    void SaveToStream(TStream*) override {}
    // CF_BITMAP only ("Unknown clipboard format, %d" otherwise).
    void LoadFromClipboardFormat(uint16_t Format, const QImage& Data) override;
    void SaveToClipboardFormat(uint16_t& Format, QImage& Data) override;

    // New virtual operations.
    virtual bool CanLoadFromStream(TStream* Stream);
    TGraphicCapabilities GetCapabilities() override { return 0; }
    QString GetFormatName() override { return QString(); }
    TStrings* GetFormatDetails() override { return &formatDetails_; }
    virtual void NewImage(int Width, int Height, TDibPixelFormat PixelFormat, const TLogPalette* Palette,
                          uint16_t XResolution, uint16_t YResolution);
    // NewImage whose bits are left as the memory holds them, for a decoder that writes every row
    // (clearing a camera picture's buffer first costs as much as a quarter of its decoding).
    void NewUnclearedImage(int Width, int Height, TDibPixelFormat PixelFormat, const TLogPalette* Palette,
                           uint16_t XResolution, uint16_t YResolution);

    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    // Reports a change unless an update is open: to the site holding the picture, or as TGraphic does.
    using TGraphic::Changed;
    void Changed();
    TDibPixelFormat PixelFormat() const { return image_->PixelFormat(); }
    // Write access: a shared image is copied first.
    uint8_t* Bits();
    int BytesPerRow() const { return image_->BytesPerRow(); }
    TLogPalette GetPaletteEntries() const { return image_->Palette(); }
    // Row counted from the top; write access (a shared image is copied first).
    void* ScanLine(int Row);
    // Read access without unsharing.
    const void* ConstScanLine(int Row) const;
    uint32_t Pixels(int X, int Y) const;
    void SetPixels(int X, int Y, uint32_t Value);
    uint8_t GetPixelIndex(int X, int Y) const;
    void SetPixelIndex(int X, int Y, uint8_t Index);
    uint16_t XResolution() const;
    uint16_t YResolution() const;
    // Builds the picture from an image handed over by the clipboard or another component.
    void AssignFromBitmapHandle(const QImage& Bitmap);
    TAntiAliasingType AntiAliasingType() const { return antiAliasingType_; }
    TCanvas* Canvas() { return GetCanvas(); }
    // The image object, for tests of sharing.
    const TQvDibImage* Image() const { return image_.get(); }

    // IGraphicObject, IGraphic, IDrawableGraphic.
    IGraphicSite* GetSite() override { return site_.Get(); }
    void SetSite(IGraphicSite* Site) override { site_ = ComPtr<IGraphicSite>::Retain(Site); }
    int GetWidth() override { return image_->Width(); }
    int GetHeight() override { return image_->Height(); }
    void DrawToDC(HDC DC, const TRect& Rect) override;
    bool GetEmpty() override { return image_->Empty(); }
    void Clear() override;
    void Assign(IGraphic* Source) override;
    TCanvas* GetCanvas() override;
    // IScanLineSupport.
    void* GetScanLine(int Row) override { return ScanLine(Row); }
    int GetBitsPerPixel() override { return DibBitsPerPixel(PixelFormat()); }
    // INewImageSupport, IGraphicRotation, IAntiAliasing, IGraphicTransparency.
    void CreateImage(int Width, int Height, int BitsPerPixel) override;
    void Rotate(uint8_t Code) override;
    TAntiAliasingType GetAntiAliasingType() override { return antiAliasingType_; }
    void SetAntiAliasingType(TAntiAliasingType Value) override;
    bool GetTransparent() override { return static_cast<const TQvDibGraphic*>(this)->GetTransparent(); }

    // Plain drawing of the image into Rect (smoothed unless `fast`), alpha ignored.
    void DrawPlain(HDC DC, const TRect& Rect, bool fast) const;

protected:
    void AssignTo(TPersistent* Dest) const override;
    // The format's own "not valid" text for an image that may not be allocated.
    virtual QString InvalidImageMessage() const;

private:
    void ReplaceImage(std::shared_ptr<TQvDibImage> image);
    void BuildImage(int Width, int Height, TDibPixelFormat PixelFormat, const TLogPalette* Palette,
                    uint16_t XResolution, uint16_t YResolution, bool clear);
    void Unshare();

    std::shared_ptr<TQvDibImage> image_;
    int updateCount_ = 0;
    ComPtr<IGraphicSite> site_;
    TAntiAliasingType antiAliasingType_ = TAntiAliasingType::atNone;
    bool transparent_ = false;
    TStringList formatDetails_;
};

// Start-up and shut-down of the unit (from `main`): TQvDibGraphic becomes TPicture's class for
// CF_BITMAP, and stops being it.
void InitializeQvDibGraphic();
void FinalizeQvDibGraphic();

// The anti-aliasing actually used to draw a pw x ph picture into w x h: atSmart becomes atFast
// above 0.75 megapixel of source or 0.2 megapixel of target, otherwise atQuality.
TAntiAliasingType ResolveAntiAliasingType(TAntiAliasingType Type, int PictureWidth, int PictureHeight, int Width,
                                          int Height);
