#pragma once
// Reading and writing Windows bitmap files over bytes, for the BMP picture.
//
// Uncompressed 1-, 4-, 8-, 24- and 32-bit files are read straight into the picture's layout (24 bits
// become 32-bit pixels with alpha 255; 32 bits keep their fourth byte). Every other layout the
// platform's bitmap reader would take - run-length encoded 4 and 8 bits, 16 bits and bit-field
// masks - is decoded here too: run-length files keep their palette, 16-bit and bit-field files
// become 24-bit pictures. Pure functions, safe on any thread.

#include "imaging/core/QvCodecSupport.h"
#include "platform/vcl/SysUtils.h"

TESSARO_DECLARE_EXCEPTION(EQvBmpGraphicException, Exception);

// What the last file said about itself.
struct TBmpFileInfo {
    uint32_t Compression = 0;  // biCompression
    uint16_t BitCount = 0;     // biBitCount
};

// Decodes a BMP file whose first byte is the "BM" signature. Raises EQvBmpGraphicException
// "Bitmap image is not valid" (also for sizes of 0, negative widths and pictures over the pixel
// ceiling, and for uncompressed pictures over one megapixel whose rows the file cannot hold) or
// "OS/2 bitmap format not supported". A pixel area cut short is otherwise not an error: the
// missing rows stay 0. `info` receives the header's compression and bit count when the header
// was read, even if the file then fails.
TRawImage DecodeBmp(const QByteArray& file, TBmpFileInfo* info = nullptr);

// True when the first two bytes are "BM".
bool IsBmpSignature(const QByteArray& head);

// Writes the picture in its own format: 1-, 4- and 8-bit pictures with their colour table, 24 and
// 32 bits as they are; rows bottom-up, no compression, resolutions in pixels per metre.
QByteArray EncodeBmp(const TRawImage& image);
