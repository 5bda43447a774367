#pragma once
// Counts, for the progress line, the rows that the action passed on with
// status 0: the rows it took into the load. Forwards every row to the next
// sink, when there is one.
//
// A row's status is final only when the run function returns (the action may
// set it after emitting the row), so rows are only remembered in rowReady and
// looked at in settle(), which the host loop calls after each run-function
// call, while their cells are still valid.
#include <cstdint>
#include <vector>

#include "host/one_row.h"
#include "host/row_pins.h"

class SentRowCounter : public RowSink {
public:
    explicit SentRowCounter(RowSink* next = nullptr) : next(next) {}

    void rowReady(const OneRow& row) override;
    void settle();
    int64_t sent() const { return count; }

private:
    RowSink* next;
    std::vector<const char*> statusCells;  // the last column of each row, an integer cell
    int64_t count = 0;
};
