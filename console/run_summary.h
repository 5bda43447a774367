#pragma once
// How a run of the console ended, told to the user: the exit status and the
// closing lines, from what the console saw of the run and the writer's
// report. A failed or stopped run says whether any of its rows is in the
// table; a finished one says how many rows were left out of it and where to
// look for them.
#include <QString>
#include <cstdint>
#include <vector>

#include "console/action_facts.h"
#include "contract/load_report.h"

struct RunOutcome {
    int stopSignalStatus = 0;  // 130 or 143 when a signal stopped the run
    bool inputFailed = false;
    bool outputFailed = false;
    bool actionFailed = false;  // the action's errorFlag
    bool passThroughOnly = false;
    // The writer's outcome entries, decoded: its figures and its judgement.
    contract::LoadReport report;
    int64_t badRowsSkipped = 0;
    QString outputPath;     // empty: no output file; "-": standard output
    QString rejectsPath;    // empty: none
    int64_t rowsRead = -1;  // rows handed to the action; -1 when not known
    // The columns of FastLoad's DEFINE fields C1, C2, ... in order.
    QStringList loadFields = {};
    // What the writer said became of the table when its load did not end:
    // the sentence, and what it says.
    contract::TableLeft tableLeft = contract::TableLeft::notSaid;
    QString tableSentence = QString();
};

struct ClosingLine {
    enum Kind { info, warning, error, hint };
    Kind kind;
    QString text;
};

// Fills `lines` (in the order to print them) and returns the exit status.
int summarizeRun(const RunOutcome& outcome, const ActionFacts& facts,
                 std::vector<ClosingLine>* lines);
