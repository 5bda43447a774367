#include "console/csv/csv_record_batch.h"

#include <cstring>
#include <new>

#include "console/csv/csv_field_text.h"

namespace {

// Eight bytes at a time: this runs over every byte of the input.
int64_t countLineFeeds(const char* begin, const char* end) {
    constexpr uint64_t ones = 0x0101010101010101u;
    constexpr uint64_t highBits = 0x8080808080808080u;
    constexpr uint64_t lowBits = 0x7F7F7F7F7F7F7F7Fu;
    int64_t n = 0;
    while (end - begin >= 8) {
        uint64_t word;
        std::memcpy(&word, begin, sizeof word);
        word ^= ones * '\n';  // a line feed becomes a zero byte
        // The high bit of each byte that is not zero, without carries
        // between the bytes.
        const uint64_t nonZero = ((word & lowBits) + lowBits) | word;
        const uint64_t zeros = (~nonZero & highBits) >> 7;
        n += static_cast<int64_t>((zeros * ones) >> 56);
        begin += 8;
    }
    for (; begin != end; ++begin) n += *begin == '\n' ? 1 : 0;
    return n;
}

}  // namespace

CsvRecordBatch::CsvRecordBatch(const CsvDialect& dialect, HeaderCallback onHeader, void* user)
    : dialect(dialect),
      onHeader(onHeader),
      user(user),
      tokenizer(onField, onRecordEnd, this, dialect.separator, dialect.quote, dialect.quoting,
                dialect.escape),
      line(1 + dialect.skipLines) {
    // What `data` holds between chunks is mostly less than one: reserved
    // here, it does not grow in steps as the input goes on.
    data.reserve(64 * 1024);
}

void CsvRecordBatch::headerKnown(size_t count) {
    headerDone = true;
    columnCount = count;
}

// Inline: it runs for every field, in addField only.
inline void CsvRecordBatch::fillField(Field& f, const char* bytes, size_t length, bool escaped) {
    f.line = line;
    f.length = length;
    // The missing-value text first: without one, the default, the test
    // costs nothing, while whether a field was quoted changes from field to
    // field and misleads the branch predictor.
    f.missing = bytes == nullptr || (!dialect.nullText.empty() && headerDone &&
                                     isNullText(bytes, length) && !tokenizer.fieldWasQuoted());
    f.inData = false;
    f.bytes = bytes;
    if (escaped && headerDone && !tokenizer.fieldWasQuoted() &&
        isEscapedNull(bytes, length, dialect.escape))
        f.missing = true;
    if (f.missing) {
        f.length = 0;
    } else if (escaped) {
        decodeEscapes(bytes, length, dialect.escape, &unescaped);
        f.inData = true;
        f.offset = data.size();
        f.length = unescaped.size();
        data.append(unescaped);
    } else if (bytes < parsedBegin || bytes + length > parsedEnd) {
        // The tokenizer's own buffer, valid during this call only.
        f.inData = true;
        f.offset = data.size();
        data.append(bytes, length);
    }
}

void CsvRecordBatch::addField(const char* bytes, size_t length) {
    // After a failure the record being built is not whole: nothing that
    // follows in the chunk may complete it.
    if (callbackFailed) return;
    try {
        if (!recordHasField) {
            recordHasField = true;
            recordLine = line;
        }
        // An escape can hide a line end, as a quote can.
        const bool escaped = dialect.escape != 0 && bytes != nullptr &&
                             std::memchr(bytes, dialect.escape, length) != nullptr;
        // Fields past the header's count are kept too: the record is
        // refused, but its rejects line holds it whole, ready to be fixed.
        // Filled in place: a record built aside and copied in costs a
        // store-forwarding stall per field.
        fillField(fields.emplace_back(), bytes, length, escaped);
        // Only a quoted or an escaped field can hold a line break.
        if (bytes != nullptr && (escaped || tokenizer.fieldWasQuoted()))
            line += countLineFeeds(bytes, bytes + length);
    } catch (...) {
        callbackFailed = true;
    }
}

void CsvRecordBatch::endRecord(int terminator) {
    if (callbackFailed) return;
    try {
        if (!recordHasField) {
            // A line end without a field: the LF of a CRLF, a blank line or
            // the end of input after the last line end. In a one-column file
            // a blank line is a record with a missing value.
            const bool secondHalfOfCrLf = terminator == '\n' && lastEndWasCR;
            if (!secondHalfOfCrLf && terminator != -1 && headerDone && columnCount == 1) {
                recordHasField = true;
                recordLine = line;
                fields.push_back(Field{nullptr, 0, 0, line, true, false});
                completeRecord();
            }
        } else {
            completeRecord();
        }
        if (terminator == '\n') ++line;
        lastEndWasCR = terminator == '\r';
    } catch (...) {
        callbackFailed = true;
    }
}

void CsvRecordBatch::completeRecord() {
    const size_t count = fields.size() - recordStart;
    if (!headerDone) {
        // The header is the first record: nothing precedes it in the batch.
        columnCount = onHeader(*this, recordStart, count, user);
        data.clear();
        fields.clear();
        recordStart = 0;
        settled = 0;
        headerDone = true;
    } else {
        records.push_back(Record{recordStart, count, recordLine});
        recordStart = fields.size();
    }
    recordHasField = false;
}

CsvRecordBatch::Parsed CsvRecordBatch::parse(const char* bytes, size_t length) {
    parsedBegin = bytes;
    parsedEnd = bytes + length;
    size_t parsed = 0;
    try {
        parsed = tokenizer.parse(bytes, length);
    } catch (const std::bad_alloc&) {
        // A field that goes on past the chunk is kept whole; one that never
        // ends (a line end or quote missing, /dev/zero) grows until memory
        // runs out.
        callbackFailed = true;
    }
    if (callbackFailed) return Parsed::outOfMemory;
    return parsed == length ? Parsed::whole : Parsed::brokenQuoting;
}

// The callbacks have counted every line feed before the open field; the
// input is not scanned a second time for them.
int64_t CsvRecordBatch::brokenQuotingLine() const {
    return line + static_cast<int64_t>(tokenizer.lineFeedsInOpenField());
}

CsvRecordBatch::Finished CsvRecordBatch::finish() {
    bool closed = false;
    try {
        closed = tokenizer.finish();
    } catch (const std::bad_alloc&) {
        callbackFailed = true;
    }
    if (callbackFailed) return Finished::outOfMemory;
    return closed ? Finished::whole : Finished::quoteOpen;
}

inline void CsvRecordBatch::dropHandedOutRecords() {
    if (recordStart == 0) {
        if (fields.empty()) data.clear();
        return;
    }
    fields.erase(fields.begin(), fields.begin() + static_cast<ptrdiff_t>(recordStart));
    recordStart = 0;
    settled = 0;
    size_t keepFrom = data.size();
    for (const Field& f : fields)
        if (f.inData) keepFrom = std::min(keepFrom, f.offset);
    data.erase(0, keepFrom);
    for (Field& f : fields)
        if (f.inData) f.offset -= keepFrom;
}

// A record longer than a chunk moves only its new fields each time: touching
// the earlier ones again would make a long line cost the square of its
// length.
inline void CsvRecordBatch::settleOpenFields() {
    for (size_t k = settled; k < fields.size(); ++k) {
        Field& f = fields[k];
        if (f.inData || f.missing) continue;
        f.offset = data.size();
        data.append(f.bytes, f.length);
        f.inData = true;
        f.bytes = nullptr;
    }
    settled = fields.size();
}

void CsvRecordBatch::compact() {
    dropHandedOutRecords();
    settleOpenFields();
    records.clear();
    nextRecord = 0;
}
