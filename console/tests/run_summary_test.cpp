/*
 * Checks the path from the writer's log entries to what the console says at the end of a run.
 * Entries are folded into a LoadReport by takeOutcomeEntry, the report goes into a RunOutcome, and
 * summarizeRun turns that and the action's facts into an exit status and closing lines. The first
 * test covers the reading of entries, the second the choice of status and lines. The last two
 * cover failed runs, where the writer's word on the table decides the wording.
 */
#include "console/run_summary.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "contract/load_report.h"

namespace {

using contract::LoadFigures;
using contract::LoadReport;
using contract::OutcomeEntry;
using contract::TableLeft;

// The writer's entries as the console's log takes them in.
LoadReport taken(std::initializer_list<std::string> entries) {
    // Entries are taken in the order given, and the order counts: a later entry can overrule the
    // judgement of an earlier one.
    LoadReport report;
    for (const std::string& entry : entries) contract::takeOutcomeEntry(entry, &report);
    return report;
}

// The figures go through the text form and back, so the encoder and the reader are tested
// together.
LoadReport reportOf(const LoadFigures& figures) {
    return taken({contract::encodeLongReport("T", figures)});
}

// Written out by hand, so it pins the wording the reader must accept. The figures add up: 7
// records in are 1 skipped, 2 with errors and 4 sent; of the 4 read, 1 was loaded, 2 went to the
// error tables and 1 is left over.
const char* longReport =
    "FastLoading \"T\":\n  Records in Brevanto=7\n  Records Skipped by Brevanto=1\n"
    "  Records with Errors detected by Brevanto=2\n  Records sent to FastLoad=4\n"
    "  Records Read=4\n  Records Skipped=0\n  Records Rejected=0\n  Records Sent=4\n"
    "  Records Loaded=1\n  Rows in Error Table1 (Records dropped)=1\n"
    "  Rows in Error Table2 (Records dropped)=1\n  Highest FastLoad Return Code=4\n"
    "  FastLoad Process ExitCode=4";

TEST(LoadReport, ReadsTheLongAndTheShortReport) {
    LoadReport r;
    ASSERT_EQ(contract::takeOutcomeEntry(longReport, &r), OutcomeEntry::report);
    EXPECT_TRUE(r.longForm);
    EXPECT_TRUE(r.loadEnded());
    EXPECT_EQ(r.judgement, contract::LoadJudgement::rowsDropped);
    EXPECT_EQ(r.figures.rowsWithErrors, 2);
    EXPECT_EQ(r.figures.errorTable1Rows, 1);
    // The report has no line for duplicates; the number is what remains of the records read.
    EXPECT_EQ(r.duplicateRows(), 1) << "read 4 = loaded 1 + error tables 2 + duplicates 1";

    LoadReport shortForm;
    // The short form stops before FastLoad's own figures. It still counts as a report, but says
    // nothing of an end of loading.
    ASSERT_EQ(contract::takeOutcomeEntry("FastLoading \"T\":\n  Records in Brevanto=0\n"
                                         "  Records Skipped by Brevanto=0\n",
                                         &shortForm),
              OutcomeEntry::report);
    EXPECT_FALSE(shortForm.loadEnded());

    LoadReport none;
    // Starting with the word FastLoad is not enough to be an entry.
    EXPECT_EQ(contract::takeOutcomeEntry("FastLoad T", &none), OutcomeEntry::none);
    std::string noStatistics = longReport;
    // The 16 characters replaced are the whole of "Records Loaded=1". A count of -1 stands for a
    // figure FastLoad did not give, which differs from 0 rows loaded.
    noStatistics.replace(noStatistics.find("Records Loaded=1"), 16, "Records Loaded=-1");
    ASSERT_EQ(contract::takeOutcomeEntry(noStatistics, &none), OutcomeEntry::report);
    EXPECT_FALSE(none.loadEnded()) << "FastLoad never reported the end of loading";
}

TEST(RunSummary, ExitStatusAndClosingLines) {
    const LoadReport loaded = taken({longReport});
    // Derived from the mixed report by removing the losses: loaded becomes 4, the same as read.
    // The 1 row skipped by Brevanto stays in the figures and does not keep the status from being
    // 0.
    LoadFigures cleanFigures = loaded.figures;
    cleanFigures.rowsWithErrors = 0;
    cleanFigures.errorTable1Rows = cleanFigures.errorTable2Rows = 0;
    cleanFigures.recordsLoaded = cleanFigures.recordsRead;
    const LoadReport clean = reportOf(cleanFigures);
    LoadFigures unfinishedFigures = loaded.figures;
    // Everything but the loaded count stays, so this figure alone makes the load unfinished.
    unfinishedFigures.recordsLoaded = -1;
    const LoadReport unfinished = reportOf(unfinishedFigures);
    const std::string unknownEntry = contract::encodeUnknownOutcome("T", "the run stopped");

    ActionFacts facts;
    facts.tableName = QStringLiteral("T");
    facts.statusName = QStringLiteral("FASTLOAD_STATUS");
    facts.errorTable1 = QStringLiteral("T_e1");
    facts.errorTable2 = QStringLiteral("T_e2");

    // The outcomes are filled by position, so a change in the order of RunOutcome's fields changes
    // what these cases mean. The table also fixes which status wins: the same report with dropped
    // rows gives 3 alone but 2 when the output failed, and a stop with 130 gives 1 once the
    // outcome is unknown. A report without the end of loading gives 1 even with no failure flag
    // set.
    const struct {
        const char* name;
        RunOutcome outcome;
        int status;
        ClosingLine::Kind lastKind;
        const char* lastText;
    } cases[] = {
        {"clean load",
         {0, false, false, false, false, clean, 0, {}, {}},
         0,
         ClosingLine::info,
         "4 rows loaded into the table \"T\""},
        {"rows left out",
         {0, false, false, false, false, loaded, 3, {}, {}},
         3,
         ClosingLine::hint,
         "SELECT ErrorCode, ErrorFieldName, COUNT(*) FROM T_e1 GROUP BY 1, 2"},
        {"error tables by name",
         {0, false, false, false, false, loaded, 0, {}, {}},
         3,
         ClosingLine::hint,
         "the error table's codes by field: SELECT"},
        {"FastLoad failed before the end of loading",
         {0, false, false, true, false, unfinished, 0, {}, {}},
         1,
         ClosingLine::hint,
         "debug='1'"},
        {"the output failed after the load",
         {0, false, true, false, false, loaded, 0, QStringLiteral("out.csv"), {}},
         2,
         ClosingLine::hint,
         "debug='1'"},
        {"stopped by a signal",
         {130, false, false, false, false, {}, 0, {}, {}},
         130,
         ClosingLine::error,
         "none of this run's rows is in the table \"T\", which was left as it was"},
        {"pass-through",
         {0, false, false, false, true, {}, 0, {}, {}},
         0,
         ClosingLine::info,
         nullptr},
        {"pass-through with bad rows skipped",
         {0, false, false, false, true, {}, 2, {}, {}},
         3,
         ClosingLine::warning,
         "2 rows of the input not passed through: 2 rows of the CSV input skipped as bad"},
        {"a load report without the end of loading, no error flag",
         {0, false, false, false, false, unfinished, 0, {}, {}},
         1,
         ClosingLine::hint,
         "debug='1'"},
        {"outcome unknown after a stop",
         {130,
          false,
          false,
          true,
          false,
          taken({contract::encodeLongReport("T", unfinishedFigures), unknownEntry}),
          0,
          {},
          {}},
         1,
         ClosingLine::hint,
         "debug='1'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ClosingLine> lines;
        EXPECT_EQ(summarizeRun(c.outcome, facts, &lines), c.status);
        // A null text means that no closing line may appear at all; the kind in that row is not
        // looked at.
        if (c.lastText == nullptr) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        // Stops here on an empty list, since back() on an empty vector is undefined.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().kind, c.lastKind);
        EXPECT_TRUE(lines.back().text.contains(QString::fromUtf8(c.lastText)))
            << lines.back().text.toStdString();
    }

    // Stopped after FastLoad had reported the end of loading, FastLoad
    // killed on its way out: the rows are in the table, and nothing failed.
    LoadFigures killedFigures = loaded.figures;
    // With 1 row loaded in the figures, neither this exit code nor the failure flag below may turn
    // the signal's status 143 into 1.
    killedFigures.exitCode = 9;
    const LoadReport killedAfterLoading = reportOf(killedFigures);
    std::vector<ClosingLine> afterEnd;
    RunOutcome stopped{143, false, false, true, false, killedAfterLoading, 0, {}, {}};
    EXPECT_EQ(summarizeRun(stopped, facts, &afterEnd), 143);
    // One line is the whole of it: no hint about a failure follows.
    ASSERT_EQ(afterEnd.size(), 1u);
    EXPECT_EQ(afterEnd[0].kind, ClosingLine::warning);
    EXPECT_EQ(afterEnd[0].text.toStdString(),
              "FastLoad had ended its loading: 1 row of this run is in the table \"T\"");

    LoadReport stoppedLoadEnd;
    // A single sentence stands in for the whole report here: its row count becomes recordsLoaded,
    // and that is enough for loadEnded.
    EXPECT_EQ(contract::takeOutcomeEntry(
                  "FastLoad: FastLoad had reached the end of loading before the run stopped: "
                  "3 rows are in the table \"T\"",
                  &stoppedLoadEnd),
              OutcomeEntry::stoppedLoadEnd);
    EXPECT_EQ(stoppedLoadEnd.figures.recordsLoaded, 3);
    EXPECT_TRUE(stoppedLoadEnd.loadEnded());
    // Nearly the same words, but the end of loading was not reached: the entry is passed over and
    // the report stays as if nothing had been logged.
    LoadReport stoppedBefore;
    EXPECT_EQ(contract::takeOutcomeEntry("FastLoad: the run stopped before FastLoad reached the "
                                         "end of loading",
                                         &stoppedBefore),
              OutcomeEntry::none);
    EXPECT_FALSE(stoppedBefore.seen);

    // Unknown: neither "none" nor "loaded" is said, also with rows reported
    // loaded in part.
    std::vector<ClosingLine> unknownLines;
    // The same flags and long report as in the killed run above, plus the unknown entry. That
    // entry alone moves the status from 143 to 1, and the 1 row reported loaded is not mentioned
    // as being in the table.
    RunOutcome unknown{143, false, false, true, false, taken({longReport, unknownEntry}),
                       0,   {},    {}};
    EXPECT_EQ(summarizeRun(unknown, facts, &unknownLines), 1);
    ASSERT_EQ(unknownLines.size(), 2u);
    EXPECT_EQ(unknownLines[0].kind, ClosingLine::error);
    EXPECT_TRUE(unknownLines[0].text.startsWith(
        "whether this run's rows are in the table \"T\" is not known"))
        << unknownLines[0].text.toStdString();
    LoadReport unknownOnly;
    EXPECT_EQ(contract::takeOutcomeEntry("FastLoad: whether the rows of this run are in the "
                                         "table \"T\" is not known: the run stopped",
                                         &unknownOnly),
              OutcomeEntry::unknownOutcome);
    EXPECT_TRUE(unknownOnly.outcomeUnknown());
    // The opening words of a stop message, cut short, must not be mistaken for one of the known
    // sentences.
    EXPECT_EQ(contract::takeOutcomeEntry("FastLoad: the run stopped before FastLoad", &unknownOnly),
              OutcomeEntry::none);

    // The stand-in's dry run: the rows read and not loaded were discarded.
    ActionFacts dryRun = facts;
    // With this flag the missing rows are explained by the action's own options. Read 4 less
    // loaded 0 gives 4 discarded rows, where the sum used for duplicates would also give 4.
    dryRun.discard = true;
    LoadFigures discardedFigures = cleanFigures;
    discardedFigures.recordsLoaded = 0;
    const LoadReport discarded = reportOf(discardedFigures);
    std::vector<ClosingLine> dryLines;
    RunOutcome dry{0, false, false, false, false, discarded, 0, {}, {}};
    // Discarded rows count as rows left out, hence 3 and not 0, although nothing failed.
    EXPECT_EQ(summarizeRun(dry, dryRun, &dryLines), 3);
    ASSERT_EQ(dryLines.size(), 2u);
    EXPECT_EQ(dryLines[0].text.toStdString(), "0 rows loaded into the table \"T\"");
    EXPECT_TRUE(
        dryLines[1].text.contains("4 rows read and discarded by FastLoad (--discard in flOptions)"))
        << dryLines[1].text.toStdString();

    // After a commit the console says what is in the table and that the
    // output is incomplete.
    std::vector<ClosingLine> lines;
    RunOutcome afterCommit{0, false, true, false, false, loaded, 0, QStringLiteral("out.csv"), {}};
    // The status of this outcome is covered by the table above; here the wording counts. The load
    // and the broken output share one line, so the user reads both facts together.
    summarizeRun(afterCommit, facts, &lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text.toStdString(),
              "FastLoad had ended its loading: 1 row of this run is in the table \"T\"; the output "
              "file out.csv is incomplete");
}

// The writer's judgement travels with its entries: figures that show rows
// loaded but not the error tables would read as "unknown", and the entry
// after the report that says none was loaded (the table was left paused)
// is what the console goes by.
TEST(RunSummary, GoesByTheWritersJudgementNotByTheFiguresAlone) {
    LoadFigures partial = taken({longReport}).figures;
    // The loaded count of 1 is kept while both error table counts become unknown, so the figures
    // cannot account for the 4 records read.
    partial.errorTable1Rows = partial.errorTable2Rows = -1;
    // The order is that of a failing run: the report, then the failure, then the state of the
    // table. The failure has to come after the report to overrule it.
    const LoadReport report =
        taken({contract::encodeLongReport("T", partial), contract::encodeLoadFailed("T", 8, ""),
               contract::encodeTableLeft("T", TableLeft::paused, "it cannot be read")});
    // No end of loading is assumed, despite the 1 row in the figures.
    EXPECT_EQ(report.judgement, contract::LoadJudgement::notReached);
    ActionFacts facts;
    facts.tableName = QStringLiteral("T");
    RunOutcome o;
    o.actionFailed = true;
    o.report = report;
    std::string sentence;
    // Splits the entry into a state and a sentence for the user. Both go into the outcome, and the
    // closing line asserted below is built on the sentence.
    ASSERT_TRUE(contract::decodeTableLeft(report.tableEntry, "T", &o.tableLeft, &sentence));
    o.tableSentence = QString::fromStdString(sentence);
    std::vector<ClosingLine> lines;
    EXPECT_EQ(summarizeRun(o, facts, &lines), 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].kind, ClosingLine::error);
    EXPECT_EQ(lines[0].text.toStdString(),
              "the table \"T\" is paused: it cannot be read; none of this run's rows is in it");
}

// The writer's word on the table, read back, becomes the closing line of a
// run that did not load; without it FastLoad never ran the script.
TEST(RunSummary, SaysWhatTheFailedRunLeftOfTheTable) {
    ActionFacts facts;
    facts.tableName = QStringLiteral("T");
    // One entry for each state a failed run can report, in the words the decoder has to recognise.
    const struct {
        const char* word;
        TableLeft left;
    } words[] = {
        {"FastLoad: the table \"T\" was left as it was", TableLeft::untouched},
        {"FastLoad: the table \"T\" was dropped by this run's script and is gone", TableLeft::gone},
        {"FastLoad: the table \"T\" was dropped by this run's script and is empty",
         TableLeft::empty},
        {"FastLoad: the table \"T\" is paused: it cannot be read until this action runs again",
         TableLeft::paused},
        {"FastLoad: the table \"T\" is in a state that is not known: it is gone or empty",
         TableLeft::notKnown},
    };
    for (const auto& w : words) {
        SCOPED_TRACE(w.word);
        RunOutcome o;
        o.actionFailed = true;
        std::string sentence;
        // The table's name is an input, not a result: the entry has to be about this table to be
        // decoded.
        ASSERT_TRUE(contract::decodeTableLeft(w.word, facts.tableName.toStdString(), &o.tableLeft,
                                              &sentence));
        o.tableSentence = QString::fromStdString(sentence);
        EXPECT_EQ(o.tableLeft, w.left);
        std::vector<ClosingLine> lines;
        EXPECT_EQ(summarizeRun(o, facts, &lines), 1);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].kind, ClosingLine::error);
        // Skipping 10 characters drops "FastLoad: ", so the closing line is the writer's sentence
        // unchanged with the fate of the rows added.
        EXPECT_EQ(lines[0].text.toStdString(),
                  std::string(w.word + 10) + "; none of this run's rows is in it");
    }
    TableLeft left = TableLeft::notSaid;
    std::string sentence;
    // The sentence is well formed but names table U while the action writes to T, so it must not
    // be taken as word on T.
    EXPECT_FALSE(contract::decodeTableLeft("FastLoad: the table \"U\" was left as it was",
                                           facts.tableName.toStdString(), &left, &sentence))
        << "another table";

    // Nothing is set but the failure flag: no report and no sentence on the table. The closing
    // line then gives the reason itself, unlike the one for a run stopped by a signal, which has
    // to contain just the part before the colon.
    RunOutcome before;
    before.actionFailed = true;
    std::vector<ClosingLine> lines;
    EXPECT_EQ(summarizeRun(before, facts, &lines), 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].text.toStdString(),
              "none of this run's rows is in the table \"T\", which was left as it was: FastLoad "
              "did not run its script");
}

}  // namespace
