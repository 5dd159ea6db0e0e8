#pragma once
// The blend of two rows of 32-bit pixels behind the cross fade and the fades of the standard
// effects, in a plain form and vectorised for the machine it runs on (SSE2 on every x86-64,
// AVX2 where the processor has it, chosen once at run time). Every form gives the same pixels:
// per channel (from * (256 - weight) + to * weight) >> 8. Pure functions, safe on any thread.

#include <cstdint>

namespace effects {

enum class TBlendPath { Plain, Sse2, Avx2 };

// The fastest form this processor runs.
TBlendPath BestBlendPath();
bool BlendPathAvailable(TBlendPath path);
// Weight 0 gives `from`, 256 gives `to`; `out` may be `from` or `to`.
void BlendRowWith(TBlendPath path, const uint32_t* from, const uint32_t* to, uint32_t* out, int count,
                  uint32_t weight);

} // namespace effects
