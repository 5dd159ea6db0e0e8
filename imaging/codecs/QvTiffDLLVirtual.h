#pragma once
// Binding of the graphics module's TIFF exports. This unit maps its own copy of the module from the
// program's resource "QVGRAPHICDLL" (or, in a program that does not carry it, loads the built
// module file) and binds the twenty functions by name. Load is called from `main` at start (or
// happens on the first call of Functions()), Unload at the end; the functions may then be called
// from any thread, each file by one thread at a time.

#include "imaging/codecs/QvTiffDef.h"

namespace QvTiffDLLVirtual {

// The bound functions under libtiff's names (the module exports them with "QvTiff_" in front).
struct TFunctions {
    TTIFFClientOpen TIFFClientOpen = nullptr;
    TTIFFClose TIFFClose = nullptr;
    TTIFFSetDirectory TIFFSetDirectory = nullptr;
    TTIFFGetField TIFFGetField = nullptr;
    TTIFFGetField3 TIFFGetField3 = nullptr;
    TTIFFIsTiled TIFFIsTiled = nullptr;
    TTIFFScanlineSize TIFFScanlineSize = nullptr;
    TTIFFReadScanline TIFFReadScanline = nullptr;
    TTIFFReadRGBAImage TIFFReadRGBAImage = nullptr;
    TTIFFStripSize TIFFStripSize = nullptr;
    TTIFFReadEncodedStrip TIFFReadEncodedStrip = nullptr;
    TTIFFComputeStrip TIFFComputeStrip = nullptr;
    TTIFFSetIntField TIFFSetIntField = nullptr;
    TTIFFSetPCharField TIFFSetPCharField = nullptr;
    TTIFFSetFloatField TIFFSetFloatField = nullptr;
    TTIFFSetColorMap TIFFSetColorMap = nullptr;
    TTIFFVSetField TIFFVSetField = nullptr;
    TTIFFWriteScanline TIFFWriteScanline = nullptr;
    TTIFFSetExternalErrorHandler TIFFSetExternalErrorHandler = nullptr;
    TTIFFSetMaxSingleMemAlloc TIFFSetMaxSingleMemAlloc = nullptr;
};

// Loads the module and binds every export; a missing export raises
// "vLibrary.GetProcAddressX failed: %s", a module that cannot be loaded EOSError.
void Load();
void Unload();
// The bound functions, loading the module first when needed.
const TFunctions& Functions();

} // namespace QvTiffDLLVirtual
