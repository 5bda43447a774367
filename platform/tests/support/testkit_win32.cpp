#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/process_handle.h"
#include "platform/tests/support/testkit.h"

namespace testkit {

namespace {

std::string selfPath() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameA(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// One argument as the C run-time's parser reads it back: quotes around it,
// backslashes doubled where a quote follows them.
void appendQuoted(std::string* line, const std::string& arg) {
    *line += '"';
    size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        line->append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        *line += c;
    }
    line->append(2 * backslashes, '\\');
    *line += '"';
}

}  // namespace

bool startSelf(const std::vector<std::string>& args, bool, Child* child, std::string* error) {
    const std::string program = selfPath();
    std::string line;
    appendQuoted(&line, program);
    for (const auto& a : args) {
        line += ' ';
        appendQuoted(&line, a);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &info)) {
        if (error != nullptr) *error = "CreateProcessA: error " + std::to_string(::GetLastError());
        return false;
    }
    ::CloseHandle(info.hThread);
    child->pid = static_cast<int64_t>(info.dwProcessId);
    child->native = reinterpret_cast<intptr_t>(info.hProcess);
    return true;
}

int waitForChild(Child* child) {
    if (child->native == -1) return -1;
    HANDLE process = reinterpret_cast<HANDLE>(child->native);
    DWORD code = 0;
    const bool ok = ::WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 &&
                    ::GetExitCodeProcess(process, &code);
    ::CloseHandle(process);
    child->pid = -1;
    child->native = -1;
    return ok ? static_cast<int>(code) : -1;
}

void killChild(Child* child) {
    if (child->native == -1) return;
    ::TerminateProcess(reinterpret_cast<HANDLE>(child->native), 137);
    waitForChild(child);
}

std::vector<std::string> leftoverNamedObjects(const std::string&) { return {}; }

namespace {

std::string privateRegistryKey() {
    return "Software\\Brevanto Tests\\" + std::to_string(::GetCurrentProcessId());
}

void removePrivateRegistry() {
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    ::RegDeleteTreeA(HKEY_CURRENT_USER, privateRegistryKey().c_str());
}

}  // namespace

bool privateUserRegistry() {
    // Not volatile: Windows refuses lasting keys under a volatile one, and
    // QSettings makes lasting keys. The key goes when the program exits.
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, privateRegistryKey().c_str(), 0, nullptr, 0,
                          KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // The key stays open for the life of the process: the override uses it.
    if (::RegOverridePredefKey(HKEY_CURRENT_USER, key) != ERROR_SUCCESS) {
        ::RegCloseKey(key);
        ::RegDeleteTreeA(HKEY_CURRENT_USER, privateRegistryKey().c_str());
        return false;
    }
    std::atexit(removePrivateRegistry);
    return true;
}

std::vector<int64_t> childProcessIds(int64_t parent, const std::string& program) {
    std::vector<int64_t> found;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32First(snapshot, &entry); more;
         more = ::Process32Next(snapshot, &entry))
        if (static_cast<int64_t>(entry.th32ParentProcessID) == parent &&
            ::_strnicmp(entry.szExeFile, program.c_str(), program.size()) == 0 &&
            platform::processExists(static_cast<int64_t>(entry.th32ProcessID)))
            found.push_back(static_cast<int64_t>(entry.th32ProcessID));
    ::CloseHandle(snapshot);
    return found;
}

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    char base[MAX_PATH + 1] = {};
    const DWORD n = ::GetTempPathA(sizeof base, base);
    if (n == 0 || n > MAX_PATH) return;
    const std::string candidate = std::string(base) + "brevanto-test-" +
                                  std::to_string(::GetCurrentProcessId()) + "-" +
                                  std::to_string(counter.fetch_add(1));
    if (::CreateDirectoryA(candidate.c_str(), nullptr)) dir = candidate;
}

TempDir::~TempDir() {
    if (dir.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace testkit
