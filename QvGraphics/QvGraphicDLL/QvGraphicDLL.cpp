// Exports of the graphics module.

#include "QvGraphics/QvGraphicDLL/QvGraphicDLL.h"
#include "QvGraphics/QvGraphicDLL/QvResample.h"

#include <new>

#define QVG_EXPORT extern "C" __attribute__((visibility("default")))

QVG_EXPORT int32_t StretchGraphic_32to32(IScanLineCallback* Source, IScanLineCallback* Target, int32_t Filter,
                                         float Support)
{
    try {
        // Stretch's own status passes through; a bad_alloc becomes QVG_OUT_OF_MEMORY and any other
        // exception QVG_INVALID_ARGUMENT, so no exception crosses the C interface.
        return qvresample::Stretch(Source, Target, Filter, Support, 4);
    } catch (const std::bad_alloc&) {
        return QVG_OUT_OF_MEMORY;
    } catch (...) {
        return QVG_INVALID_ARGUMENT;
    }
}

QVG_EXPORT int32_t StretchGraphic_1to8(IScanLineCallback* Source, IScanLineCallback* Target, int32_t Filter,
                                       float Support)
{
    try {
        // The same as the 32-bit export, with 1 in place of 4 for the 8-bit single-channel
        // pictures.
        return qvresample::Stretch(Source, Target, Filter, Support, 1);
    } catch (const std::bad_alloc&) {
        return QVG_OUT_OF_MEMORY;
    } catch (...) {
        return QVG_INVALID_ARGUMENT;
    }
}
