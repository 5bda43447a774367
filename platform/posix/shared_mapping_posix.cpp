// Named mappings on shm_open + mmap. Unlike Windows, the name outlives every
// handle, so the creator removes it (removeName) and the reader can remove it
// as soon as it holds the mapping (openAndUnlink).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/fault_injection.h"
#include "platform/object_names.h"
#include "platform/open_checks.h"
#include "platform/posix/name_janitor.h"
#include "platform/posix/native_name.h"
#include "platform/posix/posix_error.h"
#include "platform/shared_mapping.h"

namespace platform {

using posix::fail;
using posix::setError;

bool SharedMapping::open(const std::string& name, uint32_t size, OpenMode mode,
                         std::string* error) {
    if (!detail::mappingArgumentsOk(isOpen(), size, error)) return false;
    std::string native;
    if (!posix::nativeNameOf(name, &native, error)) return false;

    const bool create = mode == OpenMode::createNew;
    if (platform::detail::injectedFailure(create ? OsCall::createMapping : OsCall::openMapping,
                                          "shm_open", error))
        return false;
    // Adopted before it exists: a process killed right after making the name
    // leaves nothing that its janitor does not know of.
    if (create) posix::janitorAdopt(native, posix::NamedKind::mapping);
    // O_EXCL: an existing name is somebody else's object, never ours to feed.
    const int flags = create ? O_RDWR | O_CREAT | O_EXCL : O_RDWR;
    const int fd = ::shm_open(native.c_str(), flags, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        fail(error, "shm_open");
        if (create) posix::janitorForget(native);
        return false;
    }

    auto giveUpWith = [&](const std::string& text) {
        ::close(fd);
        if (create) {
            ::shm_unlink(native.c_str());
            posix::janitorForget(native);
        }
        setError(error, text);
        return false;
    };
    auto giveUp = [&](const char* call) { return giveUpWith(posix::errnoText(call, errno)); };
    if (mode == OpenMode::openAndUnlink && ::shm_unlink(native.c_str()) != 0)
        return giveUp("shm_unlink");
    if (create) {
        // Held while the creator holds the mapping, and taken before the
        // mapping has a size: a sized mapping that nobody locks was left by
        // a creator that has ended (posix::removeAbandonedMappings).
        if (::flock(fd, LOCK_SH | LOCK_NB) != 0) return giveUp("flock");
        // A new object has size 0; ftruncate gives it zero-filled pages.
        if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return giveUp("ftruncate");
        // tmpfs takes a page only when it is first written: without the space
        // taken now, a full /dev/shm would end the process with SIGBUS in the
        // middle of a load instead of failing here.
        std::string injected;
        if (platform::detail::injectedFailure(OsCall::reserveMapping, "posix_fallocate", &injected))
            return giveUpWith(injected);
        const int reserved = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
        if (reserved != 0) return giveUpWith(posix::errnoText("posix_fallocate", reserved));
    } else {
        // Mapping more than the object holds would raise SIGBUS on first touch.
        struct stat st {};
        if (::fstat(fd, &st) != 0) return giveUp("fstat");
        if (st.st_size < static_cast<off_t>(size)) {
            ::close(fd);
            setError(error, "SharedMapping::open: \"" + name + "\" holds " +
                                std::to_string(st.st_size) + " bytes, " + std::to_string(size) +
                                " needed");
            return false;
        }
    }
    handle = fd;
    bytes = size;
    nativeName = mode == OpenMode::openAndUnlink ? std::string() : native;
    return true;
}

bool SharedMapping::isOpen() const { return handle >= 0; }

void* SharedMapping::mapView(std::string* error) {
    if (base != nullptr) return base;
    if (!isOpen()) {
        setError(error, "SharedMapping::mapView: not open");
        return nullptr;
    }
    if (platform::detail::injectedFailure(OsCall::mapView, "mmap", error)) return nullptr;
    void* view =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, static_cast<int>(handle), 0);
    if (view == MAP_FAILED) {
        fail(error, "mmap");
        return nullptr;
    }
    base = view;
    return base;
}

void SharedMapping::unmapView() {
    if (base == nullptr) return;
    ::munmap(base, bytes);
    base = nullptr;
}

void SharedMapping::removeName() {
    // Only a name this object created or opened, and only once: a later
    // object of the same name belongs to someone else.
    if (nativeName.empty()) return;
    ::shm_unlink(nativeName.c_str());
    posix::janitorForget(nativeName);
    nativeName.clear();
}

void SharedMapping::close() {
    unmapView();
    if (handle >= 0) ::close(static_cast<int>(handle));
    handle = -1;
    bytes = 0;
}

}  // namespace platform
