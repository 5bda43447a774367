#pragma once
// The TeradataWriter action: bulk-loads every input row through FastLoad.
//
// A façade: the host's operations and the writer's own named operations and
// fields, over plain parts that hold the state of a run: the column plan, the
// FastLoad child (process, output reader, both locks) and the record sink (the
// ring, the records in it and the encoder state). Its members are defined in
// the teradata_writer_*.cpp files, one for each thing they serve:
//   _settings    the settings, their XML form and the host's table
//   _run_frame   open, runRow, close: the frame of one run
//   _load_driver the load on the first row, every further row, its end
//   _ring        the ring, through the record sink
//   _fastload    FastLoad's start, end and abort, through the FastLoad child
//   _script      the script, from the settings and the plan
//
// Threads: the host's worker thread calls open, runRow and close one at a
// time; abort may come from any thread.
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/action_item.h"
#include "host/input_waits.h"
#include "writer/column_definition.h"
#include "writer/column_plan.h"
#include "writer/fastload_child.h"
#include "writer/record_sink.h"
#include "writer/shared_slot_ring.h"

struct LoadOutcome;
struct RowCounts;
struct ScriptSettings;

enum class PrepareAnswer { ready, failed, declined };
enum class FinishAnswer { noLoad, reported, stopping };

class TeradataWriter : public ActionItem, public InputWaitAware, private RecordSinkOwner {
public:
    TeradataWriter(XMLNode node, GlobalParameters* gp);
    ~TeradataWriter() override;

    // Host table, in slot order.
    const char* getTypeName() const override;
    void save(QTextStream& stream, const QString& text) override;
    char open() override;
    char close() override;
    void setRunFunction() override;
    void abort() override;
    ActionItem* createFromXML(XMLNode node, GlobalParameters* gp) override;

    // A host that tells of its input waits lets records go to FastLoad a
    // batch at a time; the records held go before each such wait.
    void hostTellsOfInputWaits() override;
    void inputWillWait() override;

    // Run frame (teradata_writer_run_frame.cpp).
    bool runRow();
    void passRowToOutput(OneRow* row);

    // Load driver (teradata_writer_load_driver.cpp): the four hand-over points
    // of the run frame.
    PrepareAnswer prepareLoad(OneRow* row);
    bool loadRow(OneRow* row);  // the value of runRow: true when the run stops
    FinishAnswer finishLoad();
    void releaseLoad();

    // The steps that the load driver sequences; each logs its own failure.
    PlanAnswer prepareColumnPlan(OneRow* row);
    QString buildFastLoadScript();
    QString companionModulePath() const;
    StartAnswer startFastLoad(QString script);
    EndWait waitForFastLoadEnd();
    int fastLoadExitCode();
    void stopOutputReader();

    // ---- Settings, as read from the element; their names, defaults and XML
    // form are one table (teradata_writer_settings.cpp). ----
    int32_t castChar{};
    int32_t castNumber{};
    int32_t castFloat{};
    QString login;
    QString password;
    QString tdPID;
    QString tableName;
    QString fastLoadPath;
    QString Script;
    QString CreateTable;
    QString flOptions;
    QString statusName;
    int32_t maxSession{};
    int32_t minSession{};
    int32_t memoryBufferSize{};
    int32_t maxStringLength{};
    QStringList Columns;
    QString testCol;
    QString testValue;
    bool writeAllRows{};
    bool writeAllColumns{};
    bool outputScript{};
    bool debug{};
    bool checkColumnNames{};
    std::vector<ColumnDefinition> Definitions;

    // ---- Run state. The record path's own fields (rowsIn, rowStatus,
    // warningCount, needFreeSlot, slotCursor, indicatorStart, ringStart,
    // ringEnd) live in the record sink, beside the encoder state that the
    // encoders write through; the mapping and its two counters in the slot
    // ring; fastLoadProcess, outputReader and their two locks in the FastLoad
    // child. ----
    bool firstRow = true;
    int32_t testColumnIndex = -1;
    int64_t rowsSkipped = 0;
    int64_t rowsWithErrors = 0;
    int64_t rowsSent = 0;

    ColumnPlanSettings columnPlanSettings() const;

    // ---- The writer's operations on the ring, done by the record sink
    // (teradata_writer_ring.cpp) ----
    // `made`, or the step that failed (logged).
    ring::CreateStep createSharedRing();
    bool writeRecord(OneRow* row);  // true: rejected
    // `taken` once the end marker is written; otherwise no slot could be
    // had: the run is stopping, or FastLoad has ended early (then reported).
    FreeSlot writeEndMarker();
    void closeSharedRing();

private:
    // Tests and benchmarks reach the parts through it alone.
    friend class TeradataWriterTestPeer;

    // ---- Parts ----
    ColumnPlan columnPlan;
    // FastLoad as a child process, which a run starts through `fastLoad`
    // (unless a test has lent the writer a FastLoad of its own).
    FastLoadChild fastLoadChild;
    FastLoadRunner* fastLoad = &fastLoadChild;
    // The ring of a real load, in shared memory, which the record sink
    // borrows (unless a test has lent it a ring of its own).
    SharedSlotRing sharedRing;
    // The records in the ring; borrows the plan, the FastLoad child's process
    // lock, under which abort reaches the ring, and the ring.
    RecordSink recordSink{*this, columnPlan, fastLoadChild.processLock(), sharedRing};

    // RecordSinkOwner
    // The one answer to whether the run goes on: the host's run state says
    // running (a writer without run parameters always goes on). Final and
    // here, so that the row loop's two questions a row cost no call.
    bool runGoesOn() const final {
        return globalParameters == nullptr ||
               globalParameters->runState.load() == GlobalParameters::runStateRunning;
    }
    bool fastLoadHasEnded() override;
    std::string sinkColumnName(int32_t position) const override;
    void logSinkWarning(const std::string& utf8Text) override;

    char openRun();
    bool runOneRow();
    bool runFirstRow(OneRow* row);  // runOneRow while firstRow holds
    char closeRun();
    void stopOnException();
    bool rowPassesTest(OneRow* row);
    void setUpOutputRow(OneRow* row);
    void failRun();
    void logShortReport();
    void reportEarlyFastLoadEnd();
    bool refuseShortRow(OneRow* row);  // logs, ends the run, answers true
    void tellWhenNothingIsLoaded();
    RowCounts rowCounts() const;
    // The outcome with what the run left of the table.
    LoadOutcome withTable(LoadOutcome outcome);
    // Logs the outcome's lines, then raises its flags.
    void tellOutcome(const LoadOutcome& outcome);
    ScriptSettings scriptSettings() const;
    bool passwordFitsLogonLine();  // logs the refusal
    bool tableNameFits();          // logs the refusal of a reserved word
    // Warns when CreateTable is empty and the script drops the target table
    // with nothing to create it again: FastLoad would drop the table and then
    // fail to load it. The run goes on as the script says.
    void warnWhenTableIsNotCreatedAgain();

    // The run's outcome has been told in the log: a load that ended, or one
    // that failed and said that nothing of it is in the table.
    bool outcomeTold = false;
    // What the run's script does to the table before BEGIN LOADING.
    ScriptSteps scriptSteps;
    QString testBuffer;  // reused by the row test, so that it allocates once per run
};

// The built-in script template (13 lines, 390 characters).
extern const QString defaultScriptTemplate;
