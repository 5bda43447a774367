#include "fastload-sim/exit_library.h"

#include <algorithm>
#include <cstring>

#include "platform/os.h"

namespace fastloadsim {

namespace {

void copyText(const std::string& from, char* to, uint32_t capacity, uint32_t* length) {
    const size_t n = std::min<size_t>(from.size(), capacity);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
    *length = static_cast<uint32_t>(n);
}

fastload::NotifyMessage messageFor(int32_t event) {
    fastload::NotifyMessage m;
    std::memset(&m, 0, sizeof m);
    m.event = event;
    return m;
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

bool NotifyExit::reports(NotifyLevel level, int32_t event) {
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

bool NotifyExit::open(const std::string& path, NotifyLevel notifyLevel, std::string* error) {
    if (!library.load(path, error)) return false;
    ExitLibrary::EntryPoint f = library.resolve(fastload::notifyEntryName, error);
    if (f == nullptr) return false;
    entry = reinterpret_cast<fastload::NotifyEntry>(f);
    libraryPath = path;
    level = notifyLevel;
    return true;
}

int32_t NotifyExit::send(fastload::NotifyMessage& message) {
    if (entry == nullptr || !reports(level, message.event)) return 0;
    return entry(&message);
}

int32_t NotifyExit::initialize(const std::string& text) {
    fastload::NotifyMessage m = messageFor(fastload::notifyInitialize);
    copyText(text, m.data.initialize.text, fastload::notifyTextCapacity, &m.data.initialize.length);
    return send(m);
}

int32_t NotifyExit::fileOpen(const std::string& name) {
    fastload::NotifyMessage m = messageFor(fastload::notifyFileOpen);
    copyText(name, m.data.fileOpen.name, fastload::notifyNameCapacity, &m.data.fileOpen.length);
    return send(m);
}

int32_t NotifyExit::phase1Begin(const std::string& table) {
    fastload::NotifyMessage m = messageFor(fastload::notifyPhase1Begin);
    copyText(table, m.data.phase1Begin.name, fastload::notifyNameCapacity,
             &m.data.phase1Begin.length);
    return send(m);
}

int32_t NotifyExit::checkpoint(int64_t records) {
    fastload::NotifyMessage m = messageFor(fastload::notifyCheckpoint);
    m.data.checkpoint.count = records;
    return send(m);
}

int32_t NotifyExit::phase1End(int64_t read, int64_t skipped, int64_t rejected, int64_t sent) {
    fastload::NotifyMessage m = messageFor(fastload::notifyPhase1End);
    m.data.phase1End.recordsRead = read;
    m.data.phase1End.recordsSkipped = skipped;
    m.data.phase1End.recordsRejected = rejected;
    m.data.phase1End.recordsSent = sent;
    return send(m);
}

int32_t NotifyExit::phase2Begin() {
    fastload::NotifyMessage m = messageFor(fastload::notifyPhase2Begin);
    return send(m);
}

int32_t NotifyExit::phase2End(int64_t loaded) {
    fastload::NotifyMessage m = messageFor(fastload::notifyPhase2End);
    m.data.phase2End.count = loaded;
    return send(m);
}

int32_t NotifyExit::errorTable1(int64_t rows) {
    fastload::NotifyMessage m = messageFor(fastload::notifyErrorTable1);
    m.data.errorTable1.count = rows;
    return send(m);
}

int32_t NotifyExit::errorTable2(int64_t rows) {
    fastload::NotifyMessage m = messageFor(fastload::notifyErrorTable2);
    m.data.errorTable2.count = rows;
    return send(m);
}

int32_t NotifyExit::databaseError(int32_t code) {
    fastload::NotifyMessage m = messageFor(fastload::notifyDatabaseError);
    m.data.databaseError.code = code;
    return send(m);
}

int32_t NotifyExit::exit(int32_t returnCode) {
    fastload::NotifyMessage m = messageFor(fastload::notifyExit);
    m.data.exit.code = returnCode;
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
