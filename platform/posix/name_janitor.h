#pragma once
// POSIX names outlive the process that made them; Windows names go with their
// last handle. To come close, a janitor process removes every name that this
// process created and has not removed itself, as soon as this process is
// gone, however it ends (SIGKILL included).
#include <string>

namespace platform::posix {

enum class NamedKind : char { mapping = 'm', semaphore = 's' };

// Both are cheap (one write on a pipe) and never fail loudly: without a
// janitor the names are still removed by their owners as usual. Once every
// adopted name is forgotten the janitor is ended and reaped, within a second
// even when it hangs; the next adoption starts another.
void janitorAdopt(const std::string& nativeName, NamedKind kind);
void janitorForget(const std::string& nativeName);

}  // namespace platform::posix
