#include "fastload-sim/storage/database_causes.h"

#include <sqlite3.h>

namespace fastloadsim {

namespace {

bool mentions(const std::string& message, const char* text) {
    return message.find(text) != std::string::npos;
}

}  // namespace

DatabaseCause databaseCause(int code, const std::string& message) {
    switch (code & 0xFF) {
        case SQLITE_FULL:
            return {2644, "No more room in database: the disk is full"};
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return {2631, "Transaction ABORTed: the database is locked by another process"};
        case SQLITE_READONLY:
            return {3523,
                    "The user does not have write access: the database is read-only (check the "
                    "permissions of the file and of its folder)"};
        case SQLITE_CANTOPEN:
            return {0, "the database file cannot be opened"};
        case SQLITE_IOERR:
            return {0, "an input/output error on the database file"};
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return {0, "the file is not a SQLite database, or it is damaged"};
        case SQLITE_NOMEM:
            return {0, "out of memory"};
        case SQLITE_TOOBIG:
            return {0, "a value or statement is larger than SQLite allows"};
        default:
            break;
    }
    if (mentions(message, "too many columns"))
        return {0,
                "too many columns: SQLite keeps at most 2000 columns in a table, unless it was "
                "built to allow more"};
    if (mentions(message, "duplicate column name"))
        return {0, "duplicate column names: SQLite compares them without ASCII case"};
    return {0, sqlite3_errstr(code)};
}

std::string databaseFailureLine(int code, const std::string& message) {
    const DatabaseCause cause = databaseCause(code, message);
    const std::string head = cause.teradataCode != 0
                                 ? "RDBMS error " + std::to_string(cause.teradataCode) + ": "
                                 : std::string("SQLite failure: ");
    return head + cause.text + " (SQLite: " + message + ")";
}

}  // namespace fastloadsim
