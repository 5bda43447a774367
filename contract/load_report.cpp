#include "contract/load_report.h"

#include <charconv>
#include <cstdint>
#include <initializer_list>

namespace contract {

namespace {

// The report: this first line, the table name, "\":", then one line per
// figure, "  <name>=<value>".
constexpr std::string_view reportStart = "FastLoading \"";
constexpr std::string_view reportTableEnd = "\":";
constexpr std::string_view linePrefix = "\n  ";

struct Figure {
    const char* name;
    int64_t LoadFigures::*field;
};

// The writer's own counts; the short report has only these.
constexpr Figure ownCounts[] = {
    {"Records in Brevanto", &LoadFigures::rowsIn},
    {"Records Skipped by Brevanto", &LoadFigures::rowsSkipped},
    {"Records with Errors detected by Brevanto", &LoadFigures::rowsWithErrors},
    {"Records sent to FastLoad", &LoadFigures::rowsSent},
};
// What FastLoad reported, then its exit code; the long report adds these.
constexpr Figure fastLoadFigures[] = {
    {"Records Read", &LoadFigures::recordsRead},
    {"Records Skipped", &LoadFigures::recordsSkipped},
    {"Records Rejected", &LoadFigures::recordsRejected},
    {"Records Sent", &LoadFigures::recordsSent},
    {"Records Loaded", &LoadFigures::recordsLoaded},
    {"Rows in Error Table1 (Records dropped)", &LoadFigures::errorTable1Rows},
    {"Rows in Error Table2 (Records dropped)", &LoadFigures::errorTable2Rows},
    {"Highest FastLoad Return Code", &LoadFigures::highestReturnCode},
    {"FastLoad Process ExitCode", &LoadFigures::exitCode},
};
constexpr std::string_view exitCodeName = "FastLoad Process ExitCode";

// The entries on a load's end.
constexpr std::string_view loadFailedStart = "FastLoad: the load of \"";
constexpr std::string_view earlyEndStart = "FastLoad: FastLoad ended with exit code ";
constexpr std::string_view noneLoadedEnd = "none of its rows was loaded";
constexpr std::string_view stoppedBeforeStart =
    "FastLoad: the run stopped before FastLoad reached the end of loading of \"";
constexpr std::string_view stoppedBeforeEnd = " rows sent was loaded";
// A stopped run whose FastLoad had reached the end of loading: this, then the
// rows in the table, then " rows are in the table \"" and the name.
constexpr std::string_view stoppedAfterStart =
    "FastLoad: FastLoad had reached the end of loading before the run stopped: ";
// A run whose rows may or may not be in the table: this, then the name.
constexpr std::string_view unknownStart =
    "FastLoad: whether the rows of this run are in the table \"";

// What a run that did not load left of its table: tableStart, the name, then
// one of these.
constexpr std::string_view writerWord = "FastLoad: ";
constexpr std::string_view tableStart = "FastLoad: the table \"";
struct TableWord {
    TableLeft left;
    std::string_view text;
};
constexpr TableWord tableWords[] = {
    {TableLeft::untouched, "\" was left as it was"},
    {TableLeft::gone, "\" was dropped by this run's script and is gone"},
    {TableLeft::empty, "\" was dropped by this run's script and is empty"},
    {TableLeft::emptied, "\" was emptied by this run's script and is empty"},
    {TableLeft::paused, "\" is paused: "},
    {TableLeft::notKnown, "\" is in a state that is not known: it is "},
};

bool startsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A whole number, blanks around it allowed; false for anything else.
bool readNumber(std::string_view text, int64_t* value) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return error == std::errc() && end == text.data() + text.size();
}

void addLine(std::string* text, const char* name, int64_t value) {
    *text += linePrefix;
    *text += name;
    *text += '=';
    *text += std::to_string(value);
}

std::string joined(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (std::string_view part : parts) text += part;
    return text;
}

}  // namespace

LoadEnd loadEndOf(const LoadFigures& f) {
    const int64_t loaded = f.recordsLoaded;
    // FastLoad reports the end of loading as phase 2 ends: the rows loaded,
    // then the rows of each error table. Only the whole report counts.
    if (loaded < 0 || f.errorTable1Rows < 0 || f.errorTable2Rows < 0) {
        if (loaded >= 0) return LoadEnd::unknown;
        // The end of the acquisition phase is reported once FastLoad has read
        // the end of input, and it applies the rows only after that; its exit
        // event comes last, after the end of loading it would have reported.
        // So only a FastLoad that had read everything and then ended without
        // its exit event may have applied the rows unseen.
        const bool readAll = f.recordsRead >= 0;
        const bool endedInOrder = f.highestReturnCode >= 0;
        return readAll && !endedInOrder ? LoadEnd::unknown : LoadEnd::notReached;
    }
    if (f.errorTable1Rows > 0 || f.errorTable2Rows > 0 || loaded < f.rowsSent)
        return LoadEnd::rowsDropped;
    return LoadEnd::complete;
}

LoadJudgement judgementOf(LoadEnd end) {
    switch (end) {
        case LoadEnd::complete:
            return LoadJudgement::success;
        case LoadEnd::rowsDropped:
            return LoadJudgement::rowsDropped;
        case LoadEnd::unknown:
            return LoadJudgement::unknown;
        case LoadEnd::notReached:
            break;
    }
    return LoadJudgement::notReached;
}

std::string encodeShortReport(std::string_view tableName, const LoadFigures& figures) {
    std::string text = joined({reportStart, tableName, reportTableEnd});
    for (const Figure& f : ownCounts) addLine(&text, f.name, figures.*(f.field));
    return text;
}

std::string encodeLongReport(std::string_view tableName, const LoadFigures& figures) {
    std::string text = encodeShortReport(tableName, figures);
    for (const Figure& f : fastLoadFigures) addLine(&text, f.name, figures.*(f.field));
    return text;
}

std::string encodeLoadFailed(std::string_view tableName, int exitCode, std::string_view exitNote) {
    return joined({loadFailedStart, tableName, "\" failed: FastLoad ended with exit code ",
                   std::to_string(exitCode), exitNote, " before it reported the end of loading; ",
                   noneLoadedEnd});
}

std::string encodeEarlyEnd(std::string_view tableName, int exitCode, int64_t rowsSent,
                           int64_t rowsIn) {
    return joined({earlyEndStart, std::to_string(exitCode), " before it had read all records (",
                   std::to_string(rowsSent), " of ", std::to_string(rowsIn),
                   " input rows sent); the load of \"", tableName,
                   "\" did not end: ", noneLoadedEnd});
}

std::string encodeStoppedBeforeLoadEnd(std::string_view tableName, int64_t rowsSent) {
    return joined({stoppedBeforeStart, tableName, "\": none of the ", std::to_string(rowsSent),
                   stoppedBeforeEnd});
}

std::string encodeStoppedAfterLoadEnd(std::string_view tableName, int64_t rowsLoaded) {
    return joined({stoppedAfterStart, std::to_string(rowsLoaded), " rows are in the table \"",
                   tableName, "\""});
}

std::string encodeUnknownOutcome(std::string_view tableName, std::string_view why) {
    return joined({unknownStart, tableName, "\" is not known: ", why,
                   "; count the table's rows to see (SELECT COUNT(*) FROM ", tableName, ")"});
}

std::string encodeTableLeft(std::string_view tableName, TableLeft left, std::string_view rest) {
    for (const TableWord& w : tableWords)
        if (w.left == left) return joined({tableStart, tableName, w.text, rest});
    return std::string();
}

int64_t LoadReport::duplicateRows() const {
    const LoadFigures& f = figures;
    if (!loadEnded() || f.recordsRead < 0) return 0;
    // Figures read from a log are any numbers: a sum past the largest one is
    // more than FastLoad read, and leaves no duplicates.
    int64_t setAside = f.recordsLoaded;
    for (const int64_t errorRows : {f.errorTable1Rows, f.errorTable2Rows}) {
        if (errorRows <= 0) continue;
        if (setAside > INT64_MAX - errorRows) return 0;
        setAside += errorRows;
    }
    return f.recordsRead > setAside ? f.recordsRead - setAside : 0;
}

bool decodeReport(std::string_view text, LoadFigures* figures, bool* longForm) {
    if (!startsWith(text, reportStart)) return false;
    LoadFigures found;
    bool any = false;
    bool exitCodeSeen = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const size_t equals = line.find('=');
        if (!startsWith(line, "  ") || equals == std::string_view::npos) continue;
        const std::string_view name = line.substr(2, equals - 2);
        int64_t value = 0;
        if (!readNumber(line.substr(equals + 1), &value)) continue;
        for (const Figure& f : ownCounts)
            if (name == f.name) found.*(f.field) = value, any = true;
        for (const Figure& f : fastLoadFigures)
            if (name == f.name) found.*(f.field) = value, any = true;
        if (name == exitCodeName) exitCodeSeen = true;
    }
    if (!any) return false;
    *figures = found;
    *longForm = exitCodeSeen;
    return true;
}

OutcomeEntry takeOutcomeEntry(std::string_view text, LoadReport* report) {
    LoadFigures figures;
    bool longForm = false;
    if (decodeReport(text, &figures, &longForm)) {
        report->seen = true;
        report->longForm = longForm;
        report->figures = figures;
        // The long report is logged when the input ended: its figures carry
        // the judgement, and an entry after it corrects it when the table
        // said otherwise.
        report->judged = longForm;
        report->judgement = longForm ? judgementOf(loadEndOf(figures)) : LoadJudgement::notReached;
        return OutcomeEntry::report;
    }
    if (startsWith(text, stoppedAfterStart)) {
        const std::string_view rest = text.substr(stoppedAfterStart.size());
        int64_t rowsLoaded = 0;
        if (!readNumber(rest.substr(0, rest.find(' ')), &rowsLoaded) ||
            rest.find(' ') == std::string_view::npos || rowsLoaded < 0)
            return OutcomeEntry::none;
        // No report follows a stopped run; this entry is its figure.
        report->seen = true;
        report->longForm = true;
        report->figures.recordsLoaded = rowsLoaded;
        report->judged = true;
        report->judgement = LoadJudgement::success;
        return OutcomeEntry::stoppedLoadEnd;
    }
    if (startsWith(text, unknownStart)) {
        report->judged = true;
        report->judgement = LoadJudgement::unknown;
        return OutcomeEntry::unknownOutcome;
    }
    // The entries that say none of the rows was loaded.
    if (((startsWith(text, loadFailedStart) || startsWith(text, earlyEndStart)) &&
         endsWith(text, noneLoadedEnd)) ||
        (startsWith(text, stoppedBeforeStart) && endsWith(text, stoppedBeforeEnd))) {
        report->judged = true;
        report->judgement = LoadJudgement::notReached;
        return OutcomeEntry::notLoaded;
    }
    if (startsWith(text, tableStart)) {
        report->tableEntry = std::string(text);
        return OutcomeEntry::tableLeft;
    }
    return OutcomeEntry::none;
}

bool decodeTableLeft(std::string_view text, std::string_view tableName, TableLeft* left,
                     std::string* sentence) {
    if (!startsWith(text, tableStart) || !startsWith(text.substr(tableStart.size()), tableName))
        return false;
    const std::string_view rest = text.substr(tableStart.size() + tableName.size());
    for (const TableWord& w : tableWords) {
        if (!startsWith(rest, w.text)) continue;
        *left = w.left;
        // "FastLoad: " is the writer's; the sentence starts at "the table".
        *sentence = std::string(text.substr(writerWord.size()));
        return true;
    }
    return false;
}

}  // namespace contract
