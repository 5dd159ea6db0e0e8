#include "platform/vclgraphics/PixelBuffer.h"

#include <sys/mman.h>

#include <cstdlib>
#include <limits>

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
// Below this a buffer takes ordinary pages: rounding up would waste too much.
constexpr size_t kHugeThreshold = 8 * kHugePage;
} // namespace

void TPixelBufferFree::operator()(uint8_t* buffer) const noexcept { std::free(buffer); }

TPixelBuffer AllocatePixelBuffer(size_t size)
{
    if (size < kHugeThreshold)
        return TPixelBuffer(static_cast<uint8_t*>(std::malloc(size ? size : 1)));
    if (size > std::numeric_limits<size_t>::max() - kHugePage)
        return nullptr;
    const size_t rounded = (size + kHugePage - 1) & ~(kHugePage - 1);
    void* buffer = std::aligned_alloc(kHugePage, rounded);
    if (buffer)
        ::madvise(buffer, rounded, MADV_HUGEPAGE);  // only advice: ordinary pages when refused
    return TPixelBuffer(static_cast<uint8_t*>(buffer));
}
