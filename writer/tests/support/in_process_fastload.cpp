#include "writer/tests/support/in_process_fastload.h"

#include <chrono>

namespace {

// The exit code of a process ended by SIGKILL, as Qt gives it.
constexpr int killedExitCode = 9;
// A wait for the next record that nothing interrupts: kill wakes it.
constexpr uint32_t recordWaitMs = 60000;

}  // namespace

InProcessFastLoad::InProcessFastLoad(MemorySlotRing& ring, Behaviour behaviour)
    : ring(ring), behaviour(std::move(behaviour)) {}

InProcessFastLoad::~InProcessFastLoad() {
    kill();
    release();
}

StartAnswer InProcessFastLoad::start(const QString& startedAs, const QStringList& words,
                                     QByteArray bytes, FastLoadOutput kept, QString* whyNot) {
    ++starts;
    program = startedAs;
    arguments = words;
    script = QByteArray(bytes.constData(), bytes.size());
    output = kept;
    // As the child's script writer does once the bytes are written.
    bytes.fill('\0');
    process = true;
    if (behaviour.start != StartAnswer::started) {
        *whyNot = behaviour.whyNot;
        return behaviour.start;
    }
    startedIt = true;
    std::lock_guard<std::mutex> lock(mutex);
    readerRuns = true;
    if (behaviour.readsRecords) {
        reader = std::thread([this] { readRecords(); });
    } else if (behaviour.ends) {
        endLocked(behaviour.exitCode);
    }
    return StartAnswer::started;
}

void InProcessFastLoad::readRecords() {
    std::vector<std::vector<uint8_t>> read;
    bool end = false;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (killed) break;
        }
        const uint8_t* slot = nullptr;
        if (ring.nextSlot(recordWaitMs, &slot) != ring::SlotWait::taken) continue;
        if (slot[0] == ring::slotKindEnd) {
            end = true;
            break;
        }
        read.emplace_back(slot + 1, slot + ring.slotSize() - 4);
        ring.doneWithSlot();
    }
    const auto count = static_cast<int64_t>(read.size());
    if (end && behaviour.reportsLoad) {
        for (ring::Statistic s : {ring::recordsRead, ring::recordsSent, ring::recordsLoaded})
            ring.writeStatistic(s, count);
        for (ring::Statistic s :
             {ring::recordsSkipped, ring::recordsRejected, ring::errorTable1Rows,
              ring::errorTable2Rows, ring::highestReturnCode})
            ring.writeStatistic(s, 0);
    }
    std::lock_guard<std::mutex> lock(mutex);
    records = std::move(read);
    sawEndMarker = end;
    if (end && behaviour.ends && !ended) endLocked(behaviour.exitCode);
}

void InProcessFastLoad::endLocked(int exit) {
    ended = true;
    code = exit;
    // No slot comes back from a FastLoad that has ended.
    ring.readerGone();
    endedChanged.notify_all();
}

EndWait InProcessFastLoad::waitForEnd(uint32_t pollMs, const std::function<bool()>& stopping) {
    if (!process || !startedIt) return EndWait::ended;
    const uint32_t poll = pollMs < pollLimitMs ? pollMs : pollLimitMs;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (endedChanged.wait_for(lock, std::chrono::milliseconds(poll),
                                      [this] { return ended; }))
                return EndWait::ended;
        }
        if (stopping()) return EndWait::stopping;
    }
}

bool InProcessFastLoad::hasEnded() {
    std::lock_guard<std::mutex> lock(mutex);
    return startedIt && ended;
}

void InProcessFastLoad::stopOutputReader() {
    std::lock_guard<std::mutex> lock(mutex);
    readerRuns = false;
}

FastLoadTableEvents InProcessFastLoad::tableEvents() const {
    std::lock_guard<std::mutex> lock(mutex);
    FastLoadTableEvents seen(loadTable);
    if (!readerRuns && startedIt && ended) seen.take(behaviour.output);
    return seen;
}

int InProcessFastLoad::exitCode() {
    std::lock_guard<std::mutex> lock(mutex);
    return process ? code : -1;
}

bool InProcessFastLoad::endedAbnormally() {
    std::lock_guard<std::mutex> lock(mutex);
    return killed;
}

void InProcessFastLoad::kill() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!startedIt || ended) return;
    killed = true;
    endLocked(killedExitCode);
}

bool InProcessFastLoad::killedIt() const {
    std::lock_guard<std::mutex> lock(mutex);
    return killed;
}

void InProcessFastLoad::release() {
    kill();
    if (reader.joinable()) reader.join();
    std::lock_guard<std::mutex> lock(mutex);
    process = false;
    startedIt = false;
    readerRuns = false;
}

bool InProcessFastLoad::hasReader() const {
    std::lock_guard<std::mutex> lock(mutex);
    return readerRuns;
}
