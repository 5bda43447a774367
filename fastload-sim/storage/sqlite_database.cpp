#include "fastload-sim/storage/sqlite_database.h"

#include <sqlite3.h>

#include <cstring>
#include <utility>

namespace fastloadsim {

PreparedStatement::PreparedStatement(sqlite3* database, const std::string& sql) : db(database) {
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) !=
        SQLITE_OK)
        throw DatabaseFailure{std::string("cannot prepare \"") + sql + "\": " + sqlite3_errmsg(db),
                              sqlite3_extended_errcode(db)};
}

PreparedStatement::PreparedStatement(PreparedStatement&& other) noexcept
    : db(std::exchange(other.db, nullptr)), statement(std::exchange(other.statement, nullptr)) {}

PreparedStatement& PreparedStatement::operator=(PreparedStatement&& other) noexcept {
    if (this != &other) {
        close();
        db = std::exchange(other.db, nullptr);
        statement = std::exchange(other.statement, nullptr);
    }
    return *this;
}

PreparedStatement::~PreparedStatement() { close(); }

void PreparedStatement::fail(const char* what) const {
    throw DatabaseFailure{std::string(what) + " failed: " + sqlite3_errmsg(db) + " (in \"" +
                              (statement != nullptr ? sqlite3_sql(statement) : "") + "\")",
                          sqlite3_extended_errcode(db)};
}

void PreparedStatement::bind(int index, const SqlValue& value) {
    switch (value.kind) {
        case SqlValue::Kind::null:
            bindNull(index);
            break;
        case SqlValue::Kind::integer:
            bindInteger(index, value.integer);
            break;
        case SqlValue::Kind::real:
            if (sqlite3_bind_double(statement, index, value.real) != SQLITE_OK)
                fail("sqlite3_bind_double");
            break;
        case SqlValue::Kind::text:
            bindText(index, value.bytes);
            break;
        case SqlValue::Kind::blob:
            bindBlob(index, value.bytes.data(), value.bytes.size());
            break;
    }
}

void PreparedStatement::bindBorrowed(int index, const SqlValue& value) {
    switch (value.kind) {
        case SqlValue::Kind::text:
            if (sqlite3_bind_text64(statement, index, value.bytes.data(), value.bytes.size(),
                                    SQLITE_STATIC, SQLITE_UTF8) != SQLITE_OK)
                fail("sqlite3_bind_text64");
            break;
        case SqlValue::Kind::blob:
            if (value.bytes.empty()) {
                bindBlob(index, nullptr, 0);
            } else if (sqlite3_bind_blob64(statement, index, value.bytes.data(), value.bytes.size(),
                                           SQLITE_STATIC) != SQLITE_OK) {
                fail("sqlite3_bind_blob64");
            }
            break;
        default:
            bind(index, value);
            break;
    }
}

void PreparedStatement::bindBorrowed(int first, const SqlValue* values, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const SqlValue& value = values[i];
        const int index = first + static_cast<int>(i);
        int r;
        switch (value.kind) {
            case SqlValue::Kind::integer:
                r = sqlite3_bind_int64(statement, index, value.integer);
                break;
            case SqlValue::Kind::real:
                r = sqlite3_bind_double(statement, index, value.real);
                break;
            case SqlValue::Kind::text:
                r = sqlite3_bind_text64(statement, index, value.bytes.data(), value.bytes.size(),
                                        SQLITE_STATIC, SQLITE_UTF8);
                break;
            case SqlValue::Kind::null:
                r = sqlite3_bind_null(statement, index);
                break;
            default:
                bindBorrowed(index, value);
                continue;
        }
        if (r != SQLITE_OK) fail("sqlite3_bind");
    }
}

void PreparedStatement::bindText(int index, const std::string& text) {
    if (sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8) != SQLITE_OK)
        fail("sqlite3_bind_text64");
}

void PreparedStatement::bindInteger(int index, int64_t value) {
    if (sqlite3_bind_int64(statement, index, value) != SQLITE_OK) fail("sqlite3_bind_int64");
}

void PreparedStatement::bindBlob(int index, const void* data, size_t size) {
    // A zero-length blob is still a blob, not NULL.
    const int r = size == 0 ? sqlite3_bind_zeroblob(statement, index, 0)
                            : sqlite3_bind_blob64(statement, index, data, size, SQLITE_TRANSIENT);
    if (r != SQLITE_OK) fail("sqlite3_bind_blob64");
}

void PreparedStatement::bindNull(int index) {
    if (sqlite3_bind_null(statement, index) != SQLITE_OK) fail("sqlite3_bind_null");
}

bool PreparedStatement::step() {
    const int r = sqlite3_step(statement);
    if (r == SQLITE_ROW) return true;
    if (r == SQLITE_DONE) return false;
    fail("sqlite3_step");
}

void PreparedStatement::run() {
    while (step()) {
    }
    reset();
}

void PreparedStatement::runKeepingBindings() {
    while (step()) {
    }
    resetKeepingBindings();
}

void PreparedStatement::resetKeepingBindings() { sqlite3_reset(statement); }

void PreparedStatement::reset() {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

int64_t PreparedStatement::columnInteger(int column) const {
    return sqlite3_column_int64(statement, column);
}

std::string PreparedStatement::columnText(int column) const {
    const unsigned char* text = sqlite3_column_text(statement, column);
    const int n = sqlite3_column_bytes(statement, column);
    return text == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(n));
}

std::string PreparedStatement::columnBlob(int column) const {
    const void* data = sqlite3_column_blob(statement, column);
    const int n = sqlite3_column_bytes(statement, column);
    return data == nullptr ? std::string()
                           : std::string(static_cast<const char*>(data), static_cast<size_t>(n));
}

bool PreparedStatement::columnIsNull(int column) const {
    return sqlite3_column_type(statement, column) == SQLITE_NULL;
}

bool PreparedStatement::columnEquals(int column, const SqlValue& value) const {
    const int type = sqlite3_column_type(statement, column);
    switch (value.kind) {
        case SqlValue::Kind::null:
            return type == SQLITE_NULL;
        case SqlValue::Kind::integer:
            return type == SQLITE_INTEGER &&
                   sqlite3_column_int64(statement, column) == value.integer;
        case SqlValue::Kind::real:
            return type == SQLITE_FLOAT && sqlite3_column_double(statement, column) == value.real;
        case SqlValue::Kind::text: {
            if (type != SQLITE_TEXT) return false;
            const unsigned char* text = sqlite3_column_text(statement, column);
            return static_cast<size_t>(sqlite3_column_bytes(statement, column)) ==
                       value.bytes.size() &&
                   (value.bytes.empty() ||
                    std::memcmp(text, value.bytes.data(), value.bytes.size()) == 0);
        }
        case SqlValue::Kind::blob: {
            if (type != SQLITE_BLOB) return false;
            const void* data = sqlite3_column_blob(statement, column);
            return static_cast<size_t>(sqlite3_column_bytes(statement, column)) ==
                       value.bytes.size() &&
                   (value.bytes.empty() ||
                    std::memcmp(data, value.bytes.data(), value.bytes.size()) == 0);
        }
    }
    return false;
}

void PreparedStatement::close() {
    if (statement != nullptr) sqlite3_finalize(statement);
    statement = nullptr;
    db = nullptr;
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : db(std::exchange(other.db, nullptr)) {}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept {
    if (this != &other) {
        close();
        db = std::exchange(other.db, nullptr);
    }
    return *this;
}

SqliteDatabase::~SqliteDatabase() { close(); }

bool SqliteDatabase::open(const std::string& path, bool create, std::string* error, int* code,
                          int busyTimeoutMs) {
    close();
    // One thread uses the connection: SQLite's own locking would only cost.
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(path.c_str(), &handle, flags, nullptr) != SQLITE_OK) {
        *error = handle != nullptr ? sqlite3_errmsg(handle) : "out of memory";
        if (code != nullptr)
            *code = handle != nullptr ? sqlite3_extended_errcode(handle) : SQLITE_NOMEM;
        sqlite3_close(handle);
        return false;
    }
    db = handle;
    sqlite3_extended_result_codes(db, 1);
    // Another job or a reader may hold the file for a moment.
    sqlite3_busy_timeout(db, busyTimeoutMs);
    // A load is one transaction, and its pages spill to the file once the
    // cache is full: a fixed cache keeps the process's memory flat however
    // many rows come. Loads into a fresh table write new pages, which need
    // no journal, so a spill costs little. 4 MiB measured as fast as 2 and
    // 4 % faster than 16, in CPU and in time: every page of a larger cache
    // is first touched through a page fault, and falls out of the
    // processor's caches before it is written.
    sqlite3_exec(db, "PRAGMA cache_size = -4096", nullptr, nullptr, nullptr);
    return true;
}

void SqliteDatabase::execute(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message != nullptr ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw DatabaseFailure{"\"" + sql + "\" failed: " + text, sqlite3_extended_errcode(db)};
    }
}

PreparedStatement SqliteDatabase::prepare(const std::string& sql) {
    return PreparedStatement(db, sql);
}

bool SqliteDatabase::inTransaction() const {
    return db != nullptr && sqlite3_get_autocommit(db) == 0;
}

void SqliteDatabase::rollback() noexcept {
    if (inTransaction()) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteDatabase::close() {
    if (db == nullptr) return;
    rollback();
    sqlite3_close_v2(db);
    db = nullptr;
}

}  // namespace fastloadsim
