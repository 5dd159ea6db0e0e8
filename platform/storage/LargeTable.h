#pragma once
// Memory for tables that grow with a file, such as a compound file's FAT (four bytes for every
// 512-byte sector: several megabytes for a file of a gigabyte). A large table is mapped on its own
// and asks for transparent huge pages, so that touching it the first time costs one page fault
// for every 2 MB instead of one for every 4 KB page; where page faults are dear (a virtual
// machine with shadow page tables) those faults cost more than all other work on the table. A
// small table comes from the ordinary heap.
//
// Any thread; the functions keep no state.

#include <cstddef>
#include <new>

void* AllocateLargeTable(size_t bytes);
void FreeLargeTable(void* memory, size_t bytes);

template <class T> struct LargeTableAllocator {
    using value_type = T;

    LargeTableAllocator() = default;
    template <class U> LargeTableAllocator(const LargeTableAllocator<U>&) noexcept { }

    T* allocate(size_t count) { return static_cast<T*>(AllocateLargeTable(count * sizeof(T))); }
    void deallocate(T* memory, size_t count) noexcept { FreeLargeTable(memory, count * sizeof(T)); }

    template <class U> bool operator==(const LargeTableAllocator<U>&) const noexcept { return true; }
};
