#pragma once
// End-to-end helpers: run our programs as child processes, make action files
// and accounts, and read SQLite back with SQL.
#include <sqlite3.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <string>
#include <vector>

namespace e2e {

inline QString binary(const char* name) { return QStringLiteral(BREVANTO_BIN_DIR "/") + QString::fromUtf8(name); }

struct Result {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
};

inline Result run(const QString& program, const QStringList& args, const QByteArray& input = QByteArray(),
                  int timeoutMs = 120000) {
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
        const Result r = run(binary("fastload-sim"), {"--db", db(), "--add-user", user}, password + "\n");
        return r.exitCode == 0;
    }

    // An action element aimed at fastload-sim and this workspace's database;
    // the password is written in clear (ep='0').
    QString action(const QByteArray& attributes, const QByteArray& children = QByteArray()) {
        const QByteArray xml = "<TeradataWriter fastLoadPath='" + binary("fastload-sim").toUtf8() +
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
    if (sqlite3_open_v2(db.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(handle);
        return rows;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const unsigned char* text = sqlite3_column_text(stmt, i);
                row.push_back(sqlite3_column_type(stmt, i) == SQLITE_NULL ? "NULL"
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

// Names of ours that appeared since `before` and are still there. Other test
// programs may make and remove rings meanwhile, so a name only counts when it
// outlives a grace period in which any honest owner has removed it.
inline QStringList leftoversSince(const QStringList& before) {
    QStringList left;
    for (int attempt = 0; attempt < 20; ++attempt) {
        left.clear();
        for (const QString& name : oursInDevShm())
            if (!before.contains(name)) left << name;
        if (left.isEmpty()) break;
        QThread::msleep(100);
    }
    return left;
}

}  // namespace e2e
