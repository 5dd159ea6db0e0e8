#pragma once
// Memory for the pixels of pictures. Large buffers, and those just under a multiple of 2 MB, lie on
// 2 MB boundaries and ask the kernel for huge pages, so that first touching a freshly allocated
// 24-megapixel picture costs a few dozen page faults instead of some twenty-four thousand (and an
// 800 x 600 picture one instead of 469).
//
// A freed large buffer is kept in a small pool and handed out again for the next buffer of the
// same size: a player that shows one camera picture after another then reuses two or three
// buffers instead of having the kernel map and clear fresh pages for every picture. The pool
// holds at most kPooledBuffers buffers and kPooledBytes bytes; the oldest goes first. The first
// buffer also has the C library keep the blocks of some megabytes that a picture's work frees (its
// snapshots and resampling buffers) for the next ones, rather than give them back to the kernel.
// Any thread.

#include <cstddef>
#include <cstdint>
#include <memory>

struct TPixelBufferFree {
    size_t size = 0;  // as allocated; 0 for a buffer that never goes to the pool
    void operator()(uint8_t* buffer) const noexcept;
};
using TPixelBuffer = std::unique_ptr<uint8_t[], TPixelBufferFree>;

inline constexpr size_t kPooledBuffers = 4;
inline constexpr size_t kPooledBytes = size_t(320) << 20;
// Smaller buffers come and go through malloc, which keeps them cheaply itself.
inline constexpr size_t kPooledMinimum = size_t(4) << 20;

// `size` uninitialised bytes (a reused buffer holds what its last user left); null when the
// memory is not there.
TPixelBuffer AllocatePixelBuffer(size_t size);
// Frees the buffers the pool holds; for tests and for callers about to need much memory at once.
void ReleasePooledPixelBuffers();
// Bytes the pool holds now.
size_t PooledPixelBytes();
