#pragma once
// The outcome of a load as the writer logs it and the console reads it back:
// the value, the writer's judgement of it as a code, and the encoder and the
// decoder of its log entries side by side, so that a change of wording is
// one change and the round-trip test holds both sides to it. The host's log
// is the only way from the plug-in to the console (the action's interface
// carries only its two flags), so the entries are text; the console decodes
// them into the value and never reads the prose itself. Plain C++, no Qt:
// text is UTF-8, the table name is the user's text, joined on and never part
// of a format.
#include <cstdint>
#include <string>
#include <string_view>

namespace contract {

// The writer's counts of a run, FastLoad's eight statistics from the ring
// header and FastLoad's exit code; -1 where never reported.
struct LoadFigures {
    int64_t rowsIn = -1;
    int64_t rowsSkipped = -1;
    int64_t rowsWithErrors = -1;
    int64_t rowsSent = -1;
    int64_t recordsRead = -1;
    int64_t recordsSkipped = -1;
    int64_t recordsRejected = -1;
    int64_t recordsSent = -1;
    int64_t recordsLoaded = -1;
    int64_t errorTable1Rows = -1;
    int64_t errorTable2Rows = -1;
    int64_t highestReturnCode = -1;
    int64_t exitCode = -1;
};

// What FastLoad reported, through the notify exit, about the end of loading.
enum class LoadEnd {
    notReached,  // FastLoad never had the whole input: none of the rows was loaded
    // FastLoad had read every record and ended (or was stopped) without its
    // exit event, or reported the end of loading only in part: it may have
    // applied the rows, or not.
    unknown,
    complete,     // every record sent was loaded
    rowsDropped,  // loaded, but with rows in an error table or fewer loaded than sent
};

// From FastLoad's statistics (the figures' recordsRead to highestReturnCode)
// and the records the writer sent (rowsSent).
LoadEnd loadEndOf(const LoadFigures& figures);

// The writer's judgement of a load: what its end says, then corrected by
// when it was judged and by what the run left of the table.
enum class LoadJudgement { success, rowsDropped, notReached, unknown };

LoadJudgement judgementOf(LoadEnd end);

// The end of loading was reached: the rows FastLoad loaded are in the table.
inline bool loadReached(LoadJudgement j) {
    return j == LoadJudgement::success || j == LoadJudgement::rowsDropped;
}

// What a run that did not load left of its table.
enum class TableLeft { notSaid, untouched, gone, empty, emptied, paused, notKnown };

// ---- The encoder: the writer's log entries.

// "FastLoading \"<table>\":" and the writer's own four counts: the short
// report, logged when no load ran.
std::string encodeShortReport(std::string_view tableName, const LoadFigures& figures);
// The short report's lines, then FastLoad's eight statistics and its exit
// code, one "\n  <name>=<value>" each: the report of a load.
std::string encodeLongReport(std::string_view tableName, const LoadFigures& figures);

// A load that FastLoad ended before it reported the end of loading: the
// exit code, and the note that follows it (" (abnormal end)" or nothing).
std::string encodeLoadFailed(std::string_view tableName, int exitCode, std::string_view exitNote);
// FastLoad ended before it had read all records.
std::string encodeEarlyEnd(std::string_view tableName, int exitCode, int64_t rowsSent,
                           int64_t rowsIn);
// A stopped run whose FastLoad had not reached the end of loading.
std::string encodeStoppedBeforeLoadEnd(std::string_view tableName, int64_t rowsSent);
// A stopped run whose FastLoad had reached the end of loading.
std::string encodeStoppedAfterLoadEnd(std::string_view tableName, int64_t rowsLoaded);
// The rows may be in the table or not; `why` says what is known.
std::string encodeUnknownOutcome(std::string_view tableName, std::string_view why);
// "FastLoad: the table \"<table>\"" and the words of `left` (not notSaid);
// the writer says more after it (`rest`).
std::string encodeTableLeft(std::string_view tableName, TableLeft left, std::string_view rest);

// ---- The decoder: the console's reading of them.

// Every outcome entry of the writer that a run logs, taken in order.
struct LoadReport {
    bool seen = false;      // a report, or the figure of a stopped load
    bool longForm = false;  // the report of a load, not the short one
    LoadFigures figures;
    // The writer's judgement as its entries tell it; notReached until one
    // tells otherwise.
    LoadJudgement judgement = LoadJudgement::notReached;
    bool judged = false;  // an entry told the judgement
    // The writer's last entry on what became of the table (decodeTableLeft
    // reads it once the table's name is at hand).
    std::string tableEntry;

    bool loadEnded() const { return judged && loadReached(judgement); }
    bool outcomeUnknown() const { return judged && judgement == LoadJudgement::unknown; }
    // Records FastLoad read but neither loaded nor set aside in an error
    // table, after a load that reached its end: whole-row duplicates, which
    // FastLoad discards.
    int64_t duplicateRows() const;
};

// Which of the writer's outcome entries one entry of the log is.
enum class OutcomeEntry {
    none,            // none of them
    report,          // the report, short or long
    stoppedLoadEnd,  // a stopped run's figure: the end of loading was reached
    unknownOutcome,  // the rows may be in the table or not
    notLoaded,       // none of the rows was loaded
    tableLeft,       // what became of the table
};

// Takes one entry of the log into `report` and says which it was.
OutcomeEntry takeOutcomeEntry(std::string_view text, LoadReport* report);

// The figures of a report entry alone; false when `text` is no report.
bool decodeReport(std::string_view text, LoadFigures* figures, bool* longForm);

// What the entry says of the table `tableName`; *sentence is the entry
// without the writer's "FastLoad: " before it. False when `text` is no such
// entry or names another table.
bool decodeTableLeft(std::string_view text, std::string_view tableName, TableLeft* left,
                     std::string* sentence);

}  // namespace contract
