// The library's two entry points. FastLoad loads it twice over, as notify
// exit and as input module, and both roles share one ring: the notify exit's
// initialisation opens it, the input module reads records from it, and the
// notify events write FastLoad's statistics into its header.
//
// Nothing may escape into FastLoad: every failure becomes a status and a line
// on standard error.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "companion/input_ring.h"
#include "fastload_exits/fastload_exits.h"

namespace {

InputRing& inputRing() {
    static InputRing reader;
    return reader;
}

void report(const std::string& message) {
    std::fprintf(stderr, "BrevantoTeradata: %s\n", message.c_str());
    std::fflush(stderr);
}

int32_t serveInputModule(fastload::InmodRecord* record) {
    InputRing& reader = inputRing();
    const int32_t code = record->status;
    std::string error;
    switch (code) {
        case fastload::inmodFirstCall:
        case fastload::inmodNextRecord: {
            const int32_t status = reader.nextRecord(record, &error);
            if (status != fastload::inmodOk) report(error);
            return status;
        }
        case fastload::inmodCheckpoint:
            record->length = 0;
            // Nothing to remember: the ring cannot be read twice anyway.
            if (reader.isOpen()) return fastload::inmodOk;
            report("no ring: the notify exit was not initialised with a ring's text");
            return fastload::inmodNoRing;
        case fastload::inmodClientRestart:
        case fastload::inmodDatabaseRestart:
            record->length = 0;
            report("FastLoad asks to reposition to a checkpoint (code " + std::to_string(code) +
                   "); records taken from the ring cannot be read again");
            return fastload::inmodCannotReposition;
        case fastload::inmodJobEnd:
            record->length = 0;
            // The header stays mapped for the statistics that the notify
            // exit still writes; the exit event closes it.
            reader.finishInput();
            return fastload::inmodOk;
        default:
            record->length = 0;
            report("unknown input module code " + std::to_string(code));
            return fastload::inmodUnknownCode;
    }
}

int32_t initialise(const fastload::NotifyInitialize& init) {
    InputRing& reader = inputRing();
    if (reader.isOpen()) {
        report("the notify exit was initialised twice");
        return fastload::notifyInitFailed;
    }
    const size_t length = std::min<size_t>(init.userStringLength, fastload::notifyTextCapacity);
    std::string error;
    if (!reader.open(init.userString, length, &error)) {
        report(error);
        return fastload::notifyInitFailed;
    }
    return fastload::notifyOk;
}

// Counts arrive as 4-byte values after EXIT and as 8-byte ones in the events
// "with 64"; both are unsigned.
int64_t count(uint64_t value) { return static_cast<int64_t>(std::min<uint64_t>(value, INT64_MAX)); }

bool writesStatistics(uint32_t event) {
    switch (event) {
        case fastload::notifyPhase1End:
        case fastload::notifyPhase2End:
        case fastload::notifyErrorTable1:
        case fastload::notifyErrorTable2:
        case fastload::notifyExit:
        case fastload::notifyPhase1End64:
        case fastload::notifyPhase2End64:
            return true;
        default:
            return false;
    }
}

int32_t serveNotify(fastload::NotifyMessage* message) {
    InputRing& reader = inputRing();
    const uint32_t event = message->event;
    if (event == fastload::notifyInitialize) return initialise(message->data.initialize);
    // Everything else, known or not, that carries no statistic is taken and
    // ignored, as exits must.
    if (!writesStatistics(event)) return fastload::notifyOk;
    if (!reader.isOpen()) {
        report("no ring to write FastLoad's statistics into (event " + std::to_string(event) + ")");
        return fastload::notifyNoRing;
    }
    switch (event) {
        case fastload::notifyPhase1End: {
            const fastload::NotifyPhase1End& d = message->data.phase1End;
            reader.writeStatistic(ring::recordsRead, count(d.recordsRead));
            reader.writeStatistic(ring::recordsSkipped, count(d.recordsSkipped));
            reader.writeStatistic(ring::recordsRejected, count(d.recordsRejected));
            reader.writeStatistic(ring::recordsSent, count(d.recordsSent));
            break;
        }
        case fastload::notifyPhase1End64: {
            const fastload::NotifyPhase1End64& d = message->data.phase1End64;
            reader.writeStatistic(ring::recordsRead, count(fastload::loadCount64(d.recordsRead)));
            reader.writeStatistic(ring::recordsSkipped,
                                  count(fastload::loadCount64(d.recordsSkipped)));
            reader.writeStatistic(ring::recordsRejected,
                                  count(fastload::loadCount64(d.recordsRejected)));
            reader.writeStatistic(ring::recordsSent, count(fastload::loadCount64(d.recordsSent)));
            break;
        }
        case fastload::notifyPhase2End:
            reader.writeStatistic(ring::recordsLoaded, count(message->data.phase2End.count));
            break;
        case fastload::notifyPhase2End64:
            reader.writeStatistic(ring::recordsLoaded,
                                  count(fastload::loadCount64(message->data.phase2End64.count)));
            break;
        case fastload::notifyErrorTable1:
            reader.writeStatistic(ring::errorTable1Rows, count(message->data.errorTable1.count));
            break;
        case fastload::notifyErrorTable2:
            reader.writeStatistic(ring::errorTable2Rows, count(message->data.errorTable2.count));
            break;
        case fastload::notifyExit:
            reader.writeStatistic(ring::highestReturnCode, count(message->data.exit.code));
            // FastLoad exits next: nothing of the job is needed any more.
            reader.close();
            break;
        default:
            break;
    }
    return fastload::notifyOk;
}

}  // namespace

extern "C" int32_t BLKEXIT(fastload::InmodRecord* record) {
    if (record == nullptr) return fastload::inmodInternalError;
    int32_t status;
    try {
        status = serveInputModule(record);
    } catch (const std::exception& e) {
        report(std::string("input module failure: ") + e.what());
        record->length = 0;
        status = fastload::inmodInternalError;
    } catch (...) {
        report("input module failure");
        record->length = 0;
        status = fastload::inmodInternalError;
    }
    record->status = status;
    return status;
}

extern "C" int32_t _dynamn(fastload::NotifyMessage* message) {
    if (message == nullptr) return fastload::notifyInternalError;
    try {
        return serveNotify(message);
    } catch (const std::exception& e) {
        report(std::string("notify exit failure: ") + e.what());
    } catch (...) {
        report("notify exit failure");
    }
    return fastload::notifyInternalError;
}
