// parseDecimalText on any UTF-16 text: never a read beyond its n units, a
// success flag of 0 or 1, and only the three documented failure values.
#include <cstdint>
#include <cstring>
#include <vector>

#include "encoding/decimal_parser.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte places the text at an even or odd address: the parser
    // reads straight from host cells, which may be either.
    const size_t offset = data[0] & 1;
    const size_t units = (size - 1) / 2;
    std::vector<uint8_t> buffer(offset + units * 2);
    if (units > 0) std::memcpy(buffer.data() + offset, data + 1, units * 2);
    const auto* text = reinterpret_cast<const char16_t*>(buffer.data() + offset);

    char ok = 2;
    const double value = parseDecimalText(text, &ok, static_cast<int32_t>(units));
    FUZZ_CHECK(ok == 0 || ok == 1);
    if (!ok) {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        FUZZ_CHECK(bits == parseEmptyBits || bits == parseFailureBits || value == 0.0);
    }
    // A negative count reads nothing.
    char none = 2;
    parseDecimalText(text, &none, -static_cast<int32_t>(units) - 1);
    FUZZ_CHECK(none == 0);
    return 0;
}
