// Host cells of every kind through readTextCell and the record encoders: a
// cell is read only as far as its own length, a field never writes past its
// width, an accepted field moves the cursor by exactly its width, a rejected
// one not at all and with a status of 2 to 8.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "encoding/field_encoders.h"
#include "encoding/text_cell.h"
#include "fuzz/fuzz_check.h"

namespace {

class FuzzState : public EncoderState {
public:
    std::string encoderColumnName(int32_t) const override { return "C"; }
    void logEncoderWarning(const std::string& text) override { FUZZ_CHECK(!text.empty()); }
};

// The host's prefix: 7-bit groups, lowest first, the high bit on the last.
std::vector<uint8_t> prefixFor(uint32_t lengthValue) {
    std::vector<uint8_t> out;
    for (int i = 0; i < 4; ++i) {
        const uint8_t group = lengthValue & 0x7F;
        lengthValue >>= 7;
        if (lengthValue == 0 || i == 3) {
            out.push_back(group | 0x80);
            break;
        }
        out.push_back(group);
    }
    return out;
}

// One field at position `position` of a record that has only this field's
// indicator byte and the field itself, each in a buffer of its exact size.
void encodeOne(FieldEncoder encoder, int32_t fieldWidth, const char* cell, FuzzState& state,
               int32_t position) {
    std::vector<uint8_t> indicators(static_cast<size_t>(position / 8 + 1), 0);
    std::vector<uint8_t> field(static_cast<size_t>(fieldWidth));
    state.indicatorStart = indicators.data();
    state.slotCursor = field.data();
    state.rowStatus = 0;
    const bool rejected = encoder(&state, position, cell);
    if (rejected) {
        FUZZ_CHECK(state.slotCursor == field.data());
        FUZZ_CHECK(state.rowStatus >= 2 && state.rowStatus <= 8);
    } else {
        FUZZ_CHECK(state.slotCursor == field.data() + fieldWidth);
        FUZZ_CHECK(state.rowStatus == 0);
        // Only this field's indicator bit may be set.
        for (size_t i = 0; i < indicators.size(); ++i) {
            const uint8_t allowed =
                i == static_cast<size_t>(position / 8) ? (0x80 >> (position % 8)) : 0;
            FUZZ_CHECK((indicators[i] & ~allowed) == 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t mode = data[0];
    const int32_t width = 1 + data[1] % 64;
    const int32_t position = data[2] % 17;
    const uint8_t* rest = data + 3;
    const size_t restSize = size - 3;

    FuzzState state;
    state.charWidths.assign(static_cast<size_t>(position) + 1, 0);
    state.charWidths[static_cast<size_t>(position)] = width;
    state.castChar = mode & 0x10 ? 1 : 0;
    state.castFloat = (mode >> 5) & 3;
    state.rowsIn = 1;

    // A text cell: either well formed around the rest of the input, or the
    // rest taken as a raw prefix (padded to the four bytes a prefix can take).
    std::vector<uint8_t> cell;
    if (mode & 1) {
        cell.assign(rest, rest + restSize);
        while (cell.size() < 4) cell.push_back(0x80);
    } else {
        const bool missing = (mode & 2) != 0;
        const uint32_t units = static_cast<uint32_t>(restSize / 2);
        cell = prefixFor(missing ? 0 : units + 1);
        const size_t prefixSize = cell.size();
        if (!missing) cell.insert(cell.end(), rest, rest + units * 2);
        const TextCell text = readTextCell(reinterpret_cast<const char*>(cell.data()));
        FUZZ_CHECK(text.missing == missing);
        FUZZ_CHECK(text.unitCount == (missing ? 0 : static_cast<int32_t>(units)));
        FUZZ_CHECK(missing || text.units == cell.data() + prefixSize);
    }
    const TextCell text = readTextCell(reinterpret_cast<const char*>(cell.data()));
    FUZZ_CHECK(text.unitCount >= 0);
    const auto* cellText = reinterpret_cast<const uint8_t*>(text.units);
    const bool fits =
        text.missing || (cellText >= cell.data() && cellText <= cell.data() + cell.size() &&
                         static_cast<size_t>(text.unitCount) * 2 <=
                             static_cast<size_t>(cell.data() + cell.size() - cellText));
    if (fits) {
        const char* c = reinterpret_cast<const char*>(cell.data());
        encodeOne(encodeCharFromText, width, c, state, position);
        encodeOne(encodeNumberCharFromText, width, c, state, position);
        encodeOne(encodeFloatFromText, 8, c, state, position);
    }

    // The numeric cells: 8 bytes of binary64, 4 bytes of unsigned integer.
    if (restSize >= 8) {
        const std::vector<uint8_t> number(rest, rest + 8);
        const char* c = reinterpret_cast<const char*>(number.data());
        encodeOne(encodeFloatFromDouble, 8, c, state, position);
        const std::vector<uint8_t> integer(rest, rest + 4);
        const char* i = reinterpret_cast<const char*>(integer.data());
        encodeOne(encodeFloatFromInt, 8, i, state, position);
        encodeOne(encodeBigIntFromInt, 8, i, state, position);
        encodeOne(encodeIntegerFromInt, 4, i, state, position);
        encodeOne(encodeSmallIntFromInt, 2, i, state, position);
        encodeOne(encodeByteIntFromInt, 1, i, state, position);
    }
    return 0;
}
