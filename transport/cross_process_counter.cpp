// The counter without a lock. Only the acquiring party changes `waiters` and
// takes units; releasers only add units and look at `waiters` (and at
// `lockCount`, for a peer that locks: see the header). The one race
// that matters, a release between the acquirer's look at `available` and its
// wait, is closed by ordering: the acquirer counts itself in `waiters` and
// then looks at `available`, a releaser adds to `available` and then looks at
// `waiters`. Both are sequentially consistent, so at least one of the two sees
// the other's change: the acquirer sees the units, or the releaser sees the
// waiter and sets the event, which keeps its signal until the wait takes it.
//
// A sole releaser (setSoleReleaser) skips the signal while the one it gave
// is still pending: its release found `available` as its previous release
// left it, so nothing was taken since, and that release signalled. An
// acquirer that looked and saw no unit before it waits looked before that
// earlier add (a later look would have seen its unit, as nothing was taken),
// so the earlier signal came after its look, and whatever wait consumes it
// is followed by a look that sees every unit added until then. The POSIX
// event drops a set that finds the event set already; the wait that takes
// the pending signal then comes after that set's look, and the fences on
// both sides order this add before that waiter's next look.
//
// A lock in shared memory would leave its holder's peer waiting for good if
// the holder died inside it; here no party ever waits on what another holds.
// The same atomic instructions order the slot bytes that the two processes
// hand each other.
#include "transport/cross_process_counter.h"

#include <chrono>
#include <utility>

#include "platform/clock.h"

namespace {

constexpr int32_t lockSemaphoreMaximum = 10;

inline void count(std::atomic<uint64_t>& n) { n.fetch_add(1, std::memory_order_relaxed); }

// Pauses between two looks while spinning: some 0.1 to 0.7 microseconds.
constexpr int pausesPerSpinLook = 16;

// Between two looks: a pause that leaves the value's cache line to the other
// process for a moment.
inline void pauseBetweenLooks(int pauses) {
    for (int k = 0; k < pauses; ++k) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        __asm__ __volatile__("yield");
#endif
    }
}

// Looks at `value` until it holds at least n or `budget` has passed.
void spinForUnits(const std::atomic<int32_t>& value, int32_t n, std::chrono::nanoseconds budget) {
    const auto until = std::chrono::steady_clock::now() + budget;
    while (value.load() < n) {
        pauseBetweenLooks(pausesPerSpinLook);
        if (std::chrono::steady_clock::now() >= until) return;
    }
}

// What is left of a wait of timeoutMs that started at `start`.
uint32_t remainingMs(uint32_t timeoutMs, uint64_t start) {
    if (timeoutMs == platform::infiniteWait) return timeoutMs;
    const uint64_t spent = platform::monotonicMillis() - start;
    return spent >= timeoutMs ? 0 : static_cast<uint32_t>(timeoutMs - spent);
}

}  // namespace

std::atomic<CounterStepHook> CrossProcessCounter::stepHook{nullptr};

CrossProcessCounter CrossProcessCounter::create(CounterBlock* block, const std::string& baseName,
                                                int32_t initial) {
    CrossProcessCounter counter;
    if (block == nullptr) {
        counter.error = "CrossProcessCounter: no shared block";
        return counter;
    }
    // createNew: an object of these names that exists already belongs to
    // someone else, who could read or feed our ring through it.
    std::string failure;
    if (!counter.event.open(baseName + "_Event", platform::OpenMode::createNew, &failure) ||
        !counter.lockSemaphore.open(baseName + "_Mut", platform::OpenMode::createNew, 0,
                                    lockSemaphoreMaximum, &failure)) {
        counter.removeNames();
        counter.close();
        counter.error = failure;
        return counter;
    }
    counter.shared = block;
    counter.usable = true;
    block->lockCount.store(0);
    block->waiters.store(0);
    block->available.store(initial);
    return counter;
}

CrossProcessCounter CrossProcessCounter::open(CounterBlock* block, const std::string& baseName,
                                              Names names) {
    CrossProcessCounter counter;
    const platform::OpenMode mode = names == Names::remove ? platform::OpenMode::openAndUnlink
                                                           : platform::OpenMode::openExisting;
    std::string failure;
    if (!counter.event.open(baseName + "_Event", mode, &failure) ||
        !counter.lockSemaphore.open(baseName + "_Mut", mode, 0, lockSemaphoreMaximum, &failure)) {
        counter.close();
        counter.error = failure;
        return counter;
    }
    if (block == nullptr) {
        counter.close();
        counter.error = "CrossProcessCounter: no shared block";
        return counter;
    }
    counter.shared = block;
    counter.usable = true;
    return counter;
}

CrossProcessCounter::CrossProcessCounter(CrossProcessCounter&& other) noexcept
    : shared(std::exchange(other.shared, nullptr)),
      usable(std::exchange(other.usable, false)),
      event(std::move(other.event)),
      lockSemaphore(std::move(other.lockSemaphore)),
      error(std::move(other.error)),
      spinBudget(other.spinBudget),
      soleReleaser(other.soleReleaser),
      signalPending(other.signalPending),
      valueAfterOwnRelease(other.valueAfterOwnRelease),
      waitsMade(other.waitsMade.load(std::memory_order_relaxed)),
      signalsMade(other.signalsMade.load(std::memory_order_relaxed)) {}

CrossProcessCounter& CrossProcessCounter::operator=(CrossProcessCounter&& other) noexcept {
    if (this != &other) {
        close();
        shared = std::exchange(other.shared, nullptr);
        usable = std::exchange(other.usable, false);
        event = std::move(other.event);
        lockSemaphore = std::move(other.lockSemaphore);
        error = std::move(other.error);
        spinBudget = other.spinBudget;
        soleReleaser = other.soleReleaser;
        signalPending = other.signalPending;
        valueAfterOwnRelease = other.valueAfterOwnRelease;
        waitsMade.store(other.waitsMade.load(std::memory_order_relaxed), std::memory_order_relaxed);
        signalsMade.store(other.signalsMade.load(std::memory_order_relaxed),
                          std::memory_order_relaxed);
    }
    return *this;
}

CrossProcessCounter::~CrossProcessCounter() { close(); }

CounterWait CrossProcessCounter::waitAndAcquire(int32_t n, uint32_t timeoutMs) {
    // A look without waiting leaves no trace in the block.
    if (timeoutMs == 0 && shared->available.load() < n) return CounterWait::timedOut;
    if (shared->available.load() < n && timeoutMs != 0)
        spinForUnits(shared->available, n, spinBudget);
    if (shared->available.load() < n) {
        const uint64_t start =
            timeoutMs == platform::infiniteWait ? 0 : platform::monotonicMillis();
        shared->waiters.fetch_add(1);
        reach(CounterStep::acquireRegistered);
        // Only this party takes units, so what it sees can only grow until
        // it takes them.
        while (shared->available.load() < n) {
            const uint32_t left = remainingMs(timeoutMs, start);
            reach(CounterStep::acquireWaiting);
            count(waitsMade);
            // A broken event would never wake us: give up as on a time-out.
            if (left == 0 || event.wait(left) != platform::WaitResult::signalled) {
                shared->waiters.fetch_sub(1);
                return CounterWait::timedOut;
            }
        }
        shared->waiters.fetch_sub(1);
    }
    reach(CounterStep::acquireTaking);
    shared->available.fetch_sub(n);
    return CounterWait::taken;
}

bool CrossProcessCounter::wakeWaiter() {
    reach(CounterStep::releaseSignalling);
    count(signalsMade);
    return event.set();
}

int32_t CrossProcessCounter::watchAvailable(int32_t n, int looks, int pausesPerLook,
                                            int* looksMade) const {
    if (looksMade != nullptr) *looksMade = 0;
    if (shared == nullptr) return 0;
    int32_t seen = shared->available.load();
    int k = 0;
    for (; k < looks && seen < n; ++k) {
        pauseBetweenLooks(pausesPerLook);
        seen = shared->available.load();
    }
    if (looksMade != nullptr) *looksMade = k;
    return seen;
}

void CrossProcessCounter::close() {
    usable = false;
    event.close();
    lockSemaphore.close();
}

void CrossProcessCounter::removeNames() {
    event.removeName();
    lockSemaphore.removeName();
}

void CrossProcessCounter::setStepHook(CounterStepHook hook) { stepHook.store(hook); }
