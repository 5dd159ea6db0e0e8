/*
 * Loads and saves PNG pictures through the graphics module's libpng functions. Each operation sets
 * up a TPngIo, which carries the stream and the first libpng error, and a TPngRecords, which owns
 * the read or write records. The module's callbacks report through that TPngIo, and io.Check()
 * after module calls raises any error it kept. Loading picks a DIB layout with ChooseLayout, sets
 * libpng's transformations, and reads rows straight into the scan lines, or through a packed
 * buffer for 2-bit samples. Saving maps the pixel format back to a colour type and writes the scan
 * lines.
 */
#include "imaging/codecs/QvPngGraphic.h"

#include "imaging/core/QvGraphicRegistry.h"
#include "imaging/codecs/QvPngDLLVirtual.h"
#include "platform/vclgraphics/VclGraphics.h"

// Only for libpng's constants; every call goes through the graphics module.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kDisplayGamma = TQvPngGraphic::DisplayGamma;
// The eight-byte PNG signature that CanLoadFromStream compares against.
constexpr uint8_t kPngSignature[8] = { 137, 'P', 'N', 'G', 13, 10, 26, 10 };

[[noreturn]] void RaisePng(const QString& message)
{
    throw EQvPngGraphicException(QStringLiteral("PNG Exception: %s"), { message });
}

// What the module's procedures need during one load or save: the stream, and the first libpng
// error, kept until the program raises it after the module's wrapper has returned.
struct TPngIo {
    TStream* stream = nullptr;
    bool failed = false;
    char message[256] = {};

    // Raises the kept libpng error, if any.
    void Check() const
    {
        if (failed)
            RaisePng(QString::fromLatin1(message));
    }
};

// The procedures run inside the module's frames: they never throw.
void PngError(void* errorPtr, const char* message) noexcept
{
    auto* io = static_cast<TPngIo*>(errorPtr);
    // Only the first error is kept; later ones return at once.
    if (io->failed)
        return;
    io->failed = true;
    // strncpy stops one byte short and the array starts zeroed, so a truncated message stays
    // terminated.
    std::strncpy(io->message, message, sizeof(io->message) - 1);
}

// Warnings (an incorrect colour profile, a damaged ancillary chunk) do not end the operation.
void PngWarning(void*, const char*) noexcept { }

size_t PngRead(void* ioPtr, uint8_t* data, size_t length) noexcept
{
    try {
        const int64_t got = static_cast<TPngIo*>(ioPtr)->stream->Read(data, int64_t(length));
        // A failed or negative read reports 0 bytes. An exception may not cross the module's
        // frames, so it also becomes 0.
        return got > 0 ? size_t(got) : 0;
    } catch (...) {
        return 0; // the module reports the short read as libpng's read error
    }
}

size_t PngWrite(void* ioPtr, const uint8_t* data, size_t length) noexcept
{
    try {
        const int64_t put = static_cast<TPngIo*>(ioPtr)->stream->Write(data, int64_t(length));
        return put > 0 ? size_t(put) : 0;
    } catch (...) {
        return 0;
    }
}

void PngFlush(void*) noexcept { }

// The libpng records of one load or save, destroyed whatever happens.
class TPngRecords {
public:
    TPngRecords(const QvPngDLLVirtual::TFunctions& f, bool write, TPngIo& io)
        : f_(f)
        , write_(write)
    {
        const char* version = QvPngDLLVirtual::LibraryVersion();
        // Passing io as the error pointer makes errors raised during creation land in io.
        png_ = write ? f.png_create_write_struct(version, &io, PngError, PngWarning)
                     : f.png_create_read_struct(version, &io, PngError, PngWarning);
        if (!png_)
            RaisePng(write ? QStringLiteral("png_create_write_struct failed")
                           : QStringLiteral("png_create_read_struct failed"));
        info_ = f.png_create_info_struct(png_);
        // Raises any error libpng recorded before the null check, which would give only a generic
        // message.
        io.Check();
        if (!info_)
            RaisePng(QStringLiteral("png_create_info_struct failed"));
    }
    ~TPngRecords()
    {
        // Destroys the records through the module on every exit path. Copying is deleted because
        // two copies would destroy the same records.
        if (write_)
            f_.png_destroy_write_struct(&png_, &info_);
        else
            f_.png_destroy_read_struct(&png_, &info_, nullptr);
    }
    TPngRecords(const TPngRecords&) = delete;
    TPngRecords& operator=(const TPngRecords&) = delete;

    TQvPngStruct* Png() const { return png_; }
    TQvPngInfo* Info() const { return info_; }

private:
    const QvPngDLLVirtual::TFunctions& f_;
    bool write_;
    TQvPngStruct* png_ = nullptr;
    TQvPngInfo* info_ = nullptr;
};

uint8_t ColorTypeCode(int pngColorType)
{
    // Maps libpng's colour types to codes 1-5, or 0 otherwise. GetChannelCount and
    // GetFormatDetails index their tables with these codes.
    switch (pngColorType) {
    case PNG_COLOR_TYPE_GRAY:
        return 1;
    case PNG_COLOR_TYPE_PALETTE:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 5;
    default:
        return 0;
    }
}

struct TPngLayout {
    TDibPixelFormat format = TDibPixelFormat::dpf32Bit;
    bool unpack2Bit = false; // 2-bit samples spread over the 16 grey levels or palette indices
};

TPngLayout ChooseLayout(int bitDepth, int colorType)
{
    const bool grey = colorType == PNG_COLOR_TYPE_GRAY;
    const bool palette = colorType == PNG_COLOR_TYPE_PALETTE;
    const bool colour = colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_GRAY_ALPHA
        || colorType == PNG_COLOR_TYPE_RGB_ALPHA;
    switch (bitDepth) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
        break;
    default:
        RaisePng(QStringLiteral("Invalid BitDepth: %1").arg(bitDepth));
    }
    // Grey and palette pictures keep their depth; 2-bit goes to 4-bit with unpacking, and 16-bit
    // reads as 8-bit.
    if (grey || palette) {
        switch (bitDepth) {
        case 1:
            return { TDibPixelFormat::dpf1Bit };
        case 2:
            return { grey ? TDibPixelFormat::dpf4BitGray : TDibPixelFormat::dpf4Bit, true };
        case 4:
            return { grey ? TDibPixelFormat::dpf4BitGray : TDibPixelFormat::dpf4Bit };
        default:
            return { grey ? TDibPixelFormat::dpf8BitGray : TDibPixelFormat::dpf8Bit };
        }
    }
    // RGB types and grey with alpha need 8 or 16 bits and become 32-bit, so 4-bit RGB is refused.
    if (colour && bitDepth >= 8)
        return { TDibPixelFormat::dpf32Bit };
    RaisePng(QStringLiteral("Invalid color type = %1 for BitDepth = %2").arg(colorType).arg(bitDepth));
}

// Dots per inch from pixels per metre, kept within the picture's 16-bit field.
uint16_t DotsPerInch(uint32_t pixelsPerMetre)
{
    // 3780 pixels per metre gives 96.012, so 96 dpi.
    return uint16_t(std::clamp<int64_t>(Round(pixelsPerMetre * 0.0254), 0, 0xFFFF));
}

// An 8-bit sample corrected from the file gamma to the display gamma as libpng does it (it leaves
// samples alone when the two nearly cancel out).
uint8_t GammaCorrected(uint8_t sample, double fileGamma)
{
    const double product = fileGamma * kDisplayGamma;
    if (std::abs(product - 1.0) < 0.05)
        return sample;
    // For a product of 0.5 the exponent is 2: sample 64 gives 255 x (64/255)^2 = 16.06, which
    // becomes 16.
    return uint8_t(std::clamp(std::floor(255.0 * std::pow(sample / 255.0, 1.0 / product) + 0.5), 0.0, 255.0));
}

bool BlackAndWhite(const TLogPalette& palette)
{
    const TPaletteEntry& black = palette.palPalEntry[0];
    const TPaletteEntry& white = palette.palPalEntry[1];
    // Only a palette of at most two entries, the first pure black and the second pure white,
    // counts.
    return palette.palNumEntries <= 2 && black.peRed == 0 && black.peGreen == 0 && black.peBlue == 0
        && white.peRed == 255 && white.peGreen == 255 && white.peBlue == 255;
}

} // namespace

TQvPngGraphic::TQvPngGraphic()
{
    TQvDibGraphic::SetTransparent(true);
}

HRESULT TQvPngGraphic::QueryInterface(REFIID iid, void** object)
{
    // The PNG info and termination interfaces are answered here; any other interface goes to the
    // base class.
    if (object && iid == IPngInfo::IID) {
        *object = static_cast<IPngInfo*>(this);
        return S_OK;
    }
    if (object && iid == ITerminable::IID) {
        *object = static_cast<ITerminable*>(this);
        return S_OK;
    }
    return TQvDibGraphic::QueryInterface(iid, object);
}

void TQvPngGraphic::Assign(const TPersistent* Source)
{
    // Header fields are copied only from another PNG picture; the base class then copies the
    // image.
    if (const auto* png = dynamic_cast<const TQvPngGraphic*>(Source)) {
        saveInterlaced_ = png->saveInterlaced_;
        compressionLevel_ = png->compressionLevel_;
        bitDepth_ = png->bitDepth_;
        colorType_ = png->colorType_;
        interlaceType_ = png->interlaceType_;
        compressionMethod_ = png->compressionMethod_;
        filterMethod_ = png->filterMethod_;
    }
    TQvDibGraphic::Assign(Source);
}

bool TQvPngGraphic::CanLoadFromStream(TStream* Stream)
{
    uint8_t head[8] = {};
    const int64_t got = Stream->Read(head, 8);
    // Moves back by the bytes read, so even a short read leaves the stream where it was.
    if (got > 0)
        Stream->Seek(-got, TSeekOrigin::soCurrent);
    return got == 8 && std::memcmp(head, kPngSignature, 8) == 0;
}

TGraphicCapabilities TQvPngGraphic::GetCapabilities()
{
    // Only codes 4 and 5, the types with an alpha sample, report an alpha channel.
    return colorType_ == 4 || colorType_ == 5 ? GraphicCapabilitySet(gcAlphaChannel) : TGraphicCapabilities(0);
}

int TQvPngGraphic::GetChannelCount()
{
    static const int channels[] = { 0, 1, 1, 3, 4, 2 };
    // Codes of 6 or more report no channels.
    return colorType_ < 6 ? channels[colorType_] : 0;
}

TStrings* TQvPngGraphic::GetFormatDetails()
{
    static const char* const names[] = { nullptr, "Gray", "Palette", "RGB", "RGBAlpha", "GrayAlpha" };
    TStrings* details = TQvDibGraphic::GetFormatDetails();
    details->Clear();
    if (bitDepth_ >= 16)
        details->Add(QStringLiteral("%1 Bits/Channel").arg(bitDepth_));
    if (colorType_ > 0 && colorType_ < 6)
        details->Add(QString::fromLatin1(names[colorType_]));
    if (HasGraphicCapability(GetCapabilities(), gcAlphaChannel))
        details->Add(QStringLiteral("Transparent"));
    if (interlaceType_ > 0)
        details->Add(QStringLiteral("Interlaced"));
    return details;
}

void TQvPngGraphic::LoadFromStream(TStream* Stream)
{
    const QvPngDLLVirtual::TFunctions& f = QvPngDLLVirtual::Functions();
    uint8_t signature[8] = {};
    if (Stream->Read(signature, 8) != 8 || f.png_sig_cmp(signature, 0, 8) != 0)
        RaisePng(QStringLiteral("Invalid PNG stream"));

    TPngIo io;
    io.stream = Stream;
    TPngRecords records(f, false, io);
    TQvPngStruct* png = records.Png();
    TQvPngInfo* info = records.Info();
    f.png_set_read_fn(png, &io, PngRead);
    // The signature was already read here, so libpng is told to skip it.
    f.png_set_sig_bytes(png, 8);
    f.png_read_info(png, info);
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0, compression = 0, filter = 0;
    f.png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, &compression, &filter);
    // The module only records errors, so this raises the first one from the calls above.
    io.Check();

    // The fields are stored before ChooseLayout or the size check can raise, so a refused file
    // still reports its format.
    bitDepth_ = bitDepth;
    colorType_ = ColorTypeCode(colorType);
    interlaceType_ = interlace;
    compressionMethod_ = compression;
    filterMethod_ = filter;
    const TPngLayout layout = ChooseLayout(bitDepth, colorType);
    // Refused before libpng allocates anything for the rows.
    if (!ImageSizeAllowed(width, height))
        RaisePng(InvalidImageMessage());

    if (bitDepth == 16) {
        // 16-bit samples are reduced to 8 bits to match the 8-bit layouts ChooseLayout chose.
        f.png_set_strip_16(png);
        f.png_set_swap(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        f.png_set_gray_to_rgb(png);
    const bool transparentColour = f.png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (colorType == PNG_COLOR_TYPE_RGB && transparentColour)
        f.png_set_tRNS_to_alpha(png);
    if (layout.format == TDibPixelFormat::dpf32Bit) {
        f.png_set_bgr(png);
        // Plain RGB gets an opaque filler byte, so every 32-bit pixel is blue, green, red and a
        // fourth byte.
        if (colorType == PNG_COLOR_TYPE_RGB && !transparentColour)
            f.png_set_filler(png, 255, PNG_FILLER_AFTER);
    }

    // A file in sRGB needs no correction; otherwise correct from the file's gamma (the display's
    // own when it names none) to the display's.
    int intent = 0;
    bool gammaCorrected = false;
    if (f.png_get_sRGB(png, info, &intent)) {
        f.png_set_sRGB(png, info, intent);
    } else if (bitDepth > 2) {
        double fileGamma = 0;
        if (!f.png_get_gAMA(png, info, &fileGamma) || fileGamma == 0)
            fileGamma = TQvPngGraphic::DefaultFileGamma;
        // Kept so that a later save writes the same gamma.
        gamma_ = fileGamma;
        f.png_set_gamma(png, kDisplayGamma, gamma_);
        gammaCorrected = true;
    }

    uint32_t resX = 0, resY = 0;
    int unit = 0;
    uint16_t dpiX = 0, dpiY = 0;
    // Resolution is taken only from metre units; otherwise both values stay 0.
    if (f.png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER) {
        dpiX = DotsPerInch(resX);
        dpiY = DotsPerInch(resY);
    }

    int passes = 1;
    if (interlace == PNG_INTERLACE_ADAM7)
        passes = f.png_set_interlace_handling(png);
    else if (interlace != PNG_INTERLACE_NONE)
        RaisePng(QStringLiteral("Invalid interlace type: %1").arg(interlace));

    TLogPalette palette;
    const bool paletted = colorType == PNG_COLOR_TYPE_PALETTE;
    if (paletted) {
        TQvPngColor* colours = nullptr;
        int count = 0;
        if (!f.png_get_PLTE(png, info, &colours, &count) || !colours || count <= 0) {
            io.Check();
            RaisePng(QStringLiteral("png_get_PLTE failed"));
        }
        // At most 256 entries are kept.
        palette.palNumEntries = uint16_t(std::min(count, 256));
        // The palette as the file has it, taken before libpng prepares its transformations (whether
        // libpng then corrects the palette it hands out depends on the file's interlacing); it gets
        // the rows' gamma correction here.
        const auto correct = [&](uint8_t sample) { return gammaCorrected ? GammaCorrected(sample, gamma_) : sample; };
        for (int i = 0; i < palette.palNumEntries; ++i)
            palette.palPalEntry[i]
                = TPaletteEntry { correct(colours[i].red), correct(colours[i].green), correct(colours[i].blue), 0 };
    }

    // Applies the transformations chosen above, so the row size read next is the transformed one.
    f.png_read_update_info(png, info);
    io.Check();

    NewImage(int(width), int(height), layout.format, paletted ? &palette : nullptr, dpiX, dpiY);
    const size_t rowBytes = f.png_get_rowbytes(png, info);
    io.Check();
    // Rows go straight into the picture: libpng's row must fit its scan line.
    if (height > 0 && rowBytes > size_t(BytesPerRow()) && !layout.unpack2Bit)
        RaisePng(QStringLiteral("Invalid row size: %1").arg(rowBytes));

    // Checked before each row so that a long load can be stopped; TPngRecords still frees libpng's
    // records when it throws.
    const auto checkTerminated = [this] {
        if (Terminated())
            throw EQvTerminateException(
                QStringLiteral("%s: image loading terminated"), { QString::fromLatin1(className()) });
    };
    if (!layout.unpack2Bit) {
        for (int pass = 0; pass < passes; ++pass)
            for (uint32_t y = 0; y < height; ++y) {
                checkTerminated();
                f.png_read_row(png, static_cast<uint8_t*>(ScanLine(int(y))), nullptr);
                io.Check();
            }
        return;
    }

    // 2-bit samples: read the whole packed image, then give each its 4-bit index (most significant
    // pair first); grey levels 0-3 become 0, 5, 10 and 15 of the 16 grey levels.
    std::vector<uint8_t> packed(rowBytes * height);
    for (int pass = 0; pass < passes; ++pass)
        for (uint32_t y = 0; y < height; ++y) {
            checkTerminated();
            f.png_read_row(png, packed.data() + rowBytes * y, nullptr);
            io.Check();
        }
    // Grey values are multiplied by 5; palette indices are kept as they are.
    const int scale = layout.format == TDibPixelFormat::dpf4BitGray ? 5 : 1;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* source = packed.data() + rowBytes * y;
        auto* target = static_cast<uint8_t*>(ScanLine(int(y)));
        for (uint32_t x = 0; x < width; ++x) {
            // Source byte 0xE4 gives 3, 2, 1, 0 for x = 0 to 3; as grey these become 15, 10, 5, 0,
            // packed as 0xFA and 0x50.
            const int value = (source[x / 4] >> (6 - 2 * (x % 4))) & 3;
            // Even x fills the high nibble and odd x the low one. The value is ORed in, so the
            // nibble's bits must start clear.
            target[x / 2] |= uint8_t((value * scale) << (x % 2 ? 0 : 4));
        }
    }
}

void TQvPngGraphic::SaveToStream(TStream* Stream)
{
    const QvPngDLLVirtual::TFunctions& f = QvPngDLLVirtual::Functions();
    TPngIo io;
    io.stream = Stream;
    TPngRecords records(f, true, io);
    TQvPngStruct* png = records.Png();
    TQvPngInfo* info = records.Info();
    f.png_set_write_fn(png, &io, PngWrite, PngFlush);

    const TDibPixelFormat format = PixelFormat();
    const TLogPalette palette = GetPaletteEntries();
    // A grey, 8-bit file is the default, which dpf8BitGray keeps.
    int colorType = PNG_COLOR_TYPE_GRAY;
    int bitDepth = 8;
    switch (format) {
    case TDibPixelFormat::dpf1Bit:
        // A two-colour picture in other colours than black and white keeps them in a palette.
        colorType = BlackAndWhite(palette) ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE;
        bitDepth = 1;
        break;
    case TDibPixelFormat::dpf4BitGray:
        bitDepth = 4;
        break;
    case TDibPixelFormat::dpf8BitGray:
        break;
    case TDibPixelFormat::dpf4Bit:
        colorType = PNG_COLOR_TYPE_PALETTE;
        bitDepth = 4;
        break;
    case TDibPixelFormat::dpf8Bit:
        colorType = PNG_COLOR_TYPE_PALETTE;
        break;
    case TDibPixelFormat::dpf24Bit:
        colorType = PNG_COLOR_TYPE_RGB;
        break;
    case TDibPixelFormat::dpf32Bit:
        colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        break;
    }
    const int width = GetWidth();
    const int height = GetHeight();
    f.png_set_IHDR(png, info, uint32_t(width), uint32_t(height), bitDepth, colorType,
        saveInterlaced_ ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        TQvPngColor colours[256];
        // Entries beyond what the depth can index are dropped: 20 entries at 4 bits keep 16.
        const int count = std::min<int>(palette.palNumEntries, 1 << bitDepth);
        for (int i = 0; i < count; ++i)
            colours[i]
                = { palette.palPalEntry[i].peRed, palette.palPalEntry[i].peGreen, palette.palPalEntry[i].peBlue };
        f.png_set_PLTE(png, info, colours, count);
    }
    // Dots per inch are converted back to pixels per metre: 96 dpi gives 3779.53 before rounding.
    f.png_set_pHYs(png, info, uint32_t(Round(XResolution() / 0.0254)), uint32_t(Round(YResolution() / 0.0254)),
        PNG_RESOLUTION_METER);
    // Writes the gamma from the last load, or the member's starting value.
    f.png_set_gAMA(png, info, gamma_);
    static const int zlibLevels[] = { 1, 5, 9 };
    // Levels 0, 1 and 2 choose zlib levels 1, 5 and 9; anything above 2 uses 9.
    f.png_set_compression_level(png, zlibLevels[std::min<int>(compressionLevel_, 2)]);
    f.png_write_info(png, info);
    io.Check();
    // DIB scan lines start with blue, so libpng swaps to red first as it writes. A 32-bit
    // picture's fourth byte is written as alpha.
    if (format == TDibPixelFormat::dpf24Bit || format == TDibPixelFormat::dpf32Bit)
        f.png_set_bgr(png);

    // An interlaced save writes every row once per pass.
    const int passes = saveInterlaced_ ? f.png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) {
            f.png_write_row(png, static_cast<const uint8_t*>(ConstScanLine(y)));
            io.Check();
        }
    f.png_write_end(png, info);
    // Raises any error recorded while finishing the file.
    io.Check();
}

void RegisterQvPngGraphic()
{
    const TGraphicClass graphicClass = GraphicClassOf<TQvPngGraphic>();
    TPicture::RegisterFileFormat(QStringLiteral("png"), QStringLiteral("PNG images"), graphicClass);
    // Inserted only when the class is not registered yet, so a second call adds no duplicate.
    if (!GraphicFormats()->FindByClass(graphicClass))
        GraphicFormats()->InsertFormat(graphicClass, MakeGUID("{B938430F-6CE9-46CA-B312-A4C4E301831C}"),
            QStringLiteral("png"), QStringLiteral("PNG images"));
}

void UnregisterQvPngGraphic()
{
    TPicture::UnregisterGraphicClass(GraphicClassOf<TQvPngGraphic>());
}
