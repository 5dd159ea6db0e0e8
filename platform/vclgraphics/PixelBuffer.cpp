#include "platform/vclgraphics/PixelBuffer.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdlib>
#include <deque>
#include <limits>
#include <mutex>
#include <utility>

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

// Fresh pages from the kernel are dear (each is faulted in and cleared; under a loaded hypervisor a
// 96 MB picture took from 0.1 to 1.9 s to touch), and glibc hands freed blocks of some megabytes
// back to the kernel: every slide change then paid again for its snapshots and resampling buffers,
// which made loads of the same picture fast or slow by turns. Blocks up to 32 MB
// (glibc's ceiling) now come from the heap, and up to 256 MB of freed heap stay in the process.
void KeepFreedMemory()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
        ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
    });
}

struct TPool {
    std::mutex lock;
    std::deque<std::pair<size_t, uint8_t*>> buffers;  // oldest first
    size_t bytes = 0;
};

// Never destroyed: buffers may be freed by static objects during exit.
TPool& Pool()
{
    static TPool* pool = new TPool;
    return *pool;
}

uint8_t* TakePooled(size_t size)
{
    TPool& pool = Pool();
    std::lock_guard<std::mutex> guard(pool.lock);
    for (auto it = pool.buffers.begin(); it != pool.buffers.end(); ++it)
        if (it->first == size) {
            uint8_t* buffer = it->second;
            pool.bytes -= size;
            pool.buffers.erase(it);
            return buffer;
        }
    return nullptr;
}

// True when the pool took the buffer.
bool GiveToPool(size_t size, uint8_t* buffer)
{
    if (size < kPooledMinimum || size > kPooledBytes)
        return false;
    std::deque<uint8_t*> evicted;
    {
        TPool& pool = Pool();
        std::lock_guard<std::mutex> guard(pool.lock);
        while (!pool.buffers.empty()
               && (pool.buffers.size() >= kPooledBuffers || pool.bytes + size > kPooledBytes)) {
            evicted.push_back(pool.buffers.front().second);
            pool.bytes -= pool.buffers.front().first;
            pool.buffers.pop_front();
        }
        pool.buffers.emplace_back(size, buffer);
        pool.bytes += size;
    }
    for (uint8_t* old : evicted)
        std::free(old);
    return true;
}
} // namespace

void TPixelBufferFree::operator()(uint8_t* buffer) const noexcept
{
    if (buffer && !GiveToPool(size, buffer))
        std::free(buffer);
}

TPixelBuffer AllocatePixelBuffer(size_t size)
{
    KeepFreedMemory();
    if (!TakesHugePages(size)) {
        const size_t allocated = size ? size : 1;
        if (uint8_t* pooled = allocated >= kPooledMinimum ? TakePooled(allocated) : nullptr)
            return TPixelBuffer(pooled, TPixelBufferFree{allocated});
        return TPixelBuffer(static_cast<uint8_t*>(std::malloc(allocated)), TPixelBufferFree{allocated});
    }
    if (size > std::numeric_limits<size_t>::max() - kHugePage)
        return nullptr;
    const size_t rounded = (size + kHugePage - 1) & ~(kHugePage - 1);
    if (uint8_t* pooled = TakePooled(rounded))
        return TPixelBuffer(pooled, TPixelBufferFree{rounded});
    void* buffer = std::aligned_alloc(kHugePage, rounded);
    if (buffer)
        ::madvise(buffer, rounded, MADV_HUGEPAGE);  // only advice: ordinary pages when refused
    return TPixelBuffer(static_cast<uint8_t*>(buffer), TPixelBufferFree{rounded});
}

void ReleasePooledPixelBuffers()
{
    std::deque<std::pair<size_t, uint8_t*>> buffers;
    {
        TPool& pool = Pool();
        std::lock_guard<std::mutex> guard(pool.lock);
        buffers.swap(pool.buffers);
        pool.bytes = 0;
    }
    for (const auto& entry : buffers)
        std::free(entry.second);
}

size_t PooledPixelBytes()
{
    TPool& pool = Pool();
    std::lock_guard<std::mutex> guard(pool.lock);
    return pool.bytes;
}
