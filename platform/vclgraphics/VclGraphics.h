#pragma once
// The component library's picture classes over Qt: canvases, the bitmap, the abstract picture
// (`TGraphic`), the picture holder with its extension registry (`TPicture`) and the clipboard.
//
// Pixels are kept as 32-bit blue, green, red, alpha bytes (or the bitmap's smaller formats), rows
// top-down with their stride kept; drawing happens through QPainter on QImage views. Plain
// drawing of a 32-bit image is opaque, as the original platform ignores alpha there.
//
// A picture object is used by one thread at a time; pictures and canvases over images may live on
// worker threads. The extension registry and the clipboard belong to the GUI thread.

#include "platform/vcl/Classes.h"
#include "platform/vclgraphics/GraphicsTypes.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QPainter;
class QPaintDevice;
class TGraphic;

TESSARO_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
TESSARO_DECLARE_EXCEPTION(EInvalidGraphicOperation, Exception);

// ---- Pixel cap ---------------------------------------------------------------------------------

// One process-wide ceiling on the pixels of any picture, checked before its image is allocated
// (default 2^28). Sizes are computed in 64 bits.
int64_t MaxImagePixels();
void SetMaxImagePixels(int64_t pixels);
// True when a width x height image may be allocated: both positive and the area within the cap.
bool ImageSizeAllowed(int64_t width, int64_t height);

// ---- Canvas ------------------------------------------------------------------------------------

struct TBrush {
    TColor Color = 0xFFFFFF;
};

// A drawing surface: a painter on a paint device, owned (made on the device) or borrowed (a device
// context handed in by a caller). Lock/Unlock guard a canvas that two threads may draw on.
class TCanvas : public TObject {
public:
    explicit TCanvas(QPaintDevice* device);
    explicit TCanvas(QPainter* painter);
    ~TCanvas() override;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;
    const char* className() const override { return "TCanvas"; }

    HDC Handle() const { return painter_; }
    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }
    TBrush& Brush() { return brush_; }

    void FillRect(const TRect& rect);
    // Copies source pixels unchanged (alpha included) from sourceRect of the source canvas into
    // dest, scaling when the sizes differ. The source must draw on an image.
    void CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect);
    void Draw(int X, int Y, TGraphic* graphic);
    void StretchDraw(const TRect& rect, TGraphic* graphic);

    // The 32-bit image this canvas paints on, with the offset of canvas (0, 0) in it, when the
    // painter draws on a 32-bit image without scaling, rotation or clipping; null otherwise.
    // Pixel-exact routines use it and fall back to the painter when it is null.
    QImage* DirectImage(TPoint& offset) const;

private:
    std::unique_ptr<QPainter> ownedPainter_;
    QPainter* painter_ = nullptr;
    std::recursive_mutex lock_;
    TBrush brush_;
};

// Holds a canvas's lock for a scope.
class TCanvasLock {
public:
    explicit TCanvasLock(TCanvas* canvas) : canvas_(canvas) { if (canvas_) canvas_->Lock(); }
    ~TCanvasLock() { if (canvas_) canvas_->Unlock(); }
    TCanvasLock(const TCanvasLock&) = delete;
    TCanvasLock& operator=(const TCanvasLock&) = delete;

private:
    TCanvas* canvas_;
};

// Plain drawing of an image into a device context: opaque (alpha ignored, as the original
// platform's plain drawing does), scaled smoothly when Smooth is set. A 32-bit image drawn
// unscaled onto a 32-bit image is copied pixel for pixel with alpha 255.
void DrawImagePlain(HDC DC, const TRect& Rect, const QImage& Image, bool Smooth);

// The $00RRGGBB value of a stored colour (system colours resolve through the application palette
// when one exists, else to black).
uint32_t ColorToRGBValue(TColor color);

// ---- Pictures ----------------------------------------------------------------------------------

// Clipboard formats.
inline constexpr uint16_t CF_BITMAP = 2;
inline constexpr uint16_t CF_PALETTE = 9;

// A picture class as a value: its name and how to make an empty instance. Each class has exactly
// one, obtained with GraphicClassOf<T>(), so classes compare by address.
struct TGraphicClassInfo {
    QString ClassName;
    std::function<TGraphic*()> Create;
};
using TGraphicClass = const TGraphicClassInfo*;

template <class T>
TGraphicClass GraphicClassOf()
{
    static const TGraphicClassInfo info{QString::fromLatin1(T().className()), [] { return static_cast<TGraphic*>(new T); }};
    return &info;
}

// Stages of a picture's long operation (decoding, encoding), as its progress event reports them.
enum class TProgressStage : uint8_t { psStarting, psRunning, psEnding };

// A picture's progress report: the stage, the percentage done (0-100), whether the host should
// redraw the picture at once (R: the part that changed), and a message. Called on the thread that
// runs the operation.
using TProgressEvent = std::function<void(TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow,
                                          const TRect& R, const QString& Msg)>;

// The abstract picture: draw, load and save through streams, assign, empty, size, a change
// notification and a progress event.
class TGraphic : public TPersistent {
public:
    TGraphic() = default;
    const char* className() const override { return "TGraphic"; }
    // The class value of this object's own class.
    virtual TGraphicClass ClassType() const = 0;

    virtual void Draw(TCanvas* canvas, const TRect& rect) = 0;
    virtual bool GetEmpty() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual void SetWidth(int value) = 0;
    virtual void SetHeight(int value) = 0;
    virtual bool GetTransparent() const { return transparent_; }
    virtual void SetTransparent(bool value);

    bool Empty() const { return GetEmpty(); }
    int Width() const { return GetWidth(); }
    int Height() const { return GetHeight(); }

    virtual void LoadFromStream(TStream* stream) = 0;
    virtual void SaveToStream(TStream* stream) = 0;
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName);
    // CF_BITMAP data is an image; the palette of the original platform has no counterpart.
    virtual void LoadFromClipboardFormat(uint16_t format, const QImage& data);
    virtual void SaveToClipboardFormat(uint16_t& format, QImage& data);

    bool Modified() const { return modified_; }
    void SetModified(bool value) { modified_ = value; }

    std::function<void(TObject*)> OnChange;
    TProgressEvent OnProgress;

protected:
    // Marks the picture modified and fires OnChange.
    virtual void Changed(TObject* sender);
    // Fires OnProgress.
    virtual void Progress(TObject* sender, TProgressStage stage, uint8_t percentDone, bool redrawNow, const TRect& r,
                          const QString& msg);

private:
    bool transparent_ = false;
    bool modified_ = false;
};

enum class TPixelFormat : uint8_t { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

// The component library's bitmap. pfDevice is kept as 32 bits per pixel; pf4bit and pfCustom
// have no image format here and raise EInvalidGraphic. Rows are top-down.
class TBitmap : public TGraphic {
public:
    TBitmap() = default;
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;
    const char* className() const override { return "TBitmap"; }
    TGraphicClass ClassType() const override { return GraphicClassOf<TBitmap>(); }

    void Assign(const TPersistent* source) override;
    void Draw(TCanvas* canvas, const TRect& rect) override;
    bool GetEmpty() const override { return image_.isNull(); }
    int GetWidth() const override { return width_; }
    int GetHeight() const override { return height_; }
    void SetWidth(int value) override { SetSize(value, height_); }
    void SetHeight(int value) override { SetSize(width_, value); }
    void SetSize(int width, int height);

    TPixelFormat PixelFormat() const { return pixelFormat_; }
    void SetPixelFormat(TPixelFormat value);

    // Row counted from the top; EInvalidGraphic "Scan line index out of range" outside.
    void* ScanLine(int row);
    int BytesPerRow() const { return int(image_.bytesPerLine()); }
    // Drawing on the bitmap; made on first use.
    TCanvas* Canvas();
    // Frees the image: the bitmap becomes empty (the original platform's `Handle := 0`).
    void ReleaseImage();
    // The pixels as an image (no copy; valid until the bitmap changes).
    const QImage& Image() const { return image_; }
    // Replaces the pixels by a copy of the image (its format picks the pixel format).
    void SetImage(const QImage& image);

    void LoadFromStream(TStream* stream) override;  // BMP files
    void SaveToStream(TStream* stream) override;
    void LoadFromClipboardFormat(uint16_t format, const QImage& data) override;
    void SaveToClipboardFormat(uint16_t& format, QImage& data) override;

private:
    void Reallocate(int width, int height, TPixelFormat format);
    void EndCanvas();

    QImage image_;
    int width_ = 0;
    int height_ = 0;
    TPixelFormat pixelFormat_ = TPixelFormat::pfDevice;
    std::unique_ptr<TCanvas> canvas_;
};

// Holds one picture of any registered class; loads files by extension.
class TPicture : public TPersistent {
public:
    TPicture() = default;
    ~TPicture() override;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;
    const char* className() const override { return "TPicture"; }

    TGraphic* Graphic() const { return graphic_.get(); }
    // Holds a copy of the graphic (a new object of its class, assigned from it); null empties.
    void SetGraphic(TGraphic* graphic);
    // Takes ownership of the graphic as it is.
    void AdoptGraphic(TGraphic* graphic);
    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }
    // The held graphic as a bitmap; an empty picture gets a new TBitmap.
    TBitmap* Bitmap();

    // Creates the class registered last for the file's extension and loads the file; an unknown
    // extension raises EInvalidGraphic "Unknown picture file extension (.%s)".
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName);
    void Assign(const TPersistent* source) override;

    std::function<void(TObject*)> OnChange;
    // Forwarded from the held graphic's progress events, also while LoadFromFile reads the file.
    TProgressEvent OnProgress;

    // The extension registry, newest registration first. Extensions have no dot and compare
    // without regard to case. TBitmap is registered for "bmp" from the start.
    static void RegisterFileFormat(const QString& extension, const QString& description, TGraphicClass graphicClass);
    static void RegisterClipboardFormat(uint16_t format, TGraphicClass graphicClass);
    // Removes every extension and clipboard registration of the class.
    static void UnregisterGraphicClass(TGraphicClass graphicClass);
    static TGraphicClass GraphicClassForExtension(const QString& extension);
    static TGraphicClass GraphicClassForClipboardFormat(uint16_t format);

protected:
    void AssignTo(TPersistent* dest) const override;

private:
    void GraphicChanged(TObject* sender);
    // Routes the graphic's change and progress events to this picture.
    void Attach(TGraphic* graphic);
    std::unique_ptr<TGraphic> graphic_;
};

// The system clipboard (QClipboard) as the component library sees it. GUI thread only.
class TClipboard : public TPersistent {
public:
    const char* className() const override { return "TClipboard"; }
    // Puts a picture on the clipboard through its SaveToClipboardFormat.
    void Assign(const TPersistent* source) override;
    bool HasFormat(uint16_t format) const;
    // The CF_BITMAP data; a null image when there is none.
    QImage GetAsBitmap() const;

protected:
    void AssignTo(TPersistent* dest) const override;
};

TClipboard* Clipboard();
