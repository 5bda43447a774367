#pragma once
// The steps of a run's end, in order, so that a test can act between them
// (a stop signal at each) without guessing at times.
#include <functional>

enum class RunEndStep {
    closingTheAction,   // the run loop has ended; the action's close is next
    actionClosed,       // the action has closed: the run's outcome is settled
    outputsClosed,      // --output and --rejects are in place (or removed)
    actionReleased,     // the action and the plug-in are let go
    closingLinesShown,  // the last closing line is out; the process ends next
};

// Tests only: called on the thread that ends the run, at each step of every
// run of this process while set. `stopTakenIn` answers whether the run has
// taken in a stop signal (its handler has run to its end).
using RunEndHook = std::function<void(RunEndStep step, const std::function<bool()>& stopTakenIn)>;
void setRunEndHook(RunEndHook hook);
