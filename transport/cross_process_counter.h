#pragma once
// A counting semaphore whose value lives in shared memory, so that two
// processes can pace each other. Taking and giving units is a few atomic
// instructions; the kernel is asked only when an acquirer has to wait.
//
// Exactly one party may acquire on a counter; any party may release.
//
// No operation waits on anything that another party holds: a party that dies
// at any instruction of acquire or release leaves a counter that the others
// go on using, and no wait lasts longer than the acquirer's own time-out.
//
// The peer in the other process may be another build that keeps the counter's
// lock (`lockCount` with the "_Mut" semaphore) around each of its changes, as
// the protocol's locked form has it. These operations never take that lock,
// yet they meet such a peer in either role without losing a wake-up:
// - The peer acquires, we release. It looks at `available` and counts itself
//   in `waiters` inside its lock, so a release that comes between the two
//   would see no waiter. Our release therefore adds its units first and then
//   looks at `lockCount`, then at `waiters`, and signals if either is not 0.
//   If it sees `lockCount` 0, the peer's lock either came after the add (and
//   its look sees the units) or was given up before (and its count in
//   `waiters`, made before the unlock, is seen next). A spurious signal only
//   makes the peer look again, which it does after every wake.
// - The peer releases, we acquire. It adds its units and then looks at
//   `waiters`; we count ourselves in `waiters` and then look at `available`.
//   Of two such pairs one sees the other's change: we see the units, or the
//   peer sees us and signals. Its lock orders nothing that we depend on.
// Only the acquirer changes `waiters`, so the peer's plain count under its
// lock never meets ours. A peer that dies inside its lock leaves `lockCount`
// above 0: our releases then signal every time, which costs a kernel call
// each and never waits.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/named_event.h"
#include "platform/named_semaphore.h"
#include "platform/wait_result.h"

// The 12 shared bytes, in the order of the mapping. Lock-free 32-bit atomics
// are address-free, so the same block may be mapped into several processes.
struct CounterBlock {
    // Parties that hold or wait for the counter's lock. These operations
    // never take it; a peer of another build may.
    std::atomic<int32_t> lockCount;
    std::atomic<int32_t> available;
    std::atomic<int32_t> waiters;
};
static_assert(sizeof(CounterBlock) == 12, "shared layout");
static_assert(std::atomic<int32_t>::is_always_lock_free, "the block is shared between processes");

// What an acquire did.
enum class CounterWait { taken, timedOut };

// The steps inside acquire and release, where a test may end its process to
// show that the other party goes on.
enum class CounterStep {
    acquireRegistered,  // the acquirer has counted itself among the waiters
    acquireWaiting,     // ... and is about to wait in the kernel
    acquireTaking,      // the units are there, not yet taken
    releaseAdded,       // the units are added, the waiters not yet looked at
    releaseSignalling,  // a waiter was seen, the event not yet set
};
using CounterStepHook = void (*)(CounterStep);

class CrossProcessCounter {
public:
    // Creates the event "<base>_Event" and the semaphore "<base>_Mut" and
    // initialises the shared block. A name that already exists is refused
    // (isValid() false), so nobody else's object is ever fed or read; an
    // invalid counter leaves no name that it made.
    static CrossProcessCounter create(CounterBlock* shared, const std::string& baseName,
                                      int32_t initial);
    // Opens existing objects without touching the shared block. With
    // Names::remove the names go at once (the objects live while held).
    enum class Names { keep, remove };
    static CrossProcessCounter open(CounterBlock* shared, const std::string& baseName, Names names);

    CrossProcessCounter() = default;
    CrossProcessCounter(CrossProcessCounter&& other) noexcept;
    CrossProcessCounter& operator=(CrossProcessCounter&& other) noexcept;
    CrossProcessCounter(const CrossProcessCounter&) = delete;
    CrossProcessCounter& operator=(const CrossProcessCounter&) = delete;
    ~CrossProcessCounter();

    // Both kernel objects held (and the block known).
    bool isValid() const { return usable; }
    // Takes n units, waiting at most timeoutMs (platform::infiniteWait: no
    // limit) while fewer are there. On a time-out nothing is taken.
    //
    // acquire and release are defined here, the kernel's part apart: a
    // record costs one of each, and units are nearly always there.
    CounterWait acquire(int32_t n, uint32_t timeoutMs) {
        // A negative count would hand units out; it takes nothing.
        if (n < 0 || !usable) return CounterWait::timedOut;
        // Only this party takes units, so units seen here are still there
        // when they are taken.
        if (shared->available.load() >= n) {
            reach(CounterStep::acquireTaking);
            shared->available.fetch_sub(n);
            return CounterWait::taken;
        }
        return waitAndAcquire(n, timeoutMs);
    }
    // Adds n units and wakes the acquirer if it waits; n <= 0 does nothing.
    void release(int32_t n) {
        if (n <= 0 || !usable) return;
        const int32_t before = shared->available.fetch_add(n);
        reach(CounterStep::releaseAdded);
        if (signalPending) {
            // Nothing taken since our last release, which signalled (or
            // followed one that did): the acquirer has not yet looked since
            // that signal, and the look it makes when the signal wakes it
            // sees these units too. Without this, a reader that takes some
            // tens of microseconds to wake would cost a kernel call for every
            // record handed over meanwhile.
            if (before == valueAfterOwnRelease) {
                valueAfterOwnRelease = before + n;
                return;
            }
            signalPending = false;
        }
        // `lockCount` before `waiters`: a peer inside its lock between its
        // look and its count shows only in the first (see the top).
        if (shared->lockCount.load() != 0 || shared->waiters.load() != 0) {
            if (wakeWaiter() && soleReleaser) {
                signalPending = true;
                valueAfterOwnRelease = before + n;
            }
        }
    }
    // Declares this object the only party that releases on the counter, from
    // one thread, for a counter whose acquirer waits for one unit at a time:
    // the filled-slot counter, which only the writer feeds and whose reader
    // waits for a record at a time. release then signals once per sleep of
    // the acquirer instead of once per release until it runs. It is sound
    // only then: units that another party added could hide units taken, and
    // an acquirer that waits for more than the units one signal brought
    // would wait again and need the next signal.
    void setSoleReleaser() { soleReleaser = true; }
    // The units available at this moment. For the acquiring party it is a
    // lower bound that only its own acquire lowers, so it may take that many
    // without waiting.
    int32_t availableNow() const { return shared != nullptr ? shared->available.load() : 0; }
    // Parties counted as waiting in acquire at this moment.
    int32_t waitersNow() const { return shared != nullptr ? shared->waiters.load() : 0; }
    // Whether the acquirer may be inside acquire now, waiting or about to:
    // counted among the waiters, or (a peer that locks) inside the lock,
    // where it looks at the value before it counts itself. A releaser that
    // holds units back hands them over at once then. Two plain loads of a
    // line that the releaser's own releases keep near it.
    bool acquirerMayWait() const {
        return shared->lockCount.load() != 0 || shared->waiters.load() != 0;
    }
    // Asks for the shared line ahead of acquirerMayWait, without waiting for it.
    void prefetchShared() const {
#if defined(__GNUC__)
        __builtin_prefetch(shared, 0, 3);
#endif
    }
    // Looks at the value, with a pause of pausesPerLook pause instructions
    // between looks, until at least n units are available or `looks` more
    // looks are made; returns the value last seen. Each look takes the
    // value's cache line from the party that changes it, so a watcher that
    // wants a batch to gather looks seldom. 64 pauses last some 0.5 to 2
    // microseconds, depending on the processor. *looksMade (when given)
    // gets the looks made after the first.
    static constexpr int defaultPausesPerLook = 64;
    int32_t watchAvailable(int32_t n, int looks, int pausesPerLook = defaultPausesPerLook,
                           int* looksMade = nullptr) const;
    // How long an acquire that finds too few units looks at the value again
    // before it waits in the kernel. The default is about what a kernel wait
    // with its wake costs the waiting thread (a few microseconds): a wait
    // then never costs much more than twice what the better of spinning and
    // blocking would have, and a writer ahead of its reader does not burn
    // the host's CPU.
    static constexpr std::chrono::nanoseconds defaultSpinBeforeWaiting{5000};
    void setSpinBeforeWaiting(std::chrono::nanoseconds budget) { spinBudget = budget; }
    // Closes both kernel objects (each only if held).
    void close();
    // Removes both names (POSIX); a no-op where names go with the last handle.
    void removeNames();
    const std::string& errorText() const { return error; }

    // Counts for the fast-path benchmark: kernel waits and kernel signals.
    uint64_t kernelWaits() const { return waitsMade.load(std::memory_order_relaxed); }
    uint64_t kernelSignals() const { return signalsMade.load(std::memory_order_relaxed); }

    // Tests only: called at every CounterStep of every counter of this
    // process; null (the default) calls nothing.
    static void setStepHook(CounterStepHook hook);

private:
    // acquire once too few units were seen.
    CounterWait waitAndAcquire(int32_t n, uint32_t timeoutMs);
    // release once a waiter was seen; false when the event could not be set.
    bool wakeWaiter();

    static void reach(CounterStep step) {
        if (const CounterStepHook hook = stepHook.load(std::memory_order_relaxed)) hook(step);
    }
    static std::atomic<CounterStepHook> stepHook;

    CounterBlock* shared = nullptr;
    // What isValid answers: set once both kernel objects are held, cleared as
    // they are closed or handed on. They change nowhere else, so the answer
    // is the one asking them would give; acquire and release ask once per
    // unit, and asking them costs two calls into the platform library. A
    // wait on an event that is gone fails, so no wait outlives its objects.
    bool usable = false;
    platform::NamedEvent event;
    // Created and opened, so that both sides agree on the names and on what
    // makes a counter valid. We never wait on it; a peer that locks does.
    platform::NamedSemaphore lockSemaphore;
    std::string error;
    std::chrono::nanoseconds spinBudget = defaultSpinBeforeWaiting;
    // setSoleReleaser: whether this object's last release signalled, or
    // found a signal of its own still pending, and what `available` held
    // after it. A release that finds the value unchanged knows that no unit
    // was taken in between.
    bool soleReleaser = false;
    bool signalPending = false;
    int32_t valueAfterOwnRelease = 0;
    std::atomic<uint64_t> waitsMade{0};
    std::atomic<uint64_t> signalsMade{0};
};
