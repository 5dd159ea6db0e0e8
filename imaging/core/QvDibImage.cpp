// The shared image of DIB pictures, its default palettes and the palette converter.

#include "imaging/core/QvDibGraphic.h"

#include <QPainter>

#include <cstring>
#include <limits>
#include <new>

namespace {

// Inches in one metre, used to turn dots per inch into the pixels-per-metre values kept in
// xPelsPerMeter_ and yPelsPerMeter_.
constexpr double kInchesPerMetre = 39.37007874015748;
// Resolution taken for a picture that names none: the usual display resolution. The display is
// not asked, since pictures are also built on worker threads.
constexpr int kDisplayDpi = 96;

// Entries are written in the order given, with the fourth byte 0. Counting starts from a
// default-built palette's palNumEntries, so that must start at zero.
TLogPalette MakePalette(std::initializer_list<std::array<uint8_t, 3>> colors)
{
    TLogPalette palette;
    for (const auto& c : colors) {
        palette.palPalEntry[palette.palNumEntries++] = TPaletteEntry{c[0], c[1], c[2], 0};
    }
    return palette;
}

// Built once, on the first call, as a function-local static. The same 16 entries serve as the
// dpf4Bit default and as the start of the 256-entry palette.
const TLogPalette& Vga16()
{
    static const TLogPalette palette = MakePalette({{0, 0, 0}, {0, 0, 170}, {0, 170, 0}, {0, 170, 170},
                                                    {170, 0, 0}, {170, 0, 170}, {170, 85, 0}, {170, 170, 170},
                                                    {85, 85, 85}, {85, 85, 255}, {85, 255, 85}, {85, 255, 255},
                                                    {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}});
    return palette;
}

TLogPalette BuildVga256()
{
    // 16 copied entries + 16 greys + 9 × 24 = 216 wheel colours make 248. The loop at the end pads
    // to 256.
    TLogPalette palette = Vga16();
    static const uint8_t greys[16] = {0, 20, 32, 44, 56, 69, 81, 97, 113, 130, 146, 162, 182, 203, 227, 255};
    for (uint8_t g : greys)
        palette.palPalEntry[palette.palNumEntries++] = TPaletteEntry{g, g, g, 0};
    static const uint8_t levels[9][5] = {{0, 65, 125, 190, 255},  {125, 158, 190, 223, 255}, {182, 199, 219, 235, 255},
                                         {0, 28, 56, 85, 113},    {56, 69, 85, 97, 113},     {81, 89, 97, 105, 113},
                                         {0, 16, 32, 48, 65},     {32, 40, 48, 56, 65},      {44, 48, 52, 60, 65}};
    // The hue wheel as level numbers (red, green, blue).
    static const uint8_t wheel[24][3] = {{0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3},
                                         {4, 0, 2}, {4, 0, 1}, {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0},
                                         {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0}, {0, 4, 0}, {0, 4, 1},
                                         {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
    // Each wheel entry picks, for each channel, one of the five values in the current levels row:
    // entry {4, 1, 0} yields (L[4], L[1], L[0]).
    for (const auto& L : levels)
        for (const auto& h : wheel)
            palette.palPalEntry[palette.palNumEntries++] = TPaletteEntry{L[h[0]], L[h[1]], L[h[2]], 0};
    // Padding with zeroed entries gives exactly 256, so every 8-bit index has an entry.
    while (palette.palNumEntries < 256)
        palette.palPalEntry[palette.palNumEntries++] = TPaletteEntry{};
    return palette;
}

// Greys are spaced step apart: grey16 uses step 17, ending at 15 × 17 = 255, and grey256 uses step
// 1. (count − 1) × step must stay at or below 255, because the uint8_t cast wraps.
TLogPalette BuildGrey(int count, int step)
{
    TLogPalette palette;
    for (int i = 0; i < count; ++i) {
        const auto g = uint8_t(i * step);
        palette.palPalEntry[palette.palNumEntries++] = TPaletteEntry{g, g, g, 0};
    }
    return palette;
}

// A resolution of 0 means none was named, and 96 is used instead. 96 × 39.37… = 3779.53, which
// rounds to 3780.
int PelsPerMeter(uint16_t dpi) { return int(Round((dpi ? dpi : kDisplayDpi) * kInchesPerMetre)); }

} // namespace

// The table is indexed by the enum's numeric value, so its order must follow TDibPixelFormat's
// declaration order. 4 and 8 appear twice because the grey formats share those depths with dpf4Bit
// and dpf8Bit.
int DibBitsPerPixel(TDibPixelFormat format)
{
    static const int bits[] = {1, 4, 8, 4, 8, 24, 32};
    return bits[static_cast<int>(format)];
}

// The grey formats are never tried, so 4 and 8 give dpf4Bit and dpf8Bit. A depth with no format,
// such as 16, falls back to dpf32Bit.
TDibPixelFormat DibPixelFormatForBits(int bitsPerPixel)
{
    for (auto format : {TDibPixelFormat::dpf1Bit, TDibPixelFormat::dpf4Bit, TDibPixelFormat::dpf8Bit,
                        TDibPixelFormat::dpf24Bit, TDibPixelFormat::dpf32Bit})
        if (DibBitsPerPixel(format) == bitsPerPixel)
            return format;
    return TDibPixelFormat::dpf32Bit;
}

// Each palette is built once, on first use, and lives until the program ends, so the returned
// pointers stay valid. 24- and 32-bit formats get null, which NewImage reads as "not paletted".
const TLogPalette* DefaultDibPalette(TDibPixelFormat format)
{
    static const TLogPalette mono = MakePalette({{0, 0, 0}, {255, 255, 255}});
    static const TLogPalette grey16 = BuildGrey(16, 17);
    static const TLogPalette grey256 = BuildGrey(256, 1);
    static const TLogPalette vga256 = BuildVga256();
    switch (format) {
    case TDibPixelFormat::dpf1Bit: return &mono;
    case TDibPixelFormat::dpf4BitGray: return &grey16;
    case TDibPixelFormat::dpf8BitGray: return &grey256;
    case TDibPixelFormat::dpf4Bit: return &Vga16();
    case TDibPixelFormat::dpf8Bit: return &vga256;
    default: return nullptr;
    }
}

// ---- TRgbToPaletteConverter --------------------------------------------------------------------

TRgbToPaletteConverter::TRgbToPaletteConverter(const TLogPalette* palette) : palette_(palette) {}

// Maps a colour laid out as red in bits 16–23, green in 8–15 and blue in 0–7 to the nearest
// palette index. Results are remembered in a direct-mapped cache.
uint16_t TRgbToPaletteConverter::Index(uint32_t color)
{
    // The slot is chosen by the colour modulo the cache size. Colours sharing a slot evict each
    // other, so a colour seen before can miss again. A slot holding index 0xFFFF counts as empty.
    Slot& slot = cache_[color % cache_.size()];
    if (slot.index != 0xFFFF && slot.color == color) {
        ++hits_;
        return slot.index;
    }
    ++misses_;
    uint16_t best = 0;
    // With no palette, or an empty one, the answer is index 0, and it is still cached.
    if (palette_ && palette_->palNumEntries > 0) {
        const int r = int((color >> 16) & 0xFF), g = int((color >> 8) & 0xFF), b = int(color & 0xFF);
        int bestDistance = std::numeric_limits<int>::max();
        for (int i = 0; i < palette_->palNumEntries && i < 256; ++i) {
            const TPaletteEntry& e = palette_->palPalEntry[size_t(i)];
            const int dr = r - e.peRed, dg = g - e.peGreen, db = b - e.peBlue;
            // This is the squared RGB distance; for 0x00FF0000 against entry (170, 0, 0) it is 85²
            // = 7225. Strict < keeps the lowest index among equally near entries, and an exact
            // match ends the search.
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = uint16_t(i);
                if (distance == 0)
                    break;
            }
        }
    }
    // The miss overwrites whatever colour the slot held before.
    slot = Slot{color, best};
    return best;
}

// ---- TQvDibImage -------------------------------------------------------------------------------

TQvDibImage::~TQvDibImage() { Free(); }

// Release order matters: canvas_ paints on canvasImage_, which wraps bits_ without owning it. Each
// object goes before the one it uses, and converter_ goes before palette_ is overwritten.
void TQvDibImage::Free()
{
    canvas_.reset();
    canvasImage_.reset();
    converter_.reset();
    bits_.reset();
    width_ = height_ = bytesPerRow_ = 0;
    palette_ = TLogPalette{};
    palette_.palNumEntries = 0;
}

void TQvDibImage::NewImage(int Width, int Height, TDibPixelFormat PixelFormat, const TLogPalette* Palette,
                           uint16_t XResolution, uint16_t YResolution, const QString& invalidMessage, bool clear)
{
    // Freeing first means a throw below leaves an empty picture rather than a mix of old and new
    // state.
    Free();
    // Formats are rejected by numeric value, so dpf32Bit must stay the highest value that the
    // tables cover.
    if (static_cast<int>(PixelFormat) > static_cast<int>(TDibPixelFormat::dpf32Bit))
        throw EDibGraphicException(QStringLiteral("TQvDibGraphic.NewImage: Invalid image format"));
    format_ = PixelFormat;
    const bool paletted = DefaultDibPalette(PixelFormat) != nullptr;
    if (paletted) {
        // A caller's palette replaces the default. Either way the version is set to 0x300 and the
        // count is capped at 256.
        palette_ = Palette ? *Palette : *DefaultDibPalette(PixelFormat);
        palette_.palVersion = 0x300;
        palette_.palNumEntries = std::min<uint16_t>(palette_.palNumEntries, 256);
    }
    xPelsPerMeter_ = PelsPerMeter(XResolution);
    yPelsPerMeter_ = PelsPerMeter(YResolution);
    // Zero width or height makes an empty picture that still keeps its format, palette and
    // resolution, but has no pixels and no converter.
    if (Width == 0 || Height == 0)
        return;  // an empty picture
    if (!ImageSizeAllowed(Width, Height))
        throw EInvalidGraphic(invalidMessage);
    // Rows are padded to 4-byte multiples, in 64-bit arithmetic. A 4-bit width of 10 is 40 bits,
    // rounded to 64, giving 8 bytes. A 24-bit width of 3 is 72 bits, rounded to 96, giving 12
    // bytes.
    const int64_t stride = ((int64_t(DibBitsPerPixel(PixelFormat)) * Width + 31) & ~int64_t(31)) / 8;
    const int64_t size = stride * Height;
    bits_ = AllocatePixelBuffer(size_t(size));
    if (!bits_)
        throw EOutOfResources(QStringLiteral("Out of resources"));
    // Without clear the buffer keeps whatever the allocation left in it, so the caller must write
    // every row.
    if (clear)
        std::memset(bits_.get(), 0, size_t(size));
    // The dimensions are set only after allocation succeeds, so a failure leaves the zeros set by
    // Free.
    width_ = Width;
    height_ = Height;
    bytesPerRow_ = int(stride);
    // The converter points at this object's palette_, so it cannot be shared with another image;
    // Copy makes its own.
    if (paletted)
        converter_ = std::make_unique<TRgbToPaletteConverter>(&palette_);
}

// A deep copy of the format, palette, resolution and pixels. The canvas is not copied; Canvas()
// rebuilds one on demand. The copy gets a fresh converter aimed at its own palette_, with an empty
// cache.
std::shared_ptr<TQvDibImage> TQvDibImage::Copy() const
{
    auto copy = std::make_shared<TQvDibImage>();
    copy->format_ = format_;
    copy->palette_ = palette_;
    copy->xPelsPerMeter_ = xPelsPerMeter_;
    copy->yPelsPerMeter_ = yPelsPerMeter_;
    // A source without pixels yields a copy that is empty too, but keeps the format and palette.
    if (bits_) {
        const size_t size = size_t(bytesPerRow_) * size_t(height_);
        copy->bits_ = AllocatePixelBuffer(size);
        if (!copy->bits_)
            throw EOutOfResources(QStringLiteral("Out of resources"));
        std::memcpy(copy->bits_.get(), bits_.get(), size);
        copy->width_ = width_;
        copy->height_ = height_;
        copy->bytesPerRow_ = bytesPerRow_;
    }
    if (converter_)
        copy->converter_ = std::make_unique<TRgbToPaletteConverter>(&copy->palette_);
    return copy;
}

// Returns the raw pixel value, which for paletted formats is the index. 1-bit pixels are read most
// significant bit first: x = 10 reads byte 1 shifted right by 5. A 4-bit pixel at an even x is the
// high nibble.
uint32_t TQvDibImage::ReadPixel(const uint8_t* row, int x) const
{
    switch (format_) {
    case TDibPixelFormat::dpf1Bit: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case TDibPixelFormat::dpf4BitGray:
    case TDibPixelFormat::dpf4Bit: return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    case TDibPixelFormat::dpf8BitGray:
    case TDibPixelFormat::dpf8Bit: return row[x];
    case TDibPixelFormat::dpf24Bit: {
        const uint8_t* p = row + x * 3;
        // The bytes are stored blue, green, red (matching Canvas's BGR888), so the value comes out
        // as 0x00RRGGBB, the layout Index expects.
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
    case TDibPixelFormat::dpf32Bit: {
        uint32_t value;
        // memcpy reads the 4 bytes in native order and needs no alignment.
        std::memcpy(&value, row + x * 4, 4);
        return value;
    }
    }
    return 0;
}

// The inverse of ReadPixel. Packed formats use only the value's low bits and keep the other pixels
// that share the byte.
void TQvDibImage::WritePixel(uint8_t* row, int x, uint32_t value) const
{
    switch (format_) {
    case TDibPixelFormat::dpf1Bit: {
        const uint8_t mask = uint8_t(0x80 >> (x & 7));
        row[x >> 3] = (value & 1) ? (row[x >> 3] | mask) : (row[x >> 3] & ~mask);
        break;
    }
    case TDibPixelFormat::dpf4BitGray:
    case TDibPixelFormat::dpf4Bit:
        row[x >> 1] = (x & 1) ? uint8_t((row[x >> 1] & 0xF0) | (value & 0x0F))
                              : uint8_t((row[x >> 1] & 0x0F) | ((value & 0x0F) << 4));
        break;
    case TDibPixelFormat::dpf8BitGray:
    case TDibPixelFormat::dpf8Bit: row[x] = uint8_t(value); break;
    case TDibPixelFormat::dpf24Bit:
        row[x * 3] = uint8_t(value);
        row[x * 3 + 1] = uint8_t(value >> 8);
        row[x * 3 + 2] = uint8_t(value >> 16);
        break;
    case TDibPixelFormat::dpf32Bit: std::memcpy(row + x * 4, &value, 4); break;
    }
}

// Built once and cached until Free, and only for 24- and 32-bit pictures that have pixels. The
// QImage wraps bits_ directly, so drawing on the canvas changes the picture's own pixels; 32-bit
// pixels are treated as ARGB32.
TCanvas* TQvDibImage::Canvas()
{
    if (canvas_)
        return canvas_.get();
    if (format_ != TDibPixelFormat::dpf24Bit && format_ != TDibPixelFormat::dpf32Bit)
        throw EDibGraphicException(QStringLiteral("Image does not have a canvas"));
    if (!bits_)
        throw EDibGraphicException(QStringLiteral("Image does not have a canvas"));
    canvasImage_ = std::make_unique<QImage>(bits_.get(), width_, height_, bytesPerRow_,
                                            format_ == TDibPixelFormat::dpf32Bit ? QImage::Format_ARGB32
                                                                                 : QImage::Format_BGR888);
    canvas_ = std::make_unique<TCanvas>(canvasImage_.get());
    return canvas_.get();
}

// 1-, 8-, 24- and 32-bit views wrap the pixel buffer rather than copying it, so they must not be
// used after Free or NewImage. Colour tables are padded with black so every possible index has a
// colour.
QImage TQvDibImage::View() const
{
    if (!bits_)
        return QImage();
    QList<QRgb> colors;
    for (int i = 0; i < palette_.palNumEntries; ++i) {
        const TPaletteEntry& e = palette_.palPalEntry[size_t(i)];
        colors.append(qRgb(e.peRed, e.peGreen, e.peBlue));
    }
    switch (format_) {
    case TDibPixelFormat::dpf32Bit:
        return QImage(bits_.get(), width_, height_, bytesPerRow_, QImage::Format_ARGB32);
    case TDibPixelFormat::dpf24Bit:
        return QImage(bits_.get(), width_, height_, bytesPerRow_, QImage::Format_BGR888);
    case TDibPixelFormat::dpf1Bit: {
        QImage view(bits_.get(), width_, height_, bytesPerRow_, QImage::Format_Mono);
        while (colors.size() < 2)
            colors.append(qRgb(0, 0, 0));
        view.setColorTable(colors);
        return view;
    }
    case TDibPixelFormat::dpf8Bit:
    case TDibPixelFormat::dpf8BitGray: {
        QImage view(bits_.get(), width_, height_, bytesPerRow_, QImage::Format_Indexed8);
        while (colors.size() < 256)
            colors.append(qRgb(0, 0, 0));
        view.setColorTable(colors);
        return view;
    }
    case TDibPixelFormat::dpf4Bit:
    // QImage has no 4-bit format, so these pictures are unpacked one pixel at a time into a
    // separate 8-bit copy that shares the palette.
    case TDibPixelFormat::dpf4BitGray: {
        QImage expanded(width_, height_, QImage::Format_Indexed8);
        // Throws when Qt cannot allocate the expanded copy.
        if (expanded.isNull())
            throw EOutOfResources(QStringLiteral("Out of resources"));
        while (colors.size() < 256)
            colors.append(qRgb(0, 0, 0));
        expanded.setColorTable(colors);
        for (int y = 0; y < height_; ++y) {
            const uint8_t* row = ScanLine(y);
            uint8_t* out = expanded.scanLine(y);
            for (int x = 0; x < width_; ++x)
                out[x] = uint8_t(ReadPixel(row, x));
        }
        return expanded;
    }
    }
    return QImage();
}
