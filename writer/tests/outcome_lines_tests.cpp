// The outcome of a load, judged from a ring header and the writer's counts,
// and every log line told from it.
#include <gtest/gtest.h>

#include <QString>
#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

#include "host/main_ui.h"
#include "writer/load_outcome.h"
#include "writer/load_report_text.h"

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The 224-byte ring header as the companion library leaves it: eight signed
// 64-bit little-endian statistics at bytes 160-223 (records read, skipped,
// rejected, sent, loaded, rows in error table 1, in error table 2, the highest
// return code), every byte 0xFF where one was never written.
using Statistics = std::array<int64_t, 8>;
constexpr int64_t never = -1;

std::vector<uint8_t> headerWith(const Statistics& values) {
    std::vector<uint8_t> header(224, 0);
    for (size_t i = 0; i < values.size(); ++i) {
        const auto v = static_cast<uint64_t>(values[i]);
        for (size_t b = 0; b < 8; ++b) header[160 + 8 * i + b] = static_cast<uint8_t>(v >> (8 * b));
    }
    return header;
}

const QString table = QStringLiteral("Sales %1 \"Q\"");

// The long report as its fixed text gives it: %10 to %13 the writer's counts,
// %1 to %8 the statistics in header order, %9 FastLoad's exit code.
QString longReportText(const RowCounts& c, const Statistics& s, int exitCode) {
    QString text = QStringLiteral(
        "\":\n  Records in Brevanto=%10\n  Records Skipped by Brevanto=%11\n  Records with Errors "
        "detected by Brevanto=%12\n  Records sent to FastLoad=%13\n  Records Read=%1\n  Records "
        "Skipped=%2\n  Records Rejected=%3\n  Records Sent=%4\n  Records Loaded=%5\n  Rows in "
        "Error Table1 (Records dropped)=%6\n  Rows in Error Table2 (Records dropped)=%7\n  "
        "Highest FastLoad Return Code=%8\n  FastLoad Process ExitCode=%9");
    for (const int64_t v : s) text = text.arg(v);
    text =
        text.arg(exitCode).arg(c.rowsIn).arg(c.rowsSkipped).arg(c.rowsWithErrors).arg(c.rowsSent);
    return "FastLoading \"" + table + text;
}

const RowCounts counts{7, 1, 1, 5};

struct Line {
    int level;
    QString text;
};

struct OutcomeCase {
    const char* what;
    OutcomeMoment moment;
    Statistics reported;
    FastLoadEnding ending;
    LoadJudgement judgement;
    bool failsRun, raisesWarning;
    bool withLongReport;      // the long report comes first
    std::vector<Line> lines;  // after the long report, if any
};

constexpr int error = MainUI::levelError;
constexpr int info = MainUI::levelInfo;
constexpr int warning = MainUI::levelWarning;

TEST(OutcomeLines, EveryLineAndFlagOfEveryOutcome) {
    const Statistics complete{5, 0, 0, 5, 5, 0, 0, 0};
    const Statistics dropped{5, 0, 0, 5, 3, 2, 0, 4};
    const Statistics nothing{never, never, never, never, never, never, never, never};
    const Statistics readOnly{5, 0, 0, 5, never, never, never, never};
    const Statistics loadedNotRead{never, never, never, never, 5, never, never, never};
    const Statistics readThenExit{5, 0, 0, 5, never, never, never, 8};
    const QString unknownStart =
        "FastLoad: whether the rows of this run are in the table \"" + table + "\" is not known: ";
    const QString countHint =
        "; count the table's rows to see (SELECT COUNT(*) FROM " + table + ")";
    // Every case's script dropped the table, which was not made again.
    const QString gone =
        "FastLoad: the table \"" + table + "\" was dropped by this run's script and is gone";
    const OutcomeCase cases[] = {
        {"loaded, exit code 0",
         OutcomeMoment::endOfInput,
         complete,
         {0, false, false},
         LoadJudgement::success,
         false,
         false,
         true,
         {}},
        {"loaded, then a warning exit code",
         OutcomeMoment::endOfInput,
         complete,
         {4, false, false},
         LoadJudgement::success,
         false,
         true,
         true,
         {}},
        {"loaded, then killed by us",
         OutcomeMoment::endOfInput,
         complete,
         {9, true, false},
         LoadJudgement::success,
         false,
         false,
         true,
         {}},
        {"rows in an error table",
         OutcomeMoment::endOfInput,
         dropped,
         {4, false, false},
         LoadJudgement::rowsDropped,
         false,
         true,
         true,
         {}},
        {"ended in order without the end of loading",
         OutcomeMoment::endOfInput,
         readThenExit,
         {8, false, false},
         LoadJudgement::notReached,
         true,
         false,
         true,
         {{error, "FastLoad: the load of \"" + table +
                      "\" failed: FastLoad ended with exit code 8 before it reported the end of "
                      "loading; none of its rows was loaded"},
          {warning, gone}}},
        {"nothing reported, abnormal end",
         OutcomeMoment::endOfInput,
         nothing,
         {-1, false, true},
         LoadJudgement::notReached,
         true,
         false,
         true,
         {{error, "FastLoad: the load of \"" + table +
                      "\" failed: FastLoad ended with exit code -1 (abnormal end) before it "
                      "reported the end of loading; none of its rows was loaded"},
          {warning, gone}}},
        {"read everything, then ended abnormally",
         OutcomeMoment::endOfInput,
         readOnly,
         {12, false, true},
         LoadJudgement::unknown,
         true,
         false,
         true,
         {{error, unknownStart +
                      "FastLoad had read all 5 records but ended with exit code 12 (abnormal "
                      "end) before it reported the end of loading" +
                      countHint}}},
        {"rows loaded without the figure of those read",
         OutcomeMoment::endOfInput,
         loadedNotRead,
         {12, false, false},
         LoadJudgement::unknown,
         true,
         false,
         true,
         {{error, unknownStart +
                      "FastLoad had read all 5 records but ended with exit code 12 before it "
                      "reported the end of loading" +
                      countHint}}},
        {"FastLoad left before the end marker",
         OutcomeMoment::fastLoadEndedEarly,
         nothing,
         {3, false, false},
         LoadJudgement::notReached,
         true,
         false,
         false,
         {{error,
           "FastLoad: FastLoad ended with exit code 3 before it had read all records (5 "
           "of 7 input rows sent); the load of \"" +
               table + "\" did not end: none of its rows was loaded"},
          {warning, gone}}},
        // Whatever the header holds: FastLoad cannot have ended the loading
        // of input it never had the end of.
        {"left early, whatever the header says",
         OutcomeMoment::fastLoadEndedEarly,
         complete,
         {0, false, false},
         LoadJudgement::notReached,
         true,
         false,
         false,
         {{error,
           "FastLoad: FastLoad ended with exit code 0 before it had read all records (5 "
           "of 7 input rows sent); the load of \"" +
               table + "\" did not end: none of its rows was loaded"},
          {warning, gone}}},
        {"stopped after everything was read",
         OutcomeMoment::stopped,
         readOnly,
         {-1, true, false},
         LoadJudgement::unknown,
         true,
         false,
         false,
         {{error, unknownStart +
                      "the run stopped after FastLoad had read all 5 records but before it "
                      "reported the end of loading" +
                      countHint}}},
        {"stopped before the end of loading",
         OutcomeMoment::stopped,
         nothing,
         {-1, true, false},
         LoadJudgement::notReached,
         false,
         false,
         false,
         {{warning, "FastLoad: the run stopped before FastLoad reached the end of loading of \"" +
                        table + "\": none of the 5 rows sent was loaded"},
          {warning, gone}}},
        {"stopped after the end of loading",
         OutcomeMoment::stopped,
         complete,
         {-1, true, false},
         LoadJudgement::success,
         false,
         false,
         false,
         {{info,
           "FastLoad: FastLoad had reached the end of loading before the run stopped: 5 "
           "rows are in the table \"" +
               table + "\""}}},
        {"stopped after rows were set aside",
         OutcomeMoment::stopped,
         dropped,
         {-1, true, false},
         LoadJudgement::rowsDropped,
         false,
         true,
         false,
         {{info,
           "FastLoad: FastLoad had reached the end of loading before the run stopped: 3 "
           "rows are in the table \"" +
               table + "\""}}},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> header = headerWith(c.reported);
        LoadOutcome o = judgeLoad(c.moment, header.data(), counts, c.ending, table);
        ScriptSteps script;
        script.drops = true;
        addTableState(&o, {TableState::dropped, 0}, script);
        EXPECT_EQ(o.judgement, c.judgement);
        EXPECT_EQ(o.failsRun, c.failsRun);
        EXPECT_EQ(o.raisesWarning, c.raisesWarning);

        std::vector<Line> expected;
        if (c.withLongReport)
            expected.push_back({info, longReportText(counts, c.reported, c.ending.exitCode)});
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        const std::vector<OutcomeLine> lines = outcomeLines(o);
        ASSERT_EQ(lines.size(), expected.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].level, expected[i].level) << i;
            EXPECT_EQ(lines[i].text, expected[i].text) << i;
        }
    }
}

// What FastLoad reported and what the writer counted are kept as they came,
// the statistics' extremes and a statistic never written included.
TEST(OutcomeLines, KeepsTheFiguresAsReported) {
    const Statistics s{INT64_MAX, 0, 1, 2, never, INT64_MIN, 3, 4};
    const std::vector<uint8_t> header = headerWith(s);
    const RowCounts big{INT64_MAX, 0, 0, 4000000000};
    const LoadOutcome o =
        judgeLoad(OutcomeMoment::endOfInput, header.data(), big, {2147483647, false, false}, table);
    EXPECT_EQ(o.reported.recordsRead, INT64_MAX);
    EXPECT_EQ(o.reported.recordsRejected, 1);
    EXPECT_EQ(o.reported.recordsLoaded, never);
    EXPECT_EQ(o.reported.errorTable1Rows, INT64_MIN);
    EXPECT_EQ(o.reported.highestReturnCode, 4);
    EXPECT_EQ(o.counted.rowsSent, 4000000000);
    EXPECT_EQ(o.end, LoadEnd::notReached);
    EXPECT_EQ(longReport(o), longReportText(big, s, 2147483647));
}

// Without a header nothing was reported: every statistic reads as never
// written, and the load as not reached.
TEST(OutcomeLines, NoHeaderReadsAsNothingReported) {
    const LoadOutcome o =
        judgeLoad(OutcomeMoment::fastLoadEndedEarly, nullptr, counts, {0, false, false}, table);
    EXPECT_EQ(o.end, LoadEnd::notReached);
    EXPECT_EQ(o.judgement, LoadJudgement::notReached);
    EXPECT_TRUE(o.failsRun);
    EXPECT_EQ(longReport(o),
              longReportText(counts, {never, never, never, never, never, never, never, never}, 0));
}

}  // namespace
