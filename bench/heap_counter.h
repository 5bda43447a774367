#pragma once
// Counts heap allocations made by one thread: every malloc, calloc and
// realloc of the program (Qt's own allocations included, which bypass
// operator new) and, among them, every global operator new. Linking this
// file into a program replaces its allocator entry points; the memory still
// comes from the C library's allocator.
#include <cstdint>

namespace bench {

struct HeapCounts {
    uint64_t allocations = 0;  // malloc, calloc, realloc (operator new included)
    uint64_t operatorNews = 0;
};

// From now on, allocations by the calling thread are counted (or no longer).
void countHeapOnThisThread(bool on);
HeapCounts heapCounts();

}  // namespace bench
