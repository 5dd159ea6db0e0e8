/*
 * Binds the graphics module's TIFF exports into one shared table of function pointers,
 * g_functions. ForEachImport pairs each table field with its export name. BindTable runs that list
 * through BindModuleFunction with the module's resolver. Module() builds one TGraphicModule on its
 * first call, with BindTable as its bind step and a reset of the table to all-null pointers as its
 * unload step. Load, Unload and Functions() all go through that one module object, and Functions()
 * calls Load before returning the table.
 */
#include "imaging/codecs/QvTiffDLLVirtual.h"

#include "imaging/resample/QvGraphicModule.h"

namespace QvTiffDLLVirtual {

namespace {

TFunctions g_functions;

// The table: each variable with the module's export that it binds.
template <class Bind> void ForEachImport(TFunctions& f, Bind bind)
{
    bind(f.TIFFClientOpen, "QvTiff_TIFFClientOpen");
    bind(f.TIFFClose, "QvTiff_TIFFClose");
    bind(f.TIFFSetDirectory, "QvTiff_TIFFSetDirectory");
    bind(f.TIFFGetField, "QvTiff_TIFFGetField");
    bind(f.TIFFGetField3, "QvTiff_TIFFGetField3");
    bind(f.TIFFIsTiled, "QvTiff_TIFFIsTiled");
    bind(f.TIFFScanlineSize, "QvTiff_TIFFScanlineSize");
    bind(f.TIFFReadScanline, "QvTiff_TIFFReadScanline");
    bind(f.TIFFReadRGBAImage, "QvTiff_TIFFReadRGBAImage");
    bind(f.TIFFStripSize, "QvTiff_TIFFStripSize");
    bind(f.TIFFReadEncodedStrip, "QvTiff_TIFFReadEncodedStrip");
    bind(f.TIFFComputeStrip, "QvTiff_TIFFComputeStrip");
    bind(f.TIFFSetIntField, "QvTiff_TIFFSetIntField");
    bind(f.TIFFSetPCharField, "QvTiff_TIFFSetPCharField");
    bind(f.TIFFSetFloatField, "QvTiff_TIFFSetFloatField");
    bind(f.TIFFSetColorMap, "QvTiff_TIFFSetColorMap");
    bind(f.TIFFVSetField, "QvTiff_TIFFVSetField");
    bind(f.TIFFWriteScanline, "QvTiff_TIFFWriteScanline");
    bind(f.TIFFSetExternalErrorHandler, "QvTiff_TIFFSetExternalErrorHandler");
    bind(f.TIFFSetMaxSingleMemAlloc, "QvTiff_TIFFSetMaxSingleMemAlloc");
}

void BindTable(const TGraphicModule::TResolve& resolve)
{
    // The generic lambda lets one callback serve all twenty pointer types, so each field is bound
    // with its own type.
    ForEachImport(
        g_functions, [&resolve](auto& variable, const char* name) { BindModuleFunction(resolve, variable, name); });
}

TGraphicModule& Module()
{
    // A function-local static is built once, on the first call to Module(). After Unload the table
    // is all-null again until the next Load.
    static TGraphicModule module(BindTable, [] { g_functions = {}; });
    return module;
}

} // namespace

void Load()
{
    Module().Load();
}

void Unload()
{
    Module().Unload();
}

const TFunctions& Functions()
{
    // Calling Load here lets a caller that never ran Load still get a bound table.
    Module().Load();
    return g_functions;
}

} // namespace QvTiffDLLVirtual
