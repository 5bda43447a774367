#include "fastload-sim/job.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <optional>
#include <thread>
#include <variant>

#include "fastload-sim/accounts/accounts.h"
#include "fastload-sim/error_codes.h"
#include "fastload-sim/exits/exit_library.h"
#include "fastload-sim/return_codes.h"
#include "fastload-sim/script/fastload_limits.h"
#include "fastload-sim/script/reserved_words.h"
#include "fastload-sim/script/statement_parser.h"
#include "fastload-sim/secure_memory.h"
#include "fastload-sim/stop_signal.h"
#include "fastload-sim/storage/catalog.h"
#include "fastload-sim/storage/database_causes.h"
#include "fastload-sim/storage/load_target.h"
#include "fastload-sim/storage/sqlite_database.h"
#include "fastload-sim/text_utils.h"
#include "fastload-sim/values/datetime_text.h"
#include "fastload-sim/values/value_conversion.h"
#include "fastload_exits/fastload_exits.h"

namespace fastloadsim {

namespace {

// Ends the job: the message is reported. What the statements before it did
// stays done; a load past BEGIN LOADING stays paused.
struct JobEnd {
    ReturnCode returnCode;
    std::string message;
};

// For tests alone, which cannot otherwise catch a job between the start of
// END LOADING's work and its commit: $FASTLOAD_SIM_HOLD_APPLICATION names a
// file. There the job creates "<file>.reached" and waits until the file is
// there; a file that says "fail" fails the application as a full database
// would. A stop (Ctrl-C, SIGTERM) ends the wait as it ends any other.
void holdInApplicationForTests() {
    const char* path = std::getenv("FASTLOAD_SIM_HOLD_APPLICATION");
    if (path == nullptr || *path == '\0') return;
    std::ofstream(std::string(path) + ".reached").flush();
    for (;;) {
        std::ifstream go(path);
        if (go) {
            std::string word;
            go >> word;
            if (word == "fail")
                throw DatabaseFailure{"database or disk is full (applying the acquired rows)",
                                      SQLITE_FULL};
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

const char* levelText(NotifyLevel level) {
    switch (level) {
        case NotifyLevel::off:
            return "OFF";
        case NotifyLevel::low:
            return "LOW";
        case NotifyLevel::medium:
            return "MEDIUM";
        case NotifyLevel::high:
            return "HIGH";
    }
    return "?";
}

std::string quoted(const std::string& name) { return "'" + name + "'"; }

}  // namespace

class Job::State {
public:
    State(JobOptions options, LineSink sink, LineSink errorSink)
        : options(std::move(options)), report(std::move(sink), std::move(errorSink)) {}

    int run(std::string script) {
        report.event(
            std::string("FastLoad stand-in: loading into the SQLite database ") +
            quoted(options.databasePath) +
            (options.discard ? "; --discard: every record is checked, nothing is stored" : ""));
        ParseResult parsed = parseScript(script);
        secureWipe(&script);
        try {
            int number = 0;
            for (size_t i = 0; i < parsed.statements.size(); ++i) {
                Statement& statement = parsed.statements[i];
                currentLine = statement.line;
                report.statement(++number, statement.line, statement.echo);
                std::visit([this](auto& command) { execute(command); }, statement.command);
                if (loggedOff) {
                    for (size_t rest = i + 1; rest < parsed.statements.size(); ++rest)
                        if (!std::holds_alternative<EmptyStatement>(
                                parsed.statements[rest].command)) {
                            report.event("The statements after LOGOFF are not run");
                            break;
                        }
                    break;
                }
            }
            // The statement that did not parse is where the job ends, after
            // those before it ran (LOGOFF ends it sooner).
            if (!parsed.ok && !loggedOff)
                throw JobEnd{ReturnCode::userError, "Syntax error in line " +
                                                        std::to_string(parsed.errorLine) + ": " +
                                                        parsed.error};
            endOfScript();
        } catch (const JobEnd& end) {
            report.error(end.message);
            raise(end.returnCode);
            abandonWork(true);
        } catch (const DatabaseFailure& failure) {
            report.error(databaseFailureLine(failure.code, failure.message));
            raise(ReturnCode::fatal);
            abandonWork(false);
        } catch (const std::exception& e) {
            report.error(std::string("Unexpected failure: ") + e.what());
            raise(ReturnCode::fatal);
            abandonWork(false);
        }
        for (Statement& statement : parsed.statements)
            if (auto* logon = std::get_if<LogonStatement>(&statement.command))
                secureWipe(&logon->password);
        return finish();
    }

private:
    // ---- helpers -----------------------------------------------------------
    void raise(ReturnCode returnCode) { highest = std::max(highest, exitCode(returnCode)); }

    [[noreturn]] void stop(ReturnCode returnCode, const std::string& message) {
        throw JobEnd{returnCode,
                     message + " (statement in line " + std::to_string(currentLine) + ")"};
    }

    // An RDBMS error that fails its statement: an error line.
    void databaseError(int code, const std::string& text) {
        report.error("RDBMS error " + std::to_string(code) + ": " + text);
        notifyDatabaseError(code);
    }

    // One that the job expects and goes past (a DROP TABLE of a table that is
    // not there): reported like FastLoad does, but no error line, and no
    // notify event: the database error event is one that ends the job.
    void databaseNotice(int code, const std::string& text) {
        report.event("RDBMS error " + std::to_string(code) + ": " + text);
    }

    void notifyDatabaseError(int code) {
        if (notify.isOpen()) checkNotify(notify.databaseError(code), fastload::notifyDatabaseError);
    }

    void checkNotify(int32_t status, uint32_t event) {
        if (status != 0)
            stop(ReturnCode::fatal, "The notify exit returned " + std::to_string(status) +
                                        " for event " + std::to_string(event));
    }

    void requireLogon() {
        if (!loggedOn)
            stop(ReturnCode::userError, "Not logged on: this statement needs a LOGON before it");
    }

    // Teradata's limit on object names, in characters: the statement fails
    // with the RDBMS error, as Teradata's parser would refuse it.
    void checkName(const std::string& name, const char* what, const char* statement) {
        if (countCodePoints(name) <= maxNameCharacters) return;
        databaseError(errorNameTooLong, std::string("The ") + what + " name " + quoted(name) +
                                            " is longer than " + std::to_string(maxNameCharacters) +
                                            " characters.");
        stop(ReturnCode::userError, std::string(statement) + " failed");
    }

    void checkTableName(const TableName& name, const char* what, const char* statement) {
        checkName(name.table, what, statement);
        // Teradata's parser takes a reserved word as a name only in quotes.
        if (!name.tableQuoted && isReservedWord(name.table)) {
            databaseError(errorSyntax, "Syntax error: " + quoted(name.table) +
                                           " is a reserved word; a " + what +
                                           " of that name must be written in double quotes.");
            stop(ReturnCode::userError, std::string(statement) + " failed");
        }
        if (!name.database.empty()) checkName(name.database, "database", statement);
    }

    std::string tableName(const TableName& name) const {
        return sqliteTableName(name, currentDatabase);
    }

    bool isLoadTable(const std::string& name) const {
        if (!loading || loadEnded) return false;
        return equalsIgnoreCase(name, target.sqliteName) ||
               equalsIgnoreCase(name, errorTable1.sqliteName) ||
               equalsIgnoreCase(name, errorTable2.sqliteName);
    }

    // Every statement commits its own work as it runs. A dry run (--discard)
    // keeps the whole job in one transaction instead, rolled back at its end.
    void beginWork() {
        if (options.discard && db.inTransaction()) return;
        db.execute("BEGIN IMMEDIATE");
    }

    void commitWork() {
        if (options.discard) return;
        db.execute("COMMIT");
    }

    // A statement that failed: what it did not commit is undone, except in
    // acquisition, whose rows and error rows stay for whoever looks at the
    // paused load (a restart goes back to the last checkpoint anyway).
    void abandonWork(bool keepAcquired) {
        if (!db.inTransaction() || options.discard) return;
        if (keepAcquired && acquiring) {
            try {
                if (load) load->flush();
                db.execute("COMMIT");
                return;
            } catch (const DatabaseFailure&) {
            }
        }
        db.rollback();
    }

    // Another job's paused load owns the table: nothing but DROP TABLE and
    // the restart may touch it.
    void refusePaused(const std::string& name, const char* statement) {
        PauseMark mark;
        if (!catalog.pausedLoadOf(name, &mark)) return;
        databaseError(errorBeingLoaded, "Operation not allowed: " + name + " is being Loaded.");
        stop(ReturnCode::userError, std::string(statement) + " failed");
    }

    int finish() {
        if (options.discard) db.rollback();
        const bool leavesPause = loading && !loadEnded && !options.discard;
        if (inputModule.isOpen()) {
            fastload::InmodRecord* record = inmodRecord();
            const int32_t status = inputModule.call(fastload::inmodJobEnd, record);
            if (status != 0) {
                report.error("The input module returned status " + std::to_string(status) +
                             " at the end of the job");
                raise(ReturnCode::fatal);
            }
        }
        if (notify.isOpen()) {
            const int32_t status = notify.exit(highest);
            if (status != 0) {
                report.error("The notify exit returned " + std::to_string(status) +
                             " for its exit event");
                raise(ReturnCode::fatal);
            }
        }
        db.close();
        report.event("Highest return code encountered = '" + std::to_string(highest) + "'.");
        report.event(leavesPause ? "FastLoad Paused" : "FastLoad Terminated");
        return highest;
    }

    void endOfScript() {
        if (loading && !loadEnded)
            throw JobEnd{ReturnCode::userError,
                         "The script ends without END LOADING: the load of " +
                             quoted(target.sqliteName) + " is paused"};
    }

    fastload::InmodRecord* inmodRecord() {
        if (!record) record = std::make_unique<fastload::InmodRecord>();
        return record.get();
    }

    // ---- statements ------------------------------------------------------
    void execute(const EmptyStatement&) {}

    void execute(const SessionsStatement& s) {
        if (loggedOn) stop(ReturnCode::userError, "SESSIONS must come before LOGON");
        report.event("Sessions: at most " +
                     (s.maximum == 0 ? std::string("*") : std::to_string(s.maximum)) +
                     (s.minimum > 0 ? ", at least " + std::to_string(s.minimum) : std::string()) +
                     "; the stand-in works through one SQLite connection");
    }

    void execute(LogonStatement& s) {
        if (loggedOn) stop(ReturnCode::userError, "LOGON was given before");
        std::string error;
        int code = 0;
        if (!db.open(options.databasePath, false, &error, &code, options.busyTimeoutMs)) {
            report.error(databaseFailureLine(code, error));
            stop(ReturnCode::fatal,
                 "Cannot open the SQLite database " + quoted(options.databasePath) + ": " + error +
                     " (create it with: fastload-sim --db FILE --add-user NAME)");
        }
        Accounts accounts(db);
        PreparedStatement table = db.prepare(
            "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'fastload_sim_accounts'");
        const bool haveAccounts = table.step();
        table.close();
        // FastLoad sends an unquoted password as far as its first special
        // character: such a password is never the account's.
        const bool accepted =
            haveAccounts && !s.unquotedSpecial && accounts.check(s.user, s.password);
        secureWipe(&s.password);
        if (!accepted) {
            if (s.unquotedSpecial)
                report.event(
                    "A password with characters other than letters, digits, _ $ and # must be "
                    "written in double quotes (\"...\", a quote inside doubled)");
            databaseError(errorLogonFailed, "The UserId, Password or Account is invalid.");
            // Nothing of the LOGON text: a password typed where the user goes
            // must not show here.
            stop(ReturnCode::fatal, "Logon failed; accounts are made with: fastload-sim --db " +
                                        options.databasePath + " --add-user NAME");
        }
        beginWork();
        catalog.ensureTables();
        userCharacterSet = accounts.defaultCharacterSet(s.user);
        commitWork();
        loggedOn = true;
        report.event(
            "Logon complete for user " + quoted(s.user) +
            (s.tdpid.empty() ? std::string() : " (tdpid " + quoted(s.tdpid) + " is not used)"));
    }

    void execute(const NotifyStatement& s) {
        if (notifyGiven) stop(ReturnCode::userError, "NOTIFY was given before");
        notifyGiven = true;
        if (s.level == NotifyLevel::off || s.exitName.empty()) {
            report.event(std::string("Notify level ") + levelText(s.level) + ", no notify exit");
            return;
        }
        std::string error;
        if (!notify.open(s.exitName, s.level, s.exitKind, &error))
            stop(ReturnCode::fatal,
                 "Cannot load the notify exit " + quoted(s.exitName) + ": " + error);
        const int32_t status = notify.initialize(s.text);
        if (status != 0) {
            const std::string name = s.exitName;
            notify = NotifyExit();  // it never started: no further events
            stop(ReturnCode::fatal, "The notify exit " + quoted(name) +
                                        " failed to initialise (status " + std::to_string(status) +
                                        ")");
        }
        report.event("Notify exit " + quoted(s.exitName) + " initialised, level " +
                     levelText(s.level));
    }

    // What DROP TABLE and DELETE ask first of the table they remove rows
    // from: a logon, a name that Teradata takes, and no load that uses it.
    std::string tableToEmpty(const TableName& table, const char* statement) {
        requireLogon();
        checkTableName(table, "table", statement);
        const std::string name = tableName(table);
        if (isLoadTable(name))
            stop(ReturnCode::userError, "The table " + quoted(name) + " is being loaded");
        return name;
    }

    // DROP TABLE of a paused load's target ends the load: its staging table
    // and pause mark go with it, and its error tables are tables like any
    // other. An error table of a paused load may be dropped too: scripts
    // that load anew drop them first.
    void dropPausedParts(const std::string& name) {
        PauseMark mark;
        if (!catalog.findPause(name, &mark)) return;
        catalog.dropUnlisted(mark.staging);
        catalog.clearPause(name);
    }

    void execute(const DropTableStatement& s) {
        const std::string name = tableToEmpty(s.table, "DROP TABLE");
        TableDef table;
        if (!catalog.find(name, &table)) {
            // Scripts start with DROP TABLE whether or not the table is there.
            databaseNotice(errorObjectNotFound, "Object " + quoted(name) + " does not exist.");
            return;
        }
        // Said before the rows go, in a line of its own, so that whoever runs
        // the job can tell what it replaces (the job's transaction keeps them
        // until the load is committed). A dry run replaces nothing.
        if (const int64_t rows = options.discard ? 0 : catalog.rowCount(table); rows > 0)
            report.event("Table " + quoted(name) + " holds " + std::to_string(rows) +
                         (rows == 1 ? " row" : " rows") + ", which DROP TABLE removes");
        beginWork();
        dropPausedParts(name);
        catalog.drop(table);
        commitWork();
        report.event("Table " + quoted(name) + " has been dropped");
    }

    void execute(const CreateTableStatement& s) {
        requireLogon();
        checkTableName(s.table, "table", "CREATE TABLE");
        for (const ColumnDef& column : s.columns) checkName(column.name, "column", "CREATE TABLE");
        const std::string name = tableName(s.table);
        if (name.size() >= 7 && equalsIgnoreCase(name.substr(0, 7), "sqlite_"))
            stop(ReturnCode::userError,
                 "The table name " + quoted(name) + " is reserved by SQLite");
        refusePaused(name, "CREATE TABLE");
        if (catalog.nameTaken(name)) {
            databaseError(errorTableExists, "Table " + quoted(name) + " already exists.");
            stop(ReturnCode::userError, "CREATE TABLE failed");
        }
        TableDef table;
        table.sqliteName = name;
        table.database = s.table.database.empty() ? currentDatabase : s.table.database;
        table.name = s.table.table;
        table.kind = s.kind;
        table.indexKind = s.indexKind;
        table.indexColumns = s.indexColumns;
        table.columns = s.columns;
        // A column made without CHARACTER SET takes the user's default.
        for (ColumnDef& column : table.columns)
            if (isTextKind(column.type.kind) && !column.charSetGiven)
                column.charSet = userCharacterSet;
        beginWork();
        catalog.create(table);
        commitWork();
        report.event("Table " + quoted(name) + " has been created");
    }

    void execute(const DatabaseStatement& s) {
        requireLogon();
        checkName(s.name, "database", "DATABASE");
        if (s.name.size() >= 7 && equalsIgnoreCase(s.name.substr(0, 7), "sqlite_"))
            stop(ReturnCode::userError,
                 "The database name " + quoted(s.name) + " is reserved by SQLite");
        currentDatabase = s.name;
        report.event("Default database is now " + quoted(s.name));
    }

    void execute(const DeleteStatement& s) {
        const std::string name = tableToEmpty(s.table, "DELETE");
        refusePaused(name, "DELETE");
        TableDef table;
        if (!catalog.find(name, &table)) {
            databaseError(errorObjectNotFound, "Object " + quoted(name) + " does not exist.");
            stop(ReturnCode::userError, "DELETE failed");
        }
        const int64_t rows = catalog.rowCount(table);
        beginWork();
        catalog.deleteRows(table);
        commitWork();
        report.event(std::to_string(rows) + " rows deleted from " + quoted(name));
    }

    // The record format describes the records that DEFINE lays out: given
    // once, before any DEFINE.
    void execute(const SetRecordStatement&) {
        if (recordFormatGiven) stop(ReturnCode::userError, "SET RECORD was given before");
        if (!fields.empty() || !inmodPath.empty())
            stop(ReturnCode::userError, "SET RECORD must come before DEFINE");
        recordFormatGiven = true;
        report.event("Record format is FORMATTED");
    }

    void execute(const ErrlimitStatement& s) {
        if (inserted)
            stop(ReturnCode::userError, "ERRLIMIT after INSERT has no effect on the load");
        errorLimit = s.limit;
        report.event("Error limit: acquisition stops once the first error table holds " +
                     std::to_string(s.limit) + (s.limit == 1 ? " row" : " rows"));
    }

    void execute(const DefineStatement& s) {
        if (inserted) stop(ReturnCode::userError, "DEFINE after INSERT has no effect on the load");
        for (const FieldDef& f : s.fields) {
            for (const FieldDef& other : fields)
                if (equalsIgnoreCase(other.name, f.name))
                    stop(ReturnCode::userError,
                         "The field " + quoted(f.name) + " is defined twice");
            fields.push_back(f);
        }
        if (!s.inmodPath.empty()) {
            if (!inmodPath.empty()) stop(ReturnCode::userError, "INMOD= was given before");
            inmodPath = s.inmodPath;
            // FastLoad reports the file or input module as open once its
            // DEFINE is processed.
            checkNotify(notify.fileOpen(inmodPath), fastload::notifyFileOpen);
        }
        report.event("Definition of " + std::to_string(fields.size()) + " fields" +
                     (inmodPath.empty() ? std::string() : ", input module " + quoted(inmodPath)));
    }

    // The target of a load is an existing table, not another load's error
    // table, and empty.
    void findLoadTarget(const std::string& name) {
        if (!catalog.find(name, &target)) {
            databaseError(errorObjectNotFound, "Object " + quoted(name) + " does not exist.");
            stop(ReturnCode::userError, "BEGIN LOADING failed");
        }
        if (target.role != "TABLE")
            stop(ReturnCode::userError, quoted(name) + " is an error table of another load");
        if (const int64_t rows = catalog.rowCount(target); rows > 0)
            stop(ReturnCode::userError, "FastLoad loads empty tables only; " + quoted(name) +
                                            " holds " + std::to_string(rows) + " rows");
    }

    TableDef errorTableDef(const TableName& table, const std::string& sqliteName, const char* role,
                           std::vector<ColumnDef> columns) const {
        TableDef def;
        def.sqliteName = sqliteName;
        def.database = table.database.empty() ? currentDatabase : table.database;
        def.name = table.table;
        def.kind = TableKind::multiset;
        def.indexKind = IndexKind::none;
        def.role = role;
        def.columns = std::move(columns);
        return def;
    }

    // The first error table's columns: the error, the field and the record.
    static std::vector<ColumnDef> errorTable1Columns() {
        ColumnDef code{
            "ErrorCode", {TypeKind::integer, 0, 0, 0}, false, CharacterSet::unicode, false};
        ColumnDef field{"ErrorFieldName",
                        {TypeKind::varCharacter, 128, 0, 0},
                        false,
                        CharacterSet::unicode,
                        false};
        ColumnDef parcel{
            "DataParcel", {TypeKind::varByte, 64000, 0, 0}, false, CharacterSet::unicode, false};
        return {code, field, parcel};
    }

    void execute(const BeginLoadingStatement& s) {
        requireLogon();
        if (loading) stop(ReturnCode::userError, "A job has one BEGIN LOADING only");
        checkTableName(s.table, "table", "BEGIN LOADING");
        checkTableName(s.errorTable1, "error table", "BEGIN LOADING");
        checkTableName(s.errorTable2, "error table", "BEGIN LOADING");
        const std::string name = tableName(s.table);
        const std::string name1 = tableName(s.errorTable1);
        const std::string name2 = tableName(s.errorTable2);
        if (equalsIgnoreCase(name1, name2) || equalsIgnoreCase(name1, name) ||
            equalsIgnoreCase(name2, name))
            stop(ReturnCode::userError,
                 "The target and both error tables need three different names");
        if (catalog.findPause(name, &pause)) {
            // The restart: the same table with the same error tables.
            if (!equalsIgnoreCase(pause.errorTable1, name1) ||
                !equalsIgnoreCase(pause.errorTable2, name2))
                refusePaused(name, "BEGIN LOADING");
            restartLoad(s, name);
            return;
        }
        for (const std::string& e : {name1, name2}) refusePaused(e, "BEGIN LOADING");
        findLoadTarget(name);
        for (const std::string& e : {name1, name2})
            if (catalog.nameTaken(e)) {
                databaseError(errorTableExists, "Table " + quoted(e) + " already exists.");
                stop(ReturnCode::userError, "BEGIN LOADING failed");
            }

        errorTable1 = errorTableDef(s.errorTable1, name1, "ERROR1", errorTable1Columns());
        // The second holds the rows whose unique primary index was taken.
        errorTable2 = errorTableDef(s.errorTable2, name2, "ERROR2", target.columns);
        staging = target;
        staging.sqliteName = stagingTableName(name);
        pause = PauseMark();
        pause.target = name;
        pause.errorTable1 = name1;
        pause.errorTable2 = name2;
        pause.staging = staging.sqliteName;
        // Durable at once: a job killed from here on leaves the table paused.
        beginWork();
        catalog.dropUnlisted(staging.sqliteName);
        catalog.create(errorTable1);
        catalog.create(errorTable2);
        catalog.createUnlisted(staging);
        catalog.savePause(pause);
        commitWork();
        startLoading(s);
        report.event("BEGIN LOADING " + quoted(name) + ": error tables " + quoted(name1) + " and " +
                     quoted(name2) + " created" +
                     (s.indicators ? ", records in indicator mode" : ""));
    }

    void startLoading(const BeginLoadingStatement& s) {
        loading = s;
        setStopLeavesPause(!options.discard);
    }

    // A paused load taken up again: its tables as the earlier job left them.
    void restartLoad(const BeginLoadingStatement& s, const std::string& name) {
        auto need = [&](const std::string& table, TableDef* def) {
            if (catalog.find(table, def)) return;
            databaseError(errorObjectNotFound, "Object " + quoted(table) + " does not exist.");
            stop(ReturnCode::userError, "BEGIN LOADING failed: the paused load of " + quoted(name) +
                                            " cannot be restarted");
        };
        need(name, &target);
        need(pause.errorTable1, &errorTable1);
        need(pause.errorTable2, &errorTable2);
        staging = target;
        staging.sqliteName = pause.staging;
        if (!catalog.nameTaken(staging.sqliteName)) {
            beginWork();
            catalog.createUnlisted(staging);
            commitWork();
        }
        restarting = true;
        startLoading(s);
        report.event("BEGIN LOADING " + quoted(name) +
                     ": restarting the paused load, error tables " + quoted(pause.errorTable1) +
                     " and " + quoted(pause.errorTable2));
        report.event("FastLoad RESTARTED");
        if (pause.acquisitionComplete) {
            report.event("Acquisition was complete: END LOADING applies the " +
                         std::to_string(pause.staged) + " rows acquired");
        } else {
            report.event("The last checkpoint was taken at row: " +
                         std::to_string(pause.checkpointRecords));
            report.event("FastLoad will now restart at row: " +
                         std::to_string(pause.checkpointRecords + 1));
        }
    }

    // A restart keeps what the last checkpoint counted and nothing after it.
    void trimToCheckpoint() {
        auto trim = [&](const std::string& table, int64_t rowid) {
            PreparedStatement d =
                db.prepare("DELETE FROM " + quoteIdentifier(table) + " WHERE rowid > ?1");
            d.bindInteger(1, rowid);
            d.run();
        };
        trim(staging.sqliteName, pause.stagedRowid);
        trim(errorTable1.sqliteName, pause.errorRowid1);
        trim(errorTable2.sqliteName, pause.errorRowid2);
    }

    LoadCounts pausedCounts() const {
        LoadCounts c;
        c.read = pause.read;
        c.rejected = pause.rejected;
        c.errorTable1 = pause.errorRows1;
        c.errorTable2 = pause.errorRows2;
        c.inserted = pause.staged;
        c.duplicates = pause.duplicates;
        return c;
    }

    // What a restart would keep: the counts and the last rows so far.
    void notePause(bool acquisitionComplete) {
        const LoadCounts& c = load->counts();
        pause.acquisitionComplete = acquisitionComplete;
        pause.read = c.read;
        pause.rejected = c.rejected;
        pause.errorRows1 = c.errorTable1;
        pause.errorRows2 = c.errorTable2;
        pause.staged = c.inserted;
        pause.duplicates = c.duplicates;
        pause.stagedRowid = catalog.largestRowid(staging.sqliteName);
        pause.errorRowid1 = catalog.largestRowid(errorTable1.sqliteName);
        pause.errorRowid2 = catalog.largestRowid(errorTable2.sqliteName);
        catalog.savePause(pause);
    }

    // INSERT runs the loading phase: the statement is checked against the
    // table and the DEFINE, then every record of the input module is applied.
    void execute(const InsertStatement& s) {
        if (!loading) stop(ReturnCode::userError, "INSERT before BEGIN LOADING");
        if (inserted) stop(ReturnCode::userError, "A load has one INSERT only");
        checkTableName(s.table, "table", "INSERT");
        for (const std::string& column : s.columns) checkName(column, "column", "INSERT");
        const std::string name = tableName(s.table);
        if (!equalsIgnoreCase(name, target.sqliteName))
            stop(ReturnCode::userError, "INSERT names " + quoted(name) + " but BEGIN LOADING " +
                                            quoted(target.sqliteName));
        if (inmodPath.empty())
            stop(ReturnCode::userError, "No input: DEFINE ... INMOD=path is missing");
        std::vector<ColumnSource> sources = columnSources(s);
        RecordLayout layout = recordLayout();
        std::string error;
        if (!(restarting && pause.acquisitionComplete) && !inputModule.open(inmodPath, &error))
            stop(ReturnCode::fatal,
                 "Cannot load the input module " + quoted(inmodPath) + ": " + error);
        // The rows go to the staging table, which has the target's layout
        // and index: END LOADING applies them.
        load = std::make_unique<LoadTarget>(db, staging, errorTable1, errorTable2,
                                            std::move(layout), std::move(sources));
        if (restarting && pause.acquisitionComplete) {
            load->resume(pausedCounts(), pause.staged > 0);
            inserted = true;
            report.event("Phase 1: nothing to read, acquisition was complete before the pause");
            return;
        }
        checkNotify(notify.phase1Begin(target.sqliteName), fastload::notifyPhase1Begin);
        report.event("Phase 1: reading records from the input module " + quoted(inmodPath));
        beginWork();
        acquiring = true;
        if (restarting) {
            trimToCheckpoint();
            load->resume(pausedCounts(), pause.staged > 0);
        }
        readAllRecords();
        notePause(true);
        commitWork();
        acquiring = false;
        inserted = true;
        const LoadCounts& counts = load->counts();
        checkNotify(
            notify.phase1End(counts.read, 0, counts.rejected, counts.read - counts.rejected),
            fastload::notifyPhase1End);
        report.event("Phase 1 complete: " + std::to_string(counts.read) + " records read, " +
                     std::to_string(counts.rejected) + " rejected for their length or layout");
    }

    // A value's FORMAT applies to a date or time column only, gives that
    // column's type if it gives one, and is a format the type can be read by.
    void checkInsertFormat(const FieldDef& from, const ColumnDef& def, const InsertFormat& format) {
        if (!isDateTimeKind(def.type.kind))
            stop(ReturnCode::userError, "The FORMAT of :" + from.name +
                                            " applies to DATE, TIME and TIMESTAMP "
                                            "columns only, not to the " +
                                            typeText(def.type) + " column " + quoted(def.name));
        if (format.typeGiven &&
            (format.type.kind != def.type.kind || format.type.precision != def.type.precision))
            stop(ReturnCode::userError, "The value :" + from.name + " is given as " +
                                            typeText(format.type) + " but the column " +
                                            quoted(def.name) + " is " + typeText(def.type));
        if (const std::string problem = dateTimeFormatProblem(format.text, def.type);
            !problem.empty())
            stop(ReturnCode::userError, "The value :" + from.name + ": " + problem);
    }

    // Which DEFINE field feeds which column, with every column the INSERT
    // leaves out nullable.
    std::vector<ColumnSource> columnSources(const InsertStatement& s) {
        std::vector<std::string> columns = s.columns;
        if (columns.empty())
            for (const ColumnDef& c : target.columns) columns.push_back(c.name);
        if (columns.size() != s.fields.size())
            stop(ReturnCode::userError, "INSERT gives " + std::to_string(s.fields.size()) +
                                            " values for " + std::to_string(columns.size()) +
                                            " columns");
        std::vector<ColumnSource> sources;
        std::vector<bool> given(target.columns.size(), false);
        for (size_t i = 0; i < columns.size(); ++i) {
            const int column = findColumn(target, columns[i]);
            if (column < 0) {
                databaseError(errorColumnNotFound,
                              "Column " + quoted(columns[i]) + " does not exist.");
                stop(ReturnCode::userError, "INSERT failed");
            }
            int field = -1;
            for (size_t f = 0; f < fields.size(); ++f)
                if (equalsIgnoreCase(fields[f].name, s.fields[i])) field = static_cast<int>(f);
            if (field < 0)
                stop(ReturnCode::userError, "The field :" + s.fields[i] + " is not defined");
            const ColumnDef& def = target.columns[static_cast<size_t>(column)];
            if (!isLoadableColumn(def.type.kind))
                stop(ReturnCode::userError, "The column " + quoted(def.name) + " cannot be loaded");
            const FieldDef& from = fields[static_cast<size_t>(field)];
            if (!isLoadablePair(from.type.kind, def.type.kind))
                stop(ReturnCode::userError, "The field :" + from.name + " (" + typeText(from.type) +
                                                ") cannot be loaded into the " +
                                                typeText(def.type) + " column " + quoted(def.name) +
                                                "; define it as CHAR(n) or VARCHAR(n)");
            const InsertFormat& format = s.formats[i];
            if (!format.text.empty()) checkInsertFormat(from, def, format);
            given[static_cast<size_t>(column)] = true;
            sources.push_back({column, field, format.text});
        }
        for (size_t c = 0; c < target.columns.size(); ++c)
            if (target.columns[c].notNull && !given[c]) {
                databaseError(errorNotNullColumnOmitted,
                              "Column " + quoted(target.columns[c].name) +
                                  " is NOT NULL. Give the column a value.");
                stop(ReturnCode::userError, "INSERT failed");
            }
        return sources;
    }

    RecordLayout recordLayout() {
        RecordLayout layout;
        layout.fields = fields;
        layout.indicators = loading->indicators;
        if (layout.minimumLength() > fastload::inmodBodySize)
            stop(ReturnCode::userError, "Records of at least " +
                                            std::to_string(layout.minimumLength()) +
                                            " bytes cannot come through an input module (at most " +
                                            std::to_string(fastload::inmodBodySize) + ")");
        return layout;
    }

    // Calls the input module until its end of input, with checkpoints. A
    // restarted load first asks the input module to go back to the last
    // checkpoint (code 2), as FastLoad does after a restart.
    void readAllRecords() {
        fastload::InmodRecord* rec = inmodRecord();
        int32_t code = fastload::inmodFirstCall;
        if (restarting) {
            rec->status = fastload::inmodClientRestart;
            const int32_t status = inputModule.call(fastload::inmodClientRestart, rec);
            if (status != 0)
                stop(ReturnCode::fatal, "The input module returned status " +
                                            std::to_string(status) +
                                            " when asked to go back to the last checkpoint");
            code = fastload::inmodNextRecord;
        }
        const int64_t limit = errorLimit;
        for (;;) {
            const int32_t status = inputModule.call(code, rec);
            if (status != 0)
                stop(ReturnCode::fatal, "The input module returned status " +
                                            std::to_string(status) + " after " +
                                            std::to_string(load->counts().read) + " records");
            code = fastload::inmodNextRecord;
            if (rec->length == 0) break;
            if (rec->length < 0 || rec->length > fastload::inmodBodySize)
                stop(ReturnCode::fatal, "The input module returned a record of " +
                                            std::to_string(rec->length) + " bytes");
            load->apply(reinterpret_cast<const uint8_t*>(rec->body),
                        static_cast<size_t>(rec->length));
            const LoadCounts& counts = load->counts();
            if (counts.errorTable1 >= limit)
                stop(ReturnCode::fatal, "The error limit of " + std::to_string(limit) +
                                            " rows in the first error table is reached after " +
                                            std::to_string(counts.read) +
                                            " records: the load is paused");
            if (loading->checkpoint > 0 && counts.read % loading->checkpoint == 0)
                checkpoint(counts.read);
        }
        load->flush();
    }

    // The rows so far become durable and are what a restart goes back to.
    void checkpoint(int64_t read) {
        load->flush();
        pause.checkpointRecords = read;
        notePause(false);
        commitWork();
        beginWork();
        const int32_t status = inputModule.call(fastload::inmodCheckpoint, inmodRecord());
        if (status != 0)
            stop(ReturnCode::fatal,
                 "The input module returned status " + std::to_string(status) + " at a checkpoint");
        checkNotify(notify.checkpoint(read), fastload::notifyCheckpoint);
        report.event("Checkpoint at record " + std::to_string(read));
    }

    // The application phase: the acquired rows go into the target in one
    // transaction, with the pause mark's end; until it commits the load
    // stays paused with what it acquired.
    void execute(const EndLoadingStatement&) {
        if (!loading) stop(ReturnCode::userError, "END LOADING without BEGIN LOADING");
        if (loadEnded) stop(ReturnCode::userError, "END LOADING was given before");
        checkNotify(notify.phase2Begin(), fastload::notifyPhase2Begin);
        beginWork();
        holdInApplicationForTests();
        // A restart without INSERT applies what the last checkpoint kept.
        if (restarting && !inserted && !pause.acquisitionComplete) trimToCheckpoint();
        const LoadCounts counts = load         ? load->counts()
                                  : restarting ? pausedCounts()
                                               : LoadCounts();
        catalog.applyStaged(target, staging.sqliteName);
        auto settle = [&](const TableDef& table, int64_t rows) -> std::string {
            // An error table with rows is never dropped.
            if (rows > 0 || loading->noDrop) return "  ---- Table was not dropped";
            catalog.drop(table);
            return "  ---- Table has been dropped";
        };
        const std::string note1 = settle(errorTable1, counts.errorTable1);
        const std::string note2 = settle(errorTable2, counts.errorTable2);
        catalog.clearPause(target.sqliteName);
        commitWork();
        loadEnded = true;
        setStopLeavesPause(false);
        // The end of loading is reported once the rows are in the table: a
        // writer that has its figures may take them as what the table holds,
        // even if this process is killed right after. The notify events
        // come before any line: a reader of this output may stop the job as
        // soon as a line comes. A discarded load keeps no row, in the table
        // or in an error table.
        const int64_t kept = options.discard ? 0 : counts.inserted;
        checkNotify(notify.phase2End(kept), fastload::notifyPhase2End);
        checkNotify(notify.errorTable1(options.discard ? 0 : counts.errorTable1),
                    fastload::notifyErrorTable1);
        checkNotify(notify.errorTable2(options.discard ? 0 : counts.errorTable2),
                    fastload::notifyErrorTable2);
        report.event("END LOADING COMPLETE");
        report.line("     Total Records Read = " + std::to_string(counts.read));
        report.line("     Total Error Table 1 = " + std::to_string(counts.errorTable1) + note1);
        report.line("     Total Error Table 2 = " + std::to_string(counts.errorTable2) + note2);
        report.line("     Total Inserts Applied = " + std::to_string(counts.inserted));
        report.line("     Total Duplicate Rows = " + std::to_string(counts.duplicates));
        if (counts.errorTable1 > 0 || counts.errorTable2 > 0) raise(ReturnCode::warning);
        if (options.discard)
            report.event("--discard: the load was checked and rolled back: " +
                         std::to_string(counts.inserted) + " rows discarded, 0 rows loaded");
        else
            report.event("The load is committed");
    }

    void execute(const LogoffStatement&) {
        report.event("Logging off all sessions");
        loggedOff = true;
    }

    JobOptions options;
    ConsoleReport report;
    // Declared before everything that holds statements of it.
    SqliteDatabase db;
    Catalog catalog{db};
    NotifyExit notify;
    InputModule inputModule;
    std::unique_ptr<fastload::InmodRecord> record;
    std::unique_ptr<LoadTarget> load;

    int highest = 0;
    int currentLine = 0;
    bool loggedOn = false;
    bool acquiring = false;   // in phase 1's transaction
    bool restarting = false;  // this job's BEGIN LOADING took up a paused load
    bool recordFormatGiven = false;
    int64_t errorLimit = 1000000;  // FastLoad's default
    CharacterSet userCharacterSet = CharacterSet::latin;
    bool loggedOff = false;
    bool notifyGiven = false;
    bool inserted = false;
    bool loadEnded = false;
    std::string currentDatabase;
    std::vector<FieldDef> fields;
    std::string inmodPath;
    std::optional<BeginLoadingStatement> loading;
    TableDef target;
    TableDef errorTable1;
    TableDef errorTable2;
    TableDef staging;
    PauseMark pause;
};

Job::Job(JobOptions options, LineSink sink, LineSink errorSink)
    : state(std::make_unique<State>(std::move(options), std::move(sink), std::move(errorSink))) {}

Job::~Job() = default;

int Job::run(std::string script) { return state->run(std::move(script)); }

}  // namespace fastloadsim
