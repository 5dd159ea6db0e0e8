/*
 * Holds this unit's table of the module's two resizer functions. The table is filled when the
 * unit's own module instance loads and emptied when it unloads. Functions loads the module before
 * it returns the table.
 */
#include "imaging/resample/QvGraphicAntiAliasingV2DLLVirtual.h"

#include "imaging/resample/QvGraphicModule.h"

namespace QvGraphicAntiAliasingV2DLLVirtual {

namespace {

TFunctions g_functions;

void BindTable(const TGraphicModule::TResolve& resolve)
{
    BindModuleFunction(resolve, g_functions.StretchGraphic_32to32, "StretchGraphic_32to32");
    BindModuleFunction(resolve, g_functions.StretchGraphic_1to8, "StretchGraphic_1to8");
}

TGraphicModule& Module()
{
    // Made on the first call; its clear step sets both entries back to null.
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

} // namespace QvGraphicAntiAliasingV2DLLVirtual
