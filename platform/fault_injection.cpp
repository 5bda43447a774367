// The armed failures: per call, how many calls may still pass before one
// fails (-1: not armed). Threads may make objects while a test arms a call,
// so every count is atomic.
#include "platform/fault_injection.h"

#include <atomic>

namespace platform {

namespace {

constexpr int callCount = static_cast<int>(OsCall::count);
std::atomic<int> passesLeft[callCount] = {};
std::atomic<bool> anyArmed{false};
std::atomic<bool> initialised{false};

void disarmAll() {
    for (auto& left : passesLeft) left.store(-1, std::memory_order_relaxed);
}

}  // namespace

void failCallAfter(OsCall call, int skip) {
    if (!initialised.exchange(true)) disarmAll();
    passesLeft[static_cast<int>(call)].store(skip < 0 ? 0 : skip);
    anyArmed.store(true);
}

void clearInjectedFailures() {
    disarmAll();
    initialised.store(true);
    anyArmed.store(false);
}

namespace detail {

bool injectedFailure(OsCall call, const char* nativeCall, std::string* error) {
    if (!anyArmed.load(std::memory_order_relaxed)) return false;
    std::atomic<int>& left = passesLeft[static_cast<int>(call)];
    int now = left.load();
    // Counts down to 0, fails once there and disarms itself.
    while (now >= 0) {
        if (left.compare_exchange_weak(now, now - 1)) {
            if (now > 0) return false;
            if (error != nullptr) *error = std::string(nativeCall) + ": failure injected by a test";
            return true;
        }
    }
    return false;
}

}  // namespace detail

}  // namespace platform
