// Preloaded into whole processes (LD_PRELOAD) that the benchmarks start, so
// that programs which know nothing of benchmarks report what they cost: when
// the process exits normally, one line "<program> <peak RSS in KiB>
// <allocations>" is appended to the file named by BENCH_PROBE_FILE. The
// allocations are every malloc, calloc and realloc of every thread
// (operator new included, which calls malloc); the peak is the kernel's
// VmHWM. Two runs that differ only in their row count give the cost of each
// further row, without the start and the end.
//
// The memory itself still comes from the C library's allocator, under its
// internal names, so that memory from either side may be freed by the other.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
}

namespace {

std::atomic<unsigned long long> allocations{0};

// Read with plain system calls: the C library's stdio may allocate, and the
// process is on its way out.
size_t readWholeFile(const char* path, char* buffer, size_t size) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    size_t used = 0;
    for (ssize_t n; used + 1 < size && (n = read(fd, buffer + used, size - 1 - used)) > 0;)
        used += static_cast<size_t>(n);
    close(fd);
    buffer[used] = '\0';
    return used;
}

long peakKiB() {
    char status[8192];
    if (readWholeFile("/proc/self/status", status, sizeof status) == 0) return -1;
    const char* line = std::strstr(status, "\nVmHWM:");
    return line != nullptr ? std::strtol(line + 7, nullptr, 10) : -1;
}

__attribute__((destructor)) void reportAtExit() {
    const char* path = std::getenv("BENCH_PROBE_FILE");
    if (path == nullptr || *path == '\0') return;
    char name[256];
    if (readWholeFile("/proc/self/comm", name, sizeof name) == 0) std::strcpy(name, "?");
    name[std::strcspn(name, "\n")] = '\0';
    char line[512];
    const int length = std::snprintf(line, sizeof line, "%s %ld %llu\n", name, peakKiB(),
                                     allocations.load(std::memory_order_relaxed));
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0 || length <= 0) return;
    // One write of a short line with O_APPEND: two processes' lines never mix.
    if (write(fd, line, static_cast<size_t>(length)) != length) {
        // Nobody is left to tell: the report script finds the line missing.
    }
    close(fd);
}

}  // namespace

extern "C" {
void* malloc(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
}
