// The module's TIFF exports: thin wrappers over the system's libtiff.
//
// Every export carries the name of the function it stands for with "QvTiff_" in front. The module is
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
//
// Memory: every file is opened with the single-allocation limit the program stored last, so a small
// file that claims huge strips or samples is refused by libtiff instead of being allocated for.

#include "imaging/codecs/QvTiffDef.h"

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

std::atomic<TQvTiffErrorProc> g_errorProc { nullptr };
std::atomic<TQvTiffSize> g_maxSingleMemAlloc { 0 };

TIFF* Tif(TQvTiffHandle* handle)
{
    return reinterpret_cast<TIFF*>(handle);
}

int ForwardError(TIFF*, void* clientdata, const char*, const char* format, va_list args)
{
    char text[1024] = {};
    std::vsnprintf(text, sizeof text, format, args);
    if (const TQvTiffErrorProc proc = g_errorProc.load())
        proc(clientdata, text);
    return 1; // handled: the process-wide handler stays silent
}

int DropWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

} // namespace

QVG_EXPORT void QvTiff_TIFFSetExternalErrorHandler(TQvTiffErrorProc proc)
{
    g_errorProc.store(proc);
}

QVG_EXPORT void QvTiff_TIFFSetMaxSingleMemAlloc(TQvTiffSize bytes)
{
    g_maxSingleMemAlloc.store(bytes);
}

QVG_EXPORT TQvTiffHandle* QvTiff_TIFFClientOpen(const char* name, const char* mode, void* clientdata,
    TQvTiffReadWriteProc readproc, TQvTiffReadWriteProc writeproc, TQvTiffSeekProc seekproc, TQvTiffCloseProc closeproc,
    TQvTiffSizeProc sizeproc, TQvTiffMapFileProc mapproc, TQvTiffUnmapFileProc unmapproc)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, ForwardError, clientdata);
    TIFFOpenOptionsSetWarningHandlerExtR(options, DropWarning, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, g_maxSingleMemAlloc.load());
    TIFF* tif = TIFFClientOpenExt(
        name, mode, clientdata, readproc, writeproc, seekproc, closeproc, sizeproc, mapproc, unmapproc, options);
    TIFFOpenOptionsFree(options);
    return reinterpret_cast<TQvTiffHandle*>(tif);
}

QVG_EXPORT void QvTiff_TIFFClose(TQvTiffHandle* tif)
{
    if (tif)
        TIFFClose(Tif(tif));
}

QVG_EXPORT int QvTiff_TIFFSetDirectory(TQvTiffHandle* tif, uint16_t directory)
{
    return TIFFSetDirectory(Tif(tif), directory);
}

QVG_EXPORT int QvTiff_TIFFGetField(TQvTiffHandle* tif, uint32_t tag, ...)
{
    va_list args;
    va_start(args, tag);
    const int result = TIFFVGetField(Tif(tif), tag, args);
    va_end(args);
    return result;
}

QVG_EXPORT int QvTiff_TIFFGetField3(TQvTiffHandle* tif, uint32_t tag, void* first, void* second, void* third)
{
    return TIFFGetField(Tif(tif), tag, first, second, third);
}

QVG_EXPORT int QvTiff_TIFFIsTiled(TQvTiffHandle* tif)
{
    return TIFFIsTiled(Tif(tif));
}

QVG_EXPORT TQvTiffSize QvTiff_TIFFScanlineSize(TQvTiffHandle* tif)
{
    return TIFFScanlineSize(Tif(tif));
}

QVG_EXPORT int QvTiff_TIFFReadScanline(TQvTiffHandle* tif, void* buffer, uint32_t row, uint16_t sample)
{
    return TIFFReadScanline(Tif(tif), buffer, row, sample);
}

QVG_EXPORT int QvTiff_TIFFReadRGBAImage(
    TQvTiffHandle* tif, uint32_t width, uint32_t height, uint32_t* raster, int stopOnError)
{
    return TIFFReadRGBAImage(Tif(tif), width, height, raster, stopOnError);
}

QVG_EXPORT TQvTiffSize QvTiff_TIFFStripSize(TQvTiffHandle* tif)
{
    return TIFFStripSize(Tif(tif));
}

QVG_EXPORT TQvTiffSize QvTiff_TIFFReadEncodedStrip(TQvTiffHandle* tif, uint32_t strip, void* buffer, TQvTiffSize size)
{
    return TIFFReadEncodedStrip(Tif(tif), strip, buffer, size);
}

QVG_EXPORT uint32_t QvTiff_TIFFComputeStrip(TQvTiffHandle* tif, uint32_t row, uint16_t sample)
{
    return TIFFComputeStrip(Tif(tif), row, sample);
}

QVG_EXPORT int QvTiff_TIFFSetIntField(TQvTiffHandle* tif, uint32_t tag, int value)
{
    return TIFFSetField(Tif(tif), tag, value);
}

QVG_EXPORT int QvTiff_TIFFSetPCharField(TQvTiffHandle* tif, uint32_t tag, const char* value)
{
    return TIFFSetField(Tif(tif), tag, value);
}

QVG_EXPORT int QvTiff_TIFFSetFloatField(TQvTiffHandle* tif, uint32_t tag, float value)
{
    return TIFFSetField(Tif(tif), tag, double(value));
}

QVG_EXPORT int QvTiff_TIFFSetColorMap(TQvTiffHandle* tif, uint16_t* red, uint16_t* green, uint16_t* blue)
{
    return TIFFSetField(Tif(tif), TIFFTAG_COLORMAP, red, green, blue);
}

QVG_EXPORT int QvTiff_TIFFVSetField(TQvTiffHandle* tif, uint32_t tag, va_list values)
{
    return TIFFVSetField(Tif(tif), tag, values);
}

QVG_EXPORT int QvTiff_TIFFWriteScanline(TQvTiffHandle* tif, void* buffer, uint32_t row, uint16_t sample)
{
    return TIFFWriteScanline(Tif(tif), buffer, row, sample);
}

// Each export has the type the program binds it with.
static_assert(std::is_same_v<decltype(&QvTiff_TIFFClientOpen), TTIFFClientOpen>);
static_assert(std::is_same_v<decltype(&QvTiff_TIFFClose), TTIFFClose>);
static_assert(std::is_same_v<decltype(&QvTiff_TIFFSetDirectory), TTIFFSetDirectory>);
static_assert(std::is_same_v<decltype(&QvTiff_TIFFGetField), TTIFFGetField>);
static_assert(std::is_same_v<decltype(&QvTiff_TIFFGetField3), TTIFFGetField3>);
static_assert(std::is_same_v<decltype(&QvTiff_TIFFIsTiled), TTIFFIsTiled>);
static_assert(std::is_same_v<decltype(&QvTiff_TIFFScanlineSize), TTIFFScanlineSize>);
static_assert(std::is_same_v<decltype(&QvTiff_TIFFReadScanline), TTIFFReadScanline>);
static_assert(std::is_same_v<decltype(&QvTiff_TIFFReadRGBAImage), TTIFFReadRGBAImage>);
static_assert(std::is_same_v<decltype(&QvTiff_TIFFStripSize), TTIFFStripSize>);
static_assert(std::is_same_v<decltype(&QvTiff_TIFFReadEncodedStrip), TTIFFReadEncodedStrip>);
static_assert(std::is_same_v<decltype(&QvTiff_TIFFComputeStrip), TTIFFComputeStrip>);
static_assert(std::is_same_v<decltype(&QvTiff_TIFFSetIntField), TTIFFSetIntField>);
static_assert(std::is_same_v<decltype(&QvTiff_TIFFSetPCharField), TTIFFSetPCharField>);
static_assert(std::is_same_v<decltype(&QvTiff_TIFFSetFloatField), TTIFFSetFloatField>);
static_assert(std::is_same_v<decltype(&QvTiff_TIFFSetColorMap), TTIFFSetColorMap>);
static_assert(std::is_same_v<decltype(&QvTiff_TIFFVSetField), TTIFFVSetField>);
static_assert(std::is_same_v<decltype(&QvTiff_TIFFWriteScanline), TTIFFWriteScanline>);
static_assert(std::is_same_v<decltype(&QvTiff_TIFFSetExternalErrorHandler), TTIFFSetExternalErrorHandler>);
static_assert(std::is_same_v<decltype(&QvTiff_TIFFSetMaxSingleMemAlloc), TTIFFSetMaxSingleMemAlloc>);
