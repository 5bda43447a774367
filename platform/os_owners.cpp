// What every platform's objects share: moving an owner hands its resource
// over and leaves the source empty; destroying one closes what it holds.
#include <utility>

#include "platform/named_event.h"
#include "platform/named_semaphore.h"
#include "platform/process_handle.h"
#include "platform/shared_mapping.h"
#include "platform/stop_signals.h"

namespace platform {

NamedEvent::NamedEvent(NamedEvent&& other) noexcept
    : sem(std::exchange(other.sem, nullptr)), nativeName(std::move(other.nativeName)) {
    other.nativeName.clear();
}

NamedEvent& NamedEvent::operator=(NamedEvent&& other) noexcept {
    if (this != &other) {
        close();
        sem = std::exchange(other.sem, nullptr);
        nativeName = std::move(other.nativeName);
        other.nativeName.clear();
    }
    return *this;
}

NamedEvent::~NamedEvent() { close(); }

NamedSemaphore::NamedSemaphore(NamedSemaphore&& other) noexcept
    : sem(std::exchange(other.sem, nullptr)),
      maximum(std::exchange(other.maximum, 0)),
      nativeName(std::move(other.nativeName)) {
    other.nativeName.clear();
}

NamedSemaphore& NamedSemaphore::operator=(NamedSemaphore&& other) noexcept {
    if (this != &other) {
        close();
        sem = std::exchange(other.sem, nullptr);
        maximum = std::exchange(other.maximum, 0);
        nativeName = std::move(other.nativeName);
        other.nativeName.clear();
    }
    return *this;
}

NamedSemaphore::~NamedSemaphore() { close(); }

SharedMapping::SharedMapping(SharedMapping&& other) noexcept
    : handle(std::exchange(other.handle, -1)),
      base(std::exchange(other.base, nullptr)),
      bytes(std::exchange(other.bytes, 0)),
      nativeName(std::move(other.nativeName)) {
    other.nativeName.clear();
}

SharedMapping& SharedMapping::operator=(SharedMapping&& other) noexcept {
    if (this != &other) {
        close();
        handle = std::exchange(other.handle, -1);
        base = std::exchange(other.base, nullptr);
        bytes = std::exchange(other.bytes, 0);
        nativeName = std::move(other.nativeName);
        other.nativeName.clear();
    }
    return *this;
}

SharedMapping::~SharedMapping() { close(); }

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : handle(std::exchange(other.handle, -1)), polledPid(std::exchange(other.polledPid, -1)) {}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
    if (this != &other) {
        close();
        handle = std::exchange(other.handle, -1);
        polledPid = std::exchange(other.polledPid, -1);
    }
    return *this;
}

ProcessHandle::~ProcessHandle() { close(); }

StopSignalWatcher::StopSignalWatcher() = default;
StopSignalWatcher::~StopSignalWatcher() { close(); }
StopSignalWatcher::StopSignalWatcher(StopSignalWatcher&& other) noexcept
    : impl(std::move(other.impl)), closedStatus(other.closedStatus) {}
StopSignalWatcher& StopSignalWatcher::operator=(StopSignalWatcher&& other) noexcept {
    if (this != &other) {
        close();
        impl = std::move(other.impl);
        closedStatus = other.closedStatus;
    }
    return *this;
}

}  // namespace platform
