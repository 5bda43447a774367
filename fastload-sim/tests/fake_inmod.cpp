// A tiny input module and notify exit for the stand-in's own tests. The
// NOTIFY TEXT names a record file in the folder $FAKE_INMOD_DIR: records one after another, each a
// 4-byte little-endian length and its bytes; the length 0xFFFFFFFF makes BLKEXIT answer status 9
// there. Every call is logged to "<file>.events", one line each: "notify <event> <numbers>" or
// "inmod <code>". A checkpoint (code 3) writes the position to "<file>.checkpoint"; a restart
// (code 2 or 4) goes back to it. $FAKE_NOTIFY_DIE_AT names a notify event at which the process ends
// at once, as a kill there would end it; $FAKE_NOTIFY_STOP_AT one at which it raises SIGTERM.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// Both entry points read and write the published layouts at offsets written
// out here, not through the shared header: FastLoad Reference "Programming
// Structure" (int Status @0, int RecordLength @4, char buffer[32004] @8) and
// the notify structure (UInt32 Event @0, the event's data from @4, counts
// 4 bytes with EXIT and 8 bytes in events 13 to 15; UserStringLen @148,
// UserString[80] @152).

uint32_t u32(const unsigned char* m, size_t at) {
    uint32_t v;
    std::memcpy(&v, m + at, 4);
    return v;
}

uint64_t u64(const unsigned char* m, size_t at) {
    uint64_t v;
    std::memcpy(&v, m + at, 8);
    return v;
}

std::string text(const unsigned char* m, size_t lengthAt, size_t textAt, size_t capacity) {
    const size_t n = std::min<size_t>(u32(m, lengthAt), capacity);
    return std::string(reinterpret_cast<const char*>(m + textAt), n);
}

int32_t answer(unsigned char* record, int32_t status) {
    std::memcpy(record, &status, 4);
    return status;
}

}  // namespace

extern "C" int32_t BLKEXIT(unsigned char* record) {
    State& s = state();
    int32_t code;
    std::memcpy(&code, record, 4);
    log("inmod " + std::to_string(code));
    const int32_t none = 0;
    std::memcpy(record + 4, &none, 4);
    if (!s.initialised) return answer(record, 1);
    if (code == 0) findNeedles();
    if (code == 0 || code == 1) {
        if (s.next < s.records.size()) {
            const size_t i = s.next++;
            if (s.failAt[i]) return answer(record, 9);
            const size_t n = std::min<size_t>(s.records[i].size(), 32004);
            std::memcpy(record + 8, s.records[i].data(), n);
            const int32_t length = static_cast<int32_t>(n);
            std::memcpy(record + 4, &length, 4);
        }
        return answer(record, 0);
    }
    // A checkpoint is remembered in "<file>.checkpoint", so that a restart
    // in a later job (codes 2 and 4) goes back to it; without one, to the
    // first record.
    const std::string checkpointPath =
        s.eventsPath.substr(0, s.eventsPath.size() - 7) + ".checkpoint";
    if (code == 3) {
        std::ofstream(checkpointPath, std::ios::trunc) << s.next;
        return answer(record, 0);
    }
    if (code == 2 || code == 4) {
        size_t at = 0;
        std::ifstream in(checkpointPath);
        if (in) in >> at;
        s.next = std::min(at, s.records.size());
        return answer(record, 0);
    }
    if (code == 5) return answer(record, 0);
    return answer(record, 2);
}

extern "C" int32_t _dynamn(const unsigned char* m) {
    const uint32_t event = u32(m, 0);
    const char* dieAt = std::getenv("FAKE_NOTIFY_DIE_AT");
    if (dieAt != nullptr && std::strtoul(dieAt, nullptr, 10) == event) std::_Exit(9);
    // As Ctrl-C or a SIGTERM at that moment would stop the job.
    const char* stopAt = std::getenv("FAKE_NOTIFY_STOP_AT");
    if (stopAt != nullptr && std::strtoul(stopAt, nullptr, 10) == event) std::raise(SIGTERM);
    auto numbers = [&](size_t width, int count) {
        std::string line = "notify " + std::to_string(event);
        for (int i = 0; i < count; ++i) {
            const size_t at = 4 + width * static_cast<size_t>(i);
            line += " " + std::to_string(width == 4 ? u32(m, at) : u64(m, at));
        }
        return line;
    };
    switch (event) {
        case 0: {
            const std::string user = text(m, 148, 152, 80);
            const char* folder = std::getenv("FAKE_INMOD_DIR");
            if (user == "fail" || folder == nullptr || !load(std::string(folder) + "/" + user))
                return 7;
            log("notify 0 " + user);
            return 0;
        }
        case 1:  // the file or input module's name
            log("notify 1 " + text(m, 4, 8, 256));
            return 0;
        case 2:  // the table's name
            log("notify 2 " + text(m, 4, 8, 128));
            return 0;
        case 3:
        case 6:
        case 7:
        case 8:
        case 11:
        case 12:
            log(numbers(4, 1));
            return 0;
        case 4:
            log(numbers(4, 4));
            return 0;
        case 13:
        case 15:
            log(numbers(8, 1));
            return 0;
        case 14:
            log(numbers(8, 4));
            return 0;
        default:
            log("notify " + std::to_string(event));
            return 0;
    }
}
