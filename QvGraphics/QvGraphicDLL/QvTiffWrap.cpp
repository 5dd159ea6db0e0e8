// The module's TIFF exports: thin wrappers over the system's libtiff.
//
// Every export carries the name of the function it stands for with "Qv" in front. The module is
// linked against the shared libtiff, and the dynamic loader binds libtiff's calls of its own
// exported functions to the first definition in the lookup order, which puts this module before
// libtiff: an export named TIFFClientOpen here would take over libtiff's internal calls. Distinct
// names keep the two apart; the program binds them under the libtiff names (QvTiffDLLVirtual).
//
// Errors: each file is opened with its own error and warning handlers (libtiff's open options),
// never the process-wide ones, since several threads decode at once. An error is formatted into a
// buffer on the stack and handed to the stored error procedure together with the file's client
// data, so it reaches the operation that owns the file; warnings are dropped. Nothing here throws,
// and the program's procedures called from inside libtiff may not throw either.

#include "imaging/QvTiffDef.h"

#include <tiffio.h>

#include <atomic>
#include <cstdio>
#include <type_traits>

#define QVG_EXPORT extern "C" __attribute__((visibility("default")))

static_assert(std::is_same_v<TQvTiffSize, tmsize_t>);
static_assert(std::is_same_v<TQvTiffOffset, toff_t>);
static_assert(std::is_same_v<TQvTiffReadWriteProc, TIFFReadWriteProc>);
static_assert(std::is_same_v<TQvTiffSeekProc, TIFFSeekProc>);
static_assert(std::is_same_v<TQvTiffCloseProc, TIFFCloseProc>);
static_assert(std::is_same_v<TQvTiffSizeProc, TIFFSizeProc>);
static_assert(std::is_same_v<TQvTiffMapFileProc, TIFFMapFileProc>);
static_assert(std::is_same_v<TQvTiffUnmapFileProc, TIFFUnmapFileProc>);

namespace {

std::atomic<TQvTiffErrorProc> g_errorProc{nullptr};

TIFF* Tif(TQvTiffHandle* handle) { return reinterpret_cast<TIFF*>(handle); }

int ForwardError(TIFF*, void* clientdata, const char*, const char* format, va_list args)
{
    char text[1024] = {};
    std::vsnprintf(text, sizeof text, format, args);
    if (const TQvTiffErrorProc proc = g_errorProc.load())
        proc(clientdata, text);
    return 1;  // handled: the process-wide handler stays silent
}

int DropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

} // namespace

QVG_EXPORT void QvTIFFSetExternalErrorHandler(TQvTiffErrorProc proc) { g_errorProc.store(proc); }

QVG_EXPORT TQvTiffHandle* QvTIFFClientOpen(const char* name, const char* mode, void* clientdata,
                                           TQvTiffReadWriteProc readproc, TQvTiffReadWriteProc writeproc,
                                           TQvTiffSeekProc seekproc, TQvTiffCloseProc closeproc,
                                           TQvTiffSizeProc sizeproc, TQvTiffMapFileProc mapproc,
                                           TQvTiffUnmapFileProc unmapproc)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, ForwardError, clientdata);
    TIFFOpenOptionsSetWarningHandlerExtR(options, DropWarning, nullptr);
    TIFF* tif = TIFFClientOpenExt(name, mode, clientdata, readproc, writeproc, seekproc, closeproc, sizeproc,
                                  mapproc, unmapproc, options);
    TIFFOpenOptionsFree(options);
    return reinterpret_cast<TQvTiffHandle*>(tif);
}

QVG_EXPORT void QvTIFFClose(TQvTiffHandle* tif)
{
    if (tif)
        TIFFClose(Tif(tif));
}

QVG_EXPORT int QvTIFFSetDirectory(TQvTiffHandle* tif, uint16_t directory)
{
    return TIFFSetDirectory(Tif(tif), directory);
}

QVG_EXPORT int QvTIFFGetField(TQvTiffHandle* tif, uint32_t tag, ...)
{
    va_list args;
    va_start(args, tag);
    const int result = TIFFVGetField(Tif(tif), tag, args);
    va_end(args);
    return result;
}

QVG_EXPORT int QvTIFFGetField3(TQvTiffHandle* tif, uint32_t tag, void* first, void* second, void* third)
{
    return TIFFGetField(Tif(tif), tag, first, second, third);
}

QVG_EXPORT int QvTIFFIsTiled(TQvTiffHandle* tif) { return TIFFIsTiled(Tif(tif)); }

QVG_EXPORT TQvTiffSize QvTIFFScanlineSize(TQvTiffHandle* tif) { return TIFFScanlineSize(Tif(tif)); }

QVG_EXPORT int QvTIFFReadScanline(TQvTiffHandle* tif, void* buffer, uint32_t row, uint16_t sample)
{
    return TIFFReadScanline(Tif(tif), buffer, row, sample);
}

QVG_EXPORT int QvTIFFReadRGBAImage(TQvTiffHandle* tif, uint32_t width, uint32_t height, uint32_t* raster,
                                   int stopOnError)
{
    return TIFFReadRGBAImage(Tif(tif), width, height, raster, stopOnError);
}

QVG_EXPORT TQvTiffSize QvTIFFStripSize(TQvTiffHandle* tif) { return TIFFStripSize(Tif(tif)); }

QVG_EXPORT TQvTiffSize QvTIFFReadEncodedStrip(TQvTiffHandle* tif, uint32_t strip, void* buffer, TQvTiffSize size)
{
    return TIFFReadEncodedStrip(Tif(tif), strip, buffer, size);
}

QVG_EXPORT uint32_t QvTIFFComputeStrip(TQvTiffHandle* tif, uint32_t row, uint16_t sample)
{
    return TIFFComputeStrip(Tif(tif), row, sample);
}

QVG_EXPORT int QvTIFFSetIntField(TQvTiffHandle* tif, uint32_t tag, int value)
{
    return TIFFSetField(Tif(tif), tag, value);
}

QVG_EXPORT int QvTIFFSetPCharField(TQvTiffHandle* tif, uint32_t tag, const char* value)
{
    return TIFFSetField(Tif(tif), tag, value);
}

QVG_EXPORT int QvTIFFSetFloatField(TQvTiffHandle* tif, uint32_t tag, float value)
{
    return TIFFSetField(Tif(tif), tag, double(value));
}

QVG_EXPORT int QvTIFFSetColorMap(TQvTiffHandle* tif, uint16_t* red, uint16_t* green, uint16_t* blue)
{
    return TIFFSetField(Tif(tif), TIFFTAG_COLORMAP, red, green, blue);
}

QVG_EXPORT int QvTIFFVSetField(TQvTiffHandle* tif, uint32_t tag, va_list values)
{
    return TIFFVSetField(Tif(tif), tag, values);
}

QVG_EXPORT int QvTIFFWriteScanline(TQvTiffHandle* tif, void* buffer, uint32_t row, uint16_t sample)
{
    return TIFFWriteScanline(Tif(tif), buffer, row, sample);
}

// Each export has the type the program binds it with.
static_assert(std::is_same_v<decltype(&QvTIFFClientOpen), TTIFFClientOpen>);
static_assert(std::is_same_v<decltype(&QvTIFFClose), TTIFFClose>);
static_assert(std::is_same_v<decltype(&QvTIFFSetDirectory), TTIFFSetDirectory>);
static_assert(std::is_same_v<decltype(&QvTIFFGetField), TTIFFGetField>);
static_assert(std::is_same_v<decltype(&QvTIFFGetField3), TTIFFGetField3>);
static_assert(std::is_same_v<decltype(&QvTIFFIsTiled), TTIFFIsTiled>);
static_assert(std::is_same_v<decltype(&QvTIFFScanlineSize), TTIFFScanlineSize>);
static_assert(std::is_same_v<decltype(&QvTIFFReadScanline), TTIFFReadScanline>);
static_assert(std::is_same_v<decltype(&QvTIFFReadRGBAImage), TTIFFReadRGBAImage>);
static_assert(std::is_same_v<decltype(&QvTIFFStripSize), TTIFFStripSize>);
static_assert(std::is_same_v<decltype(&QvTIFFReadEncodedStrip), TTIFFReadEncodedStrip>);
static_assert(std::is_same_v<decltype(&QvTIFFComputeStrip), TTIFFComputeStrip>);
static_assert(std::is_same_v<decltype(&QvTIFFSetIntField), TTIFFSetIntField>);
static_assert(std::is_same_v<decltype(&QvTIFFSetPCharField), TTIFFSetPCharField>);
static_assert(std::is_same_v<decltype(&QvTIFFSetFloatField), TTIFFSetFloatField>);
static_assert(std::is_same_v<decltype(&QvTIFFSetColorMap), TTIFFSetColorMap>);
static_assert(std::is_same_v<decltype(&QvTIFFVSetField), TTIFFVSetField>);
static_assert(std::is_same_v<decltype(&QvTIFFWriteScanline), TTIFFWriteScanline>);
static_assert(std::is_same_v<decltype(&QvTIFFSetExternalErrorHandler), TTIFFSetExternalErrorHandler>);
