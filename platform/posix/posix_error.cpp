#include "platform/posix/posix_error.h"

#include <cerrno>
#include <cstring>

namespace platform::posix {

namespace {

// strerror_r has two signatures; both leave the text in one of these.
[[maybe_unused]] const char* pickText(int, const char* buffer) { return buffer; }
[[maybe_unused]] const char* pickText(const char* text, const char*) { return text; }

}  // namespace

std::string errnoText(const char* call, int err) {
    char buffer[256] = {};
    const char* text = pickText(strerror_r(err, buffer, sizeof buffer), buffer);
    return std::string(call) + ": " + text;
}

void setError(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
}

bool fail(std::string* error, const char* call) {
    setError(error, errnoText(call, errno));
    return false;
}

}  // namespace platform::posix
