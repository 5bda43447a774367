#pragma once
// The console's input pin: rows of a CSV file, read one ahead.
//
// The host loop calls prefetch() before each call of the action's run
// function, so that a bad record stops the run in the loop, before the action
// could take the end of input for a finished one. A row handed out by nextRow
// stays valid until the next nextRow call: two rows take turns.
#include <cstdint>
#include <functional>

#include "host/console/csv_row_reader.h"
#include "host/one_row.h"
#include "host/row_pins.h"

class CsvRowSource : public RowSource {
public:
    explicit CsvRowSource(CsvRowReader& reader);

    // True when a row is ready for the next nextRow; false at the end of input
    // or when the reader failed.
    bool prefetch();
    bool failed() const { return readFailed; }
    const QString& errorText() const { return reader.errorText(); }
    int64_t rowsHandedOut() const { return handedOut; }
    // Called once when the reader fails inside nextRow (the action asked for
    // more rows than the loop prefetched): the run must then stop as failed.
    void setFailureHandler(std::function<void()> handler) { onFailure = std::move(handler); }

    OneRow* nextRow() override;

private:
    CsvRowReader& reader;
    OneRow rows[2];
    int current = 0;  // the row handed out last
    bool pending = false;
    bool atEnd = false;
    bool readFailed = false;
    int64_t handedOut = 0;
    std::function<void()> onFailure;
};
