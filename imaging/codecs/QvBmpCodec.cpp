/*
 * Decodes Windows BMP files into TRawImage pictures and encodes pictures back as uncompressed BMP.
 * DecodeBmp reads the headers with a TByteReader and then picks a decoder. DecodeDirect handles
 * palette and 24/32-bit rows, DecodeRle handles 4- and 8-bit run-length data, and DecodeBitFields
 * handles masked 16/32-bit pixels. Each decoder checks the size before allocating and reads pixels
 * from bfOffBits, and rows the file does not hold stay as allocated. Malformed input raises
 * EQvBmpGraphicException.
 */
#include "imaging/codecs/QvBmpCodec.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t BI_ALPHABITFIELDS = 6;
constexpr double InchesPerMetre = 39.37007874015748;

[[noreturn]] void NotValid()
{
    throw EQvBmpGraphicException(QStringLiteral("Bitmap image is not valid"));
}

struct TBmpHeader {
    uint32_t bfOffBits = 0;
    uint32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
    // Bytes of the header past the 40-byte part (the masks of longer versions start there).
    QByteArray extra;
};

TBmpHeader ReadHeader(TByteReader& in)
{
    TBmpHeader h;
    char type[2];
    uint32_t fileSize = 0;
    uint16_t reserved = 0;
    // The 14-byte file header: the BM signature, then file size and reserved words, which are read
    // and ignored, then the offset of the pixel area.
    if (!in.Bytes(type, 2) || type[0] != 'B' || type[1] != 'M' || !in.U32LE(fileSize) || !in.U16LE(reserved)
        || !in.U16LE(reserved) || !in.U32LE(h.bfOffBits))
        NotValid();
    if (!in.U32LE(h.biSize))
        NotValid();
    // A 12-byte header is the OS/2 core header and is refused with its own message. Any other size
    // under 40 cannot hold the fields read next.
    if (h.biSize == 12)
        throw EQvBmpGraphicException(QStringLiteral("OS/2 bitmap format not supported"));
    if (h.biSize < 40)
        NotValid();
    uint32_t width = 0, height = 0, xppm = 0, yppm = 0;
    if (!in.U32LE(width) || !in.U32LE(height) || !in.U16LE(h.biPlanes) || !in.U16LE(h.biBitCount)
        || !in.U32LE(h.biCompression) || !in.U32LE(h.biSizeImage) || !in.U32LE(xppm) || !in.U32LE(yppm)
        || !in.U32LE(h.biClrUsed) || !in.U32LE(h.biClrImportant))
        NotValid();
    // The fields are read unsigned and then reinterpreted, so a height with its top bit set
    // becomes negative and marks a top-down picture.
    h.biWidth = int32_t(width);
    h.biHeight = int32_t(height);
    h.biXPelsPerMeter = int32_t(xppm);
    h.biYPelsPerMeter = int32_t(yppm);
    // Longer header versions: keep what we may need (the masks), skip the rest.
    const int64_t extra = int64_t(h.biSize) - 40;
    if (!in.Fits(extra))
        NotValid();
    // Only the first 16 bytes past the 40-byte part are kept. For example, biSize 108 gives extra
    // 68, of which 16 are copied and all 68 skipped.
    h.extra = QByteArray(reinterpret_cast<const char*>(in.Current()), qsizetype(std::min<int64_t>(extra, 16)));
    in.Skip(extra);
    return h;
}

uint16_t Resolution(int32_t pelsPerMetre)
{
    if (pelsPerMetre <= 0)
        return 0;
    // Rounded to the nearest whole dpi: 2835 pixels per metre give 72.0, so 72. Values that are
    // not positive, or over 65535 dpi, become 0.
    const double dpi = std::nearbyint(pelsPerMetre / InchesPerMetre);
    return dpi > 65535 ? 0 : uint16_t(dpi);
}

// Checks the size and makes the picture; the height's sign only chooses the row order.
void NewPicture(TRawImage& image, const TBmpHeader& h, int bitsPerPixel)
{
    const int64_t height = std::abs(int64_t(h.biHeight));
    // The height's absolute value is taken in 64 bits, so INT32_MIN cannot overflow; a width of
    // zero or less is refused.
    if (h.biWidth <= 0 || !RawImageSizeAllowed(h.biWidth, height))
        NotValid();
    AllocateRawImage(image, h.biWidth, int(height), bitsPerPixel);
    image.XResolution = Resolution(h.biXPelsPerMeter);
    image.YResolution = Resolution(h.biYPelsPerMeter);
}

// Pictures up to one megapixel are made even when their file is cut short (the missing rows stay
// blank); a larger one must have the bytes its rows take, so a small file never costs large memory.
constexpr int64_t kTruncatedPictureLimit = 1048576;

// Uncompressed rows take their full size in the file: a picture whose pixel area the bytes from
// bfOffBits on cannot hold is refused before it is allocated.
void CheckPixelArea(const TByteReader& in, const TBmpHeader& h, int fileBits)
{
    const int64_t width = h.biWidth, height = std::abs(int64_t(h.biHeight));
    // Above the limit, a row's bytes are compared with the available bytes divided by the height,
    // which avoids a multiplication. For example, 1000 rows of 6000 bytes with 5,999,999 bytes
    // available give 5999 per row, so the picture is refused.
    if (width <= 0 || width * height <= kTruncatedPictureLimit)
        return;
    // An offset past the end of the file counts as zero bytes available.
    const int64_t available = std::max<int64_t>(0, in.Size() - int64_t(h.bfOffBits));
    if (RawBytesPerRow(width, fileBits) > available / height)
        NotValid();
}

// The colour table right after the header: biClrUsed entries (2^bits when 0), never more than the
// bit count can index.
void ReadPalette(TByteReader& in, const TBmpHeader& h, TRawImage& image)
{
    const uint32_t limit = 1u << h.biBitCount;
    // For 8 bits the limit is 256: biClrUsed 0 or 300 both read 256 entries, while biClrUsed 16
    // reads 16.
    const uint32_t count = (h.biClrUsed == 0 || h.biClrUsed > limit) ? limit : h.biClrUsed;
    if (!in.Fits(int64_t(count) * 4))
        NotValid();
    image.Palette.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = in.Current();
        // Each 4-byte entry is blue, green, red and unused; it is stored as 0xRRGGBB and the
        // fourth byte is dropped.
        image.Palette[i] = uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
        in.Skip(4);
    }
}

// Row `fileRow` of the pixel area as a picture row: bottom-up unless the height is negative.
int PictureRow(const TBmpHeader& h, int fileRow, int height)
{
    // With height 10, file row 0 becomes picture row 9 in a bottom-up file and stays row 0 in a
    // top-down one.
    return h.biHeight < 0 ? fileRow : height - 1 - fileRow;
}

void DecodeDirect(TByteReader& in, const TBmpHeader& h, TRawImage& image)
{
    if (h.biPlanes != 1)
        NotValid();
    const int bits = h.biBitCount;
    CheckPixelArea(in, h, bits);
    // 24-bit files are widened to 32 bits per pixel with opaque alpha; every other depth keeps the
    // file's layout and is copied row by row.
    NewPicture(image, h, bits == 24 ? 32 : bits);
    if (bits <= 8)
        ReadPalette(in, h, image);
    const int64_t fileRowBytes = RawBytesPerRow(image.Width, bits);
    if (!in.Seek(h.bfOffBits))
        return;  // no pixel area: the picture stays as created
    // Stops at the first row the remaining bytes cannot hold whole, so a short file leaves its
    // last rows untouched.
    for (int fileRow = 0; fileRow < image.Height && in.Fits(fileRowBytes); ++fileRow) {
        uint8_t* dest = image.ScanLine(PictureRow(h, fileRow, image.Height));
        const uint8_t* src = in.Current();
        if (bits == 24) {
            for (int x = 0; x < image.Width; ++x) {
                dest[x * 4] = src[x * 3];
                dest[x * 4 + 1] = src[x * 3 + 1];
                dest[x * 4 + 2] = src[x * 3 + 2];
                dest[x * 4 + 3] = 255;
            }
        } else {
            std::memcpy(dest, src, size_t(fileRowBytes));
        }
        in.Skip(fileRowBytes);
    }
}

// A colour channel given by a bit mask, scaled to 0-255 with rounding.
struct TChannel {
    uint32_t mask = 0;
    int shift = 0;
    uint64_t max = 0;

    // The shift is the position of the mask's lowest set bit, and max is the mask's value at that
    // position: 0x7C00 gives shift 10 and max 31.
    explicit TChannel(uint32_t m) : mask(m)
    {
        if (mask != 0) {
            shift = std::countr_zero(mask);
            max = mask >> shift;
        }
    }
    uint8_t operator()(uint32_t pixel) const
    {
        if (max == 0)
            return 0;
        const uint64_t value = (pixel & mask) >> shift;
        // Rounds to nearest: with max 31, value 16 gives (4080 + 15) / 31 = 132, and value 31
        // gives 255.
        return uint8_t((value * 255 + max / 2) / max);
    }
};

void DecodeBitFields(TByteReader& in, const TBmpHeader& h, TRawImage& image)
{
    const int bits = h.biBitCount;
    if (bits != 16 && bits != 32)
        NotValid();
    // The 5-5-5 defaults serve only BI_RGB, which reaches this point only with 16-bit pixels.
    // Bitfield files take their masks from a header of at least 52 bytes, or else from the three
    // words after the 40-byte header.
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (h.biCompression != BI_RGB) {
        if (h.extra.size() >= 12) {
            TByteReader m(h.extra);
            m.U32LE(masks[0]);
            m.U32LE(masks[1]);
            m.U32LE(masks[2]);
        } else if (!in.U32LE(masks[0]) || !in.U32LE(masks[1]) || !in.U32LE(masks[2])) {
            NotValid();
        }
    }
    const TChannel red(masks[0]), green(masks[1]), blue(masks[2]);
    CheckPixelArea(in, h, bits);
    // Output is 24-bit, in blue-green-red order; any alpha mask is not read.
    NewPicture(image, h, 24);
    const int64_t fileRowBytes = RawBytesPerRow(image.Width, bits);
    if (!in.Seek(h.bfOffBits))
        return;
    for (int fileRow = 0; fileRow < image.Height && in.Fits(fileRowBytes); ++fileRow) {
        uint8_t* dest = image.ScanLine(PictureRow(h, fileRow, image.Height));
        const uint8_t* src = in.Current();
        for (int x = 0; x < image.Width; ++x) {
            const uint32_t pixel = bits == 16 ? uint32_t(src[x * 2] | src[x * 2 + 1] << 8)
                                              : uint32_t(src[x * 4]) | uint32_t(src[x * 4 + 1]) << 8
                                                    | uint32_t(src[x * 4 + 2]) << 16 | uint32_t(src[x * 4 + 3]) << 24;
            dest[x * 3] = blue(pixel);
            dest[x * 3 + 1] = green(pixel);
            dest[x * 3 + 2] = red(pixel);
        }
        in.Skip(fileRowBytes);
    }
}

void PutIndex(TRawImage& image, int x, int row, uint8_t index)
{
    uint8_t* line = image.ScanLine(row);
    if (image.BitsPerPixel == 8) {
        line[x] = index;
    } else {
        uint8_t& b = line[x >> 1];
        // Four-bit rows hold two pixels per byte, with even x in the high nibble: x 3 writes the
        // low nibble of byte 1 and keeps its high nibble.
        b = (x & 1) ? uint8_t((b & 0xF0) | (index & 0x0F)) : uint8_t((b & 0x0F) | (index << 4));
    }
}

// Run-length data: runs and literal groups, with end of line, end of picture and a delta move.
// Pixels outside the picture are dropped; data that stops early leaves the rest at index 0.
void DecodeRle(TByteReader& in, const TBmpHeader& h, TRawImage& image)
{
    const bool four = h.biCompression == BI_RLE4;
    // Only bottom-up run-length data is decoded, so a negative height is refused; the bit count
    // must also match the compression.
    if (h.biHeight < 0 || h.biBitCount != (four ? 4 : 8) || h.biPlanes != 1)
        NotValid();
    NewPicture(image, h, four ? 4 : 8);
    ReadPalette(in, h, image);
    if (!in.Seek(h.bfOffBits))
        return;
    int x = 0;
    int fileRow = 0;
    auto put = [&](uint8_t index) {
        // The row is checked too, because a delta can move fileRow past the last row.
        if (x < image.Width && fileRow < image.Height)
            PutIndex(image, x, image.Height - 1 - fileRow, index);
        ++x;
    };
    uint8_t count = 0, value = 0;
    while (fileRow < image.Height && in.U8(count) && in.U8(value)) {
        if (count > 0) {
            for (int i = 0; i < count && x < image.Width; ++i)
                put(four ? uint8_t((i & 1) ? value & 0x0F : value >> 4) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++fileRow;
        } else if (value == 1) {  // end of picture
            break;
        } else if (value == 2) {  // delta
            uint8_t dx = 0, dy = 0;
            if (!in.U8(dx) || !in.U8(dy))
                break;
            x += dx;
            fileRow += dy;
        } else {  // literal group, padded to 16 bits
            // A literal group of value pixels takes value bytes, or half that rounded up for 4
            // bits, padded to an even count. For example, 5 four-bit pixels take 3 bytes and skip
            // 4.
            const int bytes = four ? (value + 1) / 2 : value;
            if (!in.Fits(bytes))
                break;
            const uint8_t* src = in.Current();
            for (int i = 0; i < value && x < image.Width; ++i)
                put(four ? uint8_t((i & 1) ? src[i / 2] & 0x0F : src[i / 2] >> 4) : src[i]);
            in.Skip(bytes + (bytes & 1));
        }
    }
}

} // namespace

bool IsBmpSignature(const QByteArray& head)
{
    return head.size() >= 2 && head[0] == 'B' && head[1] == 'M';
}

TRawImage DecodeBmp(const QByteArray& file, TBmpFileInfo* info)
{
    TByteReader in(file);
    const TBmpHeader h = ReadHeader(in);
    // Filled in before decoding, so the caller sees the compression and bit count even when a
    // decoder then throws.
    if (info) {
        info->Compression = h.biCompression;
        info->BitCount = h.biBitCount;
    }
    TRawImage image;
    const int bits = h.biBitCount;
    // Uncompressed 16-bit files and all masked files fall to DecodeBitFields; other compressions,
    // and bit counts no branch accepts, are refused.
    if (h.biCompression == BI_RGB && (bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32)) {
        DecodeDirect(in, h, image);
    } else if (h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4) {
        DecodeRle(in, h, image);
    } else if (h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS
               || h.biCompression == BI_ALPHABITFIELDS) {
        if (h.biPlanes != 1)
            NotValid();
        DecodeBitFields(in, h, image);
    } else {
        NotValid();
    }
    return image;
}

QByteArray EncodeBmp(const TRawImage& image)
{
    const int bits = image.BitsPerPixel;
    const bool palette = bits <= 8;
    const uint32_t entries = palette ? uint32_t(image.Palette.size()) : 0;
    const int64_t imageSize = int64_t(image.BytesPerRow) * image.Height;
    // The 14-byte file header and 40-byte info header come first, then 4 bytes per palette entry;
    // 256 entries put the pixels at 1078.
    const int64_t offBits = 54 + 4 * int64_t(entries);
    // The file size and offset fields are 32 bits wide, so larger output is refused before
    // anything is written.
    if (offBits + imageSize > INT32_MAX)
        throw EQvBmpGraphicException(QStringLiteral("Bitmap image is not valid"));

    QByteArray out;
    out.reserve(qsizetype(offBits + imageSize));
    out.append("BM", 2);
    PutU32LE(out, uint32_t(offBits + imageSize));
    PutU32LE(out, 0);
    PutU32LE(out, uint32_t(offBits));
    PutU32LE(out, 40);
    PutU32LE(out, uint32_t(image.Width));
    PutU32LE(out, uint32_t(image.Height));
    PutU16LE(out, 1);
    PutU16LE(out, uint32_t(bits));
    PutU32LE(out, BI_RGB);
    PutU32LE(out, uint32_t(imageSize));
    // Dots per inch are converted back to pixels per metre: 72 gives 2834.6, stored as 2835.
    PutU32LE(out, uint32_t(std::lround(image.XResolution * InchesPerMetre)));
    PutU32LE(out, uint32_t(std::lround(image.YResolution * InchesPerMetre)));
    PutU32LE(out, entries);
    PutU32LE(out, 0);
    for (uint32_t i = 0; i < entries; ++i)
        PutU32LE(out, image.Palette[i] & 0xFFFFFF);
    // Rows are written bottom-up, matching the positive height, with the last picture row first.
    for (int row = image.Height - 1; row >= 0; --row)
        out.append(reinterpret_cast<const char*>(image.ScanLine(row)), image.BytesPerRow);
    return out;
}
