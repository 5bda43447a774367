#pragma once
// What the companion's load tests share with their writer child process: the
// script, records in the indicator layout, and running the stand-in.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstring>
#include <string>

namespace companiontest {

constexpr const char* loadUser = "loader";
constexpr const char* loadPassword = "Ring-Pass-5";

// The table and layout of every load here: 1 indicator byte, then
// C1 BIGINT, C2 FLOAT, C3 CHAR(12), C4 CHAR(4) = 33 bytes.
constexpr uint32_t recordSize = 33;

inline std::string loadScript(
    const std::string& notifyText,
    const std::string& defineFields = "C1(BIGINT),C2(FLOAT),C3(CHAR(12)),C4(CHAR(4))") {
    const std::string companion = COMPANION_PATH;
    return std::string("sessions * 1;\nlogon tdp/") + loadUser + ",\"" + loadPassword + "\";\n" +
           "NOTIFY HIGH EXIT " + companion + " TEXT \"" + notifyText + "\";\n" +
           "DROP TABLE T_Brevanto_error_1;\nDROP TABLE T_Brevanto_error_2;\nDROP TABLE T;\n"
           "CREATE MULTISET TABLE T, NO FALLBACK (ID INTEGER NOT NULL, PRICE FLOAT, NAME "
           "VARCHAR(12) CHARACTER SET "
           "UNICODE, CODE CHAR(4)) UNIQUE PRIMARY INDEX (ID);\n"
           "set record formatted trim trailing;\n"
           "define " +
           defineFields + " inmod=" + companion + ";\n" +
           "begin loading T errorfiles T_Brevanto_error_1, T_Brevanto_error_2 NODROP INDICATORS;\n"
           "insert into T (\"ID\",\"PRICE\",\"NAME\",\"CODE\") values (:C1,:C2,:C3,:C4);\n"
           "end loading;\nlogoff;\n";
}

// A record of the layout above; a null field is given as nullptr.
inline std::string loadRecord(const int64_t* id, const double* price, const char* name,
                              const char* code) {
    std::string r(1, '\0');
    auto bytes = [&](const void* p, size_t n) { r.append(static_cast<const char*>(p), n); };
    auto text = [&](const char* t, size_t width) {
        std::string field = t != nullptr ? t : "";
        field.resize(width, ' ');
        r += field;
    };
    const int64_t zero = 0;
    if (id == nullptr) r[0] |= static_cast<char>(0x80);
    bytes(id != nullptr ? id : &zero, 8);
    if (price == nullptr) r[0] |= 0x40;
    bytes(price != nullptr ? static_cast<const void*>(price) : &zero, 8);
    if (name == nullptr) r[0] |= 0x20;
    text(name, 12);
    if (code == nullptr) r[0] |= 0x10;
    text(code, 4);
    return r;
}

inline std::string loadRecord(int64_t id, double price, const char* name, const char* code) {
    return loadRecord(&id, &price, name, code);
}

inline QStringList standInArguments(const QString& db) {
    return {"-i", "UTF8", "-c", "UTF8", "--db", db};
}

inline bool addAccount(const QString& db) {
    QProcess p;
    p.start(QStringLiteral(FASTLOAD_SIM_PATH), {"--db", db, "--add-user", loadUser});
    if (!p.waitForStarted(10000)) return false;
    p.write(QByteArray(loadPassword) + "\n");
    p.closeWriteChannel();
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace companiontest
