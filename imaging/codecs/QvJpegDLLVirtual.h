#pragma once
// Binding of the graphics module's JPEG functions. This unit maps its own copy of the module from
// the program's resource "QVGRAPHICDLL" (or, in a program that does not carry it, loads the built
// module file) and binds its eighteen JPEG functions by name. Load is called from `main` at start
// (or happens on the first call of Functions()), Unload at the end; the functions may then be
// called from any thread, each handle on one thread at a time.

#include "imaging/codecs/QvJpegDef.h"

namespace QvJpegDLLVirtual {

// The table, in the module's order; each entry is bound to the export QVJ_EXPORT_PREFIX + its name.
struct TFunctions {
    TJpegInitDecompress* jpeg_init_decompress = nullptr;
    TJpegDecompressDone* jpeg_decompress_done = nullptr;
    TJpegInitCompress* jpeg_init_compress = nullptr;
    TJpegCompressDone* jpeg_compress_done = nullptr;
    TJpegStdioSrc* jpeg_stdio_src = nullptr;
    TJpegStdioDest* jpeg_stdio_dest = nullptr;
    TJpegReadHeader* jpeg_read_header = nullptr;
    TJpegStartDecompress* jpeg_start_decompress = nullptr;
    TJpegFinishDecompress* jpeg_finish_decompress = nullptr;
    TJpegStartCompress* jpeg_start_compress = nullptr;
    TJpegFinishCompress* jpeg_finish_compress = nullptr;
    TJpegGetInfo* jpeg_get_info = nullptr;
    TJpegSetInfo* jpeg_set_info = nullptr;
    TJpegReadScanlines* jpeg_read_scanlines = nullptr;
    TJpegWriteScanlines* jpeg_write_scanlines = nullptr;
    TJpegSetOutColorspace* jpeg_set_out_colorspace = nullptr;
    TJpegSetScale* jpeg_set_scale = nullptr;
    TJpegGetWarning* jpeg_get_warning = nullptr;
};

// Loads the module and binds every entry; a missing export raises
// "vLibrary.GetProcAddressX failed: %s", a module that cannot be loaded EOSError.
void Load();
void Unload();
// The bound functions, loading the module first when needed.
const TFunctions& Functions();

} // namespace QvJpegDLLVirtual
