#pragma once
// What the console learns of a load from the writer's long report, the one
// log entry that starts with "FastLoading \"" and lists the writer's counts
// and FastLoad's statistics, one "name=value" per line. The host has no other
// way to them: the action's interface carries only its two flags.
#include <QString>
#include <cstdint>

struct LoadReport {
    // The writer's counts.
    int64_t rowsIn = -1;
    int64_t rowsSkipped = -1;
    int64_t rowsWithErrors = -1;
    int64_t rowsSent = -1;
    // FastLoad's statistics; -1 when FastLoad never reported them.
    int64_t recordsRead = -1;
    int64_t recordsLoaded = -1;
    int64_t errorTable1Rows = -1;
    int64_t errorTable2Rows = -1;
    int64_t exitCode = -1;
    bool longForm = false;  // the report of a load, not the short one

    // FastLoad reports the end of loading with its figures once the rows are
    // applied: from then on they are in the table, whatever becomes of
    // FastLoad afterwards (a stop, a kill, a failure of its exit).
    bool loadEnded() const { return longForm && recordsLoaded >= 0; }
    // Records FastLoad read but neither loaded nor set aside in an error
    // table: whole-row duplicates, which FastLoad discards.
    int64_t duplicateRows() const;
};

// True when `text` is such a report; fills what it finds.
bool parseLoadReport(const QString& text, LoadReport* report);

// True when `text` is the writer's word, after a run that stopped, that
// FastLoad had reached the end of loading all the same; *rowsLoaded is the
// number of rows it says are in the table.
bool parseStoppedLoadEnd(const QString& text, int64_t* rowsLoaded);

// What a run that did not load left of its table, in the writer's word.
enum class TableLeft { notSaid, untouched, gone, empty, paused, notKnown };

// True when `text` is the writer's word on what became of the table `tableName`;
// *sentence is that word without the writer's "FastLoad: " before it.
bool parseTableLeft(const QString& text, const QString& tableName, TableLeft* left,
                    QString* sentence);

// True when `text` is the writer's word that FastLoad had read every row but
// did not report the end of loading: whether the rows are in the table is not
// known.
bool parseUnknownLoadEnd(const QString& text);
