// A child of the host: ended with the host through the host's job object, its
// standard input a pipe of ours. It is created suspended and let run only
// once it is in the job: a host killed in between leaves a suspended process
// that has done nothing, never a FastLoad running outside the job.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <QProcess>
#include <string>

#include "platform/child_process.h"
#include "platform/win32/win32_error.h"

namespace platform {

namespace {

HANDLE handleOf(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

ChildInput::~ChildInput() { close(); }

bool ChildInput::open(std::string* error) {
    close();
    // Only the read end is inherited, and only by the child that is told to
    // use it; the write end stays ours.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE r = nullptr;
    HANDLE w = nullptr;
    if (!::CreatePipe(&r, &w, &inherit, 0)) return win32::fail(error, "CreatePipe");
    if (!::SetHandleInformation(w, HANDLE_FLAG_INHERIT, 0)) {
        win32::fail(error, "SetHandleInformation");
        ::CloseHandle(r);
        ::CloseHandle(w);
        return false;
    }
    readEnd = reinterpret_cast<intptr_t>(r);
    writeEnd = reinterpret_cast<intptr_t>(w);
    return true;
}

bool ChildInput::isOpen() const { return writeEnd != -1; }

void ChildInput::closeReadEnd() {
    if (readEnd != -1) ::CloseHandle(handleOf(readEnd));
    readEnd = -1;
}

bool ChildInput::writeAll(const char* data, size_t size) {
    if (writeEnd == -1) return false;
    while (size > 0) {
        const DWORD chunk = size > 0x10000000u ? 0x10000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(handleOf(writeEnd), data, chunk, &written, nullptr)) return false;
        data += written;
        size -= written;
    }
    return true;
}

void ChildInput::closeWriteEnd() {
    if (writeEnd != -1) ::CloseHandle(handleOf(writeEnd));
    writeEnd = -1;
}

void ChildInput::close() {
    closeReadEnd();
    closeWriteEnd();
}

void prepareChild(QProcess& process, const ChildInput* input) {
    const HANDLE h = input != nullptr ? handleOf(input->readEnd) : nullptr;
    process.setCreateProcessArgumentsModifier([h](QProcess::CreateProcessArguments* args) {
        args->flags |= CREATE_SUSPENDED;
        if (h == nullptr) return;
        args->startupInfo->dwFlags |= STARTF_USESTDHANDLES;
        args->startupInfo->hStdInput = h;
        args->inheritHandles = true;
    });
}

namespace {

// A process made with CREATE_SUSPENDED has its first thread suspended once;
// the process object keeps no handle on it, so it is found by its process.
bool resumeThreadsOf(DWORD pid, std::string* error) {
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return win32::fail(error, "CreateToolhelp32Snapshot");
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int resumed = 0;
    for (BOOL more = ::Thread32First(snapshot, &entry); more;
         more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != pid) continue;
        const HANDLE thread = ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
        if (thread == nullptr) continue;
        if (::ResumeThread(thread) != static_cast<DWORD>(-1)) ++resumed;
        ::CloseHandle(thread);
    }
    ::CloseHandle(snapshot);
    if (resumed > 0) return true;
    win32::setError(
        error, "ResumeThread: no thread of process " + std::to_string(pid) + " could be resumed");
    return false;
}

}  // namespace

bool admitChild(QProcess& process, void* job, std::string* error) {
    const qint64 pid = process.processId();
    if (pid <= 0 || pid > 0xFFFFFFFFll) {
        win32::setError(error, "admitChild: the process has no id");
        return false;
    }
    if (job == nullptr) {
        win32::setError(error, "CreateJobObject: the host has no job object");
        return false;
    }
    const HANDLE child =
        ::OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    if (child == nullptr) return win32::fail(error, "OpenProcess");
    const bool assigned = ::AssignProcessToJobObject(static_cast<HANDLE>(job), child) != 0;
    if (!assigned) win32::fail(error, "AssignProcessToJobObject");
    ::CloseHandle(child);
    return assigned && resumeThreadsOf(static_cast<DWORD>(pid), error);
}

// The job, not a thread, ties the child to the host here.
void startChild(QProcess&, const std::function<void()>& start) { start(); }

}  // namespace platform
