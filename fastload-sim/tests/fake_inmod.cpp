// A tiny input module and notify exit for the stand-in's own tests. The
// NOTIFY TEXT names a record file in the folder $FAKE_INMOD_DIR: records one after another, each a
// 4-byte little-endian length and its bytes; the length 0xFFFFFFFF makes BLKEXIT answer status 9
// there. Every call is logged to "<file>.events", one line each: "notify <event> <numbers>" or
// "inmod <code>". $FAKE_NOTIFY_DIE_AT names a notify event at which the process ends at once, as
// a kill there would end it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "companion/fastload_exits.h"

namespace {

struct State {
    std::vector<std::string> records;
    std::vector<bool> failAt;
    size_t next = 0;
    std::string eventsPath;
    bool initialised = false;
};

State& state() {
    static State s;
    return s;
}

void log(const std::string& line) {
    if (state().eventsPath.empty()) return;
    std::ofstream out(state().eventsPath, std::ios::app);
    out << line << "\n";
}

bool load(const std::string& path) {
    State& s = state();
    s = State();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    while (at + 4 <= bytes.size()) {
        uint32_t n = 0;
        for (int i = 0; i < 4; ++i)
            n |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        at += 4;
        if (n == 0xFFFFFFFFu) {
            s.records.emplace_back();
            s.failAt.push_back(true);
            continue;
        }
        if (at + n > bytes.size()) return false;
        s.records.push_back(bytes.substr(at, n));
        s.failAt.push_back(false);
        at += n;
    }
    s.eventsPath = path + ".events";
    s.initialised = true;
    return true;
}

// How often each needle occurs in the process's writable memory. Reads
// memory directly, byte by byte (a sanitizer would take a heap block's
// padding for a fault); huge reservations such as a sanitizer's shadow are
// left out. -1 when /proc/self/maps cannot be read.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("address", "undefined")))
#endif
long occurrences(const std::string& needle, const char* skip) {
    std::ifstream maps("/proc/self/maps");
    if (!maps) return -1;
    long found = 0;
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long begin = 0, end = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &begin, &end, perms) != 3) continue;
        if (perms[0] != 'r' || perms[1] != 'w' || end - begin > (256ul << 20)) continue;
        const char* p = reinterpret_cast<const char*>(begin);
        const size_t n = end - begin;
        for (size_t i = 0; i + needle.size() <= n; ++i) {
            if (p + i == skip) continue;
            size_t k = 0;
            while (k < needle.size() && p[i + k] == needle[k]) ++k;
            if (k == needle.size()) ++found;
        }
    }
    return found;
}

// $FAKE_INMOD_FIND holds needles, each written backwards (so that the
// environment holds no copy), separated by '|': logs "find <i> <count>".
void findNeedles() {
    const char* needles = std::getenv("FAKE_INMOD_FIND");
    if (needles == nullptr) return;
    std::string all(needles);
    size_t index = 0;
    for (size_t start = 0; start <= all.size(); ++index) {
        size_t bar = all.find('|', start);
        if (bar == std::string::npos) bar = all.size();
        std::string needle(all.rbegin() + static_cast<long>(all.size() - bar),
                           all.rbegin() + static_cast<long>(all.size() - start));
        const long count = occurrences(needle, needle.data());
        log("find " + std::to_string(index) + " " + std::to_string(count));
        start = bar + 1;
    }
}

}  // namespace

extern "C" int32_t BLKEXIT(fastload::InmodRecord* record) {
    State& s = state();
    const int32_t code = record->status;
    log("inmod " + std::to_string(code));
    record->length = 0;
    if (!s.initialised) return record->status = 1;
    if (code == fastload::inmodFirstCall) findNeedles();
    if (code == fastload::inmodFirstCall || code == fastload::inmodNextRecord) {
        if (s.next < s.records.size()) {
            const size_t i = s.next++;
            if (s.failAt[i]) return record->status = 9;
            std::memcpy(record->body, s.records[i].data(), s.records[i].size());
            record->length = static_cast<int32_t>(s.records[i].size());
        }
        return record->status = 0;
    }
    if (code == fastload::inmodCheckpoint || code == fastload::inmodJobEnd)
        return record->status = 0;
    return record->status = 2;
}

extern "C" int32_t _dynamn(fastload::NotifyMessage* m) {
    const char* dieAt = std::getenv("FAKE_NOTIFY_DIE_AT");
    if (dieAt != nullptr && std::atoi(dieAt) == m->event) std::_Exit(9);
    switch (m->event) {
        case fastload::notifyInitialize: {
            const std::string text(m->data.initialize.text, m->data.initialize.length);
            const char* folder = std::getenv("FAKE_INMOD_DIR");
            if (text == "fail" || folder == nullptr || !load(std::string(folder) + "/" + text))
                return 7;
            log("notify 0 " + text);
            return 0;
        }
        case fastload::notifyFileOpen:
            log("notify 1 " + std::string(m->data.fileOpen.name, m->data.fileOpen.length));
            return 0;
        case fastload::notifyPhase1Begin:
            log("notify 2 " + std::string(m->data.phase1Begin.name, m->data.phase1Begin.length));
            return 0;
        case fastload::notifyCheckpoint:
            log("notify 3 " + std::to_string(m->data.checkpoint.count));
            return 0;
        case fastload::notifyPhase1End: {
            const auto& d = m->data.phase1End;
            log("notify 4 " + std::to_string(d.recordsRead) + " " +
                std::to_string(d.recordsSkipped) + " " + std::to_string(d.recordsRejected) + " " +
                std::to_string(d.recordsSent));
            return 0;
        }
        case fastload::notifyPhase2End:
            log("notify 6 " + std::to_string(m->data.phase2End.count));
            return 0;
        case fastload::notifyErrorTable1:
            log("notify 7 " + std::to_string(m->data.errorTable1.count));
            return 0;
        case fastload::notifyErrorTable2:
            log("notify 8 " + std::to_string(m->data.errorTable2.count));
            return 0;
        case fastload::notifyDatabaseError:
            log("notify 11 " + std::to_string(m->data.databaseError.code));
            return 0;
        case fastload::notifyExit:
            log("notify 12 " + std::to_string(m->data.exit.code));
            return 0;
        default:
            log("notify " + std::to_string(m->event));
            return 0;
    }
}
