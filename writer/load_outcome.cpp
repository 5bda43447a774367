#include "writer/load_outcome.h"

#include "transport/shared_ring_layout.h"

namespace {

ReportedStatistics readStatistics(const uint8_t* header) {
    auto read = [header](ring::Statistic s) { return ring::readStatistic(header, s); };
    return {read(ring::recordsRead),     read(ring::recordsSkipped),   read(ring::recordsRejected),
            read(ring::recordsSent),     read(ring::recordsLoaded),    read(ring::errorTable1Rows),
            read(ring::errorTable2Rows), read(ring::highestReturnCode)};
}

}  // namespace

void addTableState(LoadOutcome* o, const TableJudgement& table, const ScriptSteps& script) {
    o->table = table;
    o->script = script;
    if (o->judgement == LoadJudgement::unknown && table.state == TableState::paused) {
        o->judgement = LoadJudgement::notReached;
        o->failsRun = o->moment != OutcomeMoment::stopped;
    } else if (o->judgement == LoadJudgement::notReached && table.state == TableState::loaded) {
        // FastLoad said it ended the loading, but the notify exit did not:
        // the rows may be there, in numbers nobody reported.
        o->judgement = LoadJudgement::unknown;
        o->failsRun = true;
    }
}

int64_t LoadOutcome::recordsReadByFastLoad() const {
    return reported.recordsRead >= 0 ? reported.recordsRead : counted.rowsSent;
}

LoadOutcome judgeLoad(OutcomeMoment moment, const uint8_t* header, const RowCounts& counted,
                      const FastLoadEnding& ending, const QString& tableName) {
    LoadOutcome o;
    o.moment = moment;
    o.tableName = tableName;
    if (header != nullptr) {
        o.reported = readStatistics(header);
        o.end = loadEndOf(header, counted.rowsSent);
    }
    o.counted = counted;
    o.ending = ending;
    // FastLoad left before the end marker: it cannot have reached the end of
    // loading, whatever the header holds.
    o.judgement = moment == OutcomeMoment::fastLoadEndedEarly ? LoadJudgement::notReached
                                                              : contract::judgementOf(o.end);
    switch (o.judgement) {
        case LoadJudgement::success:
            // A FastLoad that warned of something after the end of loading.
            o.raisesWarning =
                moment == OutcomeMoment::endOfInput && !ending.killedByUs && ending.exitCode != 0;
            break;
        case LoadJudgement::rowsDropped:
            // The rows set aside are in the error tables, not in the table.
            o.raisesWarning = true;
            break;
        case LoadJudgement::notReached:
            // Whatever its exit code: a FastLoad that never reported the end
            // of loading did not load, and a run that loaded nothing is no
            // success. A run that stopped has failed or been stopped already.
            o.failsRun = moment != OutcomeMoment::stopped;
            break;
        case LoadJudgement::unknown:
            o.failsRun = true;
            break;
    }
    return o;
}

contract::LoadFigures reportedFigures(const LoadOutcome& o) {
    contract::LoadFigures f;
    f.rowsIn = o.counted.rowsIn;
    f.rowsSkipped = o.counted.rowsSkipped;
    f.rowsWithErrors = o.counted.rowsWithErrors;
    f.rowsSent = o.counted.rowsSent;
    f.recordsRead = o.reported.recordsRead;
    f.recordsSkipped = o.reported.recordsSkipped;
    f.recordsRejected = o.reported.recordsRejected;
    f.recordsSent = o.reported.recordsSent;
    f.recordsLoaded = o.reported.recordsLoaded;
    f.errorTable1Rows = o.reported.errorTable1Rows;
    f.errorTable2Rows = o.reported.errorTable2Rows;
    f.highestReturnCode = o.reported.highestReturnCode;
    f.exitCode = o.ending.exitCode;
    return f;
}
