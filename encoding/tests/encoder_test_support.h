#pragma once
// Cells as the host lays them out, and a writer stand-in that records what the
// encoders log. Built here byte by byte, independent of the host library.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "encoding/encoder_state.h"

namespace test {

using Bytes = std::vector<uint8_t>;

// Bytes written as in a dump: "61 62 20".
inline Bytes hex(const char* text) {
    Bytes bytes;
    for (const char* c = text; *c != '\0';) {
        if (*c == ' ') {
            ++c;
            continue;
        }
        bytes.push_back(static_cast<uint8_t>(std::stoul(std::string(c, 2), nullptr, 16)));
        c += 2;
    }
    return bytes;
}

inline std::vector<char> prefixFor(uint32_t lengthValue) {
    std::vector<char> prefix;
    for (int k = 0; k < 4; ++k) {
        const uint32_t group = (lengthValue >> (7 * k)) & 0x7Fu;
        const bool last = k == 3 || (lengthValue >> (7 * (k + 1))) == 0;
        prefix.push_back(static_cast<char>(group | (last ? 0x80u : 0u)));
        if (last) break;
    }
    return prefix;
}

inline std::vector<char> textCell(const std::u16string& text) {
    std::vector<char> cell = prefixFor(static_cast<uint32_t>(text.size() + 1));
    for (char16_t unit : text) {
        cell.push_back(static_cast<char>(unit & 0xFF));
        cell.push_back(static_cast<char>(unit >> 8));
    }
    return cell;
}

inline std::vector<char> missingTextCell() { return {static_cast<char>(0x80)}; }

inline std::vector<char> intCell(uint32_t value) {
    std::vector<char> cell(4);
    for (int k = 0; k < 4; ++k) cell[k] = static_cast<char>(value >> (8 * k));
    return cell;
}

inline std::vector<char> floatBitsCell(uint64_t bits) {
    std::vector<char> cell(8);
    for (int k = 0; k < 8; ++k) cell[k] = static_cast<char>(bits >> (8 * k));
    return cell;
}

inline uint64_t bitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline std::vector<char> floatCell(double value) { return floatBitsCell(bitsOf(value)); }

inline Bytes leBytes(uint64_t value, int width) {
    Bytes bytes;
    for (int k = 0; k < width; ++k) bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
    return bytes;
}

// A record buffer with the indicator bytes first; every field byte starts as
// `untouched` so that a test can see which bytes an encoder wrote.
class FakeWriter final : public EncoderState {
public:
    static constexpr uint8_t untouched = 0xEE;

    std::vector<std::string> columnNames;
    std::vector<std::string> log;
    std::vector<uint8_t> record;

    explicit FakeWriter(int32_t positions, int32_t fieldBytes = 2048)
        : columnNames(static_cast<size_t>(positions), "Price") {
        charWidths.assign(static_cast<size_t>(positions), 0);
        indicatorBytes = (positions + 7) / 8;
        record.assign(static_cast<size_t>(indicatorBytes + fieldBytes), untouched);
        startRecord();
    }

    void startRecord() {
        std::memset(record.data(), 0, static_cast<size_t>(indicatorBytes));
        indicatorStart = record.data();
        slotCursor = record.data() + indicatorBytes;
        rowStatus = 0;
    }

    uint8_t* fieldsStart() { return record.data() + indicatorBytes; }

    std::string encoderColumnName(int32_t position) const override {
        return columnNames.at(static_cast<size_t>(position));
    }
    void logEncoderWarning(const std::string& utf8Text) override { log.push_back(utf8Text); }

private:
    int32_t indicatorBytes = 0;
};

}  // namespace test
