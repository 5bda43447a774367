/*
 * Joins a record's fields with the separator, in one of two forms: with an escape character set,
 * values are escaped and never quoted; without one, they are quoted where needed. The bytes are
 * read through the batch, so this must run before its next compact() or parse().
 */
#include "console/csv/csv_record_text.h"

#include <algorithm>

#include "console/csv/csv_field_text.h"

namespace {

void appendQuoted(const char* begin, const char* end, char quote, std::string* text) {
    *text += quote;
    for (const char* c = begin; c != end; ++c) {
        // A quote inside the field is doubled: a"b becomes "a""b".
        if (*c == quote) *text += quote;
        *text += *c;
    }
    *text += quote;
}

// Without quoting the field can hold nothing that needs it.
bool needsQuotes(const CsvRecordBatch& batch, const char* begin, size_t length,
                 const CsvDialect& dialect) {
    // Empty text and text equal to the missing-value text need quotes too, or they would be read
    // back as missing.
    return dialect.quoting && (length == 0 || batch.isNullText(begin, length) ||
                               std::any_of(begin, begin + length, [&](char c) {
                                   return c == dialect.separator || c == dialect.quote ||
                                          c == '\r' || c == '\n';
                               }));
}

}  // namespace

std::string csvRecordText(const CsvRecordBatch& batch, const CsvRecordBatch::Record& record,
                          const CsvDialect& dialect) {
    std::string text;
    // Taken once: the appends could otherwise make the compiler load it again
    // per field.
    const CsvRecordBatch::Field* fields = &batch.field(record.firstField);
    for (size_t k = 0; k < record.fieldCount; ++k) {
        const CsvRecordBatch::Field& f = fields[k];
        if (k > 0) text += dialect.separator;
        if (dialect.escape != 0) {
            // As the export wrote it: escapes, no quotes.
            if (f.missing)
                text.append({dialect.escape, 'N'});
            else
                appendEscaped(batch.bytesOf(f), f.length, dialect.escape, dialect.separator, &text);
            continue;
        }
        // Nothing is written between the separators, even if the input held the missing-value
        // text: a, missing, c gives "a,,c".
        if (f.missing) continue;
        const char* begin = batch.bytesOf(f);
        if (needsQuotes(batch, begin, f.length, dialect))
            appendQuoted(begin, begin + f.length, dialect.quote, &text);
        else
            text.append(begin, begin + f.length);
    }
    return text;
}
