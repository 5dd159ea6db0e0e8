/*
 * Reads a Photoshop file in order through a stream it does not own. ReadHeader checks the fixed
 * header, reads the colour table, walks the image resource blocks for the thumbnail and target
 * layer, skips the layer section, and records where the image data starts, turning PackBits row
 * lengths into offsets. ReadImage must follow ReadHeader: it checks that the file can hold the
 * rows, then for each picture row seeks to up to four channel rows and converts every pixel to
 * blue, green, red, 255. Each read goes through ReadChunk or SkipChunk, which raise
 * EPSDReadingException naming the part being read when the stream runs short.
 */
#include "imaging/codecs/QvPsdBase.h"

#include "foundation/documents/QvInterfaces.h"

#include <algorithm>
#include <cmath>

namespace {

// Header limits checked in ReadHeader before anything is sized from the file.
constexpr int MaxSide = 30000;
constexpr int MaxChannels = 56;

[[noreturn]] void Fail(const char* message)
{
    throw EPSDReadingException(QString::fromLatin1(message));
}

// Used for every mode, depth, channel count or size the decoder refuses.
[[noreturn]] void Unsupported()
{
    Fail("Unsupported image mode.");
}

// Channels a colour mode needs.
int ChannelsNeeded(int mode)
{
    switch (mode) {
    case 3:
    case 9: return 3;
    case 4: return 4;
    default: return 1;
    }
}

const char* ResourceLabel(int id)
{
    switch (id) {
    case 1000:
    case 1003: return "obsolete PhotoShop 2.0 field";
    case 1006: return "alpha channel names";
    case 1007: return "dispay info";
    case 1008: return "caption string";
    case 1010: return "background color";
    case 1012:
    case 1013:
    case 1014: return "gray/multichannel halftoning info";
    case 1015:
    case 1016:
    case 1017: return "transfer function";
    case 1018: return "duotone image info";
    case 1019: return "effective b/w values";
    case 1020:
    case 1023:
    case 1027: return "obsolete field";
    case 1022: return "quick mask info";
    case 1026: return "layer group info";
    case 1029: return "image mode for raw format";
    case 1001:
    case 1005:
    case 1009:
    case 1011:
    case 1021:
    case 1025:
    case 1028:
    case 1030:
    case 2999:
    case 10000: return "misc field";
    default: return id >= 2000 && id <= 2998 ? "path ID data" : "undocumented field";
    }
}

uint8_t Clamp255(int value)
{
    return uint8_t(std::clamp(value, 0, 255));
}

// floor(x * 255 / 128)
int Stretch(int x)
{
    // Maps a signed Lab offset onto roughly twice its size, e.g. 64 gives floor(127.5) = 127.
    return int(std::floor(x * 255.0 / 128.0));
}

} // namespace

QString PsdColorModeName(int mode)
{
    static const char* const names[] = {"Bitmap", "Grayscale", "Indexed Color", "RGB Color", "CMYK Color",
                                        "<Invalid1> (HSL Color)", "<Invalid2> (HSB Color)", "Multichannel",
                                        "Duotone", "Lab Color", "<Invalid3> (Gray16)"};
    return mode >= 0 && mode <= 10 ? QString::fromLatin1(names[mode]) : QString();
}

void TPSDDecoder::ReadChunk(void* buffer, int64_t count, const char* part)
{
    // A short read of any size is an error, so callers never see a partly filled buffer.
    if (stream_->Read(buffer, count) != count)
        throw EPSDReadingException(QStringLiteral("Unexpected EOF while reading %1 chunk.").arg(QLatin1String(part)));
}

void TPSDDecoder::SkipChunk(int64_t count, const char* part)
{
    const int64_t target = stream_->Position() + count;
    // A negative count or a target at or past the end is refused before the position moves.
    if (count < 0 || target >= stream_->Size())
        throw EPSDReadingException(QStringLiteral("Unexpected EOF while reading %1 chunk.").arg(QLatin1String(part)));
    stream_->SetPosition(target);
}

uint16_t TPSDDecoder::ReadU16(const char* part)
{
    uint8_t b[2];
    ReadChunk(b, 2, part);
    // Big-endian: the bytes 0x01 0x02 give 258.
    return uint16_t(b[0] << 8 | b[1]);
}

uint32_t TPSDDecoder::ReadU32(const char* part)
{
    uint8_t b[4];
    ReadChunk(b, 4, part);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

void TPSDDecoder::ReadHeader(TStream* stream)
{
    stream_ = stream;
    char signature[4];
    ReadChunk(signature, 4, "signature");
    if (QByteArray(signature, 4) != "8BPS")
        Fail("Not an Adobe Photoshop file");
    if (ReadU16("version") != 1)
        Fail("Bad version number");
    uint8_t reserved[6];
    ReadChunk(reserved, 6, "reserved");
    channels_ = ReadU16("channels");
    const uint32_t rows = ReadU32("rows");
    const uint32_t columns = ReadU32("columns");
    depth_ = ReadU16("depth");
    mode_ = ReadU16("mode");
    // Modes 5, 6 and 10 are the ones PsdColorModeName marks as invalid; modes above 10 have no
    // name at all.
    if (mode_ == 5 || mode_ == 6 || mode_ >= 10)
        Unsupported();
    // Sizes and counts outside what the format allows are refused before anything is allocated.
    if (depth_ != 1 && depth_ != 8 && depth_ != 16 && depth_ != 32)
        Unsupported();
    if (channels_ < 1 || channels_ > MaxChannels || channels_ < ChannelsNeeded(mode_))
        Unsupported();
    if (rows < 1 || rows > MaxSide || columns < 1 || columns > MaxSide)
        Unsupported();
    rows_ = int(rows);
    columns_ = int(columns);

    // The sections follow one another with no index, so this order of reads is required.
    ReadColorModeData();
    ReadImageResources();

    // The position of the layer section's length field; only its length is read, and the section
    // is then skipped whole.
    layerSectionPosition_ = stream_->Position();
    layerSectionLength_ = ReadU32("misc size data length");
    SkipChunk(layerSectionLength_, "misc size data length");

    compression_ = ReadU16("compression");
    // Raw files carry no row lengths; PackBits files store one 2-byte length per channel row right
    // after the compression field.
    if (compression_ == 1)
        ReadRowCounts();
    // Recorded after the row lengths, because rowOffsets_ count from here; ReadChannelRow and
    // CheckImageData rely on it.
    imageDataPosition_ = stream_->Position();
    remainingSize_ = stream_->Size() - imageDataPosition_;
}

void TPSDDecoder::ReadColorModeData()
{
    const uint32_t length = ReadU32("color data length");
    // Duotone data is skipped whatever its length.
    if (mode_ == 8) {
        SkipChunk(length, "color map");
        return;
    }
    // 768 bytes is a palette stored as three planes of 256; with length 0 the table keeps its
    // zeros, and any other length is refused.
    if (length == 768) {
        ReadChunk(colorTable_.data(), 256, "Red");
        ReadChunk(colorTable_.data() + 256, 256, "Green");
        ReadChunk(colorTable_.data() + 512, 256, "Blue");
    } else if (length != 0) {
        Fail("Unknown color map.");
    }
}

void TPSDDecoder::ReadImageResources()
{
    const uint32_t length = ReadU32("image resource length");
    if (length == 0)
        return;
    const int64_t start = stream_->Position();
    // Reads blocks while at least two bytes of the section remain.
    while (stream_->Position() - start < int64_t(length) - 1)
        ReadResource();
    // The layer section starts where the resource section says it ends.
    const int64_t end = start + length;
    // Whatever the blocks consumed, the stream ends up at the section's stated end, ready for the
    // layer section length.
    if (stream_->Position() != end)
        SkipChunk(end - stream_->Position(), "image resource length");
}

void TPSDDecoder::ReadResource()
{
    char signature[4];
    ReadChunk(signature, 4, "image resources signature");
    const QByteArray sig(signature, 4);
    if (sig != "8BIM" && sig != "PHUT")
        Fail("ImageResources block has invalid signature.");
    const int id = ReadU16("ID number");
    uint8_t nameLength = 0;
    ReadChunk(&nameLength, 1, "ID name");
    // The name is a Pascal string padded to an even size: a length byte plus 3 name bytes takes 4,
    // while an empty name takes 1 byte and a pad byte.
    if (nameLength > 0) {
        char name[256];
        ReadChunk(name, nameLength, "ID name");
    }
    if (nameLength % 2 == 0) {
        uint8_t pad = 0;
        ReadChunk(&pad, 1, "ID name 2");
    }
    const uint32_t size = ReadU32("ID size");
    // The block's data ends here whichever of the branches below reads it.
    const int64_t blockEnd = stream_->Position() + size;
    // The thumbnail header takes 28 bytes of the block, so smaller blocks are not read as
    // thumbnails.
    if (id == 1036 && size >= 28) {
        TPSDThumbnailHeader h;
        h.Format = ReadU32("thumbnail header");
        h.Width = ReadU32("thumbnail header");
        h.Height = ReadU32("thumbnail header");
        h.WidthBytes = ReadU32("thumbnail header");
        h.TotalSize = ReadU32("thumbnail header");
        h.CompressedSize = ReadU32("thumbnail header");
        h.BitsPerPixel = ReadU16("thumbnail header");
        h.Planes = ReadU16("thumbnail header");
        // The compressed data must lie inside its block.
        if (h.CompressedSize <= size - 28) {
            // Nothing is allocated for data the file does not hold.
            if (int64_t(h.CompressedSize) > stream_->Size() - stream_->Position())
                throw EPSDReadingException(QStringLiteral("Unexpected EOF while reading thumbnail data chunk."));
            QByteArray data(qsizetype(h.CompressedSize), Qt::Uninitialized);
            ReadChunk(data.data(), data.size(), "thumbnail data");
            thumbnailHeader_ = h;
            thumbnail_ = data;
        }
    } else if (id == 1024 && size >= 2) {
        // Only the first two bytes of this block are read; the rest is skipped below.
        targetLayer_ = ReadU16("ID content");
    }
    // Unread data of any block, including unknown IDs, is skipped up to blockEnd.
    if (stream_->Position() < blockEnd)
        SkipChunk(blockEnd - stream_->Position(), ResourceLabel(id));
    // Block data is padded to an even size, so an odd size has one more byte after it.
    if (size % 2 == 1) {
        uint8_t pad = 0;
        ReadChunk(&pad, 1, "ID content");
    }
}

void TPSDDecoder::ReadRowCounts()
{
    // One length per row of every channel, stored channel by channel.
    const int64_t count = int64_t(channels_) * rows_;
    // Checked against the stream before the lists are allocated.
    if (stream_->Size() - stream_->Position() < count * 2)
        throw EPSDReadingException(QStringLiteral("Unexpected EOF while reading packbits 1 chunk."));
    std::vector<uint8_t> raw(size_t(count) * 2);
    ReadChunk(raw.data(), int64_t(raw.size()), "packbits 1");
    rowCounts_.resize(size_t(count));
    rowOffsets_.resize(size_t(count));
    int64_t offset = 0;
    // Offsets are the running sum of lengths: lengths 10, 7, 12 give offsets 0, 10, 17, relative
    // to imageDataPosition_.
    for (size_t i = 0; i < size_t(count); ++i) {
        rowCounts_[i] = uint16_t(raw[i * 2] << 8 | raw[i * 2 + 1]);
        rowOffsets_[i] = offset;
        offset += rowCounts_[i];
    }
}

// PackBits: n from 0 to 127 copies the next n + 1 bytes, -1 to -127 repeats the next byte 1 - n
// times, -128 is skipped. Stops at the end of the packed bytes and of the row.
static void UnpackBits(const std::vector<uint8_t>& packed, size_t packedSize, std::vector<uint8_t>& row)
{
    size_t in = 0, out = 0;
    const size_t rowSize = row.size();
    while (in < packedSize && out < rowSize) {
        const int n = int8_t(packed[in++]);
        if (n >= 0) {
            // A literal run is cut to the bytes left in the input and in the row; the input index
            // still steps over the full run, so the loop ends once it passes packedSize.
            const size_t count = std::min({size_t(n) + 1, packedSize - in, rowSize - out});
            std::copy_n(packed.begin() + ptrdiff_t(in), count, row.begin() + ptrdiff_t(out));
            in += size_t(n) + 1;
            out += count;
        } else if (n != -128) {
            // A repeat code with no byte after it ends the row.
            if (in >= packedSize)
                break;
            const size_t count = std::min(size_t(1 - n), rowSize - out);
            std::fill_n(row.begin() + ptrdiff_t(out), count, packed[in++]);
            out += count;
        }
    }
}

void TPSDDecoder::ReadChannelRow(int channel, int y, std::vector<uint8_t>& packed, std::vector<uint8_t>& row)
{
    // Each row is reached by seeking, so rows can be read in any order and the layer section is
    // never scanned.
    if (compression_ == 1) {
        const size_t index = size_t(channel) * size_t(rows_) + size_t(y);
        stream_->SetPosition(imageDataPosition_ + rowOffsets_[index]);
        const size_t count = rowCounts_[index];
        ReadChunk(packed.data(), int64_t(count), "data");
        // Bytes a short packed row does not produce stay zero.
        std::fill(row.begin(), row.end(), 0);
        UnpackBits(packed, count, row);
    } else {
        const int64_t rowBytes = int64_t(row.size());
        // Raw data holds each channel as a whole plane: with 100-byte rows and 50 rows, channel 1
        // row 2 starts 2 * 100 + 1 * 100 * 50 = 5200 bytes in.
        stream_->SetPosition(imageDataPosition_ + y * rowBytes + channel * rowBytes * rows_);
        ReadChunk(row.data(), rowBytes, "data");
    }
}

// The rows of the used channels must be in the file before the picture is allocated: raw rows
// take their full size, and PackBits makes at most 128 bytes of 2. A file that cannot hold them
// would fail at its first missing row anyway; this fails before the allocation.
void TPSDDecoder::CheckImageData(int used, int64_t rowBytes) const
{
    // 128 output bytes from a 2-byte repeat code.
    constexpr int64_t kBestPackBitsRatio = 64;
    const int64_t claimed = int64_t(used) * rows_ * rowBytes;
    bool fits = false;
    if (compression_ == 1) {
        // Offsets run channel by channel, so the last row of the last used channel ends the packed
        // data that is needed.
        const size_t last = size_t(used) * size_t(rows_) - 1;
        const int64_t packed = rowOffsets_[last] + rowCounts_[last];
        // For 3 channels of 100 rows of 1000 bytes, 300000 bytes are claimed, so at least 4688
        // packed bytes must be stored and present.
        fits = packed <= remainingSize_ && claimed <= packed * kBestPackBitsRatio;
    } else {
        fits = claimed <= remainingSize_;
    }
    if (!fits)
        throw EPSDReadingException(QStringLiteral("Unexpected EOF while reading data chunk."));
}

void TPSDDecoder::ReadImage(TRawImage& picture)
{
    if (!RawImageSizeAllowed(columns_, rows_))
        Unsupported();
    // Channels beyond the fourth, such as extra alpha channels, are never read.
    const int used = std::min(4, channels_);
    // Only the first byte of each sample is used; for 16-bit samples, stored big-endian, that is
    // the high byte.
    const int bytesPerSample = depth_ > 8 ? depth_ / 8 : 1;
    // Rounded up to whole bytes: depth 1 with 10 columns gives 2 bytes, depth 16 with 10 columns
    // gives 20.
    const size_t rowBytes = size_t((int64_t(depth_) * columns_ + 7) / 8);
    // Runs before AllocateRawImage so a file too short for its size allocates nothing.
    CheckImageData(used, int64_t(rowBytes));
    AllocateRawImage(picture, columns_, rows_, 32);
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(used), std::vector<uint8_t>(rowBytes));
    // Large enough for the longest packed row, whose length is a 16-bit count.
    std::vector<uint8_t> packed(65536);

    for (int y = 0; y < rows_; ++y) {
        // Checked once per row, so a stop request from another thread takes effect before the next
        // row's reads.
        if (abortFlag_ && abortFlag_->load(std::memory_order_relaxed))
            throw EQvTerminateException(QStringLiteral("%1: image loading terminated").arg(abortOwner_));
        for (int c = 0; c < used; ++c)
            ReadChannelRow(c, y, packed, rows[size_t(c)]);
        uint8_t* dest = picture.ScanLine(y);
        for (int x = 0; x < columns_; ++x) {
            uint8_t red = 0, green = 0, blue = 0;
            if (depth_ == 1) {
                // Bits are packed most significant first, and a set bit is black.
                const bool black = (rows[0][size_t(x) >> 3] >> (7 - (x & 7))) & 1;
                red = green = blue = black ? 0 : 255;
            } else {
                int v[4] = {0, 0, 0, 0};
                for (int c = 0; c < used; ++c)
                    v[c] = rows[size_t(c)][size_t(x) * size_t(bytesPerSample)];
                switch (mode_) {
                case 2:
                    // Index into the three 256-entry planes of the colour table.
                    red = colorTable_[size_t(v[0])];
                    green = colorTable_[256 + size_t(v[0])];
                    blue = colorTable_[512 + size_t(v[0])];
                    break;
                case 3:
                    red = uint8_t(v[0]);
                    green = uint8_t(v[1]);
                    blue = uint8_t(v[2]);
                    break;
                case 4: {
                    // Stored inverted: 255 is no ink.
                    const int k = 255 - v[3];
                    red = Clamp255(v[0] - k);
                    green = Clamp255(v[1] - k);
                    blue = Clamp255(v[2] - k);
                    break;
                }
                case 9: {
                    const int L = v[0], a = v[1] - 128, b = v[2] - 128;
                    int r = 255, g = 255, bl = 0;
                    // A positive a lowers green, a negative a lowers red.
                    if (a > 0)
                        g = 255 - Stretch(a);
                    else
                        r = 255 + Stretch(a);
                    // The b channel adds to what a gave instead of replacing it.
                    if (b > 0) {
                        bl = 255 - Stretch(b);
                    } else {
                        r = std::max(r + b, 0);
                        g = std::max(g + Stretch(b), 0);
                        bl = 255;
                    }
                    // L darkens all three channels by 255 - L, and each result is clamped to 0 to
                    // 255.
                    red = Clamp255(r - (255 - L));
                    green = Clamp255(g - (255 - L));
                    blue = Clamp255(bl - (255 - L));
                    break;
                }
                default:  // grey, multichannel, duotone
                    red = green = blue = uint8_t(v[0]);
                    break;
                }
            }
            // Written in blue, green, red, alpha order, fully opaque.
            dest[x * 4] = blue;
            dest[x * 4 + 1] = green;
            dest[x * 4 + 2] = red;
            dest[x * 4 + 3] = 255;
        }
    }
}
