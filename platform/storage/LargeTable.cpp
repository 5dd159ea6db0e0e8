#include "platform/storage/LargeTable.h"

#include <sys/mman.h>

#include <cstdlib>

namespace {

// The size of a huge page, and the least table mapped on its own.
constexpr size_t kHugePage = size_t(2) << 20;

size_t MappedSize(size_t bytes)
{
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

} // namespace

void* AllocateLargeTable(size_t bytes)
{
    if (bytes < kHugePage) {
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
    if (bytes < kHugePage)
        std::free(memory);
    else
        ::munmap(memory, MappedSize(bytes));
}
