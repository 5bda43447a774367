#include "host/main_ui.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

struct Entry {
    int level;
    QString text;
};

class MainUiLog : public ::testing::Test {
protected:
    void SetUp() override {
        MainUI::setLogSink([this](int level, const QString& text) {
            // Deliberately not locked: entries must reach the sink one at a time.
            entries.push_back(Entry{level, text});
        });
    }
    void TearDown() override {
        MainUI::resetLogSink();
        MainUI::setLoggingInsertAnswer(0);
    }
    std::vector<Entry> entries;
};

TEST_F(MainUiLog, EntriesReachTheSinkWithTheirLevel) {
    MainUI::addLog(MainUI::levelError, "e");
    MainUI::addLog(MainUI::levelInfo, "i");
    MainUI::addLog(MainUI::levelWarning, "w");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].level, 1);
    EXPECT_EQ(entries[1].level, 3);
    EXPECT_EQ(entries[2].level, 4);
    EXPECT_EQ(entries[2].text, QStringLiteral("w"));
}

TEST_F(MainUiLog, LoggingInsertLogsAndGivesTheSetAnswer) {
    EXPECT_EQ(MainUI::LoggingInsert(3, nullptr, "first"), 0);
    MainUI::setLoggingInsertAnswer(1);
    EXPECT_EQ(MainUI::LoggingInsert(3, nullptr, "second"), 1);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].text, QStringLiteral("second"));
}

TEST_F(MainUiLog, SeveralThreadsLogWithoutLosingOrMixingEntries) {
    constexpr int threads = 8;
    constexpr int perThread = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t] {
            for (int k = 0; k < perThread; ++k)
                MainUI::addLog(MainUI::levelWarning,
                               QStringLiteral("thread %1 entry %2").arg(t).arg(k));
        });
    for (std::thread& w : workers) w.join();
    ASSERT_EQ(entries.size(), static_cast<size_t>(threads * perThread));
    std::set<QString> distinct;
    for (const Entry& e : entries) distinct.insert(e.text);
    EXPECT_EQ(distinct.size(), entries.size());
}

TEST(MainUi, LevelWords) {
    EXPECT_EQ(MainUI::levelWord(1), QStringLiteral("error"));
    EXPECT_EQ(MainUI::levelWord(3), QStringLiteral("info"));
    EXPECT_EQ(MainUI::levelWord(4), QStringLiteral("warning"));
    EXPECT_EQ(MainUI::levelWord(2), QStringLiteral("log"));
}

TEST(MainUi, DefaultSinkWritesOneBlockPerEntryToStderr) {
    MainUI::resetLogSink();
    ::testing::internal::CaptureStderr();
    MainUI::addLog(MainUI::levelError, "broken");
    MainUI::addLog(MainUI::levelInfo, "two\nlines\n");
    MainUI::addLog(MainUI::levelWarning, QString::fromUtf8("Z\xC3\xBCrich"));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "error: broken\ninfo: two\nlines\nwarning: Z\xC3\xBCrich\n");
}

TEST(MainUi, RandomIdsDiffer) {
    std::set<uint64_t> ids;
    for (int k = 0; k < 1000; ++k) ids.insert(MainUI::getNearUniqueRandomID());
    EXPECT_EQ(ids.size(), 1000u);
}

TEST(MainUi, JobHandleIsMadeOnce) { EXPECT_EQ(MainUI::getJobHandle(), MainUI::getJobHandle()); }

}  // namespace
