// Records per second from host rows through the TeradataWriter, the shared
// ring and the companion library, for three row shapes, beside the same rows
// sent as CSV text through a pipe to a child process that parses them. The
// writer runs in this process on a tiny host (a source that hands out rows,
// a sink that drops the output rows), so that no CSV parsing of a console
// host comes into its figures. Two FastLoads take the records: the FastLoad
// stand-in with --discard (every record converted and inserted into SQLite,
// then rolled back) and a drain that drops them (the transport alone).
//
// The worker thread's heap allocations are counted from the end of the
// warm-up on, and the writer's kernel waits and signals are read at the end
// of input.
//
// Usage: writer_bench [--seconds S] [--repeat R] [--rows N] [--pool N]
//                     [--shapes a,b] [--targets drain,discard,csv]
//   --rows N runs exactly N rows per run (for system call counts);
//   --pool N hands out N distinct rows in turn (default 1024).
// Output: a table, and lines "RESULT <key> <value>" for the report script.
#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_rows.h"
#include "bench/csv_pipe.h"
#include "bench/drain_fastload.h"
#include "bench/heap_counter.h"
#include "host/global_parameters.h"
#include "host/main_ui.h"
#include "host/row_pins.h"
#include "transport/shared_ring_layout.h"
#include "writer/teradata_writer.h"
#include "writer/teradata_writer_test_peer.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::RowShape;

// CPU time of the calling thread: what the host pays for the writer, whatever
// the reader's pace makes of the wall time.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The measured window starts once FastLoad has taken this many records: the
// ring's worth of rows that the writer can hand over before FastLoad reads
// anything is added to it, so that FastLoad's start-up is never measured.
constexpr uint64_t warmUpRecords = 20000;
// Rows handed out in turn. 1024 rows' cells lie well outside the first two
// cache levels, as a host's rows held in a large buffer would; --pool 16
// keeps them close, as a host that has just parsed the row into its cells.
constexpr int defaultPoolRows = 1024;
// The memcpy floor copies from this many distinct records.
constexpr int floorRecords = 1024;

struct Options {
    double seconds = 1.5;
    int repeat = 3;
    uint64_t rows = 0;  // 0: time-limited
    int poolRows = defaultPoolRows;
    std::vector<std::string> shapes = {"narrow", "mixed", "text"};
    std::vector<std::string> targets = {"drain", "discard", "csv"};
    // The writer's memoryBufferSize (MiB); 0 gives the smallest ring.
    int memoryBufferSize = 1;
};

struct PipelineResult {
    bool ok = false;
    uint64_t rows = 0;      // rows handed out after the warm-up
    double seconds = 0;     // from the warm-up row to the end of input
    double cpuSeconds = 0;  // the worker thread's CPU time in that window
    uint64_t writerWaits = 0;
    uint64_t writerSignals = 0;
    // Locked instructions of the counters in that window: the free-slot
    // takes and the hand-overs (one each), besides the kernel's.
    uint64_t lockedInstructions = 0;
    bench::HeapCounts heap;  // allocations on the worker thread in that window
    double rate() const { return seconds > 0 ? static_cast<double>(rows) / seconds : 0; }
    double cpuNsPerRecord() const {
        return rows > 0 ? 1e9 * cpuSeconds / static_cast<double>(rows) : 0;
    }
};

// What a record may cost to keep a 10 Gbit/s link full: its bits at 10^10
// bits per second.
double linkBudgetNs(int32_t recordBytes) { return 0.8 * recordBytes; }

// The floor of any writer: one memcpy of a finished record into the next slot
// of a ring of the same geometry (1 MiB), on this thread, in CPU time. The
// records copied vary, as the rows do, so that no copy is a repeat.
double memcpyNsPerRecord(int32_t recordBytes) {
    const auto record = static_cast<size_t>(recordBytes);
    const size_t slot = record + 5;
    const size_t slotTotal = std::max<size_t>(11, (size_t{1} << 20) / slot + 1);
    std::vector<uint8_t> ringBytes(slotTotal * slot);
    std::vector<uint8_t> sources(static_cast<size_t>(floorRecords) * record);
    for (size_t i = 0; i < sources.size(); ++i) sources[i] = static_cast<uint8_t>(i * 131 + 7);
    uint64_t copies = 0;
    size_t next = 0;
    const double start = threadCpuSeconds();
    double now = start;
    while (now - start < 0.1) {
        for (int k = 0; k < 4096; ++k) {
            uint8_t* to = ringBytes.data() + next * slot;
            to[0] = 0;
            std::memcpy(to + 1,
                        sources.data() + static_cast<size_t>(copies % floorRecords) * record,
                        record);
            next = next + 1 == slotTotal ? 0 : next + 1;
            ++copies;
        }
        now = threadCpuSeconds();
    }
    // The copies are looked at, so that none is left out.
    volatile uint8_t seen = ringBytes[(next * slot + 1) % ringBytes.size()];
    (void)seen;
    return 1e9 * (now - start) / static_cast<double>(copies);
}

ring::RingWriter& sharedRingOf(TeradataWriter& writer) {
    return TeradataWriterTestPeer(writer).sharedRing().ringWriter();
}

// Hands out the pool's rows in turn; marks the measured window.
class BenchSource : public RowSource {
public:
    BenchSource(const std::vector<std::unique_ptr<OneRow>>& pool, const Options& options,
                uint64_t ringSlots)
        : pool(pool), options(options), warmUpRows(warmUpRecords + ringSlots) {}
    TeradataWriter* writer = nullptr;
    PipelineResult result;
    uint64_t warmUp() const { return warmUpRows; }

    OneRow* nextRow() override {
        if (served == warmUpRows) {
            startHeap = bench::heapCounts();
            if (writer != nullptr && sharedRingOf(*writer).isOpen()) {
                startTakes = sharedRingOf(*writer).freeSlotTakes();
                startHandOvers = sharedRingOf(*writer).handOvers();
            }
            start = Clock::now();
            startCpu = threadCpuSeconds();
        }
        if (served >= warmUpRows && !ended && timeIsUp()) {
            ended = true;
            result.cpuSeconds = threadCpuSeconds() - startCpu;
            const auto end = Clock::now();
            const bench::HeapCounts heap = bench::heapCounts();
            result.heap.allocations = heap.allocations - startHeap.allocations;
            result.heap.operatorNews = heap.operatorNews - startHeap.operatorNews;
            result.seconds = std::chrono::duration<double>(end - start).count();
            result.rows = served - warmUpRows;
            if (writer != nullptr && sharedRingOf(*writer).isOpen()) {
                ring::RingWriter& ring = sharedRingOf(*writer);
                result.writerWaits =
                    ring.freeSlots().kernelWaits() + ring.filledSlots().kernelWaits();
                result.writerSignals =
                    ring.freeSlots().kernelSignals() + ring.filledSlots().kernelSignals();
                // A take per batch of free slots, a hand-over per batch of
                // records.
                result.lockedInstructions =
                    ring.freeSlotTakes() - startTakes + ring.handOvers() - startHandOvers;
            }
        }
        if (ended) return nullptr;
        OneRow* row = pool[next].get();
        next = next + 1 == pool.size() ? 0 : next + 1;
        ++served;
        return row;
    }

private:
    bool timeIsUp() const {
        if (options.rows > 0) return served - warmUpRows >= options.rows;
        return ((served - warmUpRows) & 1023) == 0 &&
               Clock::now() - start >= std::chrono::duration<double>(options.seconds);
    }

    const std::vector<std::unique_ptr<OneRow>>& pool;
    const Options& options;
    const uint64_t warmUpRows;
    size_t next = 0;
    uint64_t served = 0;
    bool ended = false;
    Clock::time_point start;
    double startCpu = 0;
    uint64_t startTakes = 0;
    uint64_t startHandOvers = 0;
    bench::HeapCounts startHeap;
};

// Drops the output rows, as a pipeline whose writer has nothing behind it.
class DroppingSink : public RowSink {
public:
    uint64_t rows = 0;
    void rowReady(const OneRow&) override { ++rows; }
};

QByteArray xmlEscaped(const QString& text) { return text.toHtmlEscaped().toUtf8(); }

QByteArray actionXml(const RowShape& shape, const QString& fastLoadPath, const QString& flOptions,
                     int memoryBufferSize) {
    return "<TeradataWriter fastLoadPath='" + xmlEscaped(fastLoadPath) + "' flOptions='" +
           xmlEscaped(flOptions) + "' memoryBufferSize='" + QByteArray::number(memoryBufferSize) +
           "' ep='0' tableName='" + shape.tableName +
           "' login='bench' password='bench-Pass-1' tdPID='localhost'>" + "<CreateTable>" +
           shape.createTable + "</CreateTable>" + shape.definitions + "</TeradataWriter>";
}

PipelineResult runWriter(const RowShape& shape, const std::vector<std::unique_ptr<OneRow>>& pool,
                         const QByteArray& xml, const Options& options) {
    std::vector<QString> errors;
    MainUI::setLogSink([&errors](int level, const QString& text) {
        if (level == MainUI::levelError) errors.push_back(text);
    });
    GlobalParameters gp;
    QString parseError;
    XMLNode node = XMLNode::parseString(xml, &parseError);
    TeradataWriter writer(node, &gp);
    BenchSource source(
        pool, options,
        ring::computeGeometry(shape.recordSize(), options.memoryBufferSize).slotCount);
    source.writer = &writer;
    DroppingSink sink;
    writer.connectInputPin(0, &source);
    writer.connectOutputPin(0, &sink);
    writer.setRunFunction();
    bench::countHeapOnThisThread(true);
    bool refused = writer.open();
    // Rows from memory: the host never waits for one, so the writer may hand
    // its records over a batch at a time throughout.
    writer.hostTellsOfInputWaits();
    if (!refused) {
        while (!writer.callRunFunction()) {
        }
    }
    writer.close();
    bench::countHeapOnThisThread(false);
    MainUI::resetLogSink();
    PipelineResult result = source.result;
    result.ok = !refused && writer.errorFlag == 0 && errors.empty() &&
                gp.runState.load() == GlobalParameters::runStateRunning && result.rows > 0 &&
                sink.rows == result.rows + source.warmUp();
    if (!result.ok) {
        std::fprintf(stderr, "writer_bench: the %s run failed\n", shape.name.c_str());
        for (const QString& e : errors) std::fprintf(stderr, "  %s\n", e.toUtf8().constData());
    }
    return result;
}

bool addAccount(const QString& fastLoadSim, const QString& db) {
    QProcess p;
    p.start(fastLoadSim,
            {QStringLiteral("--db"), db, QStringLiteral("--add-user"), QStringLiteral("bench")});
    if (!p.waitForStarted(10000)) return false;
    p.write("bench-Pass-1\n");
    p.closeWriteChannel();
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

std::vector<std::string> splitList(const char* text) {
    std::vector<std::string> items;
    std::string item;
    for (const char* p = text;; ++p) {
        if (*p == ',' || *p == '\0') {
            if (!item.empty()) items.push_back(item);
            item.clear();
            if (*p == '\0') break;
        } else {
            item += *p;
        }
    }
    return items;
}

bool wanted(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

template <typename T>
T median(std::vector<T> runs) {
    std::sort(runs.begin(), runs.end(), [](const T& a, const T& b) { return a.rate() < b.rate(); });
    return runs[runs.size() / 2];
}

void result(const std::string& key, double value) {
    std::printf("RESULT %s %.6g\n", key.c_str(), value);
}

double perMillion(uint64_t n, uint64_t rows) {
    return rows > 0 ? 1e6 * static_cast<double>(n) / static_cast<double>(rows) : 0;
}

int runBenchmarks(const Options& options) {
    const QString self = QCoreApplication::applicationFilePath();
    const QString fastLoadSim =
        QCoreApplication::applicationDirPath() + QStringLiteral("/fastload-sim");
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("discard.db"));
    if (wanted(options.targets, "discard") && !addAccount(fastLoadSim, db)) {
        std::fprintf(stderr, "writer_bench: cannot make an account with %s\n",
                     fastLoadSim.toUtf8().constData());
        return 1;
    }
    bool allOk = true;
    std::printf("%-7s %-8s %14s %10s %12s %12s %10s %10s %10s %10s\n", "row", "target", "records/s",
                "record B", "waits/1M", "signals/1M", "allocs/row", "CPU ns/rec", "memcpy ns",
                "10G ns");
    for (const RowShape& shape : bench::rowShapes()) {
        if (!wanted(options.shapes, shape.name)) continue;
        const auto pool = bench::makeRows(shape, options.poolRows);
        for (const std::string& target : options.targets) {
            if (target == "csv") {
                std::vector<bench::CsvPipeResult> runs;
                for (int r = 0; r < options.repeat; ++r) {
                    runs.push_back(
                        bench::runCsvPipe(shape, pool, options.seconds, self.toStdString()));
                    if (!runs.back().ok) {
                        std::fprintf(stderr, "writer_bench: the CSV pipe of %s failed\n",
                                     shape.name.c_str());
                        allOk = false;
                        runs.clear();
                        break;
                    }
                }
                if (runs.empty()) continue;
                struct Rated {
                    bench::CsvPipeResult r;
                    double rate() const {
                        return r.seconds > 0 ? static_cast<double>(r.rows) / r.seconds : 0;
                    }
                };
                std::vector<Rated> rated;
                for (const auto& r : runs) rated.push_back({r});
                const Rated m = median(rated);
                std::printf("%-7s %-8s %14.0f\n", shape.name.c_str(), "csv", m.rate());
                result("csv." + shape.name + ".rate", m.rate());
                continue;
            }
            QByteArray xml;
            if (target == "drain")
                xml = actionXml(shape, self, QStringLiteral("--drain"), options.memoryBufferSize);
            else if (target == "discard")
                xml = actionXml(shape, fastLoadSim,
                                QStringLiteral("--db \"") + db + QStringLiteral("\" --discard"),
                                options.memoryBufferSize);
            else
                continue;
            std::vector<PipelineResult> runs;
            for (int r = 0; r < options.repeat; ++r) {
                runs.push_back(runWriter(shape, pool, xml, options));
                if (!runs.back().ok) {
                    allOk = false;
                    runs.clear();
                    break;
                }
            }
            if (runs.empty()) continue;
            const PipelineResult m = median(runs);
            uint64_t allocations = 0;
            uint64_t news = 0;
            uint64_t rows = 0;
            for (const PipelineResult& r : runs) {
                allocations += r.heap.allocations;
                news += r.heap.operatorNews;
                rows += r.rows;
            }
            const double perRow =
                rows > 0 ? static_cast<double>(allocations) / static_cast<double>(rows) : 0;
            const double floorNs = memcpyNsPerRecord(shape.recordSize());
            std::printf("%-7s %-8s %14.0f %10d %12.1f %12.1f %10.4f %10.1f %10.1f %10.1f\n",
                        shape.name.c_str(), target.c_str(), m.rate(), shape.recordSize(),
                        perMillion(m.writerWaits, m.rows), perMillion(m.writerSignals, m.rows),
                        perRow, m.cpuNsPerRecord(), floorNs, linkBudgetNs(shape.recordSize()));
            // Another ring than the default one is a target of its own.
            const std::string key =
                "writer." + shape.name + "." + target +
                (options.memoryBufferSize == 1 ? std::string()
                                               : "Mb" + std::to_string(options.memoryBufferSize));
            result(key + ".rate", m.rate());
            result(key + ".cpuNsPerRecord", m.cpuNsPerRecord());
            result(key + ".wallNsPerRecord", m.rate() > 0 ? 1e9 / m.rate() : 0);
            result("shape." + shape.name + ".memcpyNs", floorNs);
            result("shape." + shape.name + ".linkBudgetNs", linkBudgetNs(shape.recordSize()));
            result(key + ".rows", static_cast<double>(m.rows));
            result(key + ".writerWaitsPerMillion", perMillion(m.writerWaits, m.rows));
            result(key + ".writerSignalsPerMillion", perMillion(m.writerSignals, m.rows));
            result(key + ".lockedPerRecord",
                   m.rows > 0
                       ? static_cast<double>(m.lockedInstructions) / static_cast<double>(m.rows)
                       : 0);
            result(key + ".allocations", static_cast<double>(allocations));
            result(key + ".operatorNews", static_cast<double>(news));
            result(key + ".countedRows", static_cast<double>(rows));
        }
        result("shape." + shape.name + ".recordSize", shape.recordSize());
    }
    return allOk ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The writer is started again as its own FastLoad: "-i UTF8 -c UTF8 --drain".
    if (argc >= 2 && std::strcmp(argv[1], "-i") == 0) {
        QCoreApplication app(argc, argv);
        std::string stagePath;
        for (int i = 1; i + 1 < argc; ++i)
            if (std::strcmp(argv[i], "--stage") == 0) stagePath = argv[i + 1];
        return bench::runDrainFastLoad(stagePath);
    }
    if (argc == 3 && std::strcmp(argv[1], "--csv-reader") == 0) {
        const RowShape* shape = bench::findRowShape(argv[2]);
        return shape != nullptr ? bench::runCsvReader(*shape) : 2;
    }
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--seconds")
            options.seconds = std::stod(argv[i + 1]);
        else if (name == "--repeat")
            options.repeat = std::max(1, std::stoi(argv[i + 1]));
        else if (name == "--pool")
            options.poolRows = std::max(1, std::stoi(argv[i + 1]));
        else if (name == "--rows")
            options.rows = std::stoull(argv[i + 1]);
        else if (name == "--shapes")
            options.shapes = splitList(argv[i + 1]);
        else if (name == "--targets")
            options.targets = splitList(argv[i + 1]);
        else if (name == "--memory-buffer")
            options.memoryBufferSize = std::stoi(argv[i + 1]);
        else {
            std::fprintf(stderr,
                         "usage: writer_bench [--seconds S] [--repeat R] [--rows N] [--pool N] "
                         "[--shapes a,b] "
                         "[--targets drain,discard,csv] [--memory-buffer MiB]\n");
            return 2;
        }
    }
    // Nothing of the user's own settings store is read or written.
    QTemporaryDir settingsHome;
    qputenv("XDG_CONFIG_HOME", settingsHome.path().toUtf8());
    QCoreApplication app(argc, argv);
    return runBenchmarks(options);
}
