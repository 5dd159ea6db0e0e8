#pragma once
// The LZW codec of GIF frames, over the frame's code stream as stored in the file: the minimum
// code size byte, the data sub-blocks (a length byte and that many bytes each) and the zero-length
// terminator. Pure functions, safe on any thread.

#include <QByteArray>

#include <cstdint>
#include <functional>

// Told the percentage done (0-100) of a decode or encode, on the thread that runs it.
using TLzwProgress = std::function<void(int percent)>;

struct TLzwDecodeResult {
    // The data was inconsistent: a code size outside 2-9, or a string longer than the table allows.
    bool Corrupted = false;
    // Rows completely written before the data ended.
    int RowsDone = 0;
};

// Decodes a code stream into `indices`, one byte per pixel, `width` x `height`, rows top-down (the
// caller zero-fills it; pixels the data does not reach stay 0). `colorBits` is the bit count of the
// frame's colour table: codes are masked to it. Interlaced frames are filled in the four passes
// (rows 0, 8, 16 ... 4, 12 ... 2, 6 ... 1, 3, 5 ...), passes with no rows skipped. Never fails:
// damaged data gives a partial picture and the corrupted flag. `progress` is told the percentage
// of the data consumed after each code that moves it.
TLzwDecodeResult LzwDecode(const QByteArray& codeStream, int colorBits, int width, int height, bool interlaced,
                           uint8_t* indices, const TLzwProgress& progress = {});

// The most pixels `dataBytes` bytes of code data can decode to: LZW at its best, a minimum code
// size of 2, no clear code, every code the longest string the table holds (one pixel longer with
// each code until the table is full, then 12-bit codes of 4091 pixels). A frame claiming more
// cannot be real.
int64_t LzwMaxPixels(int64_t dataBytes);

// Encodes `width` x `height` indices (one byte per pixel, rows top-down, values below
// 2^bitsPerPixel) of a 1-, 4- or 8-bit picture into a code stream with its terminator. The minimum
// code size is the bit count, but 2 for 1-bit pictures.
// `progress` is told rows done / height x 100 after every row.
QByteArray LzwEncode(const uint8_t* indices, int width, int height, int bitsPerPixel,
                     const TLzwProgress& progress = {});
