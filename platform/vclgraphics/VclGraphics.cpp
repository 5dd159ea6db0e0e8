/*
 * Implements the drawing, bitmap, picture and clipboard classes on top of Qt: a process-wide pixel
 * cap guards every bitmap size, and colours stored as $00BBGGRR are turned into Qt RGB values.
 * TCanvas wraps a QPainter, either owned on a paint device or borrowed, and copies or draws 32-bit
 * pixels straight into the target QImage when the painter does no more than translate. TBitmap
 * keeps its pixels in a QImage in one of a few formats and fires Changed after each successful
 * change. TPicture owns one TGraphic, picks its class from a registry of file extensions and
 * clipboard formats, and forwards that graphic's change and progress events as its own. TClipboard
 * moves images between graphics and the Qt clipboard.
 */
#include "platform/vclgraphics/VclGraphics.h"
#include "platform/vcl/GraphicsQt.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <atomic>
#include <cstring>
#include <vector>

// ---- Pixel cap ---------------------------------------------------------------------------------

namespace {
// The default cap is 2^28 = 268,435,456 pixels; being atomic, any thread may read or change it
// without a lock.
std::atomic<int64_t> g_maxImagePixels{int64_t(1) << 28};
}

int64_t MaxImagePixels() { return g_maxImagePixels.load(); }
void SetMaxImagePixels(int64_t pixels) { g_maxImagePixels.store(pixels); }

// The bounds come first so the product cannot overflow: two values up to INT32_MAX multiply to
// under 2^62. Example: 16384 x 16384 is exactly 2^28 and passes at the default cap, while 16385 x
// 16384 is refused. Zero or negative sides are always refused.
bool ImageSizeAllowed(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX
        && width * height <= MaxImagePixels();
}

// Returns 0xRRGGBB. Example: stored $00336699 has red 0x99, green 0x66 and blue 0x33, so the
// shifts give 0x990000 | 0x6600 | 0x33 = 0x996633.
uint32_t ColorToRGBValue(TColor color)
{
    if (IsSystemColor(color)) {
        // Without a GUI application system colours cannot be resolved, so they come out black.
        if (!qGuiApp)
            return 0;
        // One table of system colours for every drawing path: the one ColorToQColor reads.
        return ColorToQColor(color).rgb() & 0xFFFFFF;
    }
    // Stored as $00BBGGRR.
    const auto value = uint32_t(color);
    return ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
}

// ---- Canvas ------------------------------------------------------------------------------------

TCanvas::TCanvas(QPaintDevice* device)
    : ownedPainter_(std::make_unique<QPainter>(device)), painter_(ownedPainter_.get())
{
}

// The painter is borrowed: the caller keeps it alive, and the destructor leaves it active.
TCanvas::TCanvas(QPainter* painter) : painter_(painter) {}

TCanvas::~TCanvas()
{
    // Only a painter this canvas created is ended; a borrowed one stays usable by its owner.
    if (ownedPainter_ && ownedPainter_->isActive())
        ownedPainter_->end();
}

void TCanvas::FillRect(const TRect& rect)
{
    if (!painter_)
        return;
    // QColor::fromRgb ignores the top byte, so the fill is always opaque in the brush colour.
    painter_->fillRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()), QColor::fromRgb(ColorToRGBValue(brush_.Color)));
}

// Yields the painted QImage only when its bytes may be written directly: an active painter on a
// 32-bit, non-premultiplied image, with at most a translation and no clipping. `offset` gets that
// translation, truncated to int, and is left untouched when null is returned.
QImage* TCanvas::DirectImage(TPoint& offset) const
{
    if (!painter_ || !painter_->isActive() || !painter_->device() || painter_->device()->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(painter_->device());
    // The raw writes store straight ARGB values, which a premultiplied image would read
    // differently.
    if (image->depth() != 32 || image->format() == QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    const QTransform transform = painter_->deviceTransform();
    if (transform.type() > QTransform::TxTranslate || painter_->hasClipping())
        return nullptr;
    offset = TPoint{int(transform.dx()), int(transform.dy())};
    return image;
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect)
{
    if (!painter_ || !source)
        return;
    TPoint sourceOffset;
    const QImage* image = source->DirectImage(sourceOffset);
    QImage copied;
    // Fallback: the source image is used even under a transform or clip, with a zero offset, so
    // `sourceRect` is then taken in the image's own pixels.
    if (!image && source->painter_ && source->painter_->device()
        && source->painter_->device()->devType() == QInternal::Image)
        image = static_cast<QImage*>(source->painter_->device());
    if (!image)
        return;
    const QRect from(sourceRect.Left + sourceOffset.X, sourceRect.Top + sourceOffset.Y, sourceRect.Width(),
                     sourceRect.Height());
    TPoint destOffset;
    // The raw path needs equal sizes, since it cannot scale, and two different images, so it never
    // reads pixels it has already overwritten.
    if (QImage* target = DirectImage(destOffset); target && from.size() == QSize(dest.Width(), dest.Height())
        && target != image) {
        // A raw copy keeps every byte, alpha included.
        const int bytes = image->depth() / 8;
        for (int y = 0; y < from.height(); ++y) {
            const int sy = from.top() + y, ty = dest.Top + destOffset.Y + y;
            // Pixels falling outside either image are skipped one by one rather than clipping the
            // rectangle first.
            if (sy < 0 || sy >= image->height() || ty < 0 || ty >= target->height())
                continue;
            for (int x = 0; x < from.width(); ++x) {
                const int sx = from.left() + x, tx = dest.Left + destOffset.X + x;
                if (sx < 0 || sx >= image->width() || tx < 0 || tx >= target->width())
                    continue;
                const uchar* s = image->constScanLine(sy) + sx * bytes;
                // A four-byte pixel is copied unchanged; a three-byte one is read with its third
                // byte as red and its first as blue, and stored opaque.
                uint32_t pixel = bytes == 4 ? *reinterpret_cast<const uint32_t*>(s) : qRgb(s[2], s[1], s[0]);
                reinterpret_cast<uint32_t*>(target->scanLine(ty))[tx] = pixel;
            }
        }
        return;
    }
    const QPainter::CompositionMode mode = painter_->compositionMode();
    // Source mode replaces the destination, alpha included, instead of blending, matching the raw
    // path; the caller's mode is restored afterwards.
    painter_->setCompositionMode(QPainter::CompositionMode_Source);
    painter_->drawImage(QRect(dest.Left, dest.Top, dest.Width(), dest.Height()), *image, from);
    painter_->setCompositionMode(mode);
}

// Draws with alpha ignored: the direct path sets each pixel's top byte to 0xFF, and the painter
// path reads ARGB32 pixels as RGB32.
void DrawImagePlain(HDC DC, const TRect& Rect, const QImage& Image, bool Smooth)
{
    if (!DC || Image.isNull() || Rect.Width() <= 0 || Rect.Height() <= 0)
        return;
    // The canvas borrows DC, so leaving this function does not end the caller's painter.
    TCanvas canvas(DC);
    TPoint offset;
    QImage* target = canvas.DirectImage(offset);
    if (target && Image.depth() == 32 && Rect.Width() == Image.width() && Rect.Height() == Image.height()) {
        // Clipping `area` to the target offsets the source pointer too. Example: Rect.Left = -10
        // with no offset gives area.left() = 0 and starts reading 10 pixels into each source row.
        const QRect area = QRect(Rect.Left + offset.X, Rect.Top + offset.Y, Rect.Width(), Rect.Height())
                               .intersected(target->rect());
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const auto* source = reinterpret_cast<const uint32_t*>(Image.constScanLine(y - Rect.Top - offset.Y));
            auto* row = reinterpret_cast<uint32_t*>(target->scanLine(y));
            const uint32_t* from = source + (area.left() - Rect.Left - offset.X);
            for (int x = 0; x < area.width(); ++x)
                row[area.left() + x] = from[x] | 0xFF000000u;
        }
        return;
    }
    // The RGB32 view shares Image's bits without copying, so it is valid only while Image lives,
    // which covers this call.
    const QImage view = Image.format() == QImage::Format_ARGB32
        ? QImage(Image.constBits(), Image.width(), Image.height(), Image.bytesPerLine(), QImage::Format_RGB32)
        : Image;
    // The smoothing hint is saved and restored so the caller's painter keeps its own setting.
    const bool smooth = DC->testRenderHint(QPainter::SmoothPixmapTransform);
    DC->setRenderHint(QPainter::SmoothPixmapTransform, Smooth);
    DC->drawImage(QRect(Rect.Left, Rect.Top, Rect.Width(), Rect.Height()), view);
    DC->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

void TCanvas::Draw(int X, int Y, TGraphic* graphic)
{
    // Draws at the graphic's own size; null or empty graphics draw nothing.
    if (graphic && !graphic->Empty())
        graphic->Draw(this, Bounds(X, Y, graphic->Width(), graphic->Height()));
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic* graphic)
{
    if (graphic && !graphic->Empty())
        graphic->Draw(this, rect);
}

// ---- TGraphic ----------------------------------------------------------------------------------

void TGraphic::SetTransparent(bool value)
{
    // Setting the same value fires no change.
    if (value != transparent_) {
        transparent_ = value;
        Changed(this);
    }
}

void TGraphic::Changed(TObject* sender)
{
    // modified_ is set even when nobody listens; the sender is passed on unchanged.
    modified_ = true;
    if (OnChange)
        OnChange(sender);
}

void TGraphic::Progress(TObject* sender, TProgressStage stage, uint8_t percentDone, bool redrawNow, const TRect& r,
                        const QString& msg)
{
    if (OnProgress)
        OnProgress(sender, stage, percentDone, redrawNow, r, msg);
}

void TGraphic::LoadFromFile(const QString& fileName)
{
    // The stream closes when it leaves scope, even if loading throws.
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&stream);
}

void TGraphic::SaveToFile(const QString& fileName)
{
    TFileStream stream(fileName, fmCreate);
    SaveToStream(&stream);
}

void TGraphic::LoadFromClipboardFormat(uint16_t, const QImage&)
{
    // The base class knows no clipboard format; graphics that support one override this.
    throw EInvalidGraphic(QStringLiteral("Unsupported clipboard format"));
}

void TGraphic::SaveToClipboardFormat(uint16_t&, QImage&)
{
    throw EInvalidGraphic(QStringLiteral("Unsupported clipboard format"));
}

// ---- TBitmap -----------------------------------------------------------------------------------

namespace {

// pfDevice is stored like pf32bit; pf4bit and pfCustom give Format_Invalid, which Reallocate
// refuses.
QImage::Format ImageFormatOf(TPixelFormat format)
{
    switch (format) {
    case TPixelFormat::pf1bit: return QImage::Format_Mono;
    case TPixelFormat::pf8bit: return QImage::Format_Indexed8;
    case TPixelFormat::pf15bit: return QImage::Format_RGB555;
    case TPixelFormat::pf16bit: return QImage::Format_RGB16;
    case TPixelFormat::pf24bit: return QImage::Format_BGR888;
    case TPixelFormat::pfDevice:
    case TPixelFormat::pf32bit: return QImage::Format_ARGB32;
    case TPixelFormat::pf4bit:
    case TPixelFormat::pfCustom: break;
    }
    return QImage::Format_Invalid;
}

TPixelFormat PixelFormatOf(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Mono: return TPixelFormat::pf1bit;
    case QImage::Format_Indexed8: return TPixelFormat::pf8bit;
    case QImage::Format_RGB555: return TPixelFormat::pf15bit;
    case QImage::Format_RGB16: return TPixelFormat::pf16bit;
    case QImage::Format_BGR888: return TPixelFormat::pf24bit;
    // Every other Qt format, premultiplied and greyscale included, counts as pf32bit, so SetImage
    // converts it to ARGB32.
    default: return TPixelFormat::pf32bit;
    }
}

QImage NewImage(int width, int height, QImage::Format format)
{
    QImage image(width, height, format);
    // A null image means the allocation failed.
    if (image.isNull())
        throw EOutOfResources(QStringLiteral("Out of resources"));
    if (format == QImage::Format_Mono)
        image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    else if (format == QImage::Format_Indexed8) {
        QList<QRgb> greys(256);
        for (int i = 0; i < 256; ++i)
            greys[i] = qRgb(i, i, i);
        image.setColorTable(greys);
    }
    // All pixels start at zero: black in both colour tables and transparent black in ARGB32.
    image.fill(0);
    return image;
}

} // namespace

TBitmap::~TBitmap() { EndCanvas(); }

void TBitmap::EndCanvas() { canvas_.reset(); }

void TBitmap::Reallocate(int width, int height, TPixelFormat format)
{
    const QImage::Format imageFormat = ImageFormatOf(format);
    // The format is checked before anything changes, so an unknown format leaves the bitmap as it
    // was.
    if (imageFormat == QImage::Format_Invalid)
        throw EInvalidGraphic(QStringLiteral("Invalid pixel format"));
    EndCanvas();
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    pixelFormat_ = format;
    // A zero side empties the image but keeps the new format for the next allocation.
    if (width_ == 0 || height_ == 0) {
        image_ = QImage();
        return;
    }
    if (!ImageSizeAllowed(width_, height_))
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
    QImage image = NewImage(width_, height_, imageFormat);
    // Keeps the top-left corner: the shorter of the two row lengths in bytes is copied for the
    // rows both images have, so rows and columns added stay zero.
    if (!image_.isNull()) {
        // Keep what fits, as the component library does on resizing.
        QImage old = image_.format() == imageFormat ? image_ : image_.convertToFormat(imageFormat);
        // The old colour table is carried over, since the indexes copied refer to it.
        if (imageFormat == QImage::Format_Indexed8 || imageFormat == QImage::Format_Mono)
            image.setColorTable(old.colorTable());
        const int bytes = std::min<qsizetype>(old.bytesPerLine(), image.bytesPerLine());
        for (int y = 0; y < std::min(old.height(), height_); ++y)
            std::memcpy(image.scanLine(y), old.constScanLine(y), size_t(bytes));
    }
    image_ = image;
}

void TBitmap::SetSize(int width, int height)
{
    // Changed fires only after a successful reallocation; a throw skips it.
    if (width != width_ || height != height_) {
        Reallocate(width, height, pixelFormat_);
        Changed(this);
    }
}

void TBitmap::SetPixelFormat(TPixelFormat value)
{
    if (value != pixelFormat_) {
        Reallocate(width_, height_, value);
        Changed(this);
    }
}

// The non-const scanLine detaches a shared QImage, so writes reach only this bitmap; the pointer
// stays valid until the image is next replaced or reallocated.
void* TBitmap::ScanLine(int row)
{
    if (row < 0 || row >= height_ || image_.isNull())
        throw EInvalidGraphic(QStringLiteral("Scan line index out of range"));
    return image_.scanLine(row);
}

TCanvas* TBitmap::Canvas()
{
    // The canvas is made lazily, and an empty bitmap first grows to at least 1 x 1 so the painter
    // has a device. Each method that replaces image_ ends the canvas first, because its painter
    // points at image_.
    if (!canvas_) {
        if (image_.isNull())
            Reallocate(std::max(width_, 1), std::max(height_, 1), pixelFormat_);
        canvas_ = std::make_unique<TCanvas>(&image_);
    }
    return canvas_.get();
}

void TBitmap::ReleaseImage()
{
    EndCanvas();
    image_ = QImage();
    width_ = height_ = 0;
    Changed(this);
}

void TBitmap::SetImage(const QImage& image)
{
    EndCanvas();
    if (image.isNull()) {
        ReleaseImage();
        return;
    }
    if (!ImageSizeAllowed(image.width(), image.height()))
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
    // The image is converted to the format its pixel format maps back to, so the bitmap always
    // holds one of its own formats.
    pixelFormat_ = PixelFormatOf(image);
    QImage converted = image.convertToFormat(ImageFormatOf(pixelFormat_));
    // copy() gives image_ its own pixels instead of sharing the caller's.
    image_ = converted.copy();
    if (image_.isNull())
        throw EOutOfResources(QStringLiteral("Out of resources"));
    width_ = image_.width();
    height_ = image_.height();
    Changed(this);
}

void TBitmap::Assign(const TPersistent* source)
{
    if (!source) {
        ReleaseImage();
        return;
    }
    if (auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
        // Self-assignment changes nothing and fires no event.
        if (bitmap == this)
            return;
        if (bitmap->Empty()) {
            // Set before ReleaseImage so the empty source's pixel format survives.
            pixelFormat_ = bitmap->pixelFormat_;
            ReleaseImage();
        } else {
            SetImage(bitmap->image_);
        }
        return;
    }
    TPersistent::Assign(source);
}

void TBitmap::Draw(TCanvas* canvas, const TRect& rect)
{
    if (image_.isNull() || !canvas || !canvas->Handle())
        return;
    // Bitmaps draw unsmoothed and opaque.
    DrawImagePlain(canvas->Handle(), rect, image_, false);
}

void TBitmap::LoadFromStream(TStream* stream)
{
    const QByteArray bytes = stream->ReadAll();
    QImage image;
    // The whole stream is read and decoded as BMP only, whatever it holds.
    if (!image.loadFromData(bytes, "BMP"))
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
    SetImage(image);
}

void TBitmap::SaveToStream(TStream* stream)
{
    // An empty bitmap writes nothing to the stream.
    if (image_.isNull())
        return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image_.save(&buffer, "BMP");
    stream->WriteBuffer(bytes.constData(), bytes.size());
}

void TBitmap::LoadFromClipboardFormat(uint16_t format, const QImage& data)
{
    if (format != CF_BITMAP || data.isNull())
        throw EInvalidGraphic(QStringLiteral("Unsupported clipboard format"));
    SetImage(data);
}

void TBitmap::SaveToClipboardFormat(uint16_t& format, QImage& data)
{
    format = CF_BITMAP;
    // A deep copy, so later changes to the bitmap do not reach the clipboard data; an empty bitmap
    // gives a null image.
    data = image_.copy();
}

// ---- TPicture ----------------------------------------------------------------------------------

namespace {

struct FileFormat {
    QString extension;
    QString description;
    TGraphicClass graphicClass;
};
struct ClipboardFormat {
    uint16_t format;
    TGraphicClass graphicClass;
};

// Newest registration first.
std::vector<FileFormat>& FileFormats()
{
    // Lookups return the first match, so a later registration for an extension shadows the
    // built-in TBitmap one while both entries stay.
    static std::vector<FileFormat> formats{{QStringLiteral("bmp"), QStringLiteral("Bitmaps"), GraphicClassOf<TBitmap>()}};
    return formats;
}
std::vector<ClipboardFormat>& ClipboardFormats()
{
    static std::vector<ClipboardFormat> formats{{CF_BITMAP, GraphicClassOf<TBitmap>()}};
    return formats;
}

} // namespace

TPicture::~TPicture() = default;

void TPicture::RegisterFileFormat(const QString& extension, const QString& description, TGraphicClass graphicClass)
{
    FileFormats().insert(FileFormats().begin(), FileFormat{extension, description, graphicClass});
}

void TPicture::RegisterClipboardFormat(uint16_t format, TGraphicClass graphicClass)
{
    ClipboardFormats().insert(ClipboardFormats().begin(), ClipboardFormat{format, graphicClass});
}

void TPicture::UnregisterGraphicClass(TGraphicClass graphicClass)
{
    // Removes every entry for the class, the built-in TBitmap ones too if TBitmap is passed.
    std::erase_if(FileFormats(), [&](const FileFormat& f) { return f.graphicClass == graphicClass; });
    std::erase_if(ClipboardFormats(), [&](const ClipboardFormat& f) { return f.graphicClass == graphicClass; });
}

TGraphicClass TPicture::GraphicClassForExtension(const QString& extension)
{
    // The extension carries no dot and matches without regard to case: "photo.BMP" gives "BMP",
    // which matches "bmp".
    for (const FileFormat& format : FileFormats())
        if (format.extension.compare(extension, Qt::CaseInsensitive) == 0)
            return format.graphicClass;
    return nullptr;
}

TGraphicClass TPicture::GraphicClassForClipboardFormat(uint16_t format)
{
    for (const ClipboardFormat& entry : ClipboardFormats())
        if (entry.format == format)
            return entry.graphicClass;
    return nullptr;
}

void TPicture::GraphicChanged(TObject*)
{
    // The picture always reports itself as sender, not the graphic that changed.
    if (OnChange)
        OnChange(this);
}

void TPicture::Attach(TGraphic* graphic)
{
    // The lambdas capture this, so the picture must outlive any graphic attached to it.
    graphic->OnChange = [this](TObject* sender) { GraphicChanged(sender); };
    graphic->OnProgress = [this](TObject* sender, TProgressStage stage, uint8_t percentDone, bool redrawNow,
                                 const TRect& r, const QString& msg) {
        if (OnProgress)
            OnProgress(sender, stage, percentDone, redrawNow, r, msg);
    };
}

void TPicture::AdoptGraphic(TGraphic* graphic)
{
    // The previous graphic is destroyed here, then one change is reported.
    graphic_.reset(graphic);
    if (graphic_)
        Attach(graphic_.get());
    GraphicChanged(this);
}

void TPicture::SetGraphic(TGraphic* graphic)
{
    if (!graphic) {
        AdoptGraphic(nullptr);
        return;
    }
    // The picture copies through a new object of the source's own class and never shares it; if
    // Assign throws, the copy is freed and the held graphic stays.
    std::unique_ptr<TGraphic> copy(graphic->ClassType()->Create());
    copy->Assign(graphic);
    AdoptGraphic(copy.release());
}

TBitmap* TPicture::Bitmap()
{
    if (auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get()))
        return bitmap;
    auto bitmap = std::make_unique<TBitmap>();
    // A non-bitmap graphic is replaced by a 32-bit bitmap of its size with its drawing in it; an
    // absent or empty graphic becomes an empty bitmap.
    if (graphic_ && !graphic_->Empty()) {
        bitmap->SetPixelFormat(TPixelFormat::pf32bit);
        bitmap->SetSize(graphic_->Width(), graphic_->Height());
        graphic_->Draw(bitmap->Canvas(), Rect(0, 0, bitmap->Width(), bitmap->Height()));
    }
    AdoptGraphic(bitmap.release());
    return static_cast<TBitmap*>(graphic_.get());
}

void TPicture::LoadFromFile(const QString& fileName)
{
    const QString extension = QFileInfo(fileName).suffix();
    TGraphicClass graphicClass = GraphicClassForExtension(extension);
    if (!graphicClass)
        throw EInvalidGraphic(QStringLiteral("Unknown picture file extension (.%1)").arg(extension));
    std::unique_ptr<TGraphic> graphic(graphicClass->Create());
    // The new graphic reports its loading progress here already; its changes count once it is held.
    Attach(graphic.get());
    // Loading's own Changed calls are not reported; AdoptGraphic attaches again and reports one
    // change. If loading throws, the new graphic is freed and the held one stays.
    graphic->OnChange = nullptr;
    graphic->LoadFromFile(fileName);
    AdoptGraphic(graphic.release());
}

void TPicture::SaveToFile(const QString& fileName)
{
    if (graphic_)
        graphic_->SaveToFile(fileName);
}

void TPicture::Assign(const TPersistent* source)
{
    // Pictures and graphics are tried before the clipboard, and anything else goes to the base
    // class.
    if (!source)
        SetGraphic(nullptr);
    else if (auto* picture = dynamic_cast<const TPicture*>(source))
        SetGraphic(picture->Graphic());
    else if (auto* graphic = dynamic_cast<const TGraphic*>(source))
        SetGraphic(const_cast<TGraphic*>(graphic));
    else if (auto* clipboard = dynamic_cast<const TClipboard*>(source)) {
        const QImage image = clipboard->GetAsBitmap();
        TGraphicClass graphicClass = GraphicClassForClipboardFormat(CF_BITMAP);
        // Also fails when no class is registered for CF_BITMAP, such as after TBitmap is
        // unregistered.
        if (image.isNull() || !graphicClass)
            throw EInvalidGraphic(QStringLiteral("Unsupported clipboard format"));
        std::unique_ptr<TGraphic> graphic(graphicClass->Create());
        graphic->LoadFromClipboardFormat(CF_BITMAP, image);
        AdoptGraphic(graphic.release());
    } else
        TPersistent::Assign(source);
}

void TPicture::AssignTo(TPersistent* dest) const
{
    // An empty picture falls through to the base class.
    if (auto* graphic = dynamic_cast<TGraphic*>(dest); graphic && graphic_) {
        graphic->Assign(graphic_.get());
        return;
    }
    TPersistent::AssignTo(dest);
}

// ---- Clipboard ---------------------------------------------------------------------------------

TClipboard* Clipboard()
{
    // A single clipboard object, created on the first call.
    static TClipboard clipboard;
    return &clipboard;
}

void TClipboard::Assign(const TPersistent* source)
{
    const TGraphic* graphic = dynamic_cast<const TGraphic*>(source);
    // A picture contributes the graphic it holds; an empty one leaves null and falls to the base
    // class.
    if (auto* picture = dynamic_cast<const TPicture*>(source))
        graphic = picture->Graphic();
    if (!graphic) {
        TPersistent::Assign(source);
        return;
    }
    uint16_t format = 0;
    QImage data;
    // Only the image data reaches the Qt clipboard; the format returned is not used, and without a
    // clipboard nothing is stored.
    const_cast<TGraphic*>(graphic)->SaveToClipboardFormat(format, data);
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setImage(data);
}

bool TClipboard::HasFormat(uint16_t format) const
{
    // Only CF_BITMAP is known, and the answer fetches the whole image to check it.
    return format == CF_BITMAP && !GetAsBitmap().isNull();
}

QImage TClipboard::GetAsBitmap() const
{
    QClipboard* clipboard = qGuiApp ? QGuiApplication::clipboard() : nullptr;
    return clipboard ? clipboard->image() : QImage();
}

void TClipboard::AssignTo(TPersistent* dest) const
{
    // A graphic class without a clipboard override throws from LoadFromClipboardFormat.
    if (auto* graphic = dynamic_cast<TGraphic*>(dest)) {
        const QImage image = GetAsBitmap();
        if (image.isNull())
            throw EInvalidGraphic(QStringLiteral("Unsupported clipboard format"));
        graphic->LoadFromClipboardFormat(CF_BITMAP, image);
        return;
    }
    TPersistent::AssignTo(dest);
}
