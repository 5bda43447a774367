#pragma once
// What an action that holds back what it makes of its rows (the Teradata
// writer hands its records to FastLoad a batch at a time) needs of its host:
// to be told before the host may wait for an input row, so that nothing held
// back ever waits for a row that has not come.
//
// A host that can tell finds this side of an action with dynamic_cast, calls
// hostTellsOfInputWaits() once after open, and from then on inputWillWait()
// every time before it may wait for an input row (a read of its input that
// may block, say), on the thread that calls the run function. An action that
// is never told so hands on everything at every row.
//
// Nothing of the host core library stands behind it, so that an action built
// with it runs in a host that knows nothing of it, and a host built with it
// runs actions without it.
class InputWaitAware {
public:
    virtual void hostTellsOfInputWaits() = 0;
    virtual void inputWillWait() = 0;

protected:
    ~InputWaitAware() = default;
};
