// The load report's encoder and decoder held together: whatever the writer
// encodes, the console decodes into the same value and the same code.
#include <gtest/gtest.h>

#include <string>

#include "contract/load_report.h"

namespace {

using contract::LoadFigures;
using contract::LoadJudgement;
using contract::LoadReport;
using contract::OutcomeEntry;
using contract::TableLeft;

// Builds one load's figures from the few that decide its judgement. A figure of -1 stands for one
// that was not reported, so a negative `read` leaves the skipped and rejected records at -1 too.
// The exit code follows the highest return code, or is 12 where that is negative: a highest code
// of 8 gives exit code 8, and -1 gives 12.
LoadFigures figures(int64_t read, int64_t loaded, int64_t errorTable1, int64_t errorTable2,
                    int64_t highestReturnCode, int64_t sent) {
    LoadFigures f;
    f.rowsIn = sent;
    // Fixed at 1 in each case, so the cases judged a success also show that rows skipped or found
    // faulty by the writer do not count against the load.
    f.rowsSkipped = 1;
    f.rowsWithErrors = 1;
    f.rowsSent = sent;
    f.recordsRead = read;
    f.recordsSkipped = read < 0 ? -1 : 0;
    f.recordsRejected = read < 0 ? -1 : 0;
    f.recordsSent = read;
    f.recordsLoaded = loaded;
    f.errorTable1Rows = errorTable1;
    f.errorTable2Rows = errorTable2;
    f.highestReturnCode = highestReturnCode;
    f.exitCode = highestReturnCode < 0 ? 12 : highestReturnCode;
    return f;
}

void expectSameFigures(const LoadFigures& a, const LoadFigures& b) {
    // Pointers to members let one loop compare the fields, but a failure then shows two numbers
    // without naming the field. A figure added to LoadFigures has to be listed here as well, or
    // its round trip goes unchecked.
    const int64_t LoadFigures::*all[] = {
        &LoadFigures::rowsIn,          &LoadFigures::rowsSkipped,
        &LoadFigures::rowsWithErrors,  &LoadFigures::rowsSent,
        &LoadFigures::recordsRead,     &LoadFigures::recordsSkipped,
        &LoadFigures::recordsRejected, &LoadFigures::recordsSent,
        &LoadFigures::recordsLoaded,   &LoadFigures::errorTable1Rows,
        &LoadFigures::errorTable2Rows, &LoadFigures::highestReturnCode,
        &LoadFigures::exitCode};
    for (const auto field : all) EXPECT_EQ(a.*field, b.*field);
}

// Table names are the user's text: quotes, blanks, '=', letters beyond ASCII.
const char* const tableNames[] = {"T", "db.Sales 2024", "say \"hi\"", "a=b",
                                  "Stra\xc3\x9f"
                                  "e"};

// The judgement depends on which figures are missing as well as on their values. With 5 read, 5
// loaded and empty error tables it is success; 4 loaded leaves one row unaccounted for and gives
// rowsDropped. With 5 read and no loaded figure, a highest return code of 8 gives notReached,
// while -1 in its place gives unknown. A loaded figure without the error tables' figures is
// unknown as well.
TEST(LoadReportContract, TheLongReportRoundTripsWithTheWritersJudgement) {
    const struct {
        const char* what;
        LoadFigures figures;
        LoadJudgement judgement;
    } cases[] = {
        {"every row loaded", figures(5, 5, 0, 0, 0, 5), LoadJudgement::success},
        {"rows in an error table", figures(5, 3, 1, 1, 4, 5), LoadJudgement::rowsDropped},
        {"duplicates dropped", figures(5, 4, 0, 0, 0, 5), LoadJudgement::rowsDropped},
        {"nothing reported", figures(-1, -1, -1, -1, -1, 5), LoadJudgement::notReached},
        {"read, then the exit event", figures(5, -1, -1, -1, 8, 5), LoadJudgement::notReached},
        {"read, no exit event", figures(5, -1, -1, -1, -1, 5), LoadJudgement::unknown},
        {"loaded, error tables not reported", figures(5, 5, -1, -1, 12, 5), LoadJudgement::unknown},
        {"the largest figures", figures(INT64_MAX, INT64_MAX, 0, 0, 0, INT64_MAX),
         LoadJudgement::success},
    };
    for (const auto& c : cases) {
        // The name stands in quotes ahead of the label=number lines, so a name that itself holds a
        // quote or '=' must not upset the reading of the figures after it.
        for (const char* table : tableNames) {
            SCOPED_TRACE(std::string(c.what) + " / " + table);
            const std::string entry = contract::encodeLongReport(table, c.figures);
            LoadReport r;
            // Asserted because the checks below mean nothing without a decoded report; a failure
            // here ends the whole test, not just this case.
            ASSERT_EQ(contract::takeOutcomeEntry(entry, &r), OutcomeEntry::report);
            EXPECT_TRUE(r.seen);
            EXPECT_TRUE(r.longForm);
            expectSameFigures(r.figures, c.figures);
            EXPECT_EQ(r.judgement, c.judgement);
            EXPECT_EQ(r.judgement, contract::judgementOf(contract::loadEndOf(c.figures)))
                << "the writer's own judgement of the same figures";
            EXPECT_EQ(r.loadEnded(), contract::loadReached(c.judgement));
            EXPECT_EQ(r.outcomeUnknown(), c.judgement == LoadJudgement::unknown);
        }
    }
}

// The short form holds four row counts and nothing about FastLoad's end, so `judged` stays false
// and loadEnded() must not claim an end. The record figures are not in the text at all: they have
// to come out as a fresh LoadFigures holds them, since the comparison covers them too.
TEST(LoadReportContract, TheShortReportCarriesTheWritersCountsAndNoJudgement) {
    LoadFigures counts;
    // Four different numbers, with 7 = 2 + 1 + 4, so that two counts swapped between encoder and
    // decoder would show.
    counts.rowsIn = 7;
    counts.rowsSkipped = 2;
    counts.rowsWithErrors = 1;
    counts.rowsSent = 4;
    const std::string entry = contract::encodeShortReport("T", counts);
    // Holds the exact wording, down to the two blanks before each label and the missing line break
    // after the last figure. A round trip alone would not notice a change made on both sides.
    EXPECT_EQ(entry,
              "FastLoading \"T\":\n  Records in Brevanto=7\n  Records Skipped by Brevanto=2\n"
              "  Records with Errors detected by Brevanto=1\n  Records sent to FastLoad=4");
    LoadReport r;
    ASSERT_EQ(contract::takeOutcomeEntry(entry, &r), OutcomeEntry::report);
    EXPECT_TRUE(r.seen);
    EXPECT_FALSE(r.longForm);
    EXPECT_FALSE(r.judged);
    EXPECT_FALSE(r.loadEnded());
    expectSameFigures(r.figures, counts);
}

// Each entry on a load's end, encoded and decoded, with the code it carries;
// an entry after the report corrects the judgement its figures gave.
TEST(LoadReportContract, TheOutcomeEntriesRoundTripWithTheirCodes) {
    // These figures give unknown by themselves: 5 of 5 rows are reported loaded, but neither error
    // table is reported. That leaves room for a later entry to settle the judgement either way.
    const std::string report = contract::encodeLongReport("T", figures(5, 5, -1, -1, 12, 5));
    const struct {
        const char* what;
        std::string entry;
        OutcomeEntry kind;
        LoadJudgement judgement;
    } cases[] = {
        {"FastLoad ended before the end of loading",
         contract::encodeLoadFailed("T", 8, " (abnormal end)"), OutcomeEntry::notLoaded,
         LoadJudgement::notReached},
        {"FastLoad ended early", contract::encodeEarlyEnd("T", 12, 3, 9), OutcomeEntry::notLoaded,
         LoadJudgement::notReached},
        {"stopped before the end of loading", contract::encodeStoppedBeforeLoadEnd("T", 3),
         OutcomeEntry::notLoaded, LoadJudgement::notReached},
        {"stopped after the end of loading", contract::encodeStoppedAfterLoadEnd("T", 4),
         OutcomeEntry::stoppedLoadEnd, LoadJudgement::success},
        {"not known", contract::encodeUnknownOutcome("T", "the run stopped"),
         OutcomeEntry::unknownOutcome, LoadJudgement::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An entry has to carry its judgement even when no report came before it.
        LoadReport alone;
        EXPECT_EQ(contract::takeOutcomeEntry(c.entry, &alone), c.kind) << c.entry;
        EXPECT_TRUE(alone.judged);
        EXPECT_EQ(alone.judgement, c.judgement);
        LoadReport afterReport;
        ASSERT_EQ(contract::takeOutcomeEntry(report, &afterReport), OutcomeEntry::report);
        EXPECT_EQ(afterReport.judgement, LoadJudgement::unknown);
        // The same LoadReport is passed again: takeOutcomeEntry() updates what it is given instead
        // of starting anew, so the entry taken last decides the judgement.
        contract::takeOutcomeEntry(c.entry, &afterReport);
        EXPECT_EQ(afterReport.judgement, c.judgement);
    }
    LoadReport stopped;
    contract::takeOutcomeEntry(contract::encodeStoppedAfterLoadEnd("T", 4), &stopped);
    EXPECT_TRUE(stopped.seen);
    // The row count is read out of the entry's sentence, so it is known even for a run that
    // stopped before any report.
    EXPECT_EQ(stopped.figures.recordsLoaded, 4);
    EXPECT_EQ(contract::encodeStoppedAfterLoadEnd("T", 4),
              "FastLoad: FastLoad had reached the end of loading before the run stopped: 4 rows "
              "are in the table \"T\"");
}

// The entry is read in two steps. takeOutcomeEntry() recognises it without being told the table
// and keeps its text in `tableEntry`; decodeTableLeft() then needs the table's name to get the
// state and the sentence out of that text.
TEST(LoadReportContract, WhatBecameOfTheTableRoundTrips) {
    const TableLeft all[] = {TableLeft::untouched, TableLeft::gone,   TableLeft::empty,
                             TableLeft::emptied,   TableLeft::paused, TableLeft::notKnown};
    for (const char* table : tableNames) {
        for (const TableLeft left : all) {
            SCOPED_TRACE(table);
            // The last argument is free text put after the state. It must not disturb the reading
            // of the state, and it stays part of the decoded sentence.
            const std::string entry = contract::encodeTableLeft(table, left, "; and more");
            LoadReport r;
            ASSERT_EQ(contract::takeOutcomeEntry(entry, &r), OutcomeEntry::tableLeft) << entry;
            EXPECT_EQ(r.tableEntry, entry);
            // None of the states encoded here, so a decoder that returned true without setting the
            // state would be noticed.
            TableLeft decoded = TableLeft::notSaid;
            std::string sentence;
            ASSERT_TRUE(contract::decodeTableLeft(entry, table, &decoded, &sentence)) << entry;
            EXPECT_EQ(decoded, left);
            EXPECT_EQ("FastLoad: " + sentence, entry);
            // Searching backwards from position 0 can match only at the very start, which makes
            // this a test of the sentence's opening.
            EXPECT_EQ(sentence.rfind("the table \"", 0), 0u) << sentence;
            EXPECT_FALSE(contract::decodeTableLeft(entry, "Other", &decoded, &sentence))
                << "another table's entry";
        }
    }
}

TEST(LoadReportContract, DuplicatesAreCountedOnlyAfterTheEndOfLoading) {
    LoadReport ended;
    contract::takeOutcomeEntry(contract::encodeLongReport("T", figures(9, 5, 1, 1, 4, 9)), &ended);
    EXPECT_EQ(ended.duplicateRows(), 2) << "read 9 = loaded 5 + error tables 2 + duplicates 2";
    LoadReport notEnded;
    contract::takeOutcomeEntry(contract::encodeLongReport("T", figures(9, -1, -1, -1, 8, 9)),
                               &notEnded);
    // The three missing figures are -1 each, so plain subtraction would give 9 + 1 + 1 + 1 = 12
    // duplicates.
    EXPECT_EQ(notEnded.duplicateRows(), 0);
    // Figures too large to add up leave no duplicates rather than a wrong count.
    LoadReport huge;
    contract::takeOutcomeEntry(
        contract::encodeLongReport("T", figures(INT64_MAX, INT64_MAX, INT64_MAX, 1, 0, 9)), &huge);
    // Shows that the 0 below comes from the sum that does not fit, not from a load taken as
    // unfinished: the error tables alone hold INT64_MAX + 1 rows.
    EXPECT_TRUE(huge.loadEnded());
    EXPECT_EQ(huge.duplicateRows(), 0);
    // A load whose end the table's state corrected: the figures show rows
    // loaded, the writer's word says none were.
    LoadReport corrected;
    contract::takeOutcomeEntry(contract::encodeLongReport("T", figures(9, 5, -1, -1, 8, 9)),
                               &corrected);
    contract::takeOutcomeEntry(contract::encodeLoadFailed("T", 8, ""), &corrected);
    // Both answers follow the later entry, although the report gave 5 rows as loaded.
    EXPECT_FALSE(corrected.loadEnded());
    EXPECT_EQ(corrected.duplicateRows(), 0);
}

// What is not the writer's entry is none, and takes nothing in.
TEST(LoadReportContract, OtherTextIsNoEntryAndChangesNothing) {
    // Near misses of real entries: an opening with no figures, figures that are no numbers, one
    // blank instead of two before a label, an unknown label, a row count that is a word or
    // negative or lacks "rows" after it, and a report that does not begin at the start of the
    // text.
    const char* const others[] = {
        "",
        "FastLoading",
        "FastLoading \"T\":",
        "FastLoading \"T\":\n  Records Loaded=many\n  Records Read=",
        "FastLoading \"T\":\n Records Loaded=5",
        "FastLoading \"T\":\n  Records Unheard Of=5",
        "FastLoad: FastLoad had reached the end of loading before the run stopped: many rows",
        "FastLoad: FastLoad had reached the end of loading before the run stopped: -3 rows",
        "FastLoad: FastLoad had reached the end of loading before the run stopped: 3",
        "FastLoad: the load of \"T\" failed",
        "FastLoad: the run stopped before FastLoad reached the end of loading",
        "TeradataWriter Error: Cannot insert column",
        "info: FastLoading \"T\":\n  Records Loaded=5",
    };
    for (const char* text : others) {
        SCOPED_TRACE(text);
        LoadReport r;
        EXPECT_EQ(contract::takeOutcomeEntry(text, &r), OutcomeEntry::none);
        EXPECT_FALSE(r.seen);
        EXPECT_FALSE(r.judged);
        EXPECT_TRUE(r.tableEntry.empty());
    }
    LoadReport r;
    // Unlike the list above, this text has readable figures, which is enough for a report. Blanks
    // around the 5 are accepted, and "x" leaves the records read at -1, as if not reported.
    EXPECT_EQ(contract::takeOutcomeEntry("FastLoading \"T\":\n  Records Loaded= 5 \n  Records "
                                         "Read=x\n  FastLoad Process ExitCode=0",
                                         &r),
              OutcomeEntry::report)
        << "a figure that is no number is passed over, the others are read";
    EXPECT_EQ(r.figures.recordsLoaded, 5);
    EXPECT_EQ(r.figures.recordsRead, -1);
    EXPECT_TRUE(r.longForm);
}

}  // namespace
