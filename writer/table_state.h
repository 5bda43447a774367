#pragma once
// What a run left of its target table, judged from what a FastLoad shows of
// a job: the script the writer generated (which statements touch the table
// before BEGIN LOADING), the lines FastLoad wrote about it, whether the
// companion took records from the ring, and what the notify exit reported.
// FastLoad runs each statement as it reads it and keeps what it did: a job
// that ends after its DROP TABLE has dropped the table, and one that ends
// after BEGIN LOADING and before END LOADING has finished leaves the table
// paused (locked, "being loaded") until it is dropped or the load restarted.
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "writer/fastload_output_lines.h"

// The statements of the script that act on the target, in the order that
// matters: what runs before BEGIN LOADING of it.
struct ScriptSteps {
    bool drops = false;    // DROP TABLE of the target
    bool creates = false;  // CREATE TABLE of the target
    bool deletes = false;  // DELETE of its rows
    bool beginsLoading = false;
};

// Reads the statements of `script` (split at ';', comments passed over) that
// name `tableName` ("<database>.<table>" or not, any case).
ScriptSteps scriptStepsFor(const QString& script, const QString& tableName);

// The last thing FastLoad's output said it did to the target.
enum class TableStep { none, dropped, created, emptied, loadingBegun, loadingEnded };

// What FastLoad's output said, as one FastLoad run wrote it. Fed from the
// output reader's thread alone, in pieces of any size; read by the worker
// once that thread has ended. No regular expressions: they keep state per
// thread that a thread of ours must not leave behind.
class FastLoadTableEvents {
public:
    explicit FastLoadTableEvents(QString tableName = QString());
    void take(const QByteArray& chunk);

    TableStep last = TableStep::none;
    bool droppedByThisJob = false;  // a DROP TABLE of the target ran
    bool closingLine = false;       // "FastLoad Terminated" or "FastLoad Paused"
    bool paused = false;            // "FastLoad Paused"

private:
    void lookAt(const QByteArray& line);

    QByteArray tableName;  // UTF-8, as FastLoad writes it
    FastLoadOutputLines lines;
};

enum class TableState {
    untouched,  // as it was before the run
    dropped,    // dropped by the script: gone
    emptied,    // dropped or emptied and created again: there, empty
    paused,     // BEGIN LOADING ran, END LOADING did not finish
    loaded,     // the end of loading was reached
    notKnown,   // FastLoad was stopped before its lines said how far it ran
};

struct TableEvidence {
    bool fastLoadStarted = false;
    ScriptSteps script;
    FastLoadTableEvents seen;
    bool recordsTaken = false;      // the companion took records from the ring
    bool loadEndReported = false;   // the notify exit reported the end of loading
    bool acquisitionEnded = false;  // the notify exit reported the end of phase 1
    // FastLoad had read every record and may have applied them unseen.
    bool loadMayHaveEnded = false;
};

struct TableJudgement {
    TableState state = TableState::untouched;
    // With notKnown: the states it may be in, as flags of 1 << TableState.
    unsigned possible = 0;
};

TableJudgement judgeTable(const TableEvidence& evidence);

// The sentence that tells it, for the log: "the table \"T\" ..." (no
// "FastLoad: " before it); `scriptDrops` says whether a new run of the action
// drops the table. Empty for loaded, which the load's report tells.
QString tableStateText(const TableJudgement& judgement, const QString& tableName,
                       const ScriptSteps& script);
