#pragma once
// Memory for the pixels of pictures. Large buffers, and those just under a multiple of 2 MB, lie on
// 2 MB boundaries and ask the kernel for huge pages, so that first touching a freshly allocated
// 24-megapixel picture costs a few dozen page faults instead of some twenty-four thousand (and an
// 800 x 600 picture one instead of 469). Any thread.

#include <cstddef>
#include <cstdint>
#include <memory>

struct TPixelBufferFree {
    void operator()(uint8_t* buffer) const noexcept;
};
using TPixelBuffer = std::unique_ptr<uint8_t[], TPixelBufferFree>;

// `size` uninitialised bytes; null when the memory is not there.
TPixelBuffer AllocatePixelBuffer(size_t size);
