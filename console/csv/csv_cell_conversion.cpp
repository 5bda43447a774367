#include "console/csv/csv_cell_conversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "bytes/text_cell_prefix.h"
#include "console/csv/csv_field_text.h"
#include "console/csv/csv_read_errors.h"
#include "host/one_row.h"

namespace {

constexpr uint64_t largestInt = 4294967294u;  // 0xFFFFFFFF is the missing value

// Decimals of up to fifteen digits without an exponent, the common case:
// the digits and the power of ten are both exact doubles, so that one
// division rounds as correctly as from_chars does. False for anything else.
bool readShortDecimal(const char* begin, const char* end, double* value) {
    static const double powersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = begin;
    const bool negative = p != end && *p == '-';
    if (negative) ++p;
    uint64_t digits = 0;
    int count = 0;
    int fractionDigits = 0;
    bool point = false;
    for (; p != end; ++p) {
        const unsigned d = static_cast<unsigned char>(*p) - unsigned{'0'};
        if (d <= 9) {
            digits = digits * 10 + d;
            ++count;
            fractionDigits += point ? 1 : 0;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            return false;
        }
        if (count > 15) return false;
    }
    if (count == 0) return false;
    const double magnitude = static_cast<double>(digits) / powersOfTen[fractionDigits];
    *value = negative ? -magnitude : magnitude;
    return true;
}

// A short decimal with the point or, under the decimal comma, with the comma
// (made a point in a copy; a period there is the long way's to refuse).
bool readCommonFloat(const char* begin, size_t length, bool decimalComma, double* value) {
    const char* end = begin + length;
    if (!decimalComma) return readShortDecimal(begin, end, value);
    char swapped[24];
    if (length > sizeof swapped || std::find(begin, end, '.') != end) return false;
    std::replace_copy(begin, end, swapped, ',', '.');
    return readShortDecimal(swapped, swapped + length, value);
}

// Up to ten plain digits that an ":int" cell holds; anything else goes the
// long way, through from_chars, which has the last word.
bool readShortInteger(const char* begin, size_t length, uint32_t* value) {
    if (length == 0 || length > 10) return false;
    uint64_t digits = 0;
    for (const char* c = begin; c != begin + length; ++c) {
        const unsigned d = static_cast<unsigned char>(*c) - unsigned{'0'};
        if (d > 9) return false;
        digits = digits * 10 + d;
    }
    if (digits > largestInt) return false;
    *value = static_cast<uint32_t>(digits);
    return true;
}

}  // namespace

CsvCellConversion::CsvCellConversion(const CsvDialect& dialect, const CsvHeader& header,
                                     const QString& source)
    : dialect(dialect), header(header), source(source) {}

bool CsvCellConversion::convertRecord(const CsvRecordBatch& batch,
                                      const CsvRecordBatch::Record& record, OneRow& row) {
    // Taken once per record: behind the header, the compiler would load them
    // again after every store into a cell.
    const int* types = header.types().data();
    const uint8_t* numeric = header.numericText().data();
    for (size_t j = 0; j < record.fieldCount; ++j)
        if (!convertField(batch, batch.field(record.firstField + j), j, types[j], numeric[j], row))
            return false;
    return true;
}

// The common cases, kept small enough for the per-cell loop; everything else,
// errors included, is convertFieldFully's.
inline bool CsvCellConversion::convertField(const CsvRecordBatch& batch,
                                            const CsvRecordBatch::Field& f, size_t j, int type,
                                            uint8_t numeric, OneRow& row) {
    if (f.missing) {
        row.setMissingCell(static_cast<int>(j));
        return true;
    }
    const char* begin = batch.bytesOf(f);
    bool done = false;
    switch (type) {
        case MetaInfo::Integer: {
            uint32_t value = 0;
            done = readShortInteger(begin, f.length, &value);
            if (done) row.setIntCell(static_cast<int>(j), value);
            break;
        }
        case MetaInfo::Float: {
            double value = 0;
            done = readCommonFloat(begin, f.length, dialect.decimalComma, &value);
            if (done) row.setFloatCell(static_cast<int>(j), value);
            break;
        }
        case CsvHeader::temporalType:
            break;
        default:
            done = setCommonText(begin, f.length, j, numeric, row);
            break;
    }
    return done || convertFieldFully(batch, f, j, row);
}

// Text as it stands, unless it is a number for the load that the decimal
// comma or the grouping character must rewrite first.
inline bool CsvCellConversion::setCommonText(const char* begin, size_t length, size_t j,
                                             uint8_t numeric, OneRow& row) {
    trailingBlanks += numeric == 0 && length > 0 && begin[length - 1] == ' ' ? 1 : 0;
    if (numeric != 0 && (dialect.decimalComma || dialect.thousands != 0)) return false;
    const int64_t count = row.setTextCellUtf8(static_cast<int>(j), begin, length, decoder);
    return count >= 0 && count <= static_cast<int64_t>(maxTextCellUnits);
}

bool CsvCellConversion::convertFieldFully(const CsvRecordBatch& batch,
                                          const CsvRecordBatch::Field& given, size_t j,
                                          OneRow& row) {
    const CsvColumnSpec& column = header.columns()[j];
    Value v{batch.bytesOf(given), given.length, given.line};
    if (column.temporal) return convertTemporal(v, j, row);
    const bool number = column.meta.type != MetaInfo::Text || header.numericText()[j] != 0;
    if (number && dialect.thousands != 0) {
        // The grouping characters go before the number is read.
        switch (removeGrouping(v.bytes, v.length, dialect.thousands,
                               dialect.decimalComma ? ',' : '.', &ungrouped)) {
            case Grouping::none:
                break;
            case Grouping::removed:
                v.bytes = ungrouped.data();
                v.length = ungrouped.size();
                break;
            case Grouping::misplaced:
                return fail(v.line, csverrors::misplacedGrouping(place(v.line, j), v.bytes,
                                                                 v.length, dialect.thousands));
        }
    }
    switch (column.meta.type) {
        case MetaInfo::Integer:
            return convertInteger(v, j, row);
        case MetaInfo::Float:
            return convertFloat(v, j, row);
        default:
            return convertText(v, j, row);
    }
}

// A date or time into its ANSI text, which FastLoad reads into a DATE, TIME
// or TIMESTAMP column.
bool CsvCellConversion::convertTemporal(const Value& v, size_t j, OneRow& row) {
    const TemporalFormat& format = *header.columns()[j].temporal;
    if (!format.convert(v.bytes, v.length, &temporalText))
        return fail(v.line, csverrors::notATemporal(place(v.line, j), v.bytes, v.length,
                                                    TemporalFormat::kindName(format.kind()),
                                                    format.text()));
    row.setTextCellUtf8(static_cast<int>(j), temporalText.data(), temporalText.size(), decoder);
    return true;
}

bool CsvCellConversion::convertInteger(const Value& v, size_t j, OneRow& row) {
    const char* end = v.bytes + v.length;
    uint64_t value = 0;
    const std::from_chars_result r = std::from_chars(v.bytes, end, value);
    if (v.length == 0) return fail(v.line, csverrors::emptyInteger(place(v.line, j)));
    if (r.ec != std::errc() || r.ptr != end || value > largestInt)
        return fail(v.line, csverrors::notAnInteger(place(v.line, j), v.bytes, v.length));
    row.setIntCell(static_cast<int>(j), static_cast<uint32_t>(value));
    return true;
}

bool CsvCellConversion::convertFloat(const Value& v, size_t j, OneRow& row) {
    const char* begin = v.bytes;
    const char* end = begin + v.length;
    char swapped[128];
    if (dialect.decimalComma && v.length > 0) {
        // The period is refused rather than guessed at: in such files it is
        // mostly a thousands separator.
        if (std::find(begin, end, '.') != end || v.length > sizeof swapped)
            return fail(v.line,
                        csverrors::notADecimalCommaNumber(place(v.line, j), v.bytes, v.length));
        std::replace_copy(begin, end, swapped, ',', '.');
        begin = swapped;
        end = swapped + v.length;
    }
    double value = 0;
    if (readShortDecimal(begin, end, &value)) {
        row.setFloatCell(static_cast<int>(j), value);
        return true;
    }
    const std::from_chars_result r = std::from_chars(begin, end, value, std::chars_format::general);
    if (v.length == 0) return fail(v.line, csverrors::emptyNumber(place(v.line, j)));
    if (r.ec == std::errc::result_out_of_range && r.ptr == end)
        return fail(v.line, csverrors::outOfFloatRange(place(v.line, j), v.bytes, v.length));
    // inf and nan read as numbers but are not decimal numbers.
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(value)) {
        const bool comma = !dialect.decimalComma && std::find(begin, end, ',') != end;
        return fail(v.line,
                    csverrors::notADecimalNumber(place(v.line, j), v.bytes, v.length, comma));
    }
    row.setFloatCell(static_cast<int>(j), value);
    return true;
}

bool CsvCellConversion::convertText(const Value& v, size_t j, OneRow& row) {
    const char* begin = v.bytes;
    if (dialect.decimalComma && header.numericText()[j]) {
        if (std::find(begin, begin + v.length, '.') != begin + v.length)
            return fail(v.line,
                        csverrors::numericTextHoldsPeriod(place(v.line, j), v.bytes, v.length));
        scratch.assign(begin, begin + v.length);
        std::replace(scratch.begin(), scratch.end(), ',', '.');
        begin = scratch.data();
    }
    const int64_t count = row.setTextCellUtf8(static_cast<int>(j), begin, v.length, decoder);
    if (count < 0) return fail(v.line, csverrors::textNotUtf8(place(v.line, j)));
    if (count > static_cast<int64_t>(maxTextCellUnits))
        return fail(v.line, csverrors::textTooLong(place(v.line, j), maxTextCellUnits));
    return true;
}

bool CsvCellConversion::fail(int64_t line, const QString& why) {
    fault = why;
    faultAt = line;
    return false;
}

QString CsvCellConversion::place(int64_t line, size_t j) const {
    const std::vector<CsvColumnSpec>& columns = header.columns();
    return csverrors::place(source, line, j,
                            j < columns.size() ? columns[j].headerText : QString());
}
