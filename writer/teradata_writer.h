#pragma once
// The TeradataWriter action: bulk-loads every input row through FastLoad.
//
// Threads: the host's worker thread calls open, runRow and close one at a
// time; abort may come from any thread. The output reader thread uses
// fastLoadProcess only under processMutex. No path holds both mutexes.
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <cstdint>
#include <memory>
#include <vector>

#include "encoding/encoder_state.h"
#include "host/action_item.h"
#include "platform/os.h"
#include "transport/ring_writer.h"
#include "writer/column_definition.h"

class FastLoadProcess;
class FastLoadOutputReader;

enum class PrepareAnswer { ready, failed, declined };
enum class FinishAnswer { noLoad, reported, stopped };
enum class EndMarkerAnswer { written, noSlot };

class TeradataWriter : public ActionItem, public EncoderState {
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

    // Run frame.
    bool runRow();
    void passRowToOutput(OneRow* row);

    // Load driver: the four hand-over points of the run frame.
    PrepareAnswer prepareLoad(OneRow* row);
    bool loadRow(OneRow* row);
    FinishAnswer finishLoad();
    void releaseLoad();

    // Column plan; logs its own failure.
    bool prepareColumnPlan(OneRow* row);
    void clearColumnPlan();

    // Shared ring.
    // `made`, or the step that failed (logged).
    ring::CreateStep createSharedRing();
    bool writeRecord(OneRow* row);  // true: rejected
    // noSlot when no slot could be had: the run is stopping or FastLoad has
    // ended early (then reported).
    EndMarkerAnswer writeEndMarker();
    void closeSharedRing();

    // Script.
    QString buildFastLoadScript();
    QString companionModulePath() const;

    // FastLoad process.
    bool startFastLoad(const QString& script);
    bool waitForFastLoadEnd();
    int fastLoadExitCode();
    void stopOutputReader();

    // EncoderState
    std::string encoderColumnName(int32_t position) const override;
    void logEncoderWarning(const std::string& utf8Text) override;

    // ---- Settings (castChar and castFloat live in EncoderState) ----
    int32_t castNumber = 0;
    QString login;
    QString password;
    QString tdPID;
    QString tableName;
    QString fastLoadPath;
    QString Script;
    QString CreateTable;
    QString flOptions;
    QString statusName;
    int32_t maxSession = 0;
    int32_t minSession = 1;
    int32_t memoryBufferSize = 1;
    int32_t maxStringLength = 1000;
    QStringList Columns;
    QString testCol;
    QString testValue;
    bool writeAllRows = true;
    bool writeAllColumns = true;
    bool outputScript = false;
    bool debug = false;
    bool checkColumnNames = true;
    std::vector<ColumnDefinition> Definitions;

    // ---- Run state (rowsIn, rowStatus, warningCount, slotCursor and
    // indicatorStart live in EncoderState) ----
    bool firstRow = true;
    int32_t testColumnIndex = -1;
    int64_t rowsSkipped = 0;
    int64_t rowsWithErrors = 0;
    int64_t rowsSent = 0;
    bool needFreeSlot = true;
    uint8_t* ringStart = nullptr;
    uint8_t* ringEnd = nullptr;
    // The ring's writing half holds the mapping (`mappingHandle`) and both
    // counters (`freeSlotCounter`, `filledSlotCounter`); abort reaches it
    // under processMutex.
    ring::RingWriter sharedRing;
    std::string mappingName;
    uint32_t mappingSize = 0;
    FastLoadProcess* fastLoadProcess = nullptr;
    FastLoadOutputReader* outputReader = nullptr;
    QMutex processMutex;
    QMutex threadMutex;
    // Taken when FastLoad starts: stays valid for the whole run, whoever reaps
    // the process, so the worker can watch FastLoad without any lock.
    platform::ProcessHandle fastLoadHandle;

    // ---- Column plan ----
    QStringList loadColumns;
    std::vector<int32_t> inputColumnIndexes;
    std::vector<FieldEncoder> fieldEncoders;
    int32_t indicatorByteCount = 0;
    int32_t rowSize = 0;
    QString defineFields;
    QString insertNames;
    QString insertValues;

private:
    char openRun();
    bool runOneRow();
    char closeRun();
    void stopOnException();
    enum class SlotWait { taken, stopping, fastLoadEnded };
    SlotWait acquireFreeSlot();
    bool rowPassesTest(OneRow* row);
    void setUpOutputRow(OneRow* row);
    void failRun();
    void logShortReport();
    void logLongReport(int exitCode);
    void reportEarlyFastLoadEnd();
    bool fastLoadHasEnded();
    bool fastLoadEndedAbnormally();

    int32_t highestInputIndex = -1;
    QString testBuffer;  // reused by the row test, so that it allocates once per run
};

// The built-in script template (13 lines, 390 characters).
extern const QString defaultScriptTemplate;
