#pragma once
// The C interface of the graphics module. Functions use the C calling convention; pictures
// travel as IScanLineCallback pointers; no exception ever leaves the module. Each function that
// can fail returns a status code instead.

#include "foundation/documents/QvGraphicInterfacesBase.h"

#include <cstdint>

enum : int32_t {
    QVG_OK = 0,
    QVG_OUT_OF_MEMORY = 1,  // a work buffer could not be allocated; the target is untouched
    QVG_INVALID_ARGUMENT = 2,  // missing picture, wrong depth, unknown filter or no rows
};

extern "C" {
// Resamples Source into Target at Target's size with the filter of the given code (0 box,
// 1 triangle, 2 Hermite, 3 bell, 4 B-spline, 5 Lanczos3, 6 Mitchell); Support 0 takes the
// filter's own. Both pictures have 32 bits per pixel.
using TStretchGraphic_32to32 = int32_t (*)(IScanLineCallback* Source, IScanLineCallback* Target, int32_t Filter,
                                           float Support);
// The same for 8-bit single-channel pictures.
using TStretchGraphic_1to8 = int32_t (*)(IScanLineCallback* Source, IScanLineCallback* Target, int32_t Filter,
                                         float Support);
}
