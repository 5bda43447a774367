// A child of the host: ended with the host through the host's job object (the
// caller adds the started process to it), its standard input a pipe of ours.
#include <windows.h>

#include <QProcess>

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
    if (input == nullptr) return;
    const HANDLE h = handleOf(input->readEnd);
    process.setCreateProcessArgumentsModifier([h](QProcess::CreateProcessArguments* args) {
        args->startupInfo->dwFlags |= STARTF_USESTDHANDLES;
        args->startupInfo->hStdInput = h;
        args->inheritHandles = true;
    });
}

// The job, not a thread, ties the child to the host here.
void startChild(QProcess&, const std::function<void()>& start) { start(); }

}  // namespace platform
