#pragma once
// The points at which the writer blocks, or lets a blocked writer go, where a
// test may place a step of its own (another thread's abort, a run state that
// changes) at exactly that moment instead of at a time it hopes is late
// enough. In the way of the ring's counters (transport/cross_process_counter.h).
#include <atomic>

enum class WriterStep {
    freeSlotWait,     // no free slot is there: the writer is about to wait a slice for one
    fastLoadEndPoll,  // a poll for FastLoad's end has timed out: the writer asks whether the run
                      // goes on
    writerWoken,      // abort has given a blocked writer the slots that wake it
};
using WriterStepHook = void (*)(WriterStep);

// Tests only: called at every WriterStep of every writer of this process, on
// the thread that reaches it; null (the default) calls nothing.
void setWriterStepHook(WriterStepHook hook);

namespace writer_steps {
extern std::atomic<WriterStepHook> hook;
}  // namespace writer_steps

inline void reachWriterStep(WriterStep step) {
    if (const WriterStepHook hook = writer_steps::hook.load(std::memory_order_relaxed)) hook(step);
}
