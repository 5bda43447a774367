#pragma once
#include <QString>
#include <atomic>
#include <cstdint>

#include "host/core_export.h"

// Run parameters the host hands to actions.
class BREVANTO_CORE_EXPORT GlobalParameters {
public:
    // runStateStopping: the value our console writes to ask a run to stop
    // (any value but 2 and 5 would do).
    enum { runStateRunning = 2, runStateStopping = 3, runStateError = 5, dbWritesAllowed = 5 };

    GlobalParameters();
    virtual ~GlobalParameters();

    // 5 when database writes are allowed; otherwise fills *reason.
    virtual int canWriteDB(QString* reason);

    // 2 while running; actions write 5 when they stop on an error; any other
    // value asks the run to stop. Atomic because abort comes from other threads.
    std::atomic<int32_t> runState;
    char passThroughOnly;
    char plainTextPasswords;

    // Our host's policy for canWriteDB.
    bool allowDatabaseWrites;
    QString refusalMessage;
};
