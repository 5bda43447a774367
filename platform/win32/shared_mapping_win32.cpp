// Named mappings backed by the paging file. Names go with the last handle, so
// removeName has nothing to do here.
#include <windows.h>

#include <utility>

#include "platform/fault_injection.h"
#include "platform/object_names.h"
#include "platform/open_checks.h"
#include "platform/shared_mapping.h"
#include "platform/win32/native_name.h"
#include "platform/win32/win32_error.h"

namespace platform {

using win32::fail;
using win32::setError;

namespace {

HANDLE asHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
constexpr intptr_t noHandle = -1;

}  // namespace

bool SharedMapping::open(const std::string& name, uint32_t size, OpenMode mode,
                         std::string* error) {
    if (!detail::mappingArgumentsOk(isOpen(), size, error)) return false;
    std::string native;
    if (!win32::nativeNameOf(name, &native, error)) return false;

    HANDLE h = nullptr;
    if (mode == OpenMode::createNew) {
        // A mapping backed by the paging file takes its commit charge when it
        // is made: a lack of space fails here, never at the first write.
        if (platform::detail::injectedFailure(OsCall::createMapping, "CreateFileMappingA", error) ||
            platform::detail::injectedFailure(OsCall::reserveMapping, "CreateFileMappingA", error))
            return false;
        h = ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size,
                                 native.c_str());
        if (!win32::createdNew(h, "CreateFileMappingA", error)) return false;
    } else {
        if (platform::detail::injectedFailure(OsCall::openMapping, "OpenFileMappingA", error))
            return false;
        h = ::OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, native.c_str());
        if (h == nullptr) return fail(error, "OpenFileMappingA");
        // A view larger than the mapping is refused, so a trial view checks
        // that it holds the bytes the caller needs.
        void* probe = ::MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, size);
        if (probe == nullptr) {
            const DWORD code = ::GetLastError();
            ::CloseHandle(h);
            setError(error, win32::errorText("MapViewOfFile", code) + " (\"" + name +
                                "\" holds fewer than " + std::to_string(size) + " bytes?)");
            return false;
        }
        ::UnmapViewOfFile(probe);
    }
    handle = reinterpret_cast<intptr_t>(h);
    bytes = size;
    nativeName = native;
    return true;
}

bool SharedMapping::isOpen() const { return handle != noHandle; }

void* SharedMapping::mapView(std::string* error) {
    if (base != nullptr) return base;
    if (!isOpen()) {
        setError(error, "SharedMapping::mapView: not open");
        return nullptr;
    }
    if (platform::detail::injectedFailure(OsCall::mapView, "MapViewOfFile", error)) return nullptr;
    void* view = ::MapViewOfFile(asHandle(handle), FILE_MAP_ALL_ACCESS, 0, 0, bytes);
    if (view == nullptr) {
        fail(error, "MapViewOfFile");
        return nullptr;
    }
    base = view;
    return base;
}

void SharedMapping::unmapView() {
    if (base == nullptr) return;
    ::UnmapViewOfFile(base);
    base = nullptr;
}

void SharedMapping::removeName() { nativeName.clear(); }

void SharedMapping::close() {
    unmapView();
    if (handle != noHandle) ::CloseHandle(asHandle(handle));
    handle = noHandle;
    bytes = 0;
}

}  // namespace platform
