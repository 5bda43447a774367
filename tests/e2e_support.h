#pragma once
// End-to-end helpers: run our programs as child processes, make action files
// and accounts, and read SQLite back with SQL.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <ostream>
#include <string>
#include <vector>

// Readable failure output for lists of names.
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[' << list.join(' ').toStdString() << ']';
}

namespace e2e {

inline QString binary(const char* name) {
    return QStringLiteral(BREVANTO_BIN_DIR "/") + QString::fromUtf8(name);
}

struct Result {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
};

inline Result run(const QString& program, const QStringList& args,
                  const QByteArray& input = QByteArray(), int timeoutMs = 120000) {
    QProcess p;
    p.start(program, args);
    Result r;
    if (!p.waitForStarted(10000)) return r;
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
    }
    r.exitCode = p.exitCode();
    r.crashed = p.exitStatus() == QProcess::CrashExit;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// A program's output or a file as lines, without the empty one after the
// last line end.
inline QList<QByteArray> linesOf(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

inline int linesStartingWith(const QByteArray& text, const QByteArray& prefix) {
    int n = 0;
    for (const QByteArray& line : linesOf(text)) n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A scratch folder with a database that has one account.
class Workspace {
public:
    QTemporaryDir dir;
    QString db() const { return dir.filePath(QStringLiteral("load.db")); }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    bool addUser(const QString& user, const QByteArray& password) {
        const Result r =
            run(binary("fastload-sim"), {"--db", db(), "--add-user", user}, password + "\n");
        return r.exitCode == 0;
    }

    // An action element aimed at fastload-sim and this workspace's database;
    // the password is written in clear (ep='0').
    QString action(const QByteArray& attributes, const QByteArray& children = QByteArray()) {
        const QByteArray xml =
            "<TeradataWriter fastLoadPath='" + binary("fastload-sim").toUtf8() +
            "' flOptions='--db " + db().toUtf8() + "' ep='0' " + attributes +
            (children.isEmpty() ? QByteArray("/>") : ">" + children + "</TeradataWriter>");
        const QString file = path("action.xml");
        writeFile(file, xml);
        return file;
    }
};

// Rows of a query as texts; NULL reads as "NULL".
inline std::vector<std::vector<std::string>> query(const QString& db, const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(db.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(handle);
        return rows;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const unsigned char* text = sqlite3_column_text(stmt, i);
                row.push_back(sqlite3_column_type(stmt, i) == SQLITE_NULL
                                  ? "NULL"
                                  : reinterpret_cast<const char*>(text));
            }
            rows.push_back(row);
        }
    } else {
        rows.push_back({std::string("SQL error: ") + sqlite3_errmsg(handle)});
    }
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
    return rows;
}

inline std::string scalar(const QString& db, const std::string& sql) {
    const auto rows = query(db, sql);
    return rows.empty() || rows[0].empty() ? std::string("<none>") : rows[0][0];
}

// Names of ours in /dev/shm (mappings and named semaphores).
inline QStringList oursInDevShm() {
    QStringList found;
    for (const QString& name : QDir(QStringLiteral("/dev/shm")).entryList(QDir::Files))
        if (name.contains(QStringLiteral("BrevantoTeradata"))) found << name;
    return found;
}

// A console's ring names carry their maker ("BrevantoTeradata_<id>_<idx>_
// <pid>-<start>", the start in clock ticks as /proc/<pid>/stat gives it). A
// name whose maker still runs is that run's own (another test program's load
// may run beside this one), and a name without a maker is no console's: only
// the names of an ended maker are left behind.
inline bool madeByEndedProcess(const QString& name) {
    static const QString marker = QStringLiteral("BrevantoTeradata_");
    const qsizetype at = name.indexOf(marker);
    if (at < 0) return false;
    // id, index, then "<pid>-<start>", then nothing or a counter's suffix.
    const QStringList parts = name.mid(at + marker.size()).split(QLatin1Char('_'));
    if (parts.size() < 3) return false;
    const QStringList maker = parts.at(2).split(QLatin1Char('-'));
    bool pidOk = false;
    bool startOk = false;
    const qint64 pid = maker.value(0).toLongLong(&pidOk);
    maker.value(1).toULongLong(&startOk);
    if (maker.size() != 2 || !pidOk || !startOk || pid <= 0) return false;
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return true;
    // After the command's ')': the state, then the start time as field 22.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 20 || fields.at(0) == "Z") return true;
    return fields.at(19) != maker.at(1).toUtf8();
}

// Names of a console's ring that appeared since `before` and are still there.
// Other test programs may make and remove rings meanwhile, so a name only
// counts when its maker has ended and it outlives a grace period in which
// any honest janitor has removed it.
inline QStringList leftoversSince(const QStringList& before) {
    QStringList left;
    for (int attempt = 0; attempt < 20; ++attempt) {
        left.clear();
        for (const QString& name : oursInDevShm())
            if (!before.contains(name) && madeByEndedProcess(name)) left << name;
        if (left.isEmpty()) break;
        QThread::msleep(100);
    }
    return left;
}

}  // namespace e2e

// ---- Faults: processes, /proc and the state of a database ----------------
#include <signal.h>
#include <sys/types.h>

#include <QElapsedTimer>
#include <functional>

namespace e2e {

// Polls `done` every few milliseconds for up to `timeoutMs`.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (done()) return true;
        if (clock.elapsed() >= timeoutMs) return false;
        QThread::msleep(5);
    }
}

// Ids of the live processes whose parent is `parent` (zombies left out).
// The kernel's list of each thread's children comes first: it is quick
// enough to catch a FastLoad stand-in that lives some milliseconds, where a
// scan of every process in /proc can take longer than that on a busy machine.
inline std::vector<qint64> childrenOf(qint64 parent) {
    std::vector<qint64> found;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(parent);
    bool listed = false;
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks + QStringLiteral("/") + tid + QStringLiteral("/children"));
        if (!children.open(QIODevice::ReadOnly)) continue;
        listed = true;
        for (const QByteArray& word : children.readAll().split(' ')) {
            bool isPid = false;
            const qint64 pid = word.trimmed().toLongLong(&isPid);
            if (!isPid) continue;
            const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
            const int close = stat.lastIndexOf(')');
            if (close >= 0 && stat.mid(close + 2, 1) != "Z") found.push_back(pid);
        }
    }
    if (listed) return found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid) continue;
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        // "pid (comm) state ppid ...": the name may hold blanks and parentheses.
        const int close = stat.lastIndexOf(')');
        if (close < 0) continue;
        const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
        if (rest.size() < 2 || rest[0] == "Z") continue;
        if (rest[1].toLongLong() == parent) found.push_back(pid);
    }
    return found;
}

// Command lines of the processes that mention `marker` (a path unique to one
// test), as pgrep -f sees them; never the caller itself.
inline QStringList processesMentioning(const QString& marker) {
    const Result r =
        run(QStringLiteral("pgrep"), {QStringLiteral("-af"), QStringLiteral("--"), marker});
    QStringList lines;
    for (const QByteArray& line : r.out.split('\n'))
        if (!line.trimmed().isEmpty()) lines << QString::fromUtf8(line);
    return lines;
}

// The ring mappings that a process has mapped ("BrevantoTeradata_<id>_<idx>").
inline QStringList ringsMappedBy(qint64 pid) {
    QStringList names;
    const QByteArray maps = readFile(QStringLiteral("/proc/%1/maps").arg(pid));
    const QByteArray mark = "/dev/shm/BrevantoTeradata_";
    for (const QByteArray& line : maps.split('\n')) {
        const int at = line.indexOf(mark);
        if (at < 0) continue;
        const QByteArray name = line.mid(at + 9).split(' ').first();
        if (!names.contains(QString::fromUtf8(name))) names << QString::fromUtf8(name);
    }
    return names;
}

// Every /dev/shm entry that belongs to one ring: the mapping and the two
// counters' event and lock semaphores.
inline QStringList devShmNamesOfRing(const QString& mappingName) {
    QStringList names{mappingName};
    for (const char* side : {"S_", "D_"})
        for (const char* part : {"_Event", "_Mut"})
            names << QStringLiteral("sem.Global.") + QLatin1String(side) + mappingName +
                         QLatin1String(part);
    return names;
}

inline QStringList stillInDevShm(const QStringList& names) {
    QStringList left;
    for (const QString& name : names)
        if (QFile::exists(QStringLiteral("/dev/shm/") + name)) left << name;
    return left;
}

// What a load could have changed, as one text: every table with its rows in
// key order. Two states compare equal when nothing was loaded in between.
inline std::string databaseState(const QString& db) {
    std::string state;
    for (const auto& table :
         query(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        state += table[0] + ":";
        for (const auto& row : query(db, "SELECT * FROM \"" + table[0] + "\" ORDER BY 1")) {
            state += " [";
            for (const auto& v : row) state += v + "|";
            state += "]";
        }
        state += "\n";
    }
    return state;
}

// ---- What a run left of its table, and what it said it left ----------------

// FastLoad keeps what each statement did: after a failure or a stop the
// table is as it was, gone, empty, paused (the stand-in marks it in its
// table fastload_sim_paused) or loaded.
enum class TableHeld : unsigned { asBefore = 1, gone = 2, empty = 4, paused = 8, loaded = 16 };
inline unsigned operator|(TableHeld a, TableHeld b) {
    return static_cast<unsigned>(a) | static_cast<unsigned>(b);
}

inline const char* heldName(TableHeld h) {
    switch (h) {
        case TableHeld::asBefore:
            return "as it was";
        case TableHeld::gone:
            return "gone";
        case TableHeld::empty:
            return "empty";
        case TableHeld::paused:
            return "paused";
        case TableHeld::loaded:
            return "loaded";
    }
    return "?";
}

// What the stand-in's SQLite file holds of `table`; `rowsBefore` its rows
// before the run ("<none>" when it did not exist).
inline TableHeld tableHeld(const QString& db, const std::string& table,
                           const std::string& rowsBefore) {
    // A job killed in a transaction leaves a hot journal, which only a
    // connection that may write rolls back: read-only ones would see the
    // half-done pages or fail.
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(db.toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE, nullptr) ==
        SQLITE_OK) {
        sqlite3_busy_timeout(handle, 5000);
        sqlite3_exec(handle, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    sqlite3_close(handle);
    const bool pausedMark =
        scalar(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'fastload_sim_paused'") == "1";
    // A count, not an error of a file that the stand-in holds locked.
    const std::string paused =
        pausedMark ? scalar(db, "SELECT COUNT(*) FROM fastload_sim_paused WHERE sqlite_name = '" +
                                    table + "'")
                   : "0";
    if (!paused.empty() && paused.find_first_not_of("0123456789") == std::string::npos &&
        paused != "0")
        return TableHeld::paused;
    if (scalar(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = '" + table +
                       "' COLLATE NOCASE") == "0")
        return rowsBefore == "<none>" ? TableHeld::asBefore : TableHeld::gone;
    const std::string rows = scalar(db, "SELECT COUNT(*) FROM \"" + table + "\"");
    if (rows == rowsBefore) return TableHeld::asBefore;
    return rows == "0" ? TableHeld::empty : TableHeld::loaded;
}

// The states the console's closing lines in `err` allow; 0 when they say none.
inline unsigned tableSaid(const QString& err) {
    if (err.contains(QLatin1String("\" is in a state that is not known: it is "))) {
        const QString rest = err.mid(err.indexOf(QLatin1String("not known: it is ")));
        const QString states = rest.left(rest.indexOf(QLatin1String(", as FastLoad")));
        unsigned said = 0;
        if (states.contains(QLatin1String("as it was"))) said |= unsigned(TableHeld::asBefore);
        if (states.contains(QLatin1String("gone"))) said |= unsigned(TableHeld::gone);
        if (states.contains(QLatin1String("empty"))) said |= unsigned(TableHeld::empty);
        if (states.contains(QLatin1String("paused"))) said |= unsigned(TableHeld::paused);
        return said;
    }
    // Whether the rows got there is not known: loaded or paused.
    if (err.contains(QLatin1String("is not known: FastLoad had read them all")) ||
        err.contains(QLatin1String("FastLoad: whether the rows of this run are in the table")))
        return TableHeld::loaded | TableHeld::paused;
    if (err.contains(QLatin1String("\" is paused: it cannot be read")))
        return unsigned(TableHeld::paused);
    if (err.contains(QLatin1String("by this run's script and is gone")))
        return unsigned(TableHeld::gone);
    if (err.contains(QLatin1String("by this run's script and is empty")))
        return unsigned(TableHeld::empty);
    if (err.contains(QLatin1String("was left as it was"))) return unsigned(TableHeld::asBefore);
    // The console's words, then the writer's.
    if (err.contains(QLatin1String("FastLoad had ended its loading")) ||
        err.contains(QLatin1String("loaded into the table")) ||
        err.contains(QLatin1String("FastLoad had reached the end of loading")) ||
        (err.contains(QLatin1String("Records Loaded=")) &&
         !err.contains(QLatin1String("Records Loaded=-1"))))
        return unsigned(TableHeld::loaded);
    return 0;
}

// The run said what the table holds: the state it holds is one it named.
inline ::testing::AssertionResult saidAsHeld(const QString& err, TableHeld held) {
    const unsigned said = tableSaid(err);
    if (said & static_cast<unsigned>(held)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the table is " << heldName(held) << ", the run said (" << said << "):\n"
           << err.toStdString();
}

}  // namespace e2e
