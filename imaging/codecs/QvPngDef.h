#pragma once
// Declarations of the graphics module's PNG functions, one function-pointer type per bound name
// (Tpng_read_row for png_read_row, ...). They take libpng's arguments, with the module's own
// record and callback types in place of libpng's (see QvPngWrap.h for how errors come back).

#include "QvGraphics/QvGraphicDLL/QvPngWrap.h"

#define QVPNG_DECLARE_TYPE(result, name, params) using T##name = result(*) params;
QV_PNG_FUNCTIONS(QVPNG_DECLARE_TYPE)
#undef QVPNG_DECLARE_TYPE
