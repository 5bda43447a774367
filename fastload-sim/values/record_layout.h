#pragma once
// The record that a DEFINE describes: with INDICATORS, (n + 7) / 8 indicator
// bytes first (field i's bit is 0x80 >> (i % 8) of byte i / 8, set for NULL,
// unused bits zero), then the fields in DEFINE order at their full widths; a
// VARCHAR field is a 2-byte little-endian length and that many bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fastload-sim/values/teradata_types.h"

namespace fastloadsim {

struct RecordLayout {
    std::vector<FieldDef> fields;
    bool indicators = false;

    int indicatorBytes() const;
    // The length every record has; -1 when a VARCHAR field makes it vary.
    int64_t fixedLength() const;
    // The shortest record the layout allows.
    int64_t minimumLength() const;
};

struct FieldSlice {
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool null = false;
};

// Splits a record into its fields. False when it does not match the layout:
// another length, a VARCHAR length above its maximum, or a set indicator bit
// that belongs to no field.
bool splitRecord(const RecordLayout& layout, const uint8_t* record, size_t length,
                 std::vector<FieldSlice>* fields);

// splitRecord for many records of one layout: each field's width and
// indicator bit are worked out once, and a layout of fixed widths (no
// VARCHAR, as the writer sends) checks a record's length once.
class RecordSplitter {
public:
    explicit RecordSplitter(const RecordLayout& layout);
    bool split(const uint8_t* record, size_t length, std::vector<FieldSlice>* fields) const;

private:
    struct Field {
        int32_t width;      // -1: VARCHAR, 2-byte length first
        int32_t maxLength;  // VARCHAR: n
        size_t indicatorByte;
        uint8_t indicatorBit;  // 0 without indicators
    };
    std::vector<Field> fields;
    size_t indicatorBytes = 0;
    uint8_t unusedBits = 0;    // of the last indicator byte, which must be zero
    int64_t fixedLength = -1;  // -1 when a VARCHAR makes it vary
};

}  // namespace fastloadsim
