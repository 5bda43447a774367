#include "fastload-sim/secure_memory.h"

namespace fastloadsim {

void secureWipe(void* data, size_t size) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) p[i] = 0;
}

void secureWipe(std::string* text) {
    // Up to the capacity: a shorter text may have left older characters there.
    text->resize(text->capacity());
    secureWipe(text->data(), text->size());
    text->clear();
}

}  // namespace fastloadsim
