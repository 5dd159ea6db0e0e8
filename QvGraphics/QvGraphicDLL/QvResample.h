#pragma once
// The module's filtered resampler: separable, 100 precomputed filter phases per axis, 16-bit
// fixed-point weights, passes over transposed intermediates so that both read memory in order.

#include "foundation/documents/QvGraphicInterfacesBase.h"

#include <cstdint>

namespace qvresample {

// The filter kernels in double precision; Support 0 gives a filter's default support.
double Kernel(int filter, double x);
double DefaultSupport(int filter);

// Channels 4 (32-bit pixels) or 1 (8-bit). Returns a QVG_ status; throws std::bad_alloc when a
// work buffer cannot be had (the export turns it into a status).
int32_t Stretch(IScanLineCallback* source, IScanLineCallback* target, int32_t filter, float support, int channels);

} // namespace qvresample
