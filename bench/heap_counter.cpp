#include "bench/heap_counter.h"

#include <atomic>
#include <cstddef>
#include <new>

// The C library's own allocator under its internal names: the replacements
// below forward to it, so memory from either side may be freed by the other.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);
}

namespace {

// Initial-exec TLS of the executable: reading it never allocates.
thread_local bool countingThread = false;
std::atomic<uint64_t> allocations{0};
std::atomic<uint64_t> operatorNews{0};

inline void countAllocation() {
    if (countingThread) allocations.fetch_add(1, std::memory_order_relaxed);
}

void* newOrThrow(size_t size) {
    if (countingThread) operatorNews.fetch_add(1, std::memory_order_relaxed);
    for (;;) {
        countAllocation();
        if (void* p = __libc_malloc(size == 0 ? 1 : size)) return p;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

}  // namespace

extern "C" {
void* malloc(size_t size) {
    countAllocation();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    countAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
    countAllocation();
    return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
}

void* operator new(size_t size) { return newOrThrow(size); }
void* operator new[](size_t size) { return newOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return newOrThrow(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    try {
        return newOrThrow(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }

namespace bench {

void countHeapOnThisThread(bool on) { countingThread = on; }

HeapCounts heapCounts() {
    HeapCounts c;
    c.allocations = allocations.load(std::memory_order_relaxed);
    c.operatorNews = operatorNews.load(std::memory_order_relaxed);
    return c;
}

}  // namespace bench
