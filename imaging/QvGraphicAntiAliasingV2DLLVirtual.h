#pragma once
// Binding of the graphics module's resizer exports. The module is loaded once for this unit and
// its two functions are bound by name; Load is called from `main` at start (or happens on the
// first call of Functions()), Unload at the end. Functions may be called from any thread once
// loaded.

#include "QvGraphics/QvGraphicDLL/QvGraphicDLL.h"

namespace QvGraphicAntiAliasingV2DLLVirtual {

struct TFunctions {
    TStretchGraphic_32to32 StretchGraphic_32to32 = nullptr;
    TStretchGraphic_1to8 StretchGraphic_1to8 = nullptr;
};

// Loads the module and binds both exports; a missing export raises
// "vLibrary.GetProcAddressX failed: %s", a module that cannot be loaded EOSError.
void Load();
void Unload();
// The bound functions, loading the module first when needed.
const TFunctions& Functions();

} // namespace QvGraphicAntiAliasingV2DLLVirtual
