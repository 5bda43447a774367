#pragma once
// How the record writer takes each plan position: the fixed-width numeric
// encoders' accepting path (a value in range, not missing) is a load and a
// store, so the record writer does it in place of the call; everything else
// (a NULL, a rejection, every text) still goes through the position's encoder,
// which then does exactly what it would have done anyway. A CHAR field from
// text is taken in place too when the text is there and fits (or castChar
// cuts it), and a numeric CHAR field when its text fits and holds only number
// characters: the same conversion as their encoders' (encoding/text_to_char.h).
#include <cstdint>
#include <vector>

#include "encoding/encoder_state.h"
#include "encoding/field_encoders.h"

enum class FieldStep : uint8_t {
    call,             // the encoder, always
    integer,          // INTEGER from an integer cell below 2^31
    smallInt,         // SMALLINT from one below 2^15
    byteInt,          // BYTEINT from one below 2^7
    bigInt,           // BIGINT from one that is not missing
    floatFromInt,     // FLOAT from one that is not missing
    floatFromDouble,  // FLOAT from a floating-point cell that is not missing
    charText,         // CHAR(w) from a text cell that is not missing and goes in
    numberText,       // numeric CHAR(w) from such a cell of number characters
};

inline FieldStep fieldStepOf(FieldEncoder encoder) {
    if (encoder == encodeIntegerFromInt) return FieldStep::integer;
    if (encoder == encodeSmallIntFromInt) return FieldStep::smallInt;
    if (encoder == encodeByteIntFromInt) return FieldStep::byteInt;
    if (encoder == encodeBigIntFromInt) return FieldStep::bigInt;
    if (encoder == encodeFloatFromInt) return FieldStep::floatFromInt;
    if (encoder == encodeFloatFromDouble) return FieldStep::floatFromDouble;
    if (encoder == encodeCharFromText) return FieldStep::charText;
    if (encoder == encodeNumberCharFromText) return FieldStep::numberText;
    return FieldStep::call;
}

inline std::vector<FieldStep> fieldStepsOf(const std::vector<FieldEncoder>& encoders) {
    std::vector<FieldStep> steps;
    steps.reserve(encoders.size());
    for (FieldEncoder encoder : encoders) steps.push_back(fieldStepOf(encoder));
    return steps;
}
