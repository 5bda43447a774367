#pragma once
// The shared libraries a script names: the notify exit (NOTIFY ... EXIT) and
// the input module (DEFINE ... INMOD=), loaded by path and called through
// their C entry points as FastLoad calls them. Both may be the same library;
// the loader then hands out the same image, so both share its state.
#include <cstdint>
#include <string>

#include "fastload-sim/script/statements.h"
#include "fastload_exits/fastload_exits.h"

namespace fastloadsim {

// The library stays loaded until the process ends (see platform/shared_library.h):
// FastLoad's exits may keep state (the companion's ring) that outlives any
// one of their users here.
class ExitLibrary {
public:
    bool load(const std::string& path, std::string* error);
    using EntryPoint = void (*)();
    // Null with *error when the library lacks the entry point.
    EntryPoint resolve(const char* entryName, std::string* error);

private:
    void* library = nullptr;
};

// Builds each event as the published structure lays it out (see
// fastload_exits/fastload_exits.h) and calls _dynamn with it, in FastLoad's order.
// With EXIT every count goes out as 4 bytes (a larger one as the largest);
// with EXIT64 and EXITEON checkpoint, phase 1 end and phase 2 end go out as
// their events "with 64".
class NotifyExit {
public:
    bool open(const std::string& path, NotifyLevel level, NotifyExitKind kind, std::string* error);
    bool isOpen() const { return entry != nullptr; }
    const std::string& path() const { return libraryPath; }

    // Each returns the exit's status (0 when the level does not report the
    // event and nothing is called).
    int32_t initialize(const std::string& text);
    int32_t fileOpen(const std::string& name);
    int32_t phase1Begin(const std::string& table);
    int32_t checkpoint(int64_t records);
    int32_t phase1End(int64_t read, int64_t skipped, int64_t rejected, int64_t sent);
    int32_t phase2Begin();
    int32_t phase2End(int64_t loaded);
    int32_t errorTable1(int64_t rows);
    int32_t errorTable2(int64_t rows);
    int32_t databaseError(int32_t code);
    int32_t exit(int32_t returnCode);

    // Whether this level reports the event.
    static bool reports(NotifyLevel level, uint32_t event);

private:
    int32_t send(fastload::NotifyMessage& message);
    bool counts64() const { return kind != NotifyExitKind::exit; }
    ExitLibrary library;
    std::string libraryPath;
    NotifyLevel level = NotifyLevel::off;
    NotifyExitKind kind = NotifyExitKind::exit;
    fastload::NotifyEntry entry = nullptr;
};

class InputModule {
public:
    bool open(const std::string& path, std::string* error);
    bool isOpen() const { return entry != nullptr; }
    // Calls BLKEXIT with `code`; returns the status it left in the record.
    int32_t call(int32_t code, fastload::InmodRecord* record);

private:
    ExitLibrary library;
    fastload::InmodEntry entry = nullptr;
};

}  // namespace fastloadsim
