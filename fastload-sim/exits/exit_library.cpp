#include "fastload-sim/exits/exit_library.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/shared_library.h"

namespace fastloadsim {

namespace {

// The published texts are arrays of a fixed size with a length beside them
// and no terminator.
template <size_t N>
void copyText(const std::string& from, char (&to)[N], uint32_t* length) {
    const size_t n = std::min(from.size(), N);
    std::memcpy(to, from.data(), n);
    *length = static_cast<uint32_t>(n);
}

uint32_t count32(int64_t value) {
    if (value < 0) return 0;
    return static_cast<uint32_t>(std::min<int64_t>(value, UINT32_MAX));
}

uint64_t count64(int64_t value) { return value < 0 ? 0 : static_cast<uint64_t>(value); }

fastload::NotifyMessage messageFor(uint32_t event) {
    fastload::NotifyMessage m;
    std::memset(&m, 0, sizeof m);
    m.event = event;
    return m;
}

// The event an event "with 64" stands in for, whose notify level it shares.
uint32_t classicEvent(uint32_t event) {
    switch (event) {
        case fastload::notifyCheckpoint64:
            return fastload::notifyCheckpoint;
        case fastload::notifyPhase1End64:
            return fastload::notifyPhase1End;
        case fastload::notifyPhase2End64:
            return fastload::notifyPhase2End;
        default:
            return event;
    }
}

}  // namespace

bool ExitLibrary::load(const std::string& path, std::string* error) {
    void* loaded = platform::loadSharedLibrary(path, error);
    if (loaded == nullptr) return false;
    library = loaded;
    return true;
}

ExitLibrary::EntryPoint ExitLibrary::resolve(const char* entryName, std::string* error) {
    if (library == nullptr) {
        *error = "no library loaded";
        return nullptr;
    }
    std::string why;
    void* f = platform::sharedLibraryEntry(library, entryName, &why);
    if (f == nullptr) {
        *error = std::string("the library has no entry point ") + entryName + " (" + why + ")";
        return nullptr;
    }
    // Converting an object pointer to a function pointer is what dlsym and
    // GetProcAddress are for; POSIX and Windows both define it.
    return reinterpret_cast<EntryPoint>(f);
}

bool NotifyExit::reports(NotifyLevel level, uint32_t event) {
    event = classicEvent(event);
    switch (level) {
        case NotifyLevel::off:
            return false;
        case NotifyLevel::high:
            return true;
        case NotifyLevel::medium:
            return event != fastload::notifyFileOpen && event != fastload::notifyCheckpoint;
        case NotifyLevel::low:
            return event == fastload::notifyInitialize || event == fastload::notifyCliError ||
                   event == fastload::notifyDatabaseError || event == fastload::notifyExit;
    }
    return false;
}

bool NotifyExit::open(const std::string& path, NotifyLevel notifyLevel, NotifyExitKind exitKind,
                      std::string* error) {
    if (!library.load(path, error)) return false;
    ExitLibrary::EntryPoint f = library.resolve(fastload::notifyEntryName, error);
    if (f == nullptr) return false;
    entry = reinterpret_cast<fastload::NotifyEntry>(f);
    libraryPath = path;
    level = notifyLevel;
    kind = exitKind;
    return true;
}

int32_t NotifyExit::send(fastload::NotifyMessage& message) {
    if (entry == nullptr || !reports(level, message.event)) return 0;
    return entry(&message);
}

int32_t NotifyExit::initialize(const std::string& text) {
    fastload::NotifyMessage m = messageFor(fastload::notifyInitialize);
    fastload::NotifyInitialize& d = m.data.initialize;
    copyText("fastload-sim 1", d.versionId, &d.versionLength);
    copyText("FASTLOAD", d.utilityName, &d.utilityNameLength);
    copyText(text, d.userString, &d.userStringLength);
    return send(m);
}

int32_t NotifyExit::fileOpen(const std::string& name) {
    fastload::NotifyMessage m = messageFor(fastload::notifyFileOpen);
    copyText(name, m.data.fileOpen.name, &m.data.fileOpen.nameLength);
    return send(m);
}

int32_t NotifyExit::phase1Begin(const std::string& table) {
    fastload::NotifyMessage m = messageFor(fastload::notifyPhase1Begin);
    copyText(table, m.data.phase1Begin.name, &m.data.phase1Begin.nameLength);
    return send(m);
}

int32_t NotifyExit::checkpoint(int64_t records) {
    if (counts64()) {
        fastload::NotifyMessage m = messageFor(fastload::notifyCheckpoint64);
        fastload::storeCount64(m.data.checkpoint64.count, count64(records));
        return send(m);
    }
    fastload::NotifyMessage m = messageFor(fastload::notifyCheckpoint);
    m.data.checkpoint.count = count32(records);
    return send(m);
}

int32_t NotifyExit::phase1End(int64_t read, int64_t skipped, int64_t rejected, int64_t sent) {
    if (counts64()) {
        fastload::NotifyMessage m = messageFor(fastload::notifyPhase1End64);
        fastload::NotifyPhase1End64& d = m.data.phase1End64;
        fastload::storeCount64(d.recordsRead, count64(read));
        fastload::storeCount64(d.recordsSkipped, count64(skipped));
        fastload::storeCount64(d.recordsRejected, count64(rejected));
        fastload::storeCount64(d.recordsSent, count64(sent));
        return send(m);
    }
    fastload::NotifyMessage m = messageFor(fastload::notifyPhase1End);
    m.data.phase1End.recordsRead = count32(read);
    m.data.phase1End.recordsSkipped = count32(skipped);
    m.data.phase1End.recordsRejected = count32(rejected);
    m.data.phase1End.recordsSent = count32(sent);
    return send(m);
}

int32_t NotifyExit::phase2Begin() {
    fastload::NotifyMessage m = messageFor(fastload::notifyPhase2Begin);
    return send(m);
}

int32_t NotifyExit::phase2End(int64_t loaded) {
    if (counts64()) {
        fastload::NotifyMessage m = messageFor(fastload::notifyPhase2End64);
        fastload::storeCount64(m.data.phase2End64.count, count64(loaded));
        return send(m);
    }
    fastload::NotifyMessage m = messageFor(fastload::notifyPhase2End);
    m.data.phase2End.count = count32(loaded);
    return send(m);
}

// No error table event "with 64" is published: these stay 4 bytes wide.
int32_t NotifyExit::errorTable1(int64_t rows) {
    fastload::NotifyMessage m = messageFor(fastload::notifyErrorTable1);
    m.data.errorTable1.count = count32(rows);
    return send(m);
}

int32_t NotifyExit::errorTable2(int64_t rows) {
    fastload::NotifyMessage m = messageFor(fastload::notifyErrorTable2);
    m.data.errorTable2.count = count32(rows);
    return send(m);
}

int32_t NotifyExit::databaseError(int32_t code) {
    fastload::NotifyMessage m = messageFor(fastload::notifyDatabaseError);
    m.data.databaseError.code = static_cast<uint32_t>(code);
    return send(m);
}

int32_t NotifyExit::exit(int32_t returnCode) {
    fastload::NotifyMessage m = messageFor(fastload::notifyExit);
    m.data.exit.code = static_cast<uint32_t>(returnCode);
    return send(m);
}

bool InputModule::open(const std::string& path, std::string* error) {
    if (!library.load(path, error)) return false;
    ExitLibrary::EntryPoint f = library.resolve(fastload::inmodEntryName, error);
    if (f == nullptr) return false;
    entry = reinterpret_cast<fastload::InmodEntry>(f);
    return true;
}

int32_t InputModule::call(int32_t code, fastload::InmodRecord* record) {
    record->status = code;
    record->length = 0;
    const int32_t returned = entry(record);
    // The status travels in the record; a library that only returns it is
    // taken at its word too.
    return record->status != 0 ? record->status : returned;
}

}  // namespace fastloadsim
