// abort from another thread while the host's worker thread waits on a full
// ring, with a FastLoad that takes no record: the worker wakes, the run ends,
// FastLoad is killed and the ring goes. The same on every platform.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/process_handle.h"
#include "tests/e2e_support.h"
#include "writer/teradata_writer_test_peer.h"
#include "writer/tests/run_support.h"

using namespace testing_support;

namespace {

// Counts from the worker thread, read by the stopping thread.
class CountingSink : public RowSink {
public:
    std::atomic<int> rows{0};
    void rowReady(const OneRow&) override { rows.fetch_add(1); }
};

class AbortOnAFullRing : public ::testing::Test {
protected:
    LogCapture log;
    GlobalParameters gp;
    CountingSink sink;
    QTemporaryDir dir;
    QString pidFile = dir.filePath(QStringLiteral("fastload.pid"));

    // One text column of 200000 bytes: a ring of 11 slots, of which the writer
    // may fill 6 before the reader gives any back.
    std::unique_ptr<TeradataWriter> stalledWriter() {
        return makeWriter("<TeradataWriter tableName='T' maxStringLength='200000' fastLoadPath='" +
                              QDir::toNativeSeparators(e2e::binary("stalled_fastload")).toUtf8() +
                              "' flOptions='--pid-file &quot;" +
                              QDir::toNativeSeparators(pidFile).toUtf8() + "&quot;'/>",
                          &gp);
    }

    int64_t fastLoadPid() { return e2e::readFile(pidFile).trimmed().toLongLong(); }
};

TEST_F(AbortOnAFullRing, WakesTheWaitingWorkerAndEndsEverything) {
    const std::vector<Column> columns = {{"TXT", Kind::text}};
    VectorSource source;
    for (int i = 0; i < 50; ++i)
        source.rows.push_back(makeRow(columns, {Value::str(QString::number(i))}));
    auto writer = stalledWriter();
    writer->connectInputPin(0, &source);
    writer->connectOutputPin(0, &sink);
    writer->setRunFunction();

    std::mutex closeGate;
    bool closing = false;
    std::thread stopper([&] {
        // Six records take every free slot; then the worker waits for the
        // seventh slot, which only FastLoad could give back.
        e2e::waitUntil([&] { return sink.rows.load() == 6 && QFile::exists(pidFile); }, 60000);
        QThread::msleep(300);
        gp.runState = GlobalParameters::runStateStopping;
        std::lock_guard<std::mutex> lock(closeGate);
        if (!closing) writer->abort();
    });
    if (!writer->open())
        while (gp.runState.load() == GlobalParameters::runStateRunning &&
               !writer->callRunFunction()) {
        }
    {
        std::lock_guard<std::mutex> lock(closeGate);
        closing = true;
    }
    stopper.join();
    writer->close();

    EXPECT_EQ(sink.rows.load(), 6) << log.joined().toStdString();
    EXPECT_FALSE(log.contains(3, QStringLiteral("FastLoading"))) << "a stopped run has no report";
    EXPECT_FALSE(TeradataWriterTestPeer(*writer).fastLoad().hasProcess());
    EXPECT_FALSE(TeradataWriterTestPeer(*writer).fastLoad().hasReader());
    EXPECT_EQ(TeradataWriterTestPeer(*writer).recordSink().ringStart, nullptr);
    const int64_t pid = fastLoadPid();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(e2e::waitUntil([&] { return !platform::processExists(pid); }, 10000))
        << "FastLoad " << pid << " still runs";
}

}  // namespace
