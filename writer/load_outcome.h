#pragma once
// The outcome of a load as one value: what FastLoad reported, what the writer
// counted, how FastLoad ended, and the judgement drawn from them. Built once
// when the load is over; the log lines are formatted from it
// (writer/load_report_text.h) and the writer applies its two flags.
#include <QString>
#include <cstdint>

#include "writer/load_end.h"
#include "writer/table_state.h"

// When the outcome is judged.
enum class OutcomeMoment {
    endOfInput,          // the end marker was taken and FastLoad ended by itself
    fastLoadEndedEarly,  // FastLoad left before the writer had written the end marker
    stopped,             // the run stopped, was declined or failed after FastLoad had started
};

// The eight statistics of the ring header; -1 where never written.
struct ReportedStatistics {
    int64_t recordsRead = -1;
    int64_t recordsSkipped = -1;
    int64_t recordsRejected = -1;
    int64_t recordsSent = -1;
    int64_t recordsLoaded = -1;
    int64_t errorTable1Rows = -1;
    int64_t errorTable2Rows = -1;
    int64_t highestReturnCode = -1;
};

// The writer's own counts of the run.
struct RowCounts {
    int64_t rowsIn = 0;
    int64_t rowsSkipped = 0;
    int64_t rowsWithErrors = 0;
    int64_t rowsSent = 0;
};

// How FastLoad ended, as far as the moment reads it: a run that stopped reads
// no exit code (-1 then), and an abnormal end counts only when the writer did
// not kill FastLoad itself.
struct FastLoadEnding {
    int exitCode = -1;
    bool killedByUs = false;
    bool abnormalEnd = false;
};

// The contract's code, which the outcome's log entries carry to the console.
using LoadJudgement = contract::LoadJudgement;

struct LoadOutcome {
    OutcomeMoment moment = OutcomeMoment::endOfInput;
    QString tableName;
    ReportedStatistics reported;
    LoadEnd end = LoadEnd::notReached;
    RowCounts counted;
    FastLoadEnding ending;

    // What the run left of the table when its rows did not all get there.
    TableJudgement table;
    ScriptSteps script;

    LoadJudgement judgement = LoadJudgement::notReached;
    bool failsRun = false;       // the run ends as failed
    bool raisesWarning = false;  // the action's warning flag rises

    // The records FastLoad read: a FastLoad that reported rows loaded had
    // read them all, also when its figure of the records read is missing.
    int64_t recordsReadByFastLoad() const;
};

// `header` is the ring's 224-byte header, read only after FastLoad has ended
// (or been given up on) and a full fence; null when there is none, which
// reads as nothing reported.
LoadOutcome judgeLoad(OutcomeMoment moment, const uint8_t* header, const RowCounts& counted,
                      const FastLoadEnding& ending, const QString& tableName);

// Adds what the run left of the table. A load whose end was not known is
// known not to have ended when the table is paused: FastLoad said so.
void addTableState(LoadOutcome* outcome, const TableJudgement& table, const ScriptSteps& script);

// The figures the report carries: the writer's counts, the statistics and
// FastLoad's exit code.
contract::LoadFigures reportedFigures(const LoadOutcome& outcome);
