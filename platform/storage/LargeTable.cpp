#include "platform/storage/LargeTable.h"

#include <sys/mman.h>

#include <cstdlib>

namespace {

// The size of a huge page, and the least table mapped on its own.
constexpr size_t kHugePage = size_t(2) << 20;

// The address checker sees the bounds of heap blocks only, and the FAT is read from files of any
// origin: in the checked build every table comes from the heap.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapLargeTables = false;
#elif defined(__has_feature)
constexpr bool kMapLargeTables = !__has_feature(address_sanitizer);
#else
constexpr bool kMapLargeTables = true;
#endif

bool FromHeap(size_t bytes)
{
    return !kMapLargeTables || bytes < kHugePage;
}

size_t MappedSize(size_t bytes)
{
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

} // namespace

void* AllocateLargeTable(size_t bytes)
{
    if (FromHeap(bytes)) {
        if (void* memory = std::malloc(bytes ? bytes : 1))
            return memory;
        throw std::bad_alloc();
    }
    // A length in whole huge pages also makes the kernel place the mapping on a huge-page
    // boundary. Memory never touched takes no room.
    void* memory = ::mmap(nullptr, MappedSize(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    // Only advice: a kernel without huge pages maps small ones.
    ::madvise(memory, MappedSize(bytes), MADV_HUGEPAGE);
    return memory;
}

void FreeLargeTable(void* memory, size_t bytes)
{
    if (!memory)
        return;
    if (FromHeap(bytes))
        std::free(memory);
    else
        ::munmap(memory, MappedSize(bytes));
}
