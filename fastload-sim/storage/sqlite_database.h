#pragma once
// Move-only owners of a SQLite connection and of a prepared statement.
// Failures throw DatabaseFailure, which the job turns into return code 12.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fastload-sim/values/sql_value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace fastloadsim {

struct DatabaseFailure {
    std::string message;  // names the failing SQL, never a bound value
    int code = 0;         // SQLite's extended result code
};

class PreparedStatement {
public:
    PreparedStatement() = default;
    PreparedStatement(sqlite3* db, const std::string& sql);
    PreparedStatement(PreparedStatement&& other) noexcept;
    PreparedStatement& operator=(PreparedStatement&& other) noexcept;
    PreparedStatement(const PreparedStatement&) = delete;
    PreparedStatement& operator=(const PreparedStatement&) = delete;
    ~PreparedStatement();

    // Parameters count from 1.
    void bind(int index, const SqlValue& value);
    void bindText(int index, const std::string& text);
    void bindInteger(int index, int64_t value);
    void bindBlob(int index, const void* data, size_t size);
    void bindNull(int index);
    // Binds without a copy: the value (its text buffer) must stay as it is
    // until the statement has run, and every parameter is bound again before
    // the next run, since runKeepingBindings leaves the old bindings in place.
    void bindBorrowed(int index, const SqlValue& value);
    // bindBorrowed of values[0..count) to parameters first, first + 1, ...:
    // one call for a whole row, the loader's every record.
    void bindBorrowed(int first, const SqlValue* values, size_t count);
    // True while a row is there.
    bool step();
    // Runs to the end and resets, without clearing the bindings: for
    // statements whose every parameter is bound before each run.
    void runKeepingBindings();
    void resetKeepingBindings();
    // Runs to the end and resets.
    void run();
    void reset();

    int64_t columnInteger(int column) const;
    std::string columnText(int column) const;
    std::string columnBlob(int column) const;
    bool columnIsNull(int column) const;
    // The column holds exactly this value: same storage class, same bytes.
    bool columnEquals(int column, const SqlValue& value) const;

    void close();

private:
    [[noreturn]] void fail(const char* what) const;
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
};

class SqliteDatabase {
public:
    SqliteDatabase() = default;
    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;
    ~SqliteDatabase();

    // Opens the file; `create` allows a new one. False with *error (and
    // SQLite's result code in *code when given) otherwise. A connection that
    // finds the file locked waits up to `busyTimeoutMs` for it.
    bool open(const std::string& path, bool create, std::string* error, int* code = nullptr,
              int busyTimeoutMs = defaultBusyTimeoutMs);
    static constexpr int defaultBusyTimeoutMs = 10000;
    bool isOpen() const { return db != nullptr; }
    void execute(const std::string& sql);
    PreparedStatement prepare(const std::string& sql);
    bool inTransaction() const;
    // Ends an open transaction without keeping anything; never throws.
    void rollback() noexcept;
    sqlite3* handle() const { return db; }
    void close();

private:
    sqlite3* db = nullptr;
};

}  // namespace fastloadsim
