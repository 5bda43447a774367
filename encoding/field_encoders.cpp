#include "encoding/field_encoders.h"

#include <cstring>
#include <initializer_list>
#include <string>

#include "bytes/little_endian.h"
#include "encoding/decimal_parser.h"
#include "encoding/host_cells.h"
#include "encoding/number_characters.h"
#include "encoding/text_cell.h"
#include "encoding/text_to_char.h"

// Rejections are rare; kept out of line, their text building does not weigh
// on the register use and stack frame of the accepting path.
#if defined(__GNUC__)
#define BREVANTO_COLD_PATH __attribute__((noinline, cold))
#else
#define BREVANTO_COLD_PATH
#endif

namespace {

constexpr int32_t warningBudget = 100;
constexpr char warningsTrailer[] = "Fastload: Some More Warnings won't be reported...";
constexpr char errorsTrailer[] = "Some More Errors won't be reported...";

// Replaces %1 to %9 in a fixed pattern by the arguments, in one pass over the
// pattern only: an argument (a column name, say) is inserted as it stands and
// never read as a pattern itself.
std::string fillPlaceholders(const char* pattern, std::initializer_list<std::string> args) {
    std::string text;
    for (const char* c = pattern; *c != '\0'; ++c) {
        const int index = c[1] - '1';
        if (c[0] == '%' && index >= 0 && index < 9 && static_cast<size_t>(index) < args.size()) {
            text += *(args.begin() + index);
            ++c;
        } else {
            text += *c;
        }
    }
    return text;
}

std::string rowNumber(const EncoderState* writer) { return std::to_string(writer->rowsIn); }

// One budget per run, shared by every encoder: the hundredth logged warning is
// followed by the trailer and the count jumps past the budget, so that
// nothing more is logged while rejections go on.
template <typename BuildText>
BREVANTO_COLD_PATH bool rejectRow(EncoderState* writer, int32_t status, const char* trailer,
                                  BuildText buildText) {
    if (writer->warningCount <= warningBudget) {
        ++writer->warningCount;
        writer->logEncoderWarning(buildText());
        if (writer->warningCount == warningBudget) {
            writer->warningCount = warningBudget + 1;
            writer->logEncoderWarning(trailer);
        }
    }
    writer->rowStatus = status;
    return true;
}

bool markNull(EncoderState* writer, int32_t position, int32_t width) {
    const auto bit = static_cast<uint32_t>(position);
    writer->indicatorStart[bit >> 3] |= static_cast<uint8_t>(0x80u >> (bit & 7u));
    writer->slotCursor += width;
    return false;
}

// Text fields also clear their first two bytes, as far as the field reaches.
bool markTextNull(EncoderState* writer, int32_t position, int32_t width) {
    std::memset(writer->slotCursor, 0, width < 2 ? static_cast<size_t>(width) : 2u);
    return markNull(writer, position, width);
}

// A negative width would move the cursor backwards over the record already
// written; such a field takes no bytes instead.
int32_t charWidthAt(const EncoderState* writer, int32_t position) {
    const int32_t width = writer->charWidths[static_cast<size_t>(position)];
    return width < 0 ? 0 : width;
}

bool storeDouble(EncoderState* writer, uint64_t bits) {
    le::storeU64(writer->slotCursor, bits);
    writer->slotCursor += 8;
    return false;
}

// Takes its arguments by value: a lambda in the encoder that captured them by
// reference would make the accepting path store them on the stack first.
BREVANTO_COLD_PATH bool rejectTooLargeInt(EncoderState* writer, int32_t position, uint32_t value,
                                          int32_t status, const char* pattern) {
    return rejectRow(writer, status, warningsTrailer, [&] {
        return fillPlaceholders(pattern, {rowNumber(writer), std::to_string(value),
                                          writer->encoderColumnName(position)});
    });
}

// The text encoders' rejections, apart for the same reason.
BREVANTO_COLD_PATH bool rejectTooWideChar(EncoderState* writer, int32_t position, int32_t width) {
    return rejectRow(writer, 2, warningsTrailer, [&] {
        return fillPlaceholders(
            "Fastload Warning: Column \"%3\"(char) on row %1 is too large for the declared "
            "width(%2).",
            {rowNumber(writer), std::to_string(width), writer->encoderColumnName(position)});
    });
}

BREVANTO_COLD_PATH bool rejectTooWideNumberChar(EncoderState* writer, int32_t position,
                                                int32_t count, int32_t width) {
    return rejectRow(writer, 3, errorsTrailer, [&] {
        return fillPlaceholders(
            "Fastload Warning: Column \"%4\"(number) on row %1 is too large for the declared "
            "width(%2>%3).",
            {rowNumber(writer), std::to_string(count), std::to_string(width),
             writer->encoderColumnName(position)});
    });
}

BREVANTO_COLD_PATH bool rejectNonNumberChar(EncoderState* writer, int32_t position) {
    return rejectRow(writer, 4, warningsTrailer, [&] {
        return fillPlaceholders(
            "Fastload Warning: Column \"%2\" on row %1 contains non-numbers characters.",
            {rowNumber(writer), writer->encoderColumnName(position)});
    });
}

BREVANTO_COLD_PATH bool rejectNotAFloat(EncoderState* writer, int32_t position) {
    return rejectRow(writer, 8, warningsTrailer, [&] {
        // %2 is not used by this text.
        return fillPlaceholders(
            "Fastload Warning: Column \"%3\" on row %1 is not a floating-point number.",
            {rowNumber(writer), std::string(), writer->encoderColumnName(position)});
    });
}

// INTEGER, SMALLINT and BYTEINT: the unsigned cell value must lie below
// `limit`; its low `width` bytes are the signed field. The width is known at
// compile time so that the field is one store, not a loop over its bytes.
template <int32_t width>
bool encodeNarrowInt(EncoderState* writer, int32_t position, const char* cell, uint32_t limit,
                     int32_t status, const char* pattern) {
    const uint32_t value = le::loadU32(reinterpret_cast<const unsigned char*>(cell));
    if (value == intMissing) return markNull(writer, position, width);
    if (value >= limit) return rejectTooLargeInt(writer, position, value, status, pattern);
    uint8_t* field = writer->slotCursor;
    if constexpr (width == 4) {
        le::storeU32(field, value);
    } else if constexpr (width == 2) {
        le::storeU16(field, static_cast<uint16_t>(value));
    } else {
        static_assert(width == 1, "INTEGER, SMALLINT or BYTEINT");
        field[0] = static_cast<uint8_t>(value);
    }
    writer->slotCursor = field + width;
    return false;
}

}  // namespace

bool encodeFloatFromDouble(EncoderState* writer, int32_t position, const char* cell) {
    if (le::loadU64(reinterpret_cast<const unsigned char*>(cell)) == floatMissingBits) {
        return markNull(writer, position, 8);
    }
    // Copied, not converted, so that every other NaN and -0.0 keep their bits.
    std::memcpy(writer->slotCursor, cell, 8);
    writer->slotCursor += 8;
    return false;
}

bool encodeFloatFromInt(EncoderState* writer, int32_t position, const char* cell) {
    const uint32_t value = le::loadU32(reinterpret_cast<const unsigned char*>(cell));
    if (value == intMissing) return markNull(writer, position, 8);
    return storeDouble(writer, le::bitsOf(static_cast<double>(value)));
}

bool encodeBigIntFromInt(EncoderState* writer, int32_t position, const char* cell) {
    const uint32_t value = le::loadU32(reinterpret_cast<const unsigned char*>(cell));
    if (value == intMissing) return markNull(writer, position, 8);
    le::storeU64(writer->slotCursor, value);
    writer->slotCursor += 8;
    return false;
}

bool encodeIntegerFromInt(EncoderState* writer, int32_t position, const char* cell) {
    return encodeNarrowInt<4>(
        writer, position, cell, 0x80000000u, 5,
        "Fastload Warning: Number in Column \"%3\"(key) on row %1 is too large "
        "(%2) for the declared type(INTEGER).");
}

bool encodeSmallIntFromInt(EncoderState* writer, int32_t position, const char* cell) {
    return encodeNarrowInt<2>(
        writer, position, cell, 0x8000u, 7,
        "Fastload Warning: Number in Column \"%3\"(key) on row %1 is too large "
        "(%2) for the declared type(SMALLINT).");
}

bool encodeByteIntFromInt(EncoderState* writer, int32_t position, const char* cell) {
    return encodeNarrowInt<1>(
        writer, position, cell, 0x80u, 6,
        "Fastload Warning: Number in Column \"%3\"(key) on row %1 is too large "
        "(%2) for the declared type(BYTEINT).");
}

bool encodeCharFromText(EncoderState* writer, int32_t position, const char* cell) {
    const int32_t width = charWidthAt(writer, position);
    const TextCell text = readTextCell(cell);
    if (text.missing) return markTextNull(writer, position, width);

    if (!textchar::writeCharField(text, writer->slotCursor, width, writer->castChar)) {
        return rejectTooWideChar(writer, position, width);
    }
    writer->slotCursor += width;
    return false;
}

bool encodeNumberCharFromText(EncoderState* writer, int32_t position, const char* cell) {
    const int32_t width = charWidthAt(writer, position);
    const TextCell text = readTextCell(cell);
    if (text.missing) return markTextNull(writer, position, width);

    const int32_t count = text.unitCount;
    if (count > width) {
        return rejectTooWideNumberChar(writer, position, count, width);
    }
    uint8_t* const field = writer->slotCursor;
    if (!textchar::copyNumberText(text.units, count, field,
                                  [](char16_t unit) { return numberCharacters[unit]; })) {
        return rejectNonNumberChar(writer, position);
    }
    textchar::fillBlanks(field + count, static_cast<size_t>(width - count));
    writer->slotCursor = field + width;
    return false;
}

bool encodeFloatFromText(EncoderState* writer, int32_t position, const char* cell) {
    const TextCell text = readTextCell(cell);
    if (text.missing) return markTextNull(writer, position, 8);

    char ok = 0;
    const double value =
        parseDecimalText(reinterpret_cast<const char16_t*>(text.units), &ok, text.unitCount);
    if (ok != 0) {
        const uint64_t bits = le::bitsOf(value);
        if (bits == floatMissingBits) return markTextNull(writer, position, 8);
        return storeDouble(writer, bits);
    }
    switch (writer->castFloat) {
        case 0:
            return rejectNotAFloat(writer, position);
        case 2:
            return storeDouble(writer, parseNanBits);
        case 3:
            return storeDouble(writer, 0);
        default:
            return markTextNull(writer, position, 8);
    }
}
