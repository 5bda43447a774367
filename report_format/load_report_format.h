#pragma once
// The words of the writer's load report and of its outcome lines, as the
// writer logs them and as the console reads them back to judge a run: one
// definition for both sides, so that a change of wording changes both at once
// and cannot alter the console's exit status unseen. Plain constants, no Qt,
// no code: the writer (above the host interface) and the console (which may
// not know the writer) both include it.
namespace loadreport {

// The report: this first line, the table name, "\":", then one line per
// figure, "  <name>=<value>".
inline constexpr char reportStart[] = "FastLoading \"";
inline constexpr char reportTableEnd[] = "\":";
inline constexpr char linePrefix[] = "\n  ";

// The writer's own counts; the short report has only these.
inline constexpr char rowsIn[] = "Records in Brevanto";
inline constexpr char rowsSkipped[] = "Records Skipped by Brevanto";
inline constexpr char rowsWithErrors[] = "Records with Errors detected by Brevanto";
inline constexpr char rowsSent[] = "Records sent to FastLoad";
// What FastLoad reported, then its exit code; the long report adds these.
inline constexpr char recordsRead[] = "Records Read";
inline constexpr char recordsSkipped[] = "Records Skipped";
inline constexpr char recordsRejected[] = "Records Rejected";
inline constexpr char recordsSent[] = "Records Sent";
inline constexpr char recordsLoaded[] = "Records Loaded";
inline constexpr char errorTable1Rows[] = "Rows in Error Table1 (Records dropped)";
inline constexpr char errorTable2Rows[] = "Rows in Error Table2 (Records dropped)";
inline constexpr char highestReturnCode[] = "Highest FastLoad Return Code";
inline constexpr char exitCode[] = "FastLoad Process ExitCode";

// A stopped run whose FastLoad had reached the end of loading: this, then the
// rows in the table, then " rows are in the table \"" and the name.
inline constexpr char stoppedAfterLoadEnd[] =
    "FastLoad: FastLoad had reached the end of loading before the run stopped: ";
// A run whose rows may or may not be in the table: this, then the name.
inline constexpr char unknownOutcome[] =
    "FastLoad: whether the rows of this run are in the table \"";

// What a run that did not load left of its table: tableStateStart, the
// name, then one of these (the writer may say more after it).
inline constexpr char tableStateStart[] = "FastLoad: the table \"";
inline constexpr char tableUntouched[] = "\" was left as it was";
inline constexpr char tableGone[] = "\" was dropped by this run's script and is gone";
inline constexpr char tableEmpty[] = "\" was dropped by this run's script and is empty";
inline constexpr char tableEmptied[] = "\" was emptied by this run's script and is empty";
inline constexpr char tablePaused[] = "\" is paused: ";
inline constexpr char tableMayBe[] = "\" is in a state that is not known: it is ";

// The settings' defaults that the console needs to name what a run touched.
inline constexpr char defaultStatusName[] = "FASTLOAD_STATUS";
// The built-in script's error tables: the table name followed by these.
inline constexpr char errorTable1Suffix[] = "_Brevanto_error_1";
inline constexpr char errorTable2Suffix[] = "_Brevanto_error_2";

}  // namespace loadreport
