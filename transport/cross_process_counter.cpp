// The counter lock is a count in shared memory plus a semaphore that only
// contended lockers wait on; the value itself never leaves shared memory.
// Every change of the shared integers is a sequentially consistent atomic
// instruction: besides the counter, they order the slot bytes that the two
// processes hand each other.
#include "transport/cross_process_counter.h"

namespace {

constexpr int32_t lockSemaphoreMaximum = 10;

int32_t load(const int32_t* p) { return __atomic_load_n(p, __ATOMIC_SEQ_CST); }
int32_t add(int32_t* p, int32_t n) { return __atomic_add_fetch(p, n, __ATOMIC_SEQ_CST); }
void store(int32_t* p, int32_t v) { __atomic_store_n(p, v, __ATOMIC_SEQ_CST); }
// The counts are read by the benchmark after the threads have finished.
void count(uint64_t* n) { __atomic_add_fetch(n, 1, __ATOMIC_RELAXED); }

// How often an acquire that finds too few units looks at the value again
// before it waits in the kernel (some 50 microseconds): the other
// process usually gives units within a few, and a kernel wait with its wake
// costs far more than that.
constexpr int looksBeforeWaiting = 20;

// Between two looks: a pause that leaves the value's cache line to the other
// process for a moment.
inline void pauseBetweenLooks() {
    for (int k = 0; k < 64; ++k) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        __asm__ __volatile__("yield");
#endif
    }
}

}  // namespace

CrossProcessCounter::CrossProcessCounter(CounterBlock* block, const std::string& baseName,
                                         int32_t initial)
    : shared(block) {
    // createNew: an object of these names that exists already belongs to
    // someone else, who could read or feed our ring through it.
    std::string failure;
    if (shared == nullptr) {
        error = "CrossProcessCounter: no shared block";
        return;
    }
    if (!event.open(baseName + "_Event", platform::OpenMode::createNew, &failure) ||
        !lockSemaphore.open(baseName + "_Mut", platform::OpenMode::createNew, 0,
                            lockSemaphoreMaximum, &failure)) {
        // An invalid counter holds nothing, and leaves no name it made.
        removeNames();
        close();
        error = failure;
        return;
    }
    store(&shared->lockCount, 0);
    store(&shared->waiters, 0);
    store(&shared->available, initial);
}

CrossProcessCounter::CrossProcessCounter(CounterBlock* block, const std::string& baseName,
                                         bool removeNames)
    : shared(block) {
    const platform::OpenMode mode =
        removeNames ? platform::OpenMode::openAndUnlink : platform::OpenMode::openExisting;
    std::string failure;
    if (!event.open(baseName + "_Event", mode, &failure) ||
        !lockSemaphore.open(baseName + "_Mut", mode, 0, lockSemaphoreMaximum, &failure)) {
        error = failure;
        return;
    }
    if (shared == nullptr) error = "CrossProcessCounter: no shared block";
}

CrossProcessCounter::~CrossProcessCounter() { close(); }

bool CrossProcessCounter::isValid() const {
    return shared != nullptr && event.isOpen() && lockSemaphore.isOpen();
}

void CrossProcessCounter::lock() {
    if (add(&shared->lockCount, 1) > 1) {
        count(&waitsMade);
        lockSemaphore.wait(platform::infiniteWait);
    }
}

void CrossProcessCounter::unlock() {
    if (add(&shared->lockCount, -1) > 0) {
        count(&signalsMade);
        lockSemaphore.release();
    }
}

bool CrossProcessCounter::acquire(int32_t n, uint32_t timeoutMs) {
    // A negative count would hand units out; it takes nothing.
    if (n < 0 || !isValid()) return true;
    lock();
    if (load(&shared->available) < n && timeoutMs != 0) {
        unlock();
        watchAvailable(n, looksBeforeWaiting);
        lock();
    }
    if (load(&shared->available) < n) {
        add(&shared->waiters, 1);
        unlock();
        for (;;) {
            count(&waitsMade);
            const platform::WaitResult result = event.wait(timeoutMs);
            // A broken event would never wake us: give up as on a time-out,
            // with nothing taken.
            if (result != platform::WaitResult::signalled) {
                add(&shared->waiters, -1);
                return true;
            }
            // Without the lock: only this party takes units, so what it sees
            // can only grow until it takes them.
            if (load(&shared->available) >= n) break;
        }
        lock();
        add(&shared->waiters, -1);
    }
    add(&shared->available, -n);
    unlock();
    return false;
}

void CrossProcessCounter::release(int32_t n) {
    if (n <= 0 || !isValid()) return;
    lock();
    add(&shared->available, n);
    const int32_t waiting = load(&shared->waiters);
    unlock();
    // After the unlock: no kernel call but the lock's own while holding it.
    if (waiting != 0) {
        count(&signalsMade);
        event.set();
    }
}

int32_t CrossProcessCounter::availableNow() const {
    return shared != nullptr ? load(&shared->available) : 0;
}

int32_t CrossProcessCounter::watchAvailable(int32_t n, int looks) const {
    if (shared == nullptr) return 0;
    int32_t seen = load(&shared->available);
    for (int k = 0; k < looks && seen < n; ++k) {
        pauseBetweenLooks();
        seen = load(&shared->available);
    }
    return seen;
}

void CrossProcessCounter::close() {
    event.close();
    lockSemaphore.close();
}

void CrossProcessCounter::removeNames() {
    event.removeName();
    lockSemaphore.removeName();
}
