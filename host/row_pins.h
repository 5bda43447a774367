#pragma once
#include "host/core_export.h"

class OneRow;

// Where an input pin takes its rows from; null means end of input.
class BREVANTO_CORE_EXPORT RowSource {
public:
    virtual ~RowSource();
    virtual OneRow* nextRow() = 0;
};

// Receives each output row when the action marks it ready. The cells may be
// reused by the action after the call returns, so a sink copies what it keeps,
// unless its host loop guarantees longer: CsvRowSink keeps the cell pointers
// until the loop's writePending() (see console/csv/csv_row_sink.h).
class BREVANTO_CORE_EXPORT RowSink {
public:
    virtual ~RowSink();
    virtual void rowReady(const OneRow& row) = 0;
};
