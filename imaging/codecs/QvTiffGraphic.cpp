/*
 * Reads and writes TIFF pictures for TQvTiffGraphic through TTiffFile, on top of its DIB picture
 * base. Loading works in a fixed order. It opens image 0 and gathers its directory into a
 * TTiffLayout. It lets the layout pick one of four readers and creates the picture with NewImage.
 * It then fills the text tags and the compression code, copies the pixels, and finally inverts
 * min-is-white rows. Saving writes the tags for the picture's pixel format and an optional colour
 * map, then each scan line, turning the picture's blue-first bytes into the file's red-first
 * samples. kCompressions is indexed by the picture's compression code on both paths.
 */
#include "imaging/codecs/QvTiffGraphic.h"

#include "imaging/core/QvGraphicRegistry.h"
#include "imaging/codecs/QvTiffFile.h"
#include "platform/vcl/TextCodec.h"

// Tag numbers and values only; libtiff itself is reached through the graphics module.
#include <tiff.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Never returns, so callers such as CompressionCode need no value after calling it.
[[noreturn]] void Fail(const QString& reason)
{
    RaiseTiffException(reason);
}

// ---- Compression codes -------------------------------------------------------------------------

struct TCompressionInfo {
    // The libtiff compression value that Save writes for this code.
    uint16_t tag;
    // The name used in error messages about allowed compressions.
    const char* name;
    // The text GetFormatDetails shows. It is empty for no compression.
    const char* detail;
};

// Indexed by the picture's compression code, so its order must follow the tc constants. Group 3
// appears twice because 1D and 2D share one tag and differ only in the T4 options written on save.
const TCompressionInfo kCompressions[] = {
    { COMPRESSION_NONE, "None", "" },
    { COMPRESSION_PACKBITS, "Packbits", "Packbits" },
    { COMPRESSION_CCITTFAX3, "CCITT Group 3, 1D", "CCITT 3 1d" },
    { COMPRESSION_CCITTFAX3, "CCITT Group 3, 2D", "CCITT 3 2d" },
    { COMPRESSION_CCITTFAX4, "CCITT Group 4", "CCITT 4" },
    { COMPRESSION_ADOBE_DEFLATE, "ZLib", "Deflate (ZLib)" },
    { COMPRESSION_JPEG, "JPEG", "JPEG" },
    { COMPRESSION_LZW, "LZW", "LZW" },
};
constexpr int kCompressionCount = int(std::size(kCompressions));

QString CompressionName(uint8_t code)
{
    // A code past the table is shown as its number. For example, code 9 gives "9".
    return code < kCompressionCount ? QString::fromLatin1(kCompressions[code].name) : QString::number(code);
}

QString PixelFormatName(TDibPixelFormat format)
{
    // Indexed by the enum's value, so the order must follow TDibPixelFormat's declaration.
    static const char* const names[]
        = { "BlackWhite", "Gray16", "Gray256", "Color16", "Color256", "TrueColor 24bit", "TrueColor 32bit" };
    return QString::fromLatin1(names[int(format)]);
}

bool CompressionAllowed(uint8_t code, TDibPixelFormat format)
{
    switch (format) {
    case TDibPixelFormat::dpf1Bit:
        // By the order of kCompressions, the codes up to tcZLib are none, Packbits, the three
        // CCITT kinds and ZLib. This makes bilevel the only format that takes CCITT.
        return code <= tcZLib || code == tcLzw;
    case TDibPixelFormat::dpf4BitGray:
    case TDibPixelFormat::dpf4Bit:
    case TDibPixelFormat::dpf8Bit:
        return code == tcNone || code == tcPackbits || code == tcZLib || code == tcLzw;
    case TDibPixelFormat::dpf8BitGray:
    case TDibPixelFormat::dpf24Bit:
    case TDibPixelFormat::dpf32Bit:
        // JPEG is allowed only for 8-bit grey and true colour.
        return code == tcNone || code == tcPackbits || code == tcZLib || code == tcJpeg || code == tcLzw;
    }
    // Reached only for a value outside the enum.
    return false;
}

// The picture's code for a file's compression tag.
uint8_t CompressionCode(uint16_t tag, bool t4TwoDimensional)
{
    switch (tag) {
    case COMPRESSION_NONE:
        return tcNone;
    // Both run-length variants load as Group 3 1D, so a later save writes them back as CCITTFAX3.
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
        return tcCcitt3_1D;
    case COMPRESSION_CCITTFAX3:
        return t4TwoDimensional ? tcCcitt3_2D : tcCcitt3_1D;
    case COMPRESSION_CCITTFAX4:
        return tcCcitt4;
    case COMPRESSION_LZW:
        return tcLzw;
    case COMPRESSION_JPEG:
        return tcJpeg;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return tcZLib;
    case COMPRESSION_PACKBITS:
        return tcPackbits;
    }
    // Any other tag ends the load here, before any pixel is read.
    Fail(QStringLiteral("unsupported compression tag: %1").arg(tag));
}

template <class T> std::vector<T> AllocateBuffer(int64_t count)
{
    try {
        // Elements are zero-filled. A size taken from a header that is too large to allocate
        // surfaces as EOutOfResources instead of std::bad_alloc.
        return std::vector<T>(size_t(count));
    } catch (const std::bad_alloc&) {
        throw EOutOfResources(QStringLiteral("Out of resources"));
    }
}

// ---- Loading -----------------------------------------------------------------------------------

// The picture holds straight alpha, which its drawing blends, as other viewers do. Premultiplied
// colours are divided by alpha again (an A,B,G,R word, red in the low byte; its byte order does
// not matter here).
uint32_t StraightAlpha(uint32_t abgr)
{
    const uint32_t alpha = abgr >> 24;
    // Fully transparent and fully opaque pixels have nothing to undo, and alpha 0 would otherwise
    // divide by zero.
    if (alpha == 0 || alpha == 255)
        return abgr;
    uint32_t result = abgr & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t value = (abgr >> shift) & 0xFF;
        // The division rounds to nearest. With alpha 128, a component of 64 becomes (16320+64)/128
        // = 128. A component larger than its alpha is capped: 200 under alpha 100 would give 510,
        // which becomes 255.
        result |= std::min<uint32_t>(255, (value * 255 + alpha / 2) / alpha) << shift;
    }
    return result;
}

// How the pixels come out of the file.
enum class TReader {
    Strips, // decoded strips copied row by row: 1, 4 or 8-bit single samples, 8-bit RGB(A)
    Samples16, // 16-bit grey scan lines, the high byte of each sample kept
    FaxLines, // CCITT scan lines of a bilevel image
    Rgba, // libtiff's RGBA reader for everything else
};

// What the directory of image 0 says about its pixels.
struct TTiffLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t photometric = 0;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t bitsPerSample = 0;
    // Starts at 1, so a file without the tag counts as one sample per pixel.
    uint16_t samplesPerPixel = 1;
    // Stays 0 when the tag cannot be read, and Reader accepts 0 like contiguous.
    uint16_t planar = 0;
    uint32_t rowsPerStrip = 0;
    // Tells an absent tag apart from a stored 0, which Load treats differently.
    bool hasRowsPerStrip = false;
    bool tiled = false;
    // Set for the four CCITT compressions. It lets a file without bits per sample load as 1 bit.
    bool fax = false;
    // The kind of the first extra sample: 0 unspecified (or none), 1 associated (premultiplied)
    // alpha, 2 unassociated alpha.
    uint16_t extraSample = 0;

    // Whether the colours the reader delivers are premultiplied. The direct readers copy the
    // samples as stored; libtiff's RGBA reader passes associated alpha through and premultiplies
    // unassociated alpha (an unspecified extra sample it passes through too, and other viewers take
    // that as straight).
    bool Premultiplied(TReader reader) const
    {
        // The same unassociated alpha is straight under Strips but premultiplied under Rgba.
        return extraSample == EXTRASAMPLE_ASSOCALPHA
            || (reader == TReader::Rgba && extraSample == EXTRASAMPLE_UNASSALPHA);
    }

    bool Grey() const { return photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK; }

    // The direct readers take only layouts whose samples fit the picture format one to one.
    TReader Reader() const
    {
        // Tiles, separate planes and both JPEG kinds always go to libtiff's RGBA reader.
        const bool plain = !tiled && planar <= PLANARCONFIG_CONTIG && compression != COMPRESSION_JPEG
            && compression != COMPRESSION_OJPEG;
        if (!plain)
            return TReader::Rgba;
        if (samplesPerPixel == 1 && Grey() && bitsPerSample == 16)
            return TReader::Samples16;
        // This test sits before the strip case, so a CCITT bilevel image is read by scan lines
        // while any other 1-bit grey image is read by strips.
        if (samplesPerPixel == 1 && Grey() && bitsPerSample == 1 && fax)
            return TReader::FaxLines;
        if (samplesPerPixel == 1 && Grey() && (bitsPerSample == 1 || bitsPerSample == 4 || bitsPerSample == 8))
            return TReader::Strips;
        // Palettes of 1 or 2 bits fall through to Rgba, which then maps colours into a 4-bit
        // palette picture.
        if (samplesPerPixel == 1 && photometric == PHOTOMETRIC_PALETTE && (bitsPerSample == 4 || bitsPerSample == 8))
            return TReader::Strips;
        // RGB with other sample counts, or with 16-bit samples, goes to Rgba.
        if (photometric == PHOTOMETRIC_RGB && bitsPerSample == 8 && (samplesPerPixel == 3 || samplesPerPixel == 4))
            return TReader::Strips;
        return TReader::Rgba;
    }
};

uint16_t ResolutionDpi(float value, uint16_t unit)
{
    // An absent or unitless resolution is taken as inch. Centimetre values are scaled, so 118.11
    // per cm becomes 299.999 and rounds to 300.
    const double dpi = unit == RESUNIT_NONE || unit == RESUNIT_INCH ? double(value) : double(value) * 2.54;
    // A non-finite or non-positive value, or one above the 16-bit range, counts as no resolution.
    if (!std::isfinite(dpi) || dpi <= 0 || dpi > 65535)
        return 0;
    return uint16_t(Round(dpi));
}

// The colour map of a palette image with 2^bits entries (bits at most 8). Maps whose values all
// lie below 256 were written with 8-bit components.
TLogPalette ReadPalette(TTiffFile& file, int bits)
{
    TLogPalette palette;
    // For example, 4 bits give 16 entries and 1 bit gives 2.
    palette.palNumEntries = uint16_t(1 << bits);
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    // A missing map, or any null array, gives the default palette for the picture format Load will
    // choose.
    if (!file.GetColorMap(&red, &green, &blue) || !red || !green || !blue)
        return *DefaultDibPalette(bits <= 4 ? TDibPixelFormat::dpf4Bit : TDibPixelFormat::dpf8Bit);
    const int count = palette.palNumEntries;
    bool eightBit = true;
    // A single value of 256 or more switches the whole map to scaling.
    for (int i = 0; i < count; ++i)
        eightBit = eightBit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
    // Scaling truncates: 65535 becomes 255 and 32768 becomes 127.
    auto component = [eightBit](uint16_t v) { return uint8_t(eightBit ? v : uint32_t(v) * 255 / 65535); };
    for (int i = 0; i < count; ++i)
        palette.palPalEntry[i] = TPaletteEntry { component(red[i]), component(green[i]), component(blue[i]), 0 };
    return palette;
}

// Copies one decoded row into a scan line, never past either row.
void CopyRow(uint8_t* target, int targetBytes, const uint8_t* source, int64_t sourceBytes, const TTiffLayout& layout)
{
    const int width = int(layout.width);
    if (layout.photometric == PHOTOMETRIC_RGB && layout.samplesPerPixel == 3) {
        // Each 3-byte R,G,B pixel becomes 4 bytes of B,G,R,255. The loop stops at the width or at
        // the end of whichever row runs out first.
        for (int x = 0; x < width && int64_t(x) * 3 + 2 < sourceBytes && x * 4 + 3 < targetBytes; ++x) {
            const uint8_t* p = source + int64_t(x) * 3;
            uint8_t* q = target + x * 4;
            q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = 255;
        }
    } else if (layout.photometric == PHOTOMETRIC_RGB && layout.samplesPerPixel == 4) {
        const bool premultiplied = layout.Premultiplied(TReader::Strips);
        for (int x = 0; x < width && int64_t(x) * 4 + 3 < sourceBytes && x * 4 + 3 < targetBytes; ++x) {
            const uint8_t* p = source + int64_t(x) * 4;
            // Packed with red in the low byte, the same layout libtiff's RGBA reader gives
            // StraightAlpha.
            uint32_t rgba = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            if (premultiplied)
                rgba = StraightAlpha(rgba);
            uint8_t* q = target + x * 4;
            q[0] = uint8_t(rgba >> 16), q[1] = uint8_t(rgba >> 8), q[2] = uint8_t(rgba), q[3] = uint8_t(rgba >> 24);
        }
    } else {
        // Grey, palette and bilevel rows are copied byte for byte, up to the shorter of the two
        // rows.
        std::memcpy(target, source, size_t(std::min<int64_t>(sourceBytes, targetBytes)));
    }
}

} // namespace

// ---- TQvTiffGraphic ----------------------------------------------------------------------------

TQvTiffGraphic::TQvTiffGraphic()
{
    // The procedure is stored for the whole module, so each construction stores the same procedure
    // again.
    InstallTiffErrorForwarder();
}

HRESULT TQvTiffGraphic::QueryInterface(REFIID iid, void** object)
{
    // ITerminable is answered here. Every other interface goes to the DIB base.
    if (object && iid == ITerminable::IID) {
        *object = static_cast<ITerminable*>(this);
        return S_OK;
    }
    return TQvDibGraphic::QueryInterface(iid, object);
}

void TQvTiffGraphic::Assign(const TPersistent* Source)
{
    if (const auto* tiff = dynamic_cast<const TQvTiffGraphic*>(Source)) {
        // Only the TIFF save settings are copied here. The base Assign then copies the image.
        compression_ = tiff->compression_;
        rowsPerStrip_ = tiff->rowsPerStrip_;
        jpegQuality_ = tiff->jpegQuality_;
    }
    TQvDibGraphic::Assign(Source);
}

bool TQvTiffGraphic::CanLoadFromStream(TStream* Stream)
{
    char head[4] = {};
    const int64_t got = Stream->Read(head, 4);
    // Seeking back by the count actually read leaves the position unchanged, even for a stream
    // shorter than four bytes.
    Stream->Seek(-got, TSeekOrigin::soCurrent);
    // Accepts only the classic TIFF header, in either byte order.
    return got == 4 && (std::memcmp(head, "MM\0*", 4) == 0 || std::memcmp(head, "II*\0", 4) == 0);
}

TStrings* TQvTiffGraphic::GetFormatDetails()
{
    TStrings* details = TQvDibGraphic::GetFormatDetails();
    // The base's lines are replaced by the single compression line, which is empty for no
    // compression.
    details->Clear();
    details->Add(
        compression_ < kCompressionCount ? QString::fromLatin1(kCompressions[compression_].detail) : QString());
    return details;
}

void TQvTiffGraphic::SetCompression(uint8_t Value)
{
    // This depends on PixelFormat(), so Load must call it after NewImage has set the format.
    if (!CompressionAllowed(Value, PixelFormat()))
        Fail(QStringLiteral("%1 compression not supported with %2 images")
                 .arg(CompressionName(Value), PixelFormatName(PixelFormat())));
    compression_ = Value;
}

QString* TQvTiffGraphic::TextTag(uint32_t tag)
{
    switch (tag) {
    case TIFFTAG_DOCUMENTNAME:
        return &documentName_;
    case TIFFTAG_IMAGEDESCRIPTION:
        return &imageDescription_;
    case TIFFTAG_MAKE:
        return &make_;
    case TIFFTAG_MODEL:
        return &model_;
    case TIFFTAG_PAGENAME:
        return &pageName_;
    case TIFFTAG_SOFTWARE:
        return &software_;
    case TIFFTAG_DATETIME:
        return &dateTime_;
    case TIFFTAG_ARTIST:
        return &artist_;
    case TIFFTAG_HOSTCOMPUTER:
        return &hostComputer_;
    }
    // Any other tag has no member here.
    return nullptr;
}

namespace {
// Lists exactly the tags TextTag maps, so the load and save loops dereference its result without a
// null check.
const uint32_t kTextTags[] = { TIFFTAG_DOCUMENTNAME, TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE, TIFFTAG_MODEL,
    TIFFTAG_PAGENAME, TIFFTAG_SOFTWARE, TIFFTAG_DATETIME, TIFFTAG_ARTIST, TIFFTAG_HOSTCOMPUTER };
}

void TQvTiffGraphic::LoadFromStream(TStream* Stream)
{
    // Every BeginUpdate gets its EndUpdate, both on success and when Load throws.
    BeginUpdate();
    try {
        const int64_t position = Stream->Position();
        if (position == 0) {
            Load(Stream);
        } else {
            // libtiff addresses the file from its first byte.
            TMemoryStream rest;
            // If nothing is left, the memory stream is empty, and the open then fails with
            // libtiff's message.
            const int64_t left = Stream->Size() - position;
            if (left > 0)
                rest.CopyFrom(Stream, left);
            rest.SetPosition(0);
            Load(&rest);
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TQvTiffGraphic::Load(TStream* Stream)
{
    // An optional holds the file so that it can be closed and reopened over memory below. The file
    // pointer must be refreshed after each emplace.
    std::optional<TTiffFile> opened;
    opened.emplace(Stream, "r", &terminated_, className());
    TTiffFile* file = &*opened;
    // Only the first image of a multi-page file is loaded.
    file->SetDirectory(0);

    TTiffLayout layout;
    file->GetField(TIFFTAG_IMAGEWIDTH, &layout.width);
    file->GetField(TIFFTAG_IMAGELENGTH, &layout.height);
    // Width and height stay 0 when their tags are missing, so a missing tag fails here too.
    if (layout.width == 0 || layout.height == 0)
        Fail(QStringLiteral("ImageWidth or ImageHeight = 0"));
    file->GetField(TIFFTAG_PHOTOMETRIC, &layout.photometric);
    file->GetField(TIFFTAG_COMPRESSION, &layout.compression);
    layout.fax = layout.compression == COMPRESSION_CCITTRLE || layout.compression == COMPRESSION_CCITTFAX3
        || layout.compression == COMPRESSION_CCITTFAX4 || layout.compression == COMPRESSION_CCITTRLEW;
    if (!file->GetField(TIFFTAG_BITSPERSAMPLE, &layout.bitsPerSample)) {
        if (!layout.fax)
            Fail(QStringLiteral("bits per sample not specified"));
        layout.bitsPerSample = 1;
    }
    file->GetField(TIFFTAG_SAMPLESPERPIXEL, &layout.samplesPerPixel);
    file->GetField(TIFFTAG_PLANARCONFIG, &layout.planar);
    uint16_t extraCount = 0;
    uint16_t* extraKinds = nullptr;
    // The tag gives a count and a libtiff-owned array, and only the first kind is kept.
    if (file->GetField(TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds) && extraCount > 0 && extraKinds)
        layout.extraSample = extraKinds[0];
    layout.hasRowsPerStrip = file->GetField(TIFFTAG_ROWSPERSTRIP, &layout.rowsPerStrip);
    layout.tiled = file->IsTiled();

    // Defaults to inch when the file has no unit tag.
    uint16_t unit = RESUNIT_INCH;
    file->GetField(TIFFTAG_RESOLUTIONUNIT, &unit);
    float resolution = 0;
    const uint16_t xResolution = file->GetField(TIFFTAG_XRESOLUTION, &resolution) ? ResolutionDpi(resolution, unit) : 0;
    resolution = 0;
    const uint16_t yResolution = file->GetField(TIFFTAG_YRESOLUTION, &resolution) ? ResolutionDpi(resolution, unit) : 0;

    const TReader reader = layout.Reader();
    TMemoryStream copy;
    if (reader == TReader::Rgba && layout.tiled && layout.compression == COMPRESSION_NONE) {
        // libtiff 4.5 refuses uncompressed tiles read through the stream procedures ("Invalid tile
        // byte count"); it reads them from memory without complaint.
        TStream* source = Stream;
        // A stream already in memory is mapped as it is. Any other stream is first copied into
        // memory.
        if (!dynamic_cast<TCustomMemoryStream*>(Stream)) {
            copy.LoadFromStream(Stream);
            source = &copy;
        }
        // The first handle is closed before the source is read again from its start. Passing map
        // as true lets MapProc give libtiff the memory directly.
        opened.reset();
        source->SetPosition(0);
        opened.emplace(source, "r", &terminated_, className(), true);
        file = &*opened;
        file->SetDirectory(0);
    }
    // Taken after any reopen, so the size belongs to the handle actually read. A size of 0 fails
    // here.
    const int64_t lineSize = file->ScanlineSize();

    // The picture format. Rows that come straight from the file are inverted for min-is-white;
    // libtiff's RGBA reader already delivers the colours.
    TDibPixelFormat format = TDibPixelFormat::dpf32Bit;
    TLogPalette palette;
    const TLogPalette* paletteToUse = nullptr;
    bool invert = false;
    const int bits = layout.bitsPerSample;
    // 16-bit grey also becomes 8-bit grey, keeping the high byte. Grey of other depths, such as 2
    // bits, stays 32-bit and goes through RGBA.
    if (layout.Grey() && (bits == 1 || bits == 4 || bits == 8 || bits == 16)) {
        format = bits == 1 ? TDibPixelFormat::dpf1Bit
            : bits == 4    ? TDibPixelFormat::dpf4BitGray
                           : TDibPixelFormat::dpf8BitGray;
        // Inverted only for the direct readers, because the RGBA reader already turns min-is-white
        // into colours.
        invert = layout.photometric == PHOTOMETRIC_MINISWHITE && reader != TReader::Rgba;
    } else if (layout.photometric == PHOTOMETRIC_PALETTE) {
        // A map of more than 256 entries does not fit a picture palette.
        if (bits > 8 || bits < 1)
            Fail(QStringLiteral("unsupported palette bits per sample: %1").arg(bits));
        palette = ReadPalette(*file, bits);
        paletteToUse = &palette;
        format = bits <= 4 ? TDibPixelFormat::dpf4Bit : TDibPixelFormat::dpf8Bit;
    }

    // Clamped to the int range the picture's methods take.
    const int width = int(std::min<uint32_t>(layout.width, INT32_MAX));
    const int height = int(std::min<uint32_t>(layout.height, INT32_MAX));
    // Must come before any pixel is read, because ScanLine and Bits refer to the memory it
    // creates.
    NewImage(width, height, format, paletteToUse, xResolution, yResolution);

    for (const uint32_t tag : kTextTags) {
        char* text = nullptr;
        *TextTag(tag) = file->GetField(tag, &text) && text ? DecodeText(QByteArray(text)) : QString();
    }

    uint32_t t4Options = 0;
    // T4 options are read only for Group 3, and their 2D bit chooses between the 1D and 2D codes.
    if (layout.compression == COMPRESSION_CCITTFAX3)
        file->GetField(TIFFTAG_T4OPTIONS, &t4Options);
    // A CCITT 4 bilevel file gives tcCcitt4, which dpf1Bit allows. A compression the new format
    // does not allow fails here, before any pixel is read.
    SetCompression(CompressionCode(layout.compression, (t4Options & GROUP3OPT_2DENCODING) != 0));

    // Rows per strip of 0, like the "whole image" marker, means one strip for the whole image.
    const bool wholeImage = layout.rowsPerStrip == 0 || layout.rowsPerStrip == 0xFFFFFFFF;
    // Kept for a later save. When the file has no rows-per-strip tag, the largest int value is
    // stored.
    if (layout.hasRowsPerStrip)
        rowsPerStrip_ = wholeImage ? layout.height : layout.rowsPerStrip;
    else
        rowsPerStrip_ = 0x7FFFFFFF;
    // With height 100 and 16 rows per strip, each strip holds 16 rows. With 500 rows per strip, or
    // the whole-image marker, one strip holds all 100 rows.
    const uint32_t stripRows = wholeImage || layout.rowsPerStrip > layout.height ? layout.height : layout.rowsPerStrip;

    // A stop is noticed before the first pixel read, even for the RGBA reader, which reads in one
    // call.
    file->CheckStop();
    // The picture's row length, which bounds both CopyRow and the inversion.
    const int rowBytes = BytesPerRow();
    switch (reader) {
    case TReader::Samples16:
    case TReader::FaxLines: {
        std::vector<uint8_t> line = AllocateBuffer<uint8_t>(lineSize);
        for (uint32_t y = 0; y < layout.height; ++y) {
            file->CheckStop();
            file->ReadScanline(line.data(), y);
            auto* target = static_cast<uint8_t*>(ScanLine(int(y)));
            if (reader == TReader::FaxLines) {
                CopyRow(target, rowBytes, line.data(), lineSize, layout);
                continue;
            }
            // Keeps the high byte of each sample, so 0xABCD becomes 0xAB. The loop stops at the
            // width or at the end of the line.
            for (int x = 0; x < width && int64_t(x) * 2 + 1 < lineSize; ++x) {
                uint16_t sample;
                std::memcpy(&sample, line.data() + int64_t(x) * 2, 2);
                target[x] = uint8_t(sample >> 8);
            }
        }
        break;
    }
    case TReader::Strips: {
        const int64_t stripSize = file->StripSize();
        std::vector<uint8_t> strip = AllocateBuffer<uint8_t>(stripSize);
        for (uint32_t y = 0; y < layout.height;) {
            file->CheckStop();
            // The last strip may be shorter. With height 100 and 16 rows per strip, strips start
            // at rows 0, 16 and so on up to 96, and the last one copies 4 rows.
            const uint32_t rows = std::min(stripRows, layout.height - y);
            const int64_t got = file->ReadEncodedStrip(file->ComputeStrip(y), strip.data(), stripSize);
            // Only rows fully decoded are copied. A strip that decoded 2.5 lines copies 2 rows,
            // and the rest keep their zeroed pixels.
            for (uint32_t r = 0; r < rows && int64_t(r + 1) * lineSize <= got; ++r)
                CopyRow(static_cast<uint8_t*>(ScanLine(int(y + r))), rowBytes, strip.data() + int64_t(r) * lineSize,
                    lineSize, layout);
            y += rows;
        }
        break;
    }
    case TReader::Rgba: {
        if (format == TDibPixelFormat::dpf32Bit) {
            // The raster is the picture's own memory; it comes bottom row first with red in the
            // low byte.
            auto* raster = reinterpret_cast<uint32_t*>(Bits());
            // On a failure without a reason, the pixels stay as NewImage left them and the load
            // still completes.
            if (!file->ReadRGBAImage(layout.width, layout.height, raster))
                break;
            // Swaps row y with row height-1-y, so with height 5, rows 0 and 4 swap, rows 1 and 3
            // swap, and row 2 stays.
            for (int y = 0; y < height / 2; ++y)
                std::swap_ranges(raster + int64_t(y) * width, raster + int64_t(y + 1) * width,
                    raster + int64_t(height - 1 - y) * width);
            const bool premultiplied = layout.Premultiplied(TReader::Rgba);
            for (int64_t i = 0, n = int64_t(width) * height; i < n; ++i) {
                const uint32_t abgr = premultiplied ? StraightAlpha(raster[i]) : raster[i];
                // Keeps alpha and green, and swaps red and blue, so blue lands in the low byte as
                // CopyRow writes it.
                raster[i] = (abgr & 0xFF00FF00u) | (abgr & 0xFF) << 16 | ((abgr >> 16) & 0xFF);
            }
        } else {
            // Grey and palette formats that libtiff's RGBA reader serves, such as 2-bit palettes,
            // first fill a separate raster. Rows are then read from the bottom using height-1-y.
            std::vector<uint32_t> raster = AllocateBuffer<uint32_t>(int64_t(width) * height);
            if (!file->ReadRGBAImage(layout.width, layout.height, raster.data()))
                break;
            for (int y = 0; y < height; ++y) {
                auto* target = static_cast<uint8_t*>(ScanLine(y));
                const uint32_t* source = raster.data() + int64_t(height - 1 - y) * width;
                for (int x = 0; x < width; ++x) {
                    const uint32_t abgr = layout.Premultiplied(TReader::Rgba) ? StraightAlpha(source[x]) : source[x];
                    // Red goes to the high byte and blue to the low byte. The converter turns that
                    // colour into the picture's pixel value.
                    const uint32_t rgb = (abgr & 0xFF) << 16 | (abgr & 0xFF00) | ((abgr >> 16) & 0xFF);
                    Image()->WritePixel(target, x, Image()->Converter()->Index(rgb));
                }
            }
        }
        break;
    }
    }

    // Bitwise inversion works at every depth here. A 4-bit value of 3 becomes 12, and an 8-bit
    // value of 10 becomes 245.
    if (invert) {
        for (int y = 0; y < height; ++y) {
            auto* row = static_cast<uint8_t*>(ScanLine(y));
            for (int i = 0; i < rowBytes; ++i)
                row[i] = uint8_t(~row[i]);
        }
    }
}

// ---- Saving ------------------------------------------------------------------------------------

void TQvTiffGraphic::SaveToStream(TStream* Stream)
{
    // An empty picture writes nothing, not even a header.
    if (Empty())
        return;
    if (Stream->Position() == 0) {
        Save(Stream);
        return;
    }
    // libtiff addresses the file from byte 0, so the file is built in memory and then written at
    // the stream's current position.
    TMemoryStream file;
    Save(&file);
    Stream->WriteBuffer(file.Memory(), file.Size());
}

void TQvTiffGraphic::Save(TStream* Stream)
{
    // No stop flag is passed, so a save cannot be stopped.
    TTiffFile file(Stream, "w", nullptr, className());
    // A code past the table is saved uncompressed.
    const uint8_t code = compression_ < kCompressionCount ? compression_ : uint8_t(tcNone);
    file.SetIntField(TIFFTAG_COMPRESSION, kCompressions[code].tag);
    if (code == tcCcitt3_1D || code == tcCcitt3_2D)
        file.SetIntField(TIFFTAG_T4OPTIONS, code == tcCcitt3_2D ? GROUP3OPT_2DENCODING : 0);
    uint32_t rowsPerStrip = rowsPerStrip_;
    if (code == tcJpeg) {
        // JPEG always uses 8 rows per strip, whatever rowsPerStrip_ holds. A quality of 0 means
        // 75.
        rowsPerStrip = 8;
        file.SetIntField(TIFFTAG_JPEGQUALITY, jpegQuality_ ? jpegQuality_ : 75);
    }
    // A value of 0 leaves the tag unwritten.
    if (rowsPerStrip > 0)
        file.SetIntField(TIFFTAG_ROWSPERSTRIP, int(rowsPerStrip));
    // Contiguous, because each scan line below interleaves all samples of a pixel.
    file.SetIntField(TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    for (const uint32_t tag : kTextTags) {
        const QString& text = *TextTag(tag);
        if (!text.isEmpty())
            file.SetPCharField(tag, EncodeText(text).constData());
    }
    file.SetIntField(TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    file.SetFloatField(TIFFTAG_XRESOLUTION, float(XResolution()));
    file.SetFloatField(TIFFTAG_YRESOLUTION, float(YResolution()));
    const int width = Width();
    const int height = Height();
    file.SetIntField(TIFFTAG_IMAGEWIDTH, width);
    file.SetIntField(TIFFTAG_IMAGELENGTH, height);

    const TDibPixelFormat format = PixelFormat();
    const TLogPalette palette = GetPaletteEntries();
    int bits = 8;
    int samples = 1;
    bool invertRows = false;
    bool colorMap = false;
    switch (format) {
    case TDibPixelFormat::dpf1Bit: {
        bits = 1;
        const TPaletteEntry& black = palette.palPalEntry[0];
        const TPaletteEntry& white = palette.palPalEntry[1];
        // Only black at index 0 together with white at index 1 counts as plain bilevel. A
        // white-then-black palette, for example, is saved with a colour map so its colours
        // survive.
        const bool blackAndWhite = palette.palNumEntries >= 2 && black.peRed == 0 && black.peGreen == 0
            && black.peBlue == 0 && white.peRed == 255 && white.peGreen == 255 && white.peBlue == 255;
        if (!blackAndWhite) {
            // Two colours of their own: a palette file keeps them.
            colorMap = true;
        } else {
            // CCITT files are written as min-is-white with every byte inverted. Index 0, which is
            // black, becomes bit 1, and min-is-white reads bit 1 as black. Load's inversion
            // restores the bytes.
            invertRows = code == tcCcitt3_1D || code == tcCcitt3_2D || code == tcCcitt4;
            file.SetIntField(TIFFTAG_PHOTOMETRIC, invertRows ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
        }
        break;
    }
    case TDibPixelFormat::dpf4BitGray:
    case TDibPixelFormat::dpf8BitGray:
        bits = format == TDibPixelFormat::dpf4BitGray ? 4 : 8;
        file.SetIntField(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        break;
    case TDibPixelFormat::dpf4Bit:
    case TDibPixelFormat::dpf8Bit:
        bits = format == TDibPixelFormat::dpf4Bit ? 4 : 8;
        colorMap = true;
        break;
    case TDibPixelFormat::dpf24Bit:
    case TDibPixelFormat::dpf32Bit:
        samples = format == TDibPixelFormat::dpf24Bit ? 3 : 4;
        file.SetIntField(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        break;
    }
    file.SetIntField(TIFFTAG_BITSPERSAMPLE, bits);
    file.SetIntField(TIFFTAG_SAMPLESPERPIXEL, samples);
    // The fourth sample is declared as unassociated alpha, matching the straight alpha the picture
    // holds.
    if (samples == 4)
        file.SetAlphaSample();
    if (colorMap) {
        file.SetIntField(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        // Components scaled by 257, so that 255 becomes 65535 and reads back as 255.
        const int entries = 1 << bits;
        std::vector<uint16_t> red(static_cast<size_t>(entries)), green(red), blue(red);
        for (int i = 0; i < entries && i < palette.palNumEntries; ++i) {
            red[size_t(i)] = uint16_t(palette.palPalEntry[i].peRed * 257);
            green[size_t(i)] = uint16_t(palette.palPalEntry[i].peGreen * 257);
            blue[size_t(i)] = uint16_t(palette.palPalEntry[i].peBlue * 257);
        }
        file.SetColorMap(red.data(), green.data(), blue.data());
    }

    // Width 10 at 1 bit gives 2 bytes, and width 10 with three 8-bit samples gives 30.
    const int64_t lineBytes = (int64_t(width) * bits * samples + 7) / 8;
    std::vector<uint8_t> line = AllocateBuffer<uint8_t>(lineBytes);
    // Used only on the true colour path: 3 bytes per pixel for 24-bit and 4 for 32-bit.
    const int sourceBytes = DibBitsPerPixel(format) / 8;
    for (int y = 0; y < height; ++y) {
        const auto* source = static_cast<const uint8_t*>(ConstScanLine(y));
        if (samples == 1) {
            std::memcpy(line.data(), source, size_t(lineBytes));
            // Undoes nothing on load, because the load inverts min-is-white rows back.
            if (invertRows)
                for (uint8_t& b : line)
                    b = uint8_t(~b);
        } else {
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = source + int64_t(x) * sourceBytes;
                uint8_t* q = line.data() + int64_t(x) * samples;
                // The picture's B,G,R(,A) becomes the file's R,G,B(,A). Alpha is copied unchanged.
                q[0] = p[2], q[1] = p[1], q[2] = p[0];
                if (samples == 4)
                    q[3] = p[3];
            }
        }
        file.WriteScanline(line.data(), uint32_t(y));
    }
    // Writes the directory and raises any error libtiff recorded while closing. The destructor
    // then has nothing left to close.
    file.Close();
}

// ---- Registration ------------------------------------------------------------------------------

void RegisterQvTiffGraphic()
{
    const TGraphicClass graphicClass = GraphicClassOf<TQvTiffGraphic>();
    const QString description = QStringLiteral("TIFF images");
    TPicture::RegisterFileFormat(QStringLiteral("tif"), description, graphicClass);
    TPicture::RegisterFileFormat(QStringLiteral("tiff"), description, graphicClass);
    // The format is inserted only once, so registering again does not add a duplicate entry.
    if (!GraphicFormats()->FindByClass(graphicClass))
        GraphicFormats()->InsertFormat(
            graphicClass, MakeGUID("{E55A6EBA-197D-4654-8299-8FF2DC5ECAFF}"), QStringLiteral("tif;tiff"), description);
}

void UnregisterQvTiffGraphic()
{
    // Removes the class by class, which covers both the tif and tiff extensions.
    TPicture::UnregisterGraphicClass(GraphicClassOf<TQvTiffGraphic>());
}
