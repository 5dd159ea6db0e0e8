#include "imaging/codecs/QvPngDLLVirtual.h"

#include "imaging/resample/QvGraphicModule.h"

#include <png.h>

namespace QvPngDLLVirtual {

namespace {

TFunctions g_functions;

// Each name is bound to the module's prefixed export (QvPngWrap.h says why the module cannot
// export libpng's own spelling).
void BindTable(const TGraphicModule::TResolve& resolve)
{
#define QVPNG_BIND(result, name, params) BindModuleFunction(resolve, g_functions.name, QV_PNG_EXPORT_PREFIX #name);
    QV_PNG_FUNCTIONS(QVPNG_BIND)
#undef QVPNG_BIND
}

TGraphicModule& Module()
{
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

const char* LibraryVersion()
{
    return PNG_LIBPNG_VER_STRING;
}

} // namespace QvPngDLLVirtual
