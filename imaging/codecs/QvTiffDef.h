#pragma once
// The TIFF functions of the graphics module as the program calls them. Declarations only, free of
// Qt, shared by the module (which checks its exports against them) and the TIFF binding.
//
// The module exports these under names of its own ("QvTiff_TIFFClientOpen" for `TIFFClientOpen`, and
// so on; see QvTiffDLLVirtual.cpp). It links the system's shared libtiff, and a module export that
// carried a libtiff name would be the definition libtiff's own internal calls bind to, so no
// export of the module may repeat one. A handle is opaque to the program. Errors never leave
// through an exception: libtiff reports them per handle to the stored error procedure, with the
// client data given at opening, and the failing call then returns its failure value.

#include <cstdarg>
#include <cstdint>

extern "C" {

// An open TIFF file of the module (libtiff's handle).
struct TQvTiffHandle;

// libtiff's tmsize_t and toff_t.
using TQvTiffSize = int64_t;
using TQvTiffOffset = uint64_t;

// Stream procedures of the client; `clientdata` is the value given at opening. None of them may
// throw.
using TQvTiffReadWriteProc = TQvTiffSize (*)(void* clientdata, void* buffer, TQvTiffSize size);
using TQvTiffSeekProc = TQvTiffOffset (*)(void* clientdata, TQvTiffOffset offset, int whence);
using TQvTiffCloseProc = int (*)(void* clientdata);
using TQvTiffSizeProc = TQvTiffOffset (*)(void* clientdata);
using TQvTiffMapFileProc = int (*)(void* clientdata, void** base, TQvTiffOffset* size);
using TQvTiffUnmapFileProc = void (*)(void* clientdata, void* base, TQvTiffOffset size);

// The error procedure: libtiff's formatted message (at most 1023 characters) and the client data
// of the handle the error belongs to. Called on the thread that made the failing call; it may not
// throw.
using TQvTiffErrorProc = void (*)(void* clientdata, const char* message);

// Opens a file over the client's procedures ("r" reads, "w" writes); null on failure (the error
// procedure has the reason).
using TTIFFClientOpen = TQvTiffHandle* (*)(const char* name, const char* mode, void* clientdata,
    TQvTiffReadWriteProc readproc, TQvTiffReadWriteProc writeproc, TQvTiffSeekProc seekproc, TQvTiffCloseProc closeproc,
    TQvTiffSizeProc sizeproc, TQvTiffMapFileProc mapproc, TQvTiffUnmapFileProc unmapproc);
// Closes the file (a written file gets its directory first) and frees the handle.
using TTIFFClose = void (*)(TQvTiffHandle* tif);
using TTIFFSetDirectory = int (*)(TQvTiffHandle* tif, uint16_t directory);
// libtiff's TIFFGetField: the out-pointers follow the tag, with the types libtiff gives the tag.
using TTIFFGetField = int (*)(TQvTiffHandle* tif, uint32_t tag, ...);
// TIFFGetField with three out-pointers (the colour map's red, green and blue arrays).
using TTIFFGetField3 = int (*)(TQvTiffHandle* tif, uint32_t tag, void* first, void* second, void* third);
using TTIFFIsTiled = int (*)(TQvTiffHandle* tif);
using TTIFFScanlineSize = TQvTiffSize (*)(TQvTiffHandle* tif);
using TTIFFReadScanline = int (*)(TQvTiffHandle* tif, void* buffer, uint32_t row, uint16_t sample);
// Fills a width x height raster of A,B,G,R words (red in the low byte), bottom row first.
using TTIFFReadRGBAImage
    = int (*)(TQvTiffHandle* tif, uint32_t width, uint32_t height, uint32_t* raster, int stopOnError);
using TTIFFStripSize = TQvTiffSize (*)(TQvTiffHandle* tif);
using TTIFFReadEncodedStrip = TQvTiffSize (*)(TQvTiffHandle* tif, uint32_t strip, void* buffer, TQvTiffSize size);
using TTIFFComputeStrip = uint32_t (*)(TQvTiffHandle* tif, uint32_t row, uint16_t sample);
// TIFFSetField with one value of each kind; 1 on success, 0 on failure.
using TTIFFSetIntField = int (*)(TQvTiffHandle* tif, uint32_t tag, int value);
using TTIFFSetPCharField = int (*)(TQvTiffHandle* tif, uint32_t tag, const char* value);
using TTIFFSetFloatField = int (*)(TQvTiffHandle* tif, uint32_t tag, float value);
// The colour map (tag 320) from three arrays of 2^bits-per-sample 16-bit values.
using TTIFFSetColorMap = int (*)(TQvTiffHandle* tif, uint16_t* red, uint16_t* green, uint16_t* blue);
using TTIFFVSetField = int (*)(TQvTiffHandle* tif, uint32_t tag, va_list values);
using TTIFFWriteScanline = int (*)(TQvTiffHandle* tif, void* buffer, uint32_t row, uint16_t sample);
// Stores the error procedure of this copy of the module (null: errors are only returned).
using TTIFFSetExternalErrorHandler = void (*)(TQvTiffErrorProc proc);
// Stores the largest single allocation libtiff may make for a file opened afterwards (0: no
// limit); a larger request fails with libtiff's error instead of allocating.
using TTIFFSetMaxSingleMemAlloc = void (*)(TQvTiffSize bytes);
}
