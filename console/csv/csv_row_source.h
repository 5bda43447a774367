#pragma once
// The console's input pin: rows of a CSV file, read one ahead.
//
// The host loop calls prefetch() before each call of the action's run
// function, so that a bad record stops the run in the loop, before the action
// could take the end of input for a finished one. A row handed out by nextRow
// stays valid until the next nextRow call: two rows take turns.
#include <cstdint>
#include <functional>
#include <string>

#include "console/csv/csv_row_reader.h"
#include "host/one_row.h"
#include "host/row_pins.h"

class CsvRowSource : public RowSource {
public:
    explicit CsvRowSource(CsvRowReader& reader);

    // True when a row is ready for the next nextRow; false at the end of input
    // or when the reader failed.
    bool prefetch();
    bool failed() const { return readFailed; }
    const QString& errorText() const {
        return readFailed && !error.isEmpty() ? error : reader.errorText();
    }
    int64_t rowsHandedOut() const { return handedOut; }
    // The input line of the n-th row handed out (from 1): known for the
    // last one handed out and the one read ahead, -1 for others.
    int64_t lineOfRow(int64_t n) const;

    // A record that cannot become a row (CsvRowReader::lastFaultIsBadRecord)
    // is passed to `onBadRow` with its line, the reason and its CSV text,
    // and skipped, up to `maxBadRows` of them; the next one fails the reader
    // as any fault does. An `onBadRow` that answers false (with a reason in
    // its last argument) fails it at once. Without a policy every bad record
    // fails.
    using BadRowHandler = std::function<bool(int64_t line, const QString& reason,
                                             const std::string& recordText, QString* failure)>;
    void setBadRowPolicy(int64_t maxBadRows, BadRowHandler onBadRow);
    int64_t badRowsSkipped() const { return skipped; }
    // The last failure was one bad row more than the policy allows.
    bool badRowLimitExceeded() const { return limitExceeded; }
    // Called once when the reader fails inside nextRow (the action asked for
    // more rows than the loop prefetched): the run must then stop as failed.
    void setFailureHandler(std::function<void()> handler) { onFailure = std::move(handler); }

    OneRow* nextRow() override;

private:
    bool skipBadRow();

    CsvRowReader& reader;
    OneRow rows[2];
    int64_t lines[2] = {0, 0};
    int current = 0;  // the row handed out last
    bool pending = false;
    bool atEnd = false;
    bool readFailed = false;
    int64_t handedOut = 0;
    std::function<void()> onFailure;
    int64_t maxBadRows = 0;
    BadRowHandler onBadRow;
    int64_t skipped = 0;
    bool limitExceeded = false;
    QString error;  // set when the policy, not the reader, failed the input
};
