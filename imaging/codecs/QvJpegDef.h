#pragma once
// The JPEG functions of the graphics module, as the program binds them: C calling convention,
// opaque handles and C types only, so the module (which includes this header to check its
// exports) and the program agree on every signature without sharing libjpeg's record layouts.
//
// No exception and no long jump ever leaves these functions. A fatal libjpeg error is caught
// inside the module: the function then returns QVJ_ERROR after handing libjpeg's formatted
// message to the error callback given at creation, and the handle refuses every later call
// except the matching *_done. Qt-free.

#include "platform/com/ObjIdl.h"

#include <cstdint>

enum : int32_t {
    QVJ_OK = 0,
    QVJ_ERROR = 1,  // libjpeg reported a fatal error (or the handle failed before)
};

// libjpeg's colour-space numbers (J_COLOR_SPACE).
enum : int32_t {
    QVJ_CS_UNKNOWN = 0,
    QVJ_CS_GRAYSCALE = 1,
    QVJ_CS_RGB = 2,
    QVJ_CS_YCBCR = 3,
    QVJ_CS_CMYK = 4,
    QVJ_CS_YCCK = 5,
    // libjpeg-turbo's output in the byte order of 32-bit pixels (blue, green, red, alpha 255).
    QVJ_CS_EXT_BGRA = 13,
};

// The longest message (with its terminating zero) the module hands to the callback.
inline constexpr int QVJ_MESSAGE_LENGTH = 200;

extern "C" {

// Receives libjpeg's formatted message (zero-terminated, at most QVJ_MESSAGE_LENGTH bytes with the
// zero) of a fatal error, with the client data given at creation. Must return normally; the
// module continues by abandoning the call that failed.
using TJpegErrorCallback = void (*)(void* ClientData, const char* Message);

// Creates the error manager and the libjpeg decompression (or compression) record. On failure
// both out pointers are null and nothing needs releasing.
using TJpegInitDecompress = int32_t(void** ErrorManager, void** Record, TJpegErrorCallback Callback,
                                    void* ClientData);
using TJpegInitCompress = TJpegInitDecompress;
// Releases the libjpeg memory of the record, then the record and the error manager. Null
// handles are ignored.
using TJpegDecompressDone = void(void* ErrorManager, void* Record);
using TJpegCompressDone = TJpegDecompressDone;

// Source and destination managers over a COM stream, moving data in blocks of 4096 bytes. The
// stream is not referenced: the caller keeps it alive until the record is done. A source that
// yields nothing at the start is "Empty input file"; one that ends early supplies an
// end-of-image marker with a warning. A block that the destination stream does not take in full
// is a write error.
using TJpegStdioSrc = int32_t(void* Record, IStream* Stream);
using TJpegStdioDest = int32_t(void* Record, IStream* Stream);

// libjpeg's own operations; jpeg_read_header always requires an image.
using TJpegReadHeader = int32_t(void* Record, int32_t RequireImage);
using TJpegStartDecompress = int32_t(void* Record);
using TJpegFinishDecompress = int32_t(void* Record);
using TJpegStartCompress = int32_t(void* Record, int32_t WriteAllTables);
using TJpegFinishCompress = int32_t(void* Record);
// Reads up to MaxLines rows into Rows[0..]; LinesRead receives how many were read.
using TJpegReadScanlines = int32_t(void* Record, uint8_t** Rows, uint32_t MaxLines, uint32_t* LinesRead);
using TJpegWriteScanlines = int32_t(void* Record, uint8_t** Rows, uint32_t Lines, uint32_t* LinesWritten);

// The decompressor's picture: the output size and components once decompression has started (the
// image's size and components before), the JFIF density and the file's colour space.
using TJpegGetInfo = void(void* Record, int32_t* Width, int32_t* Height, int32_t* Components,
                          uint8_t* DensityUnit, uint16_t* XDensity, uint16_t* YDensity, int32_t* JpegColorSpace);
// Sets the compressor's picture and coding: size, components and colour space, libjpeg's
// defaults, the density, the quality (baseline tables), progressive scans and optimised tables.
using TJpegSetInfo = int32_t(void* Record, int32_t Width, int32_t Height, int32_t Components, uint8_t DensityUnit,
                             uint16_t XDensity, uint16_t YDensity, int32_t InColorSpace, int32_t Quality,
                             uint8_t Progressive, uint8_t Optimize);
using TJpegSetOutColorspace = void(void* Record, int32_t ColorSpace);
// Asks the decompressor (before jpeg_start_decompress) for the picture reduced to 1/ScaleDenom of
// its size, which libjpeg decodes at a fraction of the cost; 1, 2, 4 or 8.
using TJpegSetScale = void(void* Record, uint32_t ScaleDenom);
// How many warnings libjpeg gave on the record so far; Message (QVJ_MESSAGE_LENGTH bytes) receives
// the first one's formatted text, or an empty text when there was none. A damaged file that still
// decodes warns: a truncated one ("Premature end of JPEG file") is finished in grey.
using TJpegGetWarning = int32_t(void* Record, char* Message);

} // extern "C"

// The module exports its wrappers under names of its own: it links the system's shared libjpeg,
// whose functions are called jpeg_read_header and so on, and an export of the same name would
// stand in for the library's function inside the module (it binds to itself) and shadow it for
// anyone looking the name up. The program binds each table entry (named as libjpeg names it) to
// the export of this prefix followed by that name.
#define QVJ_EXPORT_PREFIX "QvJpeg_"
