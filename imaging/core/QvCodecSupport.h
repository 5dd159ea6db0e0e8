#pragma once
// What the hand-written picture readers and writers share: a decoded picture in the pixel store's
// layout (rows top-down, each row padded to whole 32-bit words, 32-bit pixels as blue, green, red,
// alpha bytes, palette pictures as indices with their colour table), the process-wide pixel ceiling
// they check before allocating, and a bounded reader over the bytes of a file.
//
// Everything here is plain data and pure functions: safe on any thread, one object per thread.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// A decoded picture. BitsPerPixel is 1, 4, 8, 24 or 32; palette pictures keep their colour table as
// $00RRGGBB values. Resolutions are in dots per inch, 0 when the file gives none.
struct TRawImage {
    int Width = 0;
    int Height = 0;
    int BitsPerPixel = 32;
    int BytesPerRow = 0;
    std::vector<uint8_t> Bits;
    std::vector<uint32_t> Palette;
    uint16_t XResolution = 0;
    uint16_t YResolution = 0;

    bool Empty() const { return Bits.empty(); }
    uint8_t* ScanLine(int row) { return Bits.data() + int64_t(row) * BytesPerRow; }
    const uint8_t* ScanLine(int row) const { return Bits.data() + int64_t(row) * BytesPerRow; }
    // The palette index (palette pictures) or the $00RRGGBB value (true colour) at (x, y).
    uint32_t PixelValue(int x, int y) const;
    // The $00RRGGBB colour at (x, y) for every format.
    uint32_t PixelColor(int x, int y) const;
};

// Bytes per row of a picture with the given width and bit count, padded to 32 bits (64-bit math).
int64_t RawBytesPerRow(int64_t width, int bitsPerPixel);

// True when a width x height picture may be allocated: both positive and the area within the
// process-wide pixel ceiling of the picture classes (ImageSizeAllowed).
bool RawImageSizeAllowed(int64_t width, int64_t height);

// Allocates the zero-filled rows of a picture whose size was checked with RawImageSizeAllowed.
void AllocateRawImage(TRawImage& image, int width, int height, int bitsPerPixel);

// Reads little- or big-endian values from a byte block without ever passing its end: every read
// first checks what is left and reports a short block through the return value or Fits().
class TByteReader {
public:
    TByteReader(const uint8_t* data, int64_t size) : data_(data), size_(size) {}
    explicit TByteReader(const QByteArray& bytes)
        : data_(reinterpret_cast<const uint8_t*>(bytes.constData())), size_(bytes.size()) {}

    int64_t Position() const { return pos_; }
    int64_t Size() const { return size_; }
    int64_t Left() const { return size_ - pos_; }
    bool AtEnd() const { return pos_ >= size_; }
    bool Fits(int64_t count) const { return count >= 0 && count <= size_ - pos_; }
    // Moves to an absolute position; false (and no move) when it lies outside 0..size.
    bool Seek(int64_t position);
    bool Skip(int64_t count);
    const uint8_t* Current() const { return data_ + pos_; }
    const uint8_t* Data() const { return data_; }

    // Each returns false and leaves the position when the block is too short.
    bool Bytes(void* out, int64_t count);
    bool U8(uint8_t& value);
    bool U16LE(uint16_t& value);
    bool U32LE(uint32_t& value);
    bool U16BE(uint16_t& value);
    bool U32BE(uint32_t& value);

private:
    const uint8_t* data_;
    int64_t size_;
    int64_t pos_ = 0;
};

// Appends little-endian values to a byte block.
void PutU16LE(QByteArray& out, uint32_t value);
void PutU32LE(QByteArray& out, uint32_t value);
