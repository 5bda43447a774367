#pragma once
// Names the cause of a SQLite failure the way FastLoad names RDBMS errors:
// a Teradata error code where one fits (2644 no more room, 2631 a
// transaction aborted for a lock, 3523 no write access) and a sentence a
// user can act on. SQLite's own message stays with it for the details.
#include <string>

namespace fastloadsim {

struct DatabaseCause {
    int teradataCode = 0;  // 0: no Teradata error fits
    std::string text;
};

// `code` is SQLite's extended result code, `message` its message.
DatabaseCause databaseCause(int code, const std::string& message);

// The report line: "RDBMS error 2644: ..." or "SQLite failure: ...",
// followed by SQLite's message.
std::string databaseFailureLine(int code, const std::string& message);

}  // namespace fastloadsim
