#pragma once
// What every platform refuses before it asks the OS for an object: an owner
// that already holds one, and sizes or counts that make no object. One place,
// so that both implementations refuse the same things with the same words.
#include <cstdint>
#include <string>

#include "platform/object_names.h"

namespace platform::detail {

bool mappingArgumentsOk(bool alreadyOpen, uint32_t size, std::string* error);
bool eventArgumentsOk(bool alreadyOpen, std::string* error);
bool semaphoreArgumentsOk(bool alreadyOpen, OpenMode mode, int32_t initial, int32_t maximum,
                          std::string* error);

}  // namespace platform::detail
