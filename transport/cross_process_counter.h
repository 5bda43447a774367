#pragma once
// A counting semaphore whose value lives in shared memory, so that two
// processes can pace each other. The lock costs one atomic instruction when
// uncontended; kernel objects are touched only when someone has to wait.
//
// Exactly one party may acquire on a counter; any party may release.
#include <cstdint>
#include <string>

#include "platform/os.h"

struct CounterBlock {
    int32_t lockCount;
    int32_t available;
    int32_t waiters;
};
static_assert(sizeof(CounterBlock) == 12, "shared layout");

class CrossProcessCounter {
public:
    // Creates the event "<base>_Event" and the semaphore "<base>_Mut" and
    // initialises the shared block. A name that already exists is refused
    // (isValid() false), so nobody else's object is ever fed or read.
    CrossProcessCounter(CounterBlock* shared, const std::string& baseName, int32_t initial);
    // Opens existing objects without touching the shared block. With
    // removeNames the names go at once (the objects live while held).
    CrossProcessCounter(CounterBlock* shared, const std::string& baseName, bool removeNames);
    CrossProcessCounter(const CrossProcessCounter&) = delete;
    CrossProcessCounter& operator=(const CrossProcessCounter&) = delete;
    ~CrossProcessCounter();

    bool isValid() const;
    // Takes n units; true when the wait timed out (nothing taken).
    bool acquire(int32_t n, uint32_t timeoutMs);
    void release(int32_t n);
    // The units available at this moment, read without the lock. For the
    // acquiring party it is a lower bound that only its own acquire lowers,
    // so it may take that many without waiting.
    int32_t availableNow() const;
    // Looks at the value without the lock, with a short pause between looks,
    // until at least n units are available or `looks` more looks are made;
    // returns the value last seen. Each look costs some 0.5 microseconds.
    int32_t watchAvailable(int32_t n, int looks) const;
    // Closes both kernel objects (each only if held).
    void close();
    // Removes both names (POSIX); a no-op where names go with the last handle.
    void removeNames();
    const std::string& errorText() const { return error; }

    // Counts for the fast-path benchmark: kernel waits and kernel signals.
    uint64_t kernelWaits() const { return waitsMade; }
    uint64_t kernelSignals() const { return signalsMade; }

private:
    void lock();
    void unlock();

    CounterBlock* shared;
    platform::NamedEvent event;
    platform::NamedSemaphore lockSemaphore;
    std::string error;
    uint64_t waitsMade = 0;
    uint64_t signalsMade = 0;
};
