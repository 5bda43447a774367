#pragma once
// Helpers of the stand-in's tests: a scratch database with one account, jobs
// run in this process, records in FastLoad's indicator layout, the fake input
// module's record file, and SQL to read the results back.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fastload-sim/accounts/accounts.h"
#include "fastload-sim/job.h"
#include "fastload-sim/storage/sqlite_database.h"

namespace simtest {

constexpr const char* user = "loader";
constexpr const char* password = "Secret_7";
// Few iterations: the tests log on hundreds of times.
constexpr int testIterations = 64;

inline std::string fakeInmod() { return FAKE_INMOD_PATH; }

// Bytes in lower-case hex.
inline std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

struct JobResult {
    int returnCode = -1;
    std::string output;
    bool contains(const std::string& text) const { return output.find(text) != std::string::npos; }
    // The last line without its "**** hh:mm:ss ", after the line of the
    // highest return code (else "<no closing lines>").
    std::string closing() const {
        if (output.size() < 2) return "<no closing lines>";
        const size_t last = output.rfind('\n', output.size() - 2);
        const size_t before =
            last == std::string::npos ? std::string::npos : output.rfind('\n', last - 1);
        const std::string second = output.substr(last + 1, output.size() - last - 2);
        const std::string first = output.substr(before + 1, last - before - 1);
        if (second.size() < 14 ||
            first.find("Highest return code encountered = '") == std::string::npos)
            return "<no closing lines>";
        return second.substr(14);
    }
};

class Scratch {
public:
    Scratch() {
        qputenv("FAKE_INMOD_DIR", dir.path().toUtf8());
        fastloadsim::SqliteDatabase db;
        std::string error;
        EXPECT_TRUE(db.open(dbPath(), true, &error)) << error;
        fastloadsim::Accounts accounts(db);
        accounts.ensureTable();
        accounts.setPassword(user, password, testIterations);
    }
    std::string dbPath() const { return dir.filePath("load.db").toStdString(); }
    std::string path(const std::string& name) const {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }

    JobResult run(const std::string& script, bool discard = false) const {
        fastloadsim::JobOptions options;
        options.databasePath = dbPath();
        options.discard = discard;
        JobResult result;
        fastloadsim::Job job(options,
                             [&](const std::string& line) { result.output += line + "\n"; });
        result.returnCode = job.run(script);
        return result;
    }

    // Rows as texts, "NULL" for NULL, blobs in hex.
    std::vector<std::vector<std::string>> query(const std::string& sql) const {
        std::vector<std::vector<std::string>> rows;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return {{"cannot open"}};
        }
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
            rows.push_back({std::string("SQL error: ") + sqlite3_errmsg(db)});
        } else {
            while (sqlite3_step(s) == SQLITE_ROW) {
                std::vector<std::string> row;
                for (int i = 0; i < sqlite3_column_count(s); ++i) {
                    const int type = sqlite3_column_type(s, i);
                    if (type == SQLITE_NULL) {
                        row.push_back("NULL");
                    } else if (type == SQLITE_BLOB) {
                        const auto* p =
                            static_cast<const unsigned char*>(sqlite3_column_blob(s, i));
                        std::string hex;
                        char b[3];
                        for (int k = 0; k < sqlite3_column_bytes(s, i); ++k) {
                            std::snprintf(b, sizeof b, "%02X", p[k]);
                            hex += b;
                        }
                        row.push_back(hex);
                    } else {
                        row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                                         static_cast<size_t>(sqlite3_column_bytes(s, i)));
                    }
                }
                rows.push_back(row);
            }
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
        return rows;
    }
    std::string scalar(const std::string& sql) const {
        const auto rows = query(sql);
        return rows.empty() || rows[0].empty() ? "<none>" : rows[0][0];
    }

    // The fake input module's record file; returns its name for the TEXT.
    std::string writeRecords(const std::vector<std::string>& records,
                             const std::string& name = "records.bin") const {
        const std::string file = path(name);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        for (const std::string& r : records) {
            const uint32_t n = r == failRecord() ? 0xFFFFFFFFu : static_cast<uint32_t>(r.size());
            for (int i = 0; i < 4; ++i) out.put(static_cast<char>(n >> (8 * i)));
            if (n != 0xFFFFFFFFu) out.write(r.data(), static_cast<std::streamsize>(r.size()));
        }
        return name;
    }
    // A record that makes the fake input module fail.
    static const std::string& failRecord() {
        static const std::string marker = "\x01<fail here>";
        return marker;
    }
    std::string events(const std::string& recordName = "records.bin") const {
        std::ifstream in(path(recordName) + ".events");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    QTemporaryDir dir;
};

// One record in indicator mode, field by field.
class Record {
public:
    explicit Record(int fields) : indicators(static_cast<size_t>((fields + 7) / 8), '\0') {}
    Record& null(int width) {
        indicators[static_cast<size_t>(index / 8)] |= static_cast<char>(0x80 >> (index % 8));
        body.append(static_cast<size_t>(width), '\0');
        ++index;
        return *this;
    }
    Record& integer(int64_t v, int width) {
        for (int i = 0; i < width; ++i)
            body += static_cast<char>(static_cast<uint64_t>(v) >> (8 * i));
        ++index;
        return *this;
    }
    Record& real(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        return integer(static_cast<int64_t>(bits), 8);
    }
    Record& text(const std::string& t, int width) {
        std::string field = t;
        field.resize(static_cast<size_t>(width), ' ');
        body += field;
        ++index;
        return *this;
    }
    Record& varText(const std::string& t) {
        body += static_cast<char>(t.size() & 0xFF);
        body += static_cast<char>(t.size() >> 8);
        body += t;
        ++index;
        return *this;
    }
    std::string bytes() const { return indicators + body; }
    operator std::string() const { return bytes(); }

private:
    std::string indicators;
    std::string body;
    int index = 0;
};

// "sessions / logon / notify" head of a script whose input is the record
// file `recordFile` (a name from writeRecords).
inline std::string head(const std::string& recordFile = "records.bin") {
    return std::string("sessions * 1;\nlogon tdp/") + user + "," + password +
           ";\nNOTIFY HIGH EXIT " + fakeInmod() + " TEXT \"" + recordFile + "\";\n";
}

// The stand-in as a program: its exit code and what it wrote.
struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// With `extraEnvironment`, name=value pairs that the program gets beside
// this process's environment.
inline ProgramRun program(const QStringList& arguments, const QByteArray& input,
                          const std::vector<std::pair<QString, QString>>& extraEnvironment = {}) {
    QProcess p;
    if (!extraEnvironment.empty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : extraEnvironment) env.insert(name, value);
        p.setProcessEnvironment(env);
    }
    p.start(QStringLiteral(FASTLOAD_SIM_PATH), arguments);
    ProgramRun r;
    if (!p.waitForStarted(10000)) return r;
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) p.kill();
    p.waitForFinished();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

}  // namespace simtest
