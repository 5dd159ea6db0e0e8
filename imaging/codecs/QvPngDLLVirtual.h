#pragma once
// Binding of the graphics module's PNG exports. This unit maps its own copy of the module from the
// program's resource "QVGRAPHICDLL" (or, in a program that does not carry it, loads the built
// module file) and binds its 51 PNG functions by name. Load is called from `main` at start (or
// happens on the first call of Functions()), Unload at the end; the functions may then be called
// from any thread, each record by one thread at a time.

#include "imaging/codecs/QvPngDef.h"

namespace QvPngDLLVirtual {

struct TFunctions {
#define QVPNG_DECLARE_MEMBER(result, name, params) T##name name = nullptr;
    QV_PNG_FUNCTIONS(QVPNG_DECLARE_MEMBER)
#undef QVPNG_DECLARE_MEMBER
};

// Loads the module and binds every export; a missing export raises
// "vLibrary.GetProcAddressX failed: %s", a module that cannot be loaded EOSError.
void Load();
void Unload();
// The bound functions, loading the module first when needed.
const TFunctions& Functions();
// The version text of the libpng the module is built with, for png_create_read_struct and
// png_create_write_struct.
const char* LibraryVersion();

} // namespace QvPngDLLVirtual
