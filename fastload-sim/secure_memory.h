#pragma once
// Wipes memory that held a secret (a password, a LOGON text, key material)
// so that it is not left behind for a core file or a later reader. The
// writes go through a volatile pointer, which the compiler may not drop as
// dead stores to memory that is about to be freed.
#include <cstddef>
#include <string>

namespace fastloadsim {

void secureWipe(void* data, size_t size);
// The string's characters (its whole capacity), then the string emptied.
void secureWipe(std::string* text);

}  // namespace fastloadsim
