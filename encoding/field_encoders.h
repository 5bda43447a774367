#pragma once
// The nine record encoders: each turns one host cell into one field of a
// FastLoad record in indicator mode, written at writer->slotCursor.
//
// Contract shared by all nine (the FieldEncoder shape of encoder_state.h):
// - Before the call, slotCursor is where the field begins and the record's
//   indicator bytes at indicatorStart are zero for this position; for the two
//   CHAR encoders charWidths[position] is the field width.
// - Accepting (false): the field is written, or marked NULL by setting bit
//   0x80 >> (position % 8) of indicator byte position / 8, and slotCursor
//   has moved by exactly the field's width. Nothing is allocated.
// - Rejecting (true): rowStatus holds the code 2 to 8 and slotCursor is
//   unchanged; bytes of the field may have been overwritten. The first 100
//   rejections of a run (counted in warningCount) are logged through
//   logEncoderWarning, the hundredth followed by one trailer line.
// - Cells are only read, multi-byte fields are stored little-endian, and no
//   byte is written beyond the field.
// Only a warning that is actually logged builds a text; that is the one place
// where an encoder allocates (and so could throw std::bad_alloc).
#include <cstdint>

#include "encoding/encoder_state.h"

// Floating-point cell -> FLOAT: the 8 bytes unchanged; all bits set is NULL.
bool encodeFloatFromDouble(EncoderState* writer, int32_t position, const char* cell);

// Integer cell (unsigned 32-bit, 0xFFFFFFFF is NULL) -> FLOAT, exact.
bool encodeFloatFromInt(EncoderState* writer, int32_t position, const char* cell);
// Integer cell -> BIGINT, zero-extended.
bool encodeBigIntFromInt(EncoderState* writer, int32_t position, const char* cell);
// Integer cell -> INTEGER; 2147483648 or more rejects with status 5.
bool encodeIntegerFromInt(EncoderState* writer, int32_t position, const char* cell);
// Integer cell -> SMALLINT; 32768 or more rejects with status 7.
bool encodeSmallIntFromInt(EncoderState* writer, int32_t position, const char* cell);
// Integer cell -> BYTEINT; 128 or more rejects with status 6.
bool encodeByteIntFromInt(EncoderState* writer, int32_t position, const char* cell);

// Text cell -> CHAR(w) in UTF-8, blank-filled. A text whose UTF-8 form needs
// more than w bytes rejects with status 2, or with castChar set keeps every
// whole code point that fits. Unpaired surrogates take the three-byte form.
bool encodeCharFromText(EncoderState* writer, int32_t position, const char* cell);
// Text cell -> CHAR(w), one byte per code unit, blank-filled. More than w
// units rejects with status 3, a unit outside numberCharacters with status 4.
bool encodeNumberCharFromText(EncoderState* writer, int32_t position, const char* cell);
// Text cell -> FLOAT through parseDecimalText. The word null is NULL; text
// that is not a number rejects with status 8 when castFloat is 0, and is
// stored as the NaN 0xFFF8000000000000 (2), as 0.0 (3) or as NULL (others).
bool encodeFloatFromText(EncoderState* writer, int32_t position, const char* cell);
