#include "fastload-sim/values/value_conversion.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "fastload-sim/error_codes.h"
#include "fastload-sim/text_utils.h"
#include "fastload-sim/values/datetime_text.h"
#include "fastload-sim/values/decimal_number.h"

namespace fastloadsim {

namespace {

// A little-endian two's complement integer of N bytes. With N known the
// compiler makes one load of the shifts and ors, on any host.
template <size_t N>
int64_t readSignedOf(const uint8_t* p) {
    uint64_t v = 0;
    for (size_t i = 0; i < N; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    if (N < 8 && (v & (uint64_t{1} << (8 * N - 1))) != 0) v |= ~uint64_t{0} << (8 * N % 64);
    return static_cast<int64_t>(v);
}

int64_t readSigned(const uint8_t* p, size_t n) {
    switch (n) {
        case 1:
            return readSignedOf<1>(p);
        case 2:
            return readSignedOf<2>(p);
        case 4:
            return readSignedOf<4>(p);
        default:
            return readSignedOf<8>(p);
    }
}

double readDouble(const uint8_t* p) {
    uint64_t bits = 0;
    for (size_t i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(p[i]) << (8 * i);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// A DECIMAL field: a little-endian two's complement integer of 1 to 16 bytes.
int readDecimal(const FieldDef& field, const FieldSlice& slice, DecimalNumber* out) {
    UnsignedInt128 v = 0;
    for (size_t i = 0; i < slice.size; ++i)
        v |= static_cast<UnsignedInt128>(slice.data[i]) << (8 * i);
    const bool negative = (slice.data[slice.size - 1] & 0x80) != 0;
    if (negative && slice.size < 16) v |= ~UnsignedInt128{0} << (8 * slice.size);
    const UnsignedInt128 magnitude = negative ? ~v + 1 : v;
    *out = DecimalNumber::fromUnscaled(negative, magnitude, field.type.scale);
    // A field holds no more digits than its precision.
    return out->coefficientDigits() > field.type.precision ? errorNumericOverflow : noError;
}

std::string shortestText(double d) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, d);
    return std::string(buffer, r.ptr);
}

// ---- into numeric columns -----------------------------------------------

int integerInto(int64_t v, const ColumnDef& column, SqlValue* out) {
    const TypeKind kind = column.type.kind;
    if (isIntegerKind(kind)) {
        if (v < integerMinimum(kind) || v > integerMaximum(kind)) return errorNumericOverflow;
        out->setInteger(v);
        return noError;
    }
    if (kind == TypeKind::floating) {
        out->setReal(static_cast<double>(v));
        return noError;
    }
    return -1;  // not numeric
}

int decimalInto(const DecimalNumber& d, const ColumnDef& column, SqlValue* out) {
    const TypeKind kind = column.type.kind;
    if (isIntegerKind(kind)) {
        if (!d.isIntegral()) return errorBadCharacter;
        int64_t v;
        if (!d.toInt64(&v)) return errorNumericOverflow;
        return integerInto(v, column, out);
    }
    if (kind == TypeKind::floating) {
        const double v = d.toDouble();
        if (std::isinf(v)) return errorNumericOverflow;
        out->setReal(v);
        return noError;
    }
    if (kind == TypeKind::decimal) {
        const DecimalNumber r = d.rescaled(column.type.scale);
        if (r.integerDigits() > column.type.precision - column.type.scale)
            return errorNumericOverflow;
        out->setText(r.toText());
        return noError;
    }
    return -1;
}

int floatInto(double v, const ColumnDef& column, SqlValue* out) {
    if (std::isnan(v)) return errorBadCharacter;
    const TypeKind kind = column.type.kind;
    if (kind == TypeKind::floating) {
        out->setReal(v);
        return noError;
    }
    if (std::isinf(v)) return isTextKind(kind) ? errorBadCharacter : errorNumericOverflow;
    DecimalNumber d;
    if (DecimalNumber::parse(shortestText(v), &d) != DecimalNumber::ParseResult::ok)
        return errorBadCharacter;
    return decimalInto(d, column, out);
}

// ---- into character columns ---------------------------------------------

std::string_view withoutTrailingBlanks(std::string_view text) {
    // CHAR fields come padded, often with more blanks than text: eight at a
    // time first.
    size_t n = text.size();
    constexpr uint64_t eightBlanks = 0x2020202020202020u;
    for (uint64_t word; n >= 8; n -= 8) {
        std::memcpy(&word, text.data() + n - 8, 8);
        if (word != eightBlanks) break;
    }
    while (n > 0 && text[n - 1] == ' ') --n;
    return text.substr(0, n);
}

// Byte length of the first `count` code points of valid UTF-8.
size_t prefixBytes(std::string_view utf8, size_t count) {
    size_t at = 0;
    for (size_t seen = 0; at < utf8.size(); ++at) {
        if ((static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80) {
            if (seen == count) break;
            ++seen;
        }
    }
    return at;
}

int textInto(std::string_view text, bool fromCharField, const ColumnDef& column, SqlValue* out) {
    // Most text is ASCII: then it is valid and counts one character a byte.
    const bool ascii = isAscii(text);
    if (!ascii && !isValidUtf8(text)) return errorUntranslatable;
    const TypeKind kind = column.type.kind;
    if (!isTextKind(kind)) {
        // Numeric text: pad blanks around it mean nothing.
        size_t b = 0, e = text.size();
        while (b < e && text[b] == ' ') ++b;
        while (e > b && text[e - 1] == ' ') --e;
        DecimalNumber d;
        switch (DecimalNumber::parse(text.substr(b, e - b), &d)) {
            case DecimalNumber::ParseResult::invalid:
                return errorBadCharacter;
            case DecimalNumber::ParseResult::tooLarge:
                return errorNumericOverflow;
            case DecimalNumber::ParseResult::ok:
                break;
        }
        return decimalInto(d, column, out);
    }
    if (kind == TypeKind::character || fromCharField) text = withoutTrailingBlanks(text);
    if (!ascii && column.charSet == CharacterSet::latin && !isLatin1(text))
        return errorUntranslatable;
    const size_t limit = static_cast<size_t>(column.type.length);
    size_t count = ascii ? text.size() : countCodePoints(text);
    if (count > limit) {
        // A Teradata-mode session (FastLoad's) cuts text to its column
        // without a word, blanks or not.
        text = text.substr(0, ascii ? limit : prefixBytes(text, limit));
        count = limit;
    }
    out->setText(text);
    if (kind == TypeKind::character) out->bytes.append(limit - count, ' ');
    return noError;
}

// ---- into DATE, TIME and TIMESTAMP columns ----------------------------------

int textIntoDateTime(std::string_view text, std::string_view format, const ColumnDef& column,
                     SqlValue* out) {
    if (!isAscii(text) && !isValidUtf8(text)) return errorUntranslatable;
    std::string iso;
    if (const int code = dateTimeFromText(text, format, column.type, &iso); code != noError)
        return code;
    out->setText(iso);
    return noError;
}

// A NULL field: NULL, unless the column is NOT NULL.
int nullInto(const ColumnDef& column, SqlValue* out) {
    if (column.notNull) return errorNullNotAllowed;
    out->setNull();
    return noError;
}

bool isIntegerField(TypeKind kind) { return isIntegerKind(kind); }

int integerToInteger(const FieldDef&, const FieldSlice& slice, const ColumnDef& column,
                     SqlValue* out) {
    if (slice.null) return nullInto(column, out);
    return integerInto(readSigned(slice.data, slice.size), column, out);
}

// An integer field of N bytes into an integer column at least as wide:
// every value fits, so neither the width nor the range is looked at again.
template <size_t N>
int integerToWiderInteger(const FieldDef&, const FieldSlice& slice, const ColumnDef& column,
                          SqlValue* out) {
    if (slice.null) return nullInto(column, out);
    out->setInteger(readSignedOf<N>(slice.data));
    return noError;
}

FieldConverter integerToIntegerOf(TypeKind from, TypeKind to) {
    TeradataType field, column;
    field.kind = from;
    column.kind = to;
    const int32_t width = fieldWidth(field);
    // The column holds every value of the field when it is at least as wide.
    if (fieldWidth(column) < width) return &integerToInteger;
    switch (width) {
        case 1:
            return &integerToWiderInteger<1>;
        case 2:
            return &integerToWiderInteger<2>;
        case 4:
            return &integerToWiderInteger<4>;
        case 8:
            return &integerToWiderInteger<8>;
        default:
            return &integerToInteger;
    }
}

int floatToFloat(const FieldDef&, const FieldSlice& slice, const ColumnDef& column, SqlValue* out) {
    if (slice.null) return nullInto(column, out);
    const double v = readDouble(slice.data);
    if (std::isnan(v)) return errorBadCharacter;
    out->setReal(v);
    return noError;
}

int textToText(const FieldDef& field, const FieldSlice& slice, const ColumnDef& column,
               SqlValue* out) {
    if (slice.null) return nullInto(column, out);
    const std::string_view text(reinterpret_cast<const char*>(slice.data), slice.size);
    return textInto(text, field.type.kind == TypeKind::character, column, out);
}

int textToDateTime(const FieldDef&, const FieldSlice& slice, const ColumnDef& column,
                   SqlValue* out) {
    if (slice.null) return nullInto(column, out);
    const std::string_view text(reinterpret_cast<const char*>(slice.data), slice.size);
    return textIntoDateTime(text, std::string_view(), column, out);
}

}  // namespace

FieldConverter chooseConverter(const FieldDef& field, const ColumnDef& column) {
    const TypeKind from = field.type.kind;
    const TypeKind to = column.type.kind;
    if (isIntegerField(from) && isIntegerKind(to)) return integerToIntegerOf(from, to);
    if (from == TypeKind::floating && to == TypeKind::floating) return &floatToFloat;
    if ((from == TypeKind::character || from == TypeKind::varCharacter) && isTextKind(to))
        return &textToText;
    if ((from == TypeKind::character || from == TypeKind::varCharacter) && isDateTimeKind(to))
        return &textToDateTime;
    return &convertField;
}

bool isLoadableColumn(TypeKind column) { return column != TypeKind::varByte; }

bool isLoadablePair(TypeKind field, TypeKind column) {
    if (!isLoadableColumn(column)) return false;
    if (!isDateTimeKind(column)) return true;
    return isTextKind(field) || (column == TypeKind::date && isIntegerKind(field));
}

int convertFieldWithFormat(const FieldDef& field, const FieldSlice& slice, const ColumnDef& column,
                           std::string_view format, SqlValue* out) {
    if (format.empty() || !isTextKind(field.type.kind) || !isDateTimeKind(column.type.kind))
        return convertField(field, slice, column, out);
    if (slice.null) return nullInto(column, out);
    const std::string_view text(reinterpret_cast<const char*>(slice.data), slice.size);
    return textIntoDateTime(text, format, column, out);
}

int convertField(const FieldDef& field, const FieldSlice& slice, const ColumnDef& column,
                 SqlValue* out) {
    if (slice.null) return nullInto(column, out);
    if (isDateTimeKind(column.type.kind)) {
        if (isTextKind(field.type.kind)) {
            const std::string_view text(reinterpret_cast<const char*>(slice.data), slice.size);
            return textIntoDateTime(text, std::string_view(), column, out);
        }
        if (column.type.kind == TypeKind::date && isIntegerKind(field.type.kind)) {
            std::string iso;
            const int code = dateFromInteger(readSigned(slice.data, slice.size), &iso);
            if (code == noError) out->setText(iso);
            return code;
        }
        return errorBadCharacter;
    }
    const bool textColumn = isTextKind(column.type.kind);
    switch (field.type.kind) {
        case TypeKind::byteInt:
        case TypeKind::smallInt:
        case TypeKind::integer:
        case TypeKind::bigInt: {
            const int64_t v = readSigned(slice.data, slice.size);
            if (textColumn) return textInto(std::to_string(v), false, column, out);
            const int r = integerInto(v, column, out);
            return r >= 0 ? r : decimalInto(DecimalNumber::fromInteger(v), column, out);
        }
        case TypeKind::floating: {
            const double v = readDouble(slice.data);
            if (textColumn) {
                if (!std::isfinite(v)) return errorBadCharacter;
                return textInto(shortestText(v), false, column, out);
            }
            return floatInto(v, column, out);
        }
        case TypeKind::decimal: {
            DecimalNumber d;
            if (const int r = readDecimal(field, slice, &d); r != noError) return r;
            if (textColumn) return textInto(d.toText(), false, column, out);
            return decimalInto(d, column, out);
        }
        case TypeKind::character:
        case TypeKind::varCharacter: {
            const std::string_view text(reinterpret_cast<const char*>(slice.data), slice.size);
            return textInto(text, field.type.kind == TypeKind::character, column, out);
        }
        case TypeKind::varByte:
        case TypeKind::date:
        case TypeKind::time:
        case TypeKind::timestamp:
            break;
    }
    return errorBadCharacter;
}

}  // namespace fastloadsim
