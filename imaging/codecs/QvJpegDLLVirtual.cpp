/*
 * Holds the one table of bound JPEG functions and the module object that fills it. Load and Unload
 * forward to that module, and Functions calls Load before handing back the table, so callers never
 * have to call Load themselves.
 */
#include "imaging/codecs/QvJpegDLLVirtual.h"

#include "imaging/resample/QvGraphicModule.h"

namespace QvJpegDLLVirtual {

namespace {

TFunctions g_functions;

// The table in the module's order.
void BindTable(const TGraphicModule::TResolve& resolve)
{
#define QVJ_BIND(name) BindModuleFunction(resolve, g_functions.name, QVJ_EXPORT_PREFIX #name)
    QVJ_BIND(jpeg_init_decompress);
    QVJ_BIND(jpeg_decompress_done);
    QVJ_BIND(jpeg_init_compress);
    QVJ_BIND(jpeg_compress_done);
    QVJ_BIND(jpeg_stdio_src);
    QVJ_BIND(jpeg_stdio_dest);
    QVJ_BIND(jpeg_read_header);
    QVJ_BIND(jpeg_start_decompress);
    QVJ_BIND(jpeg_finish_decompress);
    QVJ_BIND(jpeg_start_compress);
    QVJ_BIND(jpeg_finish_compress);
    QVJ_BIND(jpeg_get_info);
    QVJ_BIND(jpeg_set_info);
    QVJ_BIND(jpeg_read_scanlines);
    QVJ_BIND(jpeg_write_scanlines);
    QVJ_BIND(jpeg_set_out_colorspace);
    QVJ_BIND(jpeg_set_scale);
    QVJ_BIND(jpeg_get_warning);
#undef QVJ_BIND
}

TGraphicModule& Module()
{
    // A function-local static, so the module is built on first use; its second callback resets
    // every table entry to null.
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
    Module().Load();
    return g_functions;
}

} // namespace QvJpegDLLVirtual
