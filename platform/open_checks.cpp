#include "platform/open_checks.h"

#include "platform/named_event.h"
#include "platform/named_semaphore.h"
#include "platform/object_names.h"
#include "platform/shared_mapping.h"

namespace platform::detail {

namespace {

bool refuse(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
    return false;
}

}  // namespace

bool mappingArgumentsOk(bool alreadyOpen, uint32_t size, std::string* error) {
    if (alreadyOpen) return refuse(error, "SharedMapping::open: already open");
    if (size == 0) return refuse(error, "SharedMapping::open: a mapping needs at least one byte");
    return true;
}

bool eventArgumentsOk(bool alreadyOpen, std::string* error) {
    return !alreadyOpen || refuse(error, "NamedEvent::open: already open");
}

bool semaphoreArgumentsOk(bool alreadyOpen, OpenMode mode, int32_t initial, int32_t maximum,
                          std::string* error) {
    if (alreadyOpen) return refuse(error, "NamedSemaphore::open: already open");
    if (maximum < 1 || (mode == OpenMode::createNew && (initial < 0 || initial > maximum)))
        return refuse(error, "NamedSemaphore::open: initial " + std::to_string(initial) +
                                 " and maximum " + std::to_string(maximum) +
                                 " do not make a semaphore");
    return true;
}

}  // namespace platform::detail
