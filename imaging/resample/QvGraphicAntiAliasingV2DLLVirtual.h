#pragma once
// Binding of the graphics module's resizer exports. This unit maps its own copy of the module
// from the program's resource "QVGRAPHICDLL" (or, in a program that does not carry it, loads the
// built module file) and binds its two functions by name. Load is called from `main` at start (or
// happens on the first call of Functions()), Unload at the end; the functions may then be called
// from any thread.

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
