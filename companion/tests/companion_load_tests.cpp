// The companion library inside the real stand-in, a child process of this
// test, which plays the writer: it fills the ring while the stand-in loads a
// SQLite file, then reads the statistics the library left in the header.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "companion/tests/load_support.h"
#include "companion/tests/test_ring.h"
#include "platform/process_handle.h"
#include "platform/wait_result.h"

using namespace companiontest;

namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows query(const QString& db, const std::string& sql) {
    Rows rows;
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(db.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(handle);
        return {{"cannot open"}};
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        rows.push_back({std::string("SQL error: ") + sqlite3_errmsg(handle)});
    } else {
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(s); ++i)
                row.push_back(
                    sqlite3_column_type(s, i) == SQLITE_NULL
                        ? "NULL"
                        : std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                                      static_cast<size_t>(sqlite3_column_bytes(s, i))));
            rows.push_back(row);
        }
    }
    sqlite3_finalize(s);
    sqlite3_close(handle);
    return rows;
}

struct StandInRun {
    int exitCode = -1;
    std::string output;
    bool namesGoneBeforeFirstRecord = false;
    bool writerOk = false;
};

class CompanionLoad : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(addAccount(db())) << "fastload-sim --add-user"; }
    QString db() const { return dir.filePath(QStringLiteral("load.db")); }

    // Runs the stand-in on `script` while `fill` writes the ring.
    StandInRun run(TestRing& ring, const std::string& script,
                   const std::function<bool(TestRing&)>& fill) {
        StandInRun result;
        QProcess standIn;
        standIn.setProcessChannelMode(QProcess::MergedChannels);
        standIn.start(QStringLiteral(FASTLOAD_SIM_PATH), standInArguments(db()));
        if (!standIn.waitForStarted(10000)) return result;
        standIn.write(QByteArray::fromStdString(script));
        standIn.closeWriteChannel();
        std::thread writer([&] {
            // The library removes the names as soon as it holds them.
            for (int i = 0; i < 3000 && !namesInDevShm(ring.name()).isEmpty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            result.namesGoneBeforeFirstRecord = namesInDevShm(ring.name()).isEmpty();
            result.writerOk = result.namesGoneBeforeFirstRecord && fill(ring);
        });
        if (!standIn.waitForFinished(60000)) {
            standIn.kill();
            standIn.waitForFinished();
        }
        writer.join();
        result.exitCode = standIn.exitStatus() == QProcess::NormalExit ? standIn.exitCode() : -2;
        result.output = standIn.readAll().toStdString();
        return result;
    }

    QTemporaryDir dir;
};

TEST_F(CompanionLoad, RecordsReachSqliteAndStatisticsReachTheHeader) {
    TestRing ring;
    std::string error;
    ASSERT_TRUE(ring.create(recordSize, 7, &error))
        << error;  // two free slots: the ring wraps again and again

    std::vector<std::string> records;
    for (int64_t id = 1; id <= 25; ++id)
        records.push_back(loadRecord(id, 0.5 * static_cast<double>(id),
                                     ("name " + std::to_string(id)).c_str(),
                                     std::to_string(id).c_str()));
    const int64_t nullsId = 26;
    records.push_back(loadRecord(&nullsId, nullptr, nullptr, nullptr));
    records.push_back(loadRecord(27, -0.25,
                                 "Gr\xC3\xBC\xC3\x9F"
                                 "e \xE6\x9D\xB1",
                                 "0.5"));
    records.push_back(loadRecord(28, 1e3, "", ""));
    records.push_back(loadRecord(3000000000LL, 1, "too large", "1"));  // 2616: BIGINT into INTEGER
    records.push_back(loadRecord(1, 9, "taken key", "1"));             // second error table

    const StandInRun r = run(ring, loadScript(ring.notifyText()), [&](TestRing& w) {
        for (const std::string& record : records)
            if (!w.writeRecord(record)) return false;
        return w.writeEnd();
    });
    ASSERT_TRUE(r.namesGoneBeforeFirstRecord) << namesInDevShm(ring.name()).join(' ').toStdString();
    ASSERT_TRUE(r.writerOk) << r.output;
    ASSERT_EQ(r.exitCode, 4) << r.output;

    const Rows rows = query(
        db(), "SELECT ID, PRICE, NAME, CODE FROM T WHERE ID IN (1, 2, 26, 27, 28) ORDER BY ID");
    const Rows expected = {{"1", "0.5", "name 1", "1   "},
                           {"2", "1.0", "name 2", "2   "},
                           {"26", "NULL", "NULL", "NULL"},
                           {"27", "-0.25",
                            "Gr\xC3\xBC\xC3\x9F"
                            "e \xE6\x9D\xB1",
                            "0.5 "},
                           {"28", "1000.0", "", "    "}};
    EXPECT_EQ(rows, expected) << r.output;
    EXPECT_EQ(query(db(), "SELECT COUNT(*) FROM T"), (Rows{{"28"}}));
    EXPECT_EQ(
        query(db(), "SELECT ErrorCode, ErrorFieldName, length(DataParcel) FROM T_Brevanto_error_1"),
        (Rows{{"2616", "C1", "33"}}));
    EXPECT_EQ(query(db(), "SELECT ID, NAME FROM T_Brevanto_error_2"), (Rows{{"1", "taken key"}}));

    const int64_t statistics[ring::statisticCount] = {30, 0, 0, 30, 28, 1, 1, 4};
    for (int s = 0; s < ring::statisticCount; ++s)
        EXPECT_EQ(ring.statistic(static_cast<ring::Statistic>(s)), statistics[s])
            << "statistic " << s;
    EXPECT_NE(r.output.find("Total Records Read = 30"), std::string::npos) << r.output;
}

// With EXIT64 the stand-in sends its counts in the events "with 64"; the
// companion takes them there.
TEST_F(CompanionLoad, UnderExit64TheStatisticsComeInTheEventsWith64) {
    TestRing ring;
    std::string error;
    ASSERT_TRUE(ring.create(recordSize, 7, &error)) << error;
    std::string script = loadScript(ring.notifyText());
    script.replace(script.find("HIGH EXIT "), 10, "HIGH EXIT64 ");
    const StandInRun r = run(ring, script, [&](TestRing& w) {
        for (int64_t id = 1; id <= 9; ++id)
            if (!w.writeRecord(loadRecord(id, 1.0, "n", "c"))) return false;
        return w.writeEnd();
    });
    ASSERT_TRUE(r.writerOk) << r.output;
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const int64_t statistics[ring::statisticCount] = {9, 0, 0, 9, 9, 0, 0, 0};
    for (int s = 0; s < ring::statisticCount; ++s)
        EXPECT_EQ(ring.statistic(static_cast<ring::Statistic>(s)), statistics[s])
            << "statistic " << s;
}

TEST_F(CompanionLoad, ARecordOfAnotherLengthIsAnErrorOfThatRecord) {
    TestRing ring;
    std::string error;
    // The ring's records are one byte longer than the DEFINE layout.
    ASSERT_TRUE(ring.create(recordSize + 1, 7, &error)) << error;
    const StandInRun r = run(ring, loadScript(ring.notifyText()), [&](TestRing& w) {
        for (int64_t id = 1; id <= 3; ++id)
            if (!w.writeRecord(loadRecord(id, 1, "x", "1") + "!")) return false;
        return w.writeEnd();
    });
    ASSERT_TRUE(r.writerOk) << r.output;
    EXPECT_EQ(r.exitCode, 4) << r.output;
    EXPECT_EQ(query(db(), "SELECT COUNT(*) FROM T"), (Rows{{"0"}}));
    EXPECT_EQ(
        query(
            db(),
            "SELECT ErrorCode, ErrorFieldName, length(DataParcel) FROM T_Brevanto_error_1 LIMIT 1"),
        (Rows{{"2673", "NULL", "34"}}));
    const int64_t statistics[ring::statisticCount] = {3, 0, 3, 0, 0, 3, 0, 4};
    for (int s = 0; s < ring::statisticCount; ++s)
        EXPECT_EQ(ring.statistic(static_cast<ring::Statistic>(s)), statistics[s])
            << "statistic " << s;
}

TEST_F(CompanionLoad, ABadSlotEndsTheJobWith12AndStoresNothing) {
    TestRing ring;
    std::string error;
    ASSERT_TRUE(ring.create(recordSize, 7, &error)) << error;
    const StandInRun r = run(ring, loadScript(ring.notifyText()), [&](TestRing& w) {
        return w.writeRecord(loadRecord(1, 1, "x", "1")) && w.writeSlot(0x41, std::string());
    });
    ASSERT_TRUE(r.writerOk) << r.output;
    EXPECT_EQ(r.exitCode, 12) << r.output;
    EXPECT_NE(r.output.find("unknown kind 65"), std::string::npos) << r.output;
    // As FastLoad leaves it: the job dropped and made T, then paused its load.
    EXPECT_EQ(query(db(), "SELECT COUNT(*) FROM T"), (Rows{{"0"}}));
    EXPECT_EQ(query(db(), "SELECT COUNT(*) FROM fastload_sim_paused WHERE sqlite_name = 'T'"),
              (Rows{{"1"}}));
    EXPECT_EQ(ring.statistic(ring::highestReturnCode), 12);
    EXPECT_EQ(ring.statistic(ring::recordsRead), -1) << "phase 1 never ended";
}

// The writer is a child process that is killed in the middle of the load:
// the library notices that its host is gone, the stand-in ends with 12, and
// the database keeps what an earlier job loaded.
TEST_F(CompanionLoad, TheLibraryGivesUpWhenItsWriterDies) {
    {
        TestRing ring;
        std::string error;
        ASSERT_TRUE(ring.create(recordSize, 7, &error)) << error;
        const StandInRun first = run(ring, loadScript(ring.notifyText()), [](TestRing& w) {
            return w.writeRecord(loadRecord(1, 1, "kept", "1")) &&
                   w.writeRecord(loadRecord(2, 2, "kept", "2")) && w.writeEnd();
        });
        ASSERT_EQ(first.exitCode, 0) << first.output;
    }
    const Rows before = query(db(), "SELECT * FROM T ORDER BY ID");
    ASSERT_EQ(before.size(), 2u);

    const QString output = dir.filePath(QStringLiteral("stand-in.txt"));
    QProcess writer;
    writer.start(QCoreApplication::applicationFilePath(), {"--writer-child", db(), output});
    ASSERT_TRUE(writer.waitForStarted(10000));
    QByteArray said;
    while (!said.contains("READY\n") && writer.waitForReadyRead(30000))
        said += writer.readAllStandardOutput();
    ASSERT_TRUE(said.contains("READY\n")) << said.toStdString();

    const int pidAt = said.indexOf("PID ") + 4;
    const int64_t standInPid = said.mid(pidAt, said.indexOf('\n', pidAt) - pidAt).toLongLong();
    const int nameAt = said.indexOf("NAME ") + 5;
    const std::string ringName =
        said.mid(nameAt, said.indexOf('\n', nameAt) - nameAt).toStdString();
    platform::ProcessHandle standIn;
    std::string error;
    ASSERT_TRUE(standIn.openPid(standInPid, &error)) << error;

    writer.kill();  // SIGKILL: nothing of the writer runs any more
    ASSERT_TRUE(writer.waitForFinished(10000));

    const platform::WaitResult ended = standIn.wait(30000);
    if (ended != platform::WaitResult::signalled)
        QProcess::execute(QStringLiteral("kill"), {"-9", QString::number(standInPid)});
    ASSERT_EQ(ended, platform::WaitResult::signalled)
        << "the stand-in is still waiting for records";

    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string report = file.readAll().toStdString();
    EXPECT_NE(report.find("has ended"), std::string::npos) << report;
    EXPECT_NE(report.find("Highest return code encountered = '12'."), std::string::npos) << report;
    // The dead job had dropped and made T again; its load is paused, none of its rows in T.
    EXPECT_EQ(query(db(), "SELECT COUNT(*) FROM T"), (Rows{{"0"}}));
    EXPECT_EQ(query(db(), "SELECT COUNT(*) FROM fastload_sim_paused WHERE sqlite_name = 'T'"),
              (Rows{{"1"}}));
    EXPECT_TRUE(namesInDevShm(ringName).isEmpty())
        << namesInDevShm(ringName).join(' ').toStdString();
}

}  // namespace
