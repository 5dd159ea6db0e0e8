/*
 * Pixel routines for 32-bit bitmaps that read each pixel as a 0xAARRGGBB word. Routines that
 * change pixels check the depth first and throw Exception on anything but 32 bits;
 * DrawImageBlended instead returns without drawing. They bring the bitmap to ARGB32 and walk it
 * line by line. TColor values go through ColorToPixel32, which swaps the low and high colour bytes
 * and sets alpha to 255. The QPainter overloads write straight into the painter's image when
 * PainterImage finds one under a pure translation; otherwise they hand a prepared image to
 * QPainter::drawImage.
 */
#include "controls/buttons/QvGraphUtils.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

#include "platform/vcl/SysUtils.h"

namespace {

inline int Clamp255(int value)
{
    return std::clamp(value, 0, 255);
}

// Brings a checked 32-bit bitmap to the one layout the routines work on.
void ToArgb32(QImage& bitmap)
{
    // Other layouts, premultiplied included, are converted in place so the 0xAARRGGBB reading
    // below holds.
    if (bitmap.format() != QImage::Format_ARGB32)
        bitmap.convertTo(QImage::Format_ARGB32);
}

QImage Argb32Copy(const QImage& bitmap)
{
    // An image already in ARGB32 is returned as it is, with no conversion.
    return bitmap.format() == QImage::Format_ARGB32 ? bitmap : bitmap.convertToFormat(QImage::Format_ARGB32);
}

template <typename Fn> void ForEachPixel(QImage& bitmap, Fn fn)
{
    for (int y = 0; y < bitmap.height(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(bitmap.scanLine(y));
        for (int x = 0; x < bitmap.width(); ++x)
            line[x] = fn(line[x]);
    }
}

// The 32-bit QImage a painter draws on, when its transform only translates.
QImage* PainterImage(QPainter& painter)
{
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    // Premultiplied pixels are refused because the direct blend treats colour channels as straight
    // values.
    if (image->depth() != 32 || image->format() == QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    // Scaling, rotation or shear would put pixels away from rect, so only a translation, which the
    // caller adds to rect, is accepted.
    if (painter.transform().type() > QTransform::TxTranslate)
        return nullptr;
    return image;
}

} // namespace

void CheckBitmap32(const QImage* bitmap)
{
    // A null pointer, a null image and any depth other than 32 all throw.
    if (!bitmap || bitmap->isNull() || bitmap->depth() != 32)
        throw Exception(QStringLiteral("SourceBitmap must have 32bit PixelFormat"));
}

uint32_t ColorToPixel32(TColor color)
{
    const uint32_t rgb = uint32_t(ColorToRGB(color)) & 0xFFFFFF;
    // The low byte moves to bits 16 to 23: 0x0000FF gives 0xFFFF0000.
    return 0xFF000000u | SwapRedBlue(rgb);
}

uint32_t SetPixelAlpha(uint32_t pixel, int alpha)
{
    // Alpha is clamped first, so a delta taking it below 0 gives 0 instead of wrapping into other
    // bits.
    return (pixel & 0x00FFFFFFu) | uint32_t(Clamp255(alpha)) << 24;
}

int PixelLuminance(uint32_t pixel)
{
    const int red = int((pixel >> 16) & 0xFF);
    const int green = int((pixel >> 8) & 0xFF);
    const int blue = int(pixel & 0xFF);
    // The weights 61, 174 and 21 add up to 256, so the result stays in 0..255: white gives 255,
    // and pure green 255 gives 173.
    return (green * 174 + red * 61 + blue * 21) / 256;
}

uint32_t GrayPixel(int luminance, int alpha)
{
    const uint32_t l = uint32_t(Clamp255(luminance));
    return uint32_t(Clamp255(alpha)) << 24 | l << 16 | l << 8 | l;
}

uint32_t SwapRedBlue(uint32_t value)
{
    // Alpha and green stay in place: 0x11223344 becomes 0x11443322.
    return (value & 0xFF00FF00u) | (value & 0xFF) << 16 | ((value >> 16) & 0xFF);
}

void DrawAlphaBitmap(QImage& canvas, const QRect& rect, const QImage& bitmap, const TStretchProc& stretch)
{
    CheckBitmap32(&bitmap);
    CheckBitmap32(&canvas);
    const int w = rect.width();
    const int h = rect.height();
    if (w <= 0 || h <= 0)
        return;

    // The bitmap is fitted to rect by the stretch routine when one is given, else by a fast
    // unsmoothed scale.
    QImage source = Argb32Copy(bitmap);
    if (source.size() != QSize(w, h)) {
        if (stretch) {
            QImage scaled(w, h, QImage::Format_ARGB32);
            // Cleared to transparent so anything the stretch routine leaves unpainted leaves the
            // canvas as it is.
            scaled.fill(0);
            QPainter p(&scaled);
            stretch(p, QRect(0, 0, w, h), source);
            p.end();
            source = scaled;
        } else {
            source = source.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        }
    }

    // Only the part of rect that lies on the canvas changes.
    const QRect target = rect.intersected(canvas.rect());
    for (int y = target.top(); y <= target.bottom(); ++y) {
        auto* dst = reinterpret_cast<uint32_t*>(canvas.scanLine(y));
        const auto* src = reinterpret_cast<const uint32_t*>(source.constScanLine(y - rect.top()));
        for (int x = target.left(); x <= target.right(); ++x) {
            const uint32_t s = src[x - rect.left()];
            const uint32_t d = dst[x];
            const uint32_t a = s >> 24;
            // The canvas keeps its own alpha; only the colour channels are mixed.
            uint32_t out = d & 0xFF000000u;
            for (int shift = 0; shift <= 16; shift += 8) {
                const uint32_t sc = (s >> shift) & 0xFF;
                const uint32_t dc = (d >> shift) & 0xFF;
                // Rounded mix by source alpha: with a = 255 and sc = 200, (200*255 + 255)/256 =
                // 200, an exact copy; with a = 0 the result is (dc*255 + 255)/256, which equals
                // dc.
                out |= ((dc * (255 - a) + sc * a + 255) / 256) << shift;
            }
            dst[x] = out;
        }
    }
}

void DrawAlphaBitmap(QPainter& canvas, const QRect& rect, const QImage& bitmap, const TStretchProc& stretch)
{
    CheckBitmap32(&bitmap);
    if (QImage* image = PainterImage(canvas)) {
        // The painter's translation is added to rect so the direct write lands where drawImage
        // would put it; fractional offsets are truncated.
        const QPoint shift(int(canvas.transform().dx()), int(canvas.transform().dy()));
        DrawAlphaBitmap(*image, rect.translated(shift), bitmap, stretch);
        return;
    }
    QImage source = Argb32Copy(bitmap);
    // Without a stretch routine, drawImage scales the picture to rect itself.
    if (source.size() != rect.size() && stretch) {
        QImage scaled(rect.size(), QImage::Format_ARGB32);
        scaled.fill(0);
        QPainter p(&scaled);
        stretch(p, QRect(QPoint(0, 0), rect.size()), source);
        p.end();
        source = scaled;
    }
    canvas.drawImage(rect, source);
}

void GrayBitmap32(QImage& bitmap)
{
    CheckBitmap32(&bitmap);
    ToArgb32(bitmap);
    // Alpha is kept; all three colour channels become the luminance.
    ForEachPixel(bitmap, [](uint32_t p) { return GrayPixel(PixelLuminance(p), PixelAlpha(p)); });
}

void AdjustBitmap32Pixels(QImage& bitmap, int colorDelta, int alphaDelta)
{
    CheckBitmap32(&bitmap);
    ToArgb32(bitmap);
    ForEachPixel(bitmap, [=](uint32_t p) {
        // Each channel is clamped after its delta: colorDelta 30 turns 240 into 255, and
        // alphaDelta -50 turns alpha 30 into 0.
        uint32_t out = uint32_t(Clamp255(PixelAlpha(p) + alphaDelta)) << 24;
        for (int shift = 0; shift <= 16; shift += 8)
            out |= uint32_t(Clamp255(int((p >> shift) & 0xFF) + colorDelta)) << shift;
        return out;
    });
}

void ColorizeBitmap32(QImage& bitmap, TColor color, int alphaDelta)
{
    CheckBitmap32(&bitmap);
    ToArgb32(bitmap);
    const uint32_t pixel = ColorToPixel32(color);
    // Every pixel takes the colour's RGB; only its alpha, moved by alphaDelta and clamped, comes
    // from the bitmap.
    ForEachPixel(bitmap, [=](uint32_t p) { return SetPixelAlpha(pixel, PixelAlpha(p) + alphaDelta); });
}

void DrawImageBlended(QImage& canvas, const QRect& rect, const QImage& picture, TColor color, int amount)
{
    // Unlike the routines above, an empty picture or a canvas that is not 32-bit is skipped
    // without throwing.
    if (picture.isNull() || canvas.isNull() || canvas.depth() != 32)
        return;
    // Only the overlap of picture and rect is drawn; the picture is never scaled.
    const int w = std::min(picture.width(), rect.width());
    const int h = std::min(picture.height(), rect.height());
    if (w <= 0 || h <= 0)
        return;
    amount = Clamp255(amount);
    const QImage source = Argb32Copy(picture);
    const uint32_t tint = ColorToPixel32(color);

    const QRect target = QRect(rect.topLeft(), QSize(w, h)).intersected(canvas.rect());
    for (int y = target.top(); y <= target.bottom(); ++y) {
        auto* dst = reinterpret_cast<uint32_t*>(canvas.scanLine(y));
        const auto* src = reinterpret_cast<const uint32_t*>(source.constScanLine(y - rect.top()));
        for (int x = target.left(); x <= target.right(); ++x) {
            const uint32_t s = src[x - rect.left()];
            const uint32_t a = s >> 24;
            // Fully transparent pixels leave the canvas untouched.
            if (a == 0)
                continue;
            const uint32_t d = dst[x];
            uint32_t out = d & 0xFF000000u;
            for (int shift = 0; shift <= 16; shift += 8) {
                uint32_t pc = (s >> shift) & 0xFF;
                if (a != 255) // a partly covering pixel is first laid on the background
                    pc = (((d >> shift) & 0xFF) * (255 - a) + pc * a + 255) / 256;
                const uint32_t kc = (tint >> shift) & 0xFF;
                // amount weighs the picture against the tint: with amount 128, pc 200 and kc 0,
                // (25600 + 0)/256 = 100; amount 0 gives almost the tint.
                out |= ((pc * uint32_t(amount) + kc * uint32_t(255 - amount)) / 256) << shift;
            }
            dst[x] = out;
        }
    }
}

void DrawImageBlended(QPainter& canvas, const QRect& rect, const QImage& picture, TColor color, int amount)
{
    if (QImage* image = PainterImage(canvas)) {
        const QPoint shift(int(canvas.transform().dx()), int(canvas.transform().dy()));
        DrawImageBlended(*image, rect.translated(shift), picture, color, amount);
        return;
    }
    // Without access to the canvas pixels the tinted picture keeps its own
    // alpha and Qt lays it on the canvas.
    const int w = std::min(picture.width(), rect.width());
    const int h = std::min(picture.height(), rect.height());
    if (w <= 0 || h <= 0)
        return;
    const QImage source = Argb32Copy(picture);
    const uint32_t tint = ColorToPixel32(color);
    amount = Clamp255(amount);
    // Each work pixel keeps its source alpha, so Qt still lays transparent parts over the canvas
    // without covering it.
    QImage work(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<uint32_t*>(work.scanLine(y));
        const auto* src = reinterpret_cast<const uint32_t*>(source.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            uint32_t out = src[x] & 0xFF000000u;
            for (int shift = 0; shift <= 16; shift += 8) {
                const uint32_t pc = (src[x] >> shift) & 0xFF;
                const uint32_t kc = (tint >> shift) & 0xFF;
                out |= ((pc * uint32_t(amount) + kc * uint32_t(255 - amount)) / 256) << shift;
            }
            line[x] = out;
        }
    }
    // Drawn unscaled at rect's top-left, so only the w by h overlap shows.
    canvas.drawImage(rect.topLeft(), work);
}

void SetFontData(TFont& font, const TFontData& data)
{
    font.SetName(data.Name);
    font.SetSize(data.Size);
    font.SetColor(data.Color);
    font.SetStyle(data.Style);
}
