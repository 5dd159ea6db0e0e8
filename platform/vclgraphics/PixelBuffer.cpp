#include "platform/vclgraphics/PixelBuffer.h"

#include <sys/mman.h>

#include <cstdlib>
#include <limits>

namespace {
constexpr size_t kHugePage = size_t(2) << 20;

// Huge pages pay when rounding up to whole ones adds at most an eighth: every buffer from 16 MB
// on, and the smaller ones just under a multiple of 2 MB, such as an 800 x 600 picture's.
bool TakesHugePages(size_t size)
{
    if (size == 0)
        return false;
    if (size > std::numeric_limits<size_t>::max() - kHugePage)
        return true;  // refused below
    const size_t rounded = (size + kHugePage - 1) & ~(kHugePage - 1);
    return rounded - size <= size / 8;
}
} // namespace

void TPixelBufferFree::operator()(uint8_t* buffer) const noexcept { std::free(buffer); }

TPixelBuffer AllocatePixelBuffer(size_t size)
{
    if (!TakesHugePages(size))
        return TPixelBuffer(static_cast<uint8_t*>(std::malloc(size ? size : 1)));
    if (size > std::numeric_limits<size_t>::max() - kHugePage)
        return nullptr;
    const size_t rounded = (size + kHugePage - 1) & ~(kHugePage - 1);
    void* buffer = std::aligned_alloc(kHugePage, rounded);
    if (buffer)
        ::madvise(buffer, rounded, MADV_HUGEPAGE);  // only advice: ordinary pages when refused
    return TPixelBuffer(static_cast<uint8_t*>(buffer));
}
