/*
 * Implements pixel reads for decoded pictures, row-size and size checks, and zero-filled
 * allocation, all in the padded top-down layout. It also implements bounded little- and big-endian
 * reads over a byte block, plus little-endian writers. Each reader method checks Fits before
 * touching data_, so a short block yields false instead of a read past its end.
 */
#include "imaging/core/QvCodecSupport.h"

#include "platform/vclgraphics/VclGraphics.h"

#include <cstring>

uint32_t TRawImage::PixelValue(int x, int y) const
{
    const uint8_t* row = ScanLine(y);
    switch (BitsPerPixel) {
    // 1-bit pixels are packed most significant bit first: x = 10 reads byte 1, bit 5.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    // Even x is the high nibble: x = 4 is row[2] >> 4, x = 5 is row[2] & 0x0F.
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    case 8: return row[x];
    // Stored as blue, green, red bytes; shifting them gives $00RRGGBB.
    case 24: return uint32_t(row[x * 3]) | uint32_t(row[x * 3 + 1]) << 8 | uint32_t(row[x * 3 + 2]) << 16;
    // 32-bit pixels drop their fourth byte, so the result is $00RRGGBB like the 24-bit case.
    default: return uint32_t(row[x * 4]) | uint32_t(row[x * 4 + 1]) << 8 | uint32_t(row[x * 4 + 2]) << 16;
    }
}

uint32_t TRawImage::PixelColor(int x, int y) const
{
    const uint32_t value = PixelValue(x, y);
    // True colour values are already colours; only 1-, 4- and 8-bit values are palette indices.
    if (BitsPerPixel > 8)
        return value;
    // An index past the end of the colour table reads as black.
    return value < Palette.size() ? Palette[value] : 0;
}

int64_t RawBytesPerRow(int64_t width, int bitsPerPixel)
{
    // Rounds the bit width up to a whole 32-bit word. Width 10 at 24 bits: 240 + 31 = 271, masked
    // to 256 bits, so 32 bytes. Width 10 at 1 bit gives 4 bytes.
    return ((int64_t(bitsPerPixel) * width + 31) & ~int64_t(31)) / 8;
}

bool RawImageSizeAllowed(int64_t width, int64_t height)
{
    // Capping width at INT32_MAX / 32 keeps even a 32-bit row's byte count within int, as
    // AllocateRawImage stores it.
    if (width > INT32_MAX / 32 || height > INT32_MAX)
        return false;
    return ImageSizeAllowed(width, height);
}

void AllocateRawImage(TRawImage& image, int width, int height, int bitsPerPixel)
{
    image.Width = width;
    image.Height = height;
    image.BitsPerPixel = bitsPerPixel;
    image.BytesPerRow = int(RawBytesPerRow(width, bitsPerPixel));
    // Every byte, padding included, starts as zero.
    image.Bits.assign(size_t(int64_t(image.BytesPerRow) * height), 0);
}

bool TByteReader::Seek(int64_t position)
{
    // Position equal to size is allowed and leaves the reader at its end.
    if (position < 0 || position > size_)
        return false;
    pos_ = position;
    return true;
}

bool TByteReader::Skip(int64_t count)
{
    // Fits rejects negative counts, so Skip never moves backwards.
    if (!Fits(count))
        return false;
    pos_ += count;
    return true;
}

bool TByteReader::Bytes(void* out, int64_t count)
{
    if (!Fits(count))
        return false;
    // A zero count copies nothing, so out is not touched.
    if (count > 0)
        std::memcpy(out, data_ + pos_, size_t(count));
    pos_ += count;
    return true;
}

bool TByteReader::U8(uint8_t& value)
{
    if (!Fits(1))
        return false;
    value = data_[pos_++];
    return true;
}

bool TByteReader::U16LE(uint16_t& value)
{
    if (!Fits(2))
        return false;
    // First byte is the low byte: 0x34, 0x12 gives 0x1234.
    value = uint16_t(data_[pos_] | data_[pos_ + 1] << 8);
    pos_ += 2;
    return true;
}

bool TByteReader::U32LE(uint32_t& value)
{
    if (!Fits(4))
        return false;
    value = uint32_t(data_[pos_]) | uint32_t(data_[pos_ + 1]) << 8 | uint32_t(data_[pos_ + 2]) << 16
          | uint32_t(data_[pos_ + 3]) << 24;
    pos_ += 4;
    return true;
}

bool TByteReader::U16BE(uint16_t& value)
{
    if (!Fits(2))
        return false;
    // First byte is the high byte: 0x12, 0x34 gives 0x1234.
    value = uint16_t(data_[pos_] << 8 | data_[pos_ + 1]);
    pos_ += 2;
    return true;
}

bool TByteReader::U32BE(uint32_t& value)
{
    if (!Fits(4))
        return false;
    value = uint32_t(data_[pos_]) << 24 | uint32_t(data_[pos_ + 1]) << 16 | uint32_t(data_[pos_ + 2]) << 8
          | uint32_t(data_[pos_ + 3]);
    pos_ += 4;
    return true;
}

void PutU16LE(QByteArray& out, uint32_t value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void PutU32LE(QByteArray& out, uint32_t value)
{
    // Low half first, so 0x12345678 is written as 78 56 34 12.
    PutU16LE(out, value & 0xFFFF);
    PutU16LE(out, value >> 16);
}
