#pragma once
// What the record encoders read and write while they fill one record. The
// part that writes records derives from this, so the encoders work on its own
// fields.
// Free of Qt, so that it also builds where Qt is not available.
#include <cstdint>
#include <string>
#include <vector>

class EncoderState {
public:
    // Write position in the current slot; each encoder that accepts or NULLs
    // its field advances it by exactly the field's width.
    uint8_t* slotCursor = nullptr;
    // First indicator byte of the record being written.
    uint8_t* indicatorStart = nullptr;
    // CHAR width per plan position, 0 for other fields.
    std::vector<int32_t> charWidths;
    int32_t castChar = 0;
    int32_t castFloat = 0;
    // Warnings logged in this run; the budget is shared by every encoder.
    int32_t warningCount = 0;
    // Status of the row being written; encoders set 2 to 8.
    int32_t rowStatus = 0;
    // Number of the current input row, counted from 1; shown in warnings.
    int64_t rowsIn = 0;

    // Called only when a warning is actually logged.
    virtual std::string encoderColumnName(int32_t position) const = 0;  // UTF-8
    virtual void logEncoderWarning(const std::string& utf8Text) = 0;    // level 4

protected:
    EncoderState() = default;
    ~EncoderState() = default;
};

// One encoder per plan position: true when the row is rejected.
typedef bool (*FieldEncoder)(EncoderState* writer, int32_t position, const char* cell);
