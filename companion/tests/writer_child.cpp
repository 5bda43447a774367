#include "companion/tests/writer_child.h"

#include <QCoreApplication>
#include <QProcess>
#include <chrono>
#include <cstdio>
#include <thread>

#include "companion/tests/load_support.h"
#include "companion/tests/test_ring.h"

namespace companiontest {

int writerChild(int argc, char** argv) {
    if (argc < 4) return 2;
    QCoreApplication app(argc, argv);
    const QString db = QString::fromLocal8Bit(argv[2]);
    const QString output = QString::fromLocal8Bit(argv[3]);
    TestRing ring;
    std::string error;
    if (!ring.create(recordSize, 7, &error)) {
        std::printf("FAILED %s\n", error.c_str());
        return 3;
    }
    // The stand-in outlives this process: its report goes to a file.
    QProcess standIn;
    standIn.setProcessChannelMode(QProcess::MergedChannels);
    standIn.setStandardOutputFile(output);
    standIn.start(QStringLiteral(FASTLOAD_SIM_PATH), standInArguments(db));
    if (!standIn.waitForStarted(10000)) return 4;
    standIn.write(QByteArray::fromStdString(loadScript(ring.notifyText())));
    standIn.closeWriteChannel();
    standIn.waitForBytesWritten(10000);
    std::printf("PID %lld\nNAME %s\n", static_cast<long long>(standIn.processId()),
                ring.name().c_str());
    std::fflush(stdout);

    // Records only once the companion holds the ring (its names are gone).
    for (int i = 0; i < 3000 && !namesInDevShm(ring.name()).isEmpty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!namesInDevShm(ring.name()).isEmpty()) return 5;
    for (int64_t id = 100; id < 103; ++id)
        if (!ring.writeRecord(loadRecord(id, 1.5, "from child", "1"))) return 6;
    std::printf("READY\n");
    std::fflush(stdout);
    // Killed here; the wait is only a bound.
    std::this_thread::sleep_for(std::chrono::seconds(120));
    return 7;
}

}  // namespace companiontest
