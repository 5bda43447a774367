#include "host/global_parameters.h"

GlobalParameters::GlobalParameters()
    : runState(runStateRunning),
      passThroughOnly(0),
      plainTextPasswords(0),
      allowDatabaseWrites(true),
      refusalMessage(QStringLiteral("Database writes are not allowed for this run")) {}

GlobalParameters::~GlobalParameters() = default;

int GlobalParameters::canWriteDB(QString* reason) {
    if (allowDatabaseWrites) return dbWritesAllowed;
    if (reason) *reason = refusalMessage;
    return 0;
}
