#pragma once
// A writer step hook for the life of one scope: counts every step reached and
// hands it on to the test's own step, if any, on the thread that reached it.
// One at a time per process.
#include <atomic>

#include "writer/writer_steps.h"

class WriterStepHookScope {
public:
    explicit WriterStepHookScope(WriterStepHook then = nullptr) {
        for (std::atomic<int>& c : counts) c.store(0);
        next.store(then);
        setWriterStepHook(&onStep);
    }
    ~WriterStepHookScope() {
        setWriterStepHook(nullptr);
        next.store(nullptr);
    }
    WriterStepHookScope(const WriterStepHookScope&) = delete;
    WriterStepHookScope& operator=(const WriterStepHookScope&) = delete;

    int reached(WriterStep step) const { return counts[static_cast<int>(step)].load(); }

private:
    static void onStep(WriterStep step) {
        counts[static_cast<int>(step)].fetch_add(1);
        if (const WriterStepHook then = next.load()) then(step);
    }
    static inline std::atomic<int> counts[3];
    static inline std::atomic<WriterStepHook> next{nullptr};
};
