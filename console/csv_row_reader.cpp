#include "console/csv_row_reader.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "console/csv_field_text.h"
#include "console/csv_tokenizer.h"
#include "console/input_transcoder.h"
#include "host/one_row.h"
#include "bytes/text_cell_prefix.h"

namespace {

constexpr size_t chunkSize = 64 * 1024;
constexpr uint64_t largestInt = 4294967294u;  // 0xFFFFFFFF is the missing value
// The per-cell type of a date or time column, beside MetaInfo's.
constexpr int temporalType = -2;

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

// A field's value for a message: its start, cut at a character boundary.
QString shownValue(const char* bytes, size_t length) {
    constexpr size_t limit = 40;
    if (length <= limit) return QString::fromUtf8(bytes, static_cast<qsizetype>(length));
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
    return QString::fromUtf8(bytes, static_cast<qsizetype>(cut)) + QStringLiteral("...");
}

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

// How the separator is named in a message and on the command line.
QString separatorName(char c) {
    return c == '\t' ? QStringLiteral("tab") : QStringLiteral("'%1'").arg(QLatin1Char(c));
}

}  // namespace

struct CsvRowReader::Impl {
    // A field's bytes lie in the chunk being parsed (`bytes`) until that is
    // overwritten; those of a field that spans chunks, holds a doubled quote
    // or belongs to the record still being parsed at a chunk's end are kept
    // in `data` (inData, at `offset`).
    struct Field {
        const char* bytes;
        size_t offset;
        size_t length;
        int64_t line;
        bool missing;
        bool inData;
    };
    struct Record {
        size_t firstField;
        size_t storedFields;  // every field, also those past the header's count
        size_t fieldCount;
        int64_t line;
    };

    explicit Impl(const CsvDialect& dialect)
        : dialect(dialect),
          tokenizer(onField, onRecordEnd, this, dialect.separator, dialect.quote, dialect.quoting,
                    dialect.escape),
          skipLinesLeft(dialect.skipLines),
          line(1 + dialect.skipLines) {
        if (dialect.encoding != InputEncoding::utf8)
            transcoder = std::make_unique<InputTranscoder>(dialect.encoding);
    }

    const CsvDialect dialect;
    // The reader's own, which outlives this.
    const std::function<void()>* beforeRead = nullptr;
    std::unique_ptr<QIODevice> device;
    QString source;
    CsvTokenizer tokenizer;
    std::unique_ptr<InputTranscoder> transcoder;
    std::string converted;  // the chunk as UTF-8, when the input is not
    int64_t skipLinesLeft;
    bool firstLineSeen = false;
    QString separatorHint;  // the first line suggests another separator
    std::vector<char> chunk;
    const char* parsedBegin = nullptr;  // the bytes the tokenizer is given
    const char* parsedEnd = nullptr;
    bool firstChunk = true;
    bool endOfInput = false;
    bool parseFailed = false;  // the records before the fault are still served
    bool failedForGood = false;
    bool badRecord = false;  // the fault is one record's, not the file's
    std::string lastRecordText;
    QString pendingError;
    QString error;
    QString hint;

    // Records of the current batch; the fields of a record still being parsed
    // follow the complete ones.
    std::string data;
    std::vector<Field> fields;
    std::vector<Record> records;
    size_t nextRecord = 0;
    size_t recordStart = 0;  // first field of the record being parsed
    size_t settled = 0;      // its fields before this one are in `data` already
    bool recordHasField = false;
    int64_t recordLine = 1;
    int64_t line;  // line of the parser's position, as seen by the callbacks
    bool lastEndWasCR = false;
    bool callbackFailed = false;
    int64_t lastLine = 0;

    bool headerDone = false;
    QString headerError;
    std::vector<Column> columns;
    // Per column: a text cell that becomes a number (only read under the
    // decimal comma), and the column's type, kept apart from the names so
    // that the per-cell loop reads a few bytes.
    std::vector<uint8_t> numericText;
    std::vector<int> types;
    std::string scratch;  // a numeric text with its decimal comma replaced
    std::string ungrouped;  // a number without its grouping characters
    std::string unescaped;  // a field with its escapes decoded
    std::string temporalText;  // a date or time in ANSI form
    int64_t trailingBlanks = 0;  // text values that end in a blank

    QStringDecoder decoder{QStringDecoder::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom};
    std::vector<QChar> units;

    QString place(int64_t atLine) const { return source + QStringLiteral(": line %1").arg(atLine); }
    QString place(int64_t atLine, size_t column) const {
        return place(atLine) +
               QStringLiteral(", column %1 (\"%2\")")
                   .arg(column + 1)
                   .arg(column < columns.size() ? columns[column].headerText : QString());
    }

    static void onField(const char* bytes, size_t length, void* self) {
        static_cast<Impl*>(self)->addField(bytes, length);
    }
    static void onRecordEnd(int terminator, void* self) {
        static_cast<Impl*>(self)->endRecord(terminator);
    }

    const char* bytesOf(const Field& f) const {
        return f.inData ? data.data() + f.offset : f.bytes;
    }

    bool isNullText(const char* bytes, size_t length) const {
        return !dialect.nullText.empty() && length == dialect.nullText.size() &&
               std::equal(bytes, bytes + length, dialect.nullText.data());
    }

    void addField(const char* bytes, size_t length) {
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
            {
                // Filled in place: a record built aside and copied in costs a
                // store-forwarding stall per field.
                Field& f = fields.emplace_back();
                f.line = line;
                f.length = length;
                // The missing-value text first: without one, the default, the
                // test costs nothing, while whether a field was quoted
                // changes from field to field and misleads the branch
                // predictor.
                f.missing =
                    bytes == nullptr || (!dialect.nullText.empty() && headerDone &&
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
            // Only a quoted or an escaped field can hold a line break.
            if (bytes != nullptr && (escaped || tokenizer.fieldWasQuoted()))
                line += countLineFeeds(bytes, bytes + length);
        } catch (...) {
            callbackFailed = true;
        }
    }

    void endRecord(int terminator) {
        if (callbackFailed) return;
        try {
            if (!recordHasField) {
                // A line end without a field: the LF of a CRLF, a blank line
                // or the end of input after the last line end. In a one-column
                // file a blank line is a record with a missing value.
                const bool secondHalfOfCrLf = terminator == '\n' && lastEndWasCR;
                if (!secondHalfOfCrLf && terminator != -1 && headerDone && columns.size() == 1) {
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

    void completeRecord() {
        const size_t stored = fields.size() - recordStart;
        const size_t count = stored;
        if (!headerDone) {
            // The header is the first record: nothing precedes it in the batch.
            readHeader(recordStart, stored);
            data.clear();
            fields.clear();
            recordStart = 0;
            settled = 0;
            headerDone = true;
        } else {
            records.push_back(Record{recordStart, stored, count, recordLine});
            recordStart = fields.size();
        }
        recordHasField = false;
    }

    void readHeader(size_t first, size_t count) {
        // The list given in its place: the header line is only skipped.
        if (!dialect.columns.isEmpty()) {
            useColumnList();
            return;
        }
        for (size_t j = 0; j < count; ++j) {
            const Field& f = fields[first + j];
            QString text;
            if (!decodeText(f, &text)) {
                if (headerError.isEmpty())
                    headerError =
                        place(f.line) +
                        QStringLiteral(", column %1: the header is not valid UTF-8").arg(j + 1);
                text.clear();
            }
            Column column;
            QString problem;
            if (!parseColumnSpec(text, &column, &problem) && headerError.isEmpty())
                headerError = place(f.line) +
                              QStringLiteral(", column %1 (\"%2\"): ").arg(j + 1).arg(text) +
                              problem + separatorHint;
            columns.push_back(column);
        }
        setUpTypes();
    }

    // --columns, checked as the command line was read.
    void useColumnList() {
        columns.clear();
        for (const QString& entry : dialect.columns) {
            Column column;
            QString problem;
            if (!parseColumnSpec(entry, &column, &problem) && headerError.isEmpty())
                headerError = QStringLiteral("--columns: ") + problem;
            columns.push_back(column);
        }
        setUpTypes();
    }

    void setUpTypes() {
        numericText.assign(columns.size(), 0);
        types.clear();
        for (const Column& c : columns) types.push_back(c.temporal ? temporalType : c.meta.type);
    }

    // UTF-8 to UTF-16 into `units`; false when the bytes are not UTF-8.
    bool decodeUnits(const Field& f, size_t* count) {
        const QByteArrayView bytes(bytesOf(f), static_cast<qsizetype>(f.length));
        units.resize(static_cast<size_t>(decoder.requiredSpace(bytes.size())) + 1);
        decoder.resetState();
        const QChar* end = decoder.appendToBuffer(units.data(), bytes);
        *count = static_cast<size_t>(end - units.data());
        return !decoder.hasError();
    }

    bool decodeText(const Field& f, QString* text) {
        size_t count = 0;
        if (f.missing) return true;
        if (!decodeUnits(f, &count)) return false;
        *text = QString(units.data(), static_cast<qsizetype>(count));
        return true;
    }

    // Before the chunk is overwritten: only the record still being parsed is
    // kept, its bytes in `data`.
    void compact() {
        if (recordStart > 0) {
            fields.erase(fields.begin(), fields.begin() + static_cast<ptrdiff_t>(recordStart));
            recordStart = 0;
            settled = 0;
            size_t keepFrom = data.size();
            for (const Field& f : fields)
                if (f.inData) keepFrom = std::min(keepFrom, f.offset);
            data.erase(0, keepFrom);
            for (Field& f : fields)
                if (f.inData) f.offset -= keepFrom;
        } else if (fields.empty()) {
            data.clear();
        }
        // A record longer than a chunk moves only its new fields each time:
        // touching the earlier ones again would make a long line cost the
        // square of its length.
        for (size_t k = settled; k < fields.size(); ++k) {
            Field& f = fields[k];
            if (f.inData || f.missing) continue;
            f.offset = data.size();
            data.append(f.bytes, f.length);
            f.inData = true;
            f.bytes = nullptr;
        }
        settled = fields.size();
        records.clear();
        nextRecord = 0;
    }

    // The lines before the header, and what the first line says of its
    // separator; `bytes` and `length` are moved past the skipped lines.
    void skipLeadingLines(const char*& bytes, size_t& length) {
        while (skipLinesLeft > 0 && length > 0) {
            const void* lineFeed = std::memchr(bytes, '\n', length);
            if (lineFeed == nullptr) {
                length = 0;
                return;
            }
            const size_t skipped =
                static_cast<size_t>(static_cast<const char*>(lineFeed) - bytes) + 1;
            bytes += skipped;
            length -= skipped;
            --skipLinesLeft;
        }
        if (skipLinesLeft > 0 || firstLineSeen || length == 0) return;
        firstLineSeen = true;
        // Without a header the first line is a record, whose text may hold anything.
        if (dialect.separatorGiven || !dialect.header) return;
        const char* lineEnd = bytes;
        while (lineEnd < bytes + length && *lineEnd != '\n' && *lineEnd != '\r') ++lineEnd;
        for (const char c : {';', '\t', '|'}) {
            if (std::find(bytes, lineEnd, c) == lineEnd) continue;
            separatorHint = QStringLiteral(
                                "; the header line holds %1: if that separates the fields, "
                                "give --delimiter %2")
                                .arg(c == '\t' ? QStringLiteral("tabs") : separatorName(c),
                                     c == '\t' ? QStringLiteral("tab") : separatorName(c));
            break;
        }
    }

    void failParse(const QString& why, const QString& helps = QString()) {
        parseFailed = true;
        pendingError = why;
        hint = helps;
    }

    QString outOfMemory() const {
        return place(recordHasField ? recordLine : line) +
               QStringLiteral(": out of memory: the record that begins on this line does not fit");
    }

    QString quotingHint(int64_t atLine) const {
        return QStringLiteral(
                   "look at line %1 of %2: --delimiter and --quote name the input's "
                   "separator and quote character")
            .arg(atLine)
            .arg(source);
    }

    // True when a complete record waits; false at the end of input or on a fault.
    bool fillRecords() {
        while (nextRecord >= records.size()) {
            if (parseFailed || endOfInput) return false;
            try {
                compact();
            } catch (const std::bad_alloc&) {
                failParse(outOfMemory());
                return false;
            }
            if (beforeRead != nullptr && *beforeRead) (*beforeRead)();
            qint64 n = device->read(chunk.data(), static_cast<qint64>(chunk.size()));
            // A pipe may give the first bytes one by one: a byte order mark
            // cut by a read is made whole before decodeChunk looks for it.
            while (firstChunk && n > 0 && startsAByteOrderMark(chunk.data(), n)) {
                const qint64 more = device->read(chunk.data() + n, 1);
                if (more <= 0) {
                    if (more < 0) n = more;
                    break;
                }
                n += more;
            }
            if (n < 0) {
                failParse(source + QStringLiteral(": cannot read: ") + device->errorString());
                return false;
            }
            if (n == 0) {
                finishInput();
                continue;
            }
            const char* bytes = chunk.data();
            size_t length = static_cast<size_t>(n);
            if (!decodeChunk(&bytes, &length)) continue;
            skipLeadingLines(bytes, length);
            parseChunk(bytes, length);
        }
        return true;
    }

    // At the end of the input: what the transcoder or the tokenizer still
    // holds must be whole.
    void finishInput() {
        endOfInput = true;
        QString why;
        if (transcoder && !transcoder->finish(&why)) {
            failParse(source + QStringLiteral(": ") + why);
            return;
        }
        bool closed = false;
        try {
            closed = tokenizer.finish();
        } catch (const std::bad_alloc&) {
            callbackFailed = true;
        }
        if (!closed && !callbackFailed)
            failParse(
                place(recordHasField ? recordLine : line) +
                    QStringLiteral(": a quoted field is not closed before the end of the file"),
                quotingHint(recordHasField ? recordLine : line));
        if (callbackFailed) failParse(outOfMemory());
    }

    // True while the n bytes are the start of a byte order mark but not yet
    // a whole one.
    static bool startsAByteOrderMark(const char* bytes, qint64 n) {
        const auto begins = [&](const char* mark, qint64 size) {
            return n < size && std::equal(bytes, bytes + n, mark);
        };
        return begins("\xEF\xBB\xBF", 3) || begins("\xFF\xFE", 2) || begins("\xFE\xFF", 2);
    }

    // The chunk read as UTF-8, and without the byte order mark that may begin
    // the input; false after a fault.
    bool decodeChunk(const char** bytes, size_t* length) {
        if (transcoder) {
            QString why;
            bool converts = false;
            try {
                converts = transcoder->convert(*bytes, *length, converted, &why);
            } catch (const std::bad_alloc&) {
                failParse(outOfMemory());
                return false;
            }
            if (!converts) {
                failParse(source + QStringLiteral(": ") + why,
                          QStringLiteral("--encoding names the input's character encoding"));
                return false;
            }
            *bytes = converted.data();
            *length = converted.size();
        }
        if (firstChunk) {
            firstChunk = false;
            if (*length >= 3 && std::equal(*bytes, *bytes + 3, "\xEF\xBB\xBF")) {
                *bytes += 3;
                *length -= 3;
            } else if (!transcoder && *length >= 2 &&
                       (std::equal(*bytes, *bytes + 2, "\xFF\xFE") ||
                        std::equal(*bytes, *bytes + 2, "\xFE\xFF"))) {
                failParse(
                    source + QStringLiteral(": the file begins with a UTF-16 byte order mark; give "
                                            "--encoding utf-16"),
                    QStringLiteral("--encoding names the input's character encoding"));
                return false;
            }
        }
        return true;
    }

    void parseChunk(const char* bytes, size_t length) {
        parsedBegin = bytes;
        parsedEnd = bytes + length;
        size_t parsed = 0;
        try {
            parsed = tokenizer.parse(bytes, length);
        } catch (const std::bad_alloc&) {
            // A field that goes on past the chunk is kept whole; one that
            // never ends (a line end or quote missing, /dev/zero) grows
            // until memory runs out.
            callbackFailed = true;
        }
        if (callbackFailed) {
            failParse(outOfMemory());
        } else if (parsed != length) {
            const QString quoteName = QStringLiteral("'%1'").arg(QLatin1Char(dialect.quote));
            // The callbacks have counted every line feed before the open
            // field; the input is not scanned a second time for them.
            const int64_t atLine = line + static_cast<int64_t>(tokenizer.lineFeedsInOpenField());
            failParse(place(atLine) +
                          QStringLiteral(": broken quoting (a quote %1 inside an unquoted field, "
                                         "or something other than the separator %2 or a line "
                                         "end after a closing quote)")
                              .arg(quoteName, separatorName(dialect.separator)) +
                          separatorHint,
                      quotingHint(atLine));
        }
    }

    bool fail(const QString& why) {
        error = why;
        failedForGood = true;
        return false;
    }

    // A record the host cannot take; the records after it can still be read.
    // The hint names the line the message names: a value after a quoted
    // line break is on a later line than its record's first.
    bool failRecord(int64_t atLine, const QString& why) {
        badRecord = true;
        hint = QStringLiteral(
                   "fix line %1 of %2, or let --max-bad-rows N skip up to N such "
                   "rows (--rejects FILE lists them)")
                   .arg(atLine)
                   .arg(source);
        if (why.contains(QLatin1String("not valid UTF-8")))
            hint += QStringLiteral("; --encoding names the input's character encoding");
        return fail(why);
    }

    CsvRowReader::Status readRecord(OneRow& row);

    // The record as CSV again: each field quoted where it must be, a missing
    // value empty, the empty text "".
    // Written in the input's own separator and quote, so that it can be put
    // back into the input once fixed.
    std::string recordText(const Record& record) const {
        const char separator = dialect.separator;
        const char quoteChar = dialect.quote;
        std::string text;
        for (size_t k = 0; k < record.storedFields; ++k) {
            const Field& f = fields[record.firstField + k];
            if (k > 0) text += separator;
            if (dialect.escape != 0) {
                // As the export wrote it: escapes, no quotes.
                if (f.missing)
                    text.append({dialect.escape, 'N'});
                else
                    appendEscaped(bytesOf(f), f.length, dialect.escape, separator, &text);
                continue;
            }
            if (f.missing) continue;
            const char* begin = bytesOf(f);
            const char* end = begin + f.length;
            // Without quoting the field can hold nothing that needs it.
            const bool quote =
                dialect.quoting &&
                (f.length == 0 || isNullText(begin, f.length) ||
                 std::any_of(begin, end, [&](char c) {
                     return c == separator || c == quoteChar || c == '\r' || c == '\n';
                 }));
            if (!quote) {
                text.append(begin, end);
                continue;
            }
            text += quoteChar;
            for (const char* c = begin; c != end; ++c) {
                if (*c == quoteChar) text += quoteChar;
                text += *c;
            }
            text += quoteChar;
        }
        return text;
    }

    // The common cases, kept small enough for the per-cell loop; everything
    // else, errors included, is convertFieldFully's.
    bool convertField(const Field& f, size_t j, OneRow& row) {
        if (f.missing) {
            row.setMissingCell(static_cast<int>(j));
            return true;
        }
        const char* begin = bytesOf(f);
        const char* end = begin + f.length;
        switch (types[j]) {
            case MetaInfo::Integer:
                // Up to ten digits read here; anything else goes through
                // from_chars, which has the last word.
                if (f.length > 0 && f.length <= 10) {
                    uint64_t digits = 0;
                    bool plain = true;
                    for (const char* c = begin; c != end && plain; ++c) {
                        const unsigned d = static_cast<unsigned char>(*c) - unsigned{'0'};
                        plain = d <= 9;
                        digits = digits * 10 + d;
                    }
                    if (plain && digits <= largestInt) {
                        row.setIntCell(static_cast<int>(j), static_cast<uint32_t>(digits));
                        return true;
                    }
                }
                break;
            case MetaInfo::Float: {
                double value = 0;
                if (!dialect.decimalComma && readShortDecimal(begin, end, &value)) {
                    row.setFloatCell(static_cast<int>(j), value);
                    return true;
                }
                // A decimal comma becomes the point in a copy; a period
                // there is convertFieldFully's to refuse.
                char swapped[24];
                if (dialect.decimalComma && f.length <= sizeof swapped &&
                    std::find(begin, end, '.') == end) {
                    std::replace_copy(begin, end, swapped, ',', '.');
                    if (readShortDecimal(swapped, swapped + f.length, &value)) {
                        row.setFloatCell(static_cast<int>(j), value);
                        return true;
                    }
                }
                break;
            }
            case temporalType:
                break;
            default:
                trailingBlanks +=
                    numericText[j] == 0 && f.length > 0 && begin[f.length - 1] == ' ' ? 1 : 0;
                if (numericText[j] == 0 || (!dialect.decimalComma && dialect.thousands == 0)) {
                    const int64_t count =
                        row.setTextCellUtf8(static_cast<int>(j), begin, f.length, decoder);
                    if (count >= 0 && count <= static_cast<int64_t>(maxTextCellUnits)) return true;
                }
                break;
        }
        return convertFieldFully(f, j, row);
    }

    bool convertFieldFully(const Field& given, size_t j, OneRow& row) {
        if (given.missing) {
            row.setMissingCell(static_cast<int>(j));
            return true;
        }
        if (columns[j].temporal) return convertTemporal(given, j, row);
        const bool number = columns[j].meta.type != MetaInfo::Text || numericText[j] != 0;
        Field f = given;
        if (number && dialect.thousands != 0) {
            // The grouping characters go before the number is read.
            const char* begin = bytesOf(given);
            switch (removeGrouping(begin, given.length, dialect.thousands,
                                   dialect.decimalComma ? ',' : '.', &ungrouped)) {
                case Grouping::none:
                    break;
                case Grouping::removed:
                    f.bytes = ungrouped.data();
                    f.length = ungrouped.size();
                    f.inData = false;
                    break;
                case Grouping::misplaced:
                    return failRecord(
                        given.line, place(given.line, j) +
                        QStringLiteral(": \"%1\" has the grouping character %2 (--thousands) "
                                       "where none can stand: only between groups of three "
                                       "digits before the decimal separator")
                            .arg(shownValue(begin, given.length),
                                 separatorName(dialect.thousands)));
            }
        }
        switch (columns[j].meta.type) {
            case MetaInfo::Integer:
                return convertInteger(f, j, row);
            case MetaInfo::Float:
                return convertFloat(f, j, row);
            default:
                return convertText(f, j, row);
        }
    }

    // A date or time into its ANSI text, which FastLoad reads into a DATE,
    // TIME or TIMESTAMP column.
    bool convertTemporal(const Field& f, size_t j, OneRow& row) {
        const TemporalFormat& format = *columns[j].temporal;
        const char* begin = bytesOf(f);
        if (!format.convert(begin, f.length, &temporalText))
            return failRecord(f.line, place(f.line, j) +
                              QStringLiteral(": \"%1\" is not a %2 written %3")
                                  .arg(shownValue(begin, f.length),
                                       QLatin1String(TemporalFormat::kindName(format.kind())),
                                       format.text()));
        row.setTextCellUtf8(static_cast<int>(j), temporalText.data(), temporalText.size(),
                            decoder);
        return true;
    }

    bool convertInteger(const Field& f, size_t j, OneRow& row) {
        const char* begin = bytesOf(f);
        const char* end = begin + f.length;
        uint64_t value = 0;
        const std::from_chars_result r = std::from_chars(begin, end, value);
        if (f.length == 0)
            return failRecord(f.line, place(f.line, j) +
                              QStringLiteral(": \"\" is not an integer (leave the field "
                                             "empty, unquoted, for a missing value)"));
        if (r.ec != std::errc() || r.ptr != end || value > largestInt)
            return failRecord(
                f.line, place(f.line, j) +
                QStringLiteral(": \"%1\" is not an integer from 0 to 4294967294, all that "
                               "an \":int\" column holds (the host's unsigned integer "
                               "cells); \":float\" or \":text\" take other numbers")
                    .arg(shownValue(begin, f.length)));
        row.setIntCell(static_cast<int>(j), static_cast<uint32_t>(value));
        return true;
    }

    bool convertFloat(const Field& f, size_t j, OneRow& row) {
        const char* begin = bytesOf(f);
        const char* end = begin + f.length;
        const char* const shownBegin = begin;
        char swapped[128];
        if (dialect.decimalComma && f.length > 0) {
            // The period is refused rather than guessed at: in such
            // files it is mostly a thousands separator.
            if (std::find(begin, end, '.') != end || f.length > sizeof swapped)
                return failRecord(f.line, place(f.line, j) +
                                  QStringLiteral(": \"%1\" is not a decimal number with a "
                                                 "decimal comma (--decimal-comma), such as "
                                                 "\"-2,5\"")
                                      .arg(shownValue(begin, f.length)));
            std::replace_copy(begin, end, swapped, ',', '.');
            begin = swapped;
            end = swapped + f.length;
        }
        double value = 0;
        if (readShortDecimal(begin, end, &value)) {
            row.setFloatCell(static_cast<int>(j), value);
            return true;
        }
        const std::from_chars_result r =
            std::from_chars(begin, end, value, std::chars_format::general);
        if (f.length == 0)
            return failRecord(f.line, place(f.line, j) +
                              QStringLiteral(": \"\" is not a number (leave the field "
                                             "empty, unquoted, for a missing value)"));
        if (r.ec == std::errc::result_out_of_range && r.ptr == end)
            return failRecord(
                f.line, place(f.line, j) +
                QStringLiteral(": \"%1\" is out of the range of a floating-point number")
                    .arg(shownValue(shownBegin, f.length)));
        // inf and nan read as numbers but are not decimal numbers.
        if (r.ec != std::errc() || r.ptr != end || !std::isfinite(value)) {
            const bool comma = !dialect.decimalComma && std::find(begin, end, ',') != end;
            return failRecord(f.line, place(f.line, j) +
                              QStringLiteral(": \"%1\" is not a decimal number%2")
                                  .arg(shownValue(shownBegin, f.length),
                                       comma ? QStringLiteral(" (--decimal-comma reads a comma "
                                                              "as the decimal separator)")
                                             : QString()));
        }
        row.setFloatCell(static_cast<int>(j), value);
        return true;
    }

    bool convertText(const Field& f, size_t j, OneRow& row) {
        const char* begin = bytesOf(f);
        const char* end = begin + f.length;
        size_t length = f.length;
        if (dialect.decimalComma && numericText[j]) {
            if (std::find(begin, end, '.') != end)
                return failRecord(f.line, place(f.line, j) +
                                  QStringLiteral(": \"%1\" is a number for the load, with "
                                                 "a decimal comma (--decimal-comma), and "
                                                 "holds a period")
                                      .arg(shownValue(begin, f.length)));
            scratch.assign(begin, end);
            std::replace(scratch.begin(), scratch.end(), ',', '.');
            begin = scratch.data();
        }
        const int64_t count = row.setTextCellUtf8(static_cast<int>(j), begin, length, decoder);
        if (count < 0)
            return failRecord(f.line, place(f.line, j) + QStringLiteral(": the text is not valid UTF-8"));
        if (count > static_cast<int64_t>(maxTextCellUnits))
            return failRecord(f.line, place(f.line, j) +
                              QStringLiteral(": the text is longer than %1 UTF-16 code units")
                                  .arg(maxTextCellUnits));
        return true;
    }
};

CsvRowReader::CsvRowReader(const CsvDialect& dialect) : dialect(dialect) {}

CsvRowReader::~CsvRowReader() { close(); }

bool CsvRowReader::open(const QString& path, QString* error) {
    auto file = std::make_unique<QFile>(path);
    const bool opened = path == QLatin1String("-") ? file->open(stdin, QIODevice::ReadOnly)
                                                   : file->open(QIODevice::ReadOnly);
    if (!opened) {
        if (error) *error = path + QStringLiteral(": cannot open: ") + file->errorString();
        return false;
    }
    return open(std::move(file), path, error);
}

bool CsvRowReader::open(std::unique_ptr<QIODevice> device, const QString& sourceName,
                        QString* error) {
    close();
    openHint.clear();
    impl = std::make_unique<Impl>(dialect);
    impl->beforeRead = &beforeRead;
    impl->device = std::move(device);
    impl->source = sourceName;
    impl->chunk.resize(chunkSize);
    // What `data` holds between chunks is mostly less than one: reserved
    // here, it does not grow in steps as the input goes on.
    impl->data.reserve(chunkSize);
    if (!dialect.header) {
        impl->useColumnList();
        impl->headerDone = true;
    }

    // Reads on until the first record after the header, the end or a fault.
    impl->fillRecords();
    QString why;
    if (!impl->headerDone)
        why = impl->parseFailed
                  ? impl->pendingError
                  : sourceName + QStringLiteral(": the file has no header line") +
                        (dialect.skipLines > 0
                             ? (dialect.skipLines == 1
                                    ? QStringLiteral(" after the line that --skip-lines skips")
                                    : QStringLiteral(" after the %1 lines that --skip-lines skips")
                                          .arg(dialect.skipLines))
                             : QString());
    else if (!impl->headerError.isEmpty())
        why = impl->headerError;
    if (!why.isEmpty()) {
        if (error) *error = why;
        // A fault of the records read ahead is not the header's.
        openHint = !impl->headerDone               ? impl->hint
                   : impl->separatorHint.isEmpty() ? QString()
                                                   : impl->quotingHint(1 + dialect.skipLines);
        close();
        return false;
    }
    return true;
}

void CsvRowReader::close() {
    if (!impl) return;
    if (impl->device) impl->device->close();
    impl.reset();
}

const std::vector<CsvRowReader::Column>& CsvRowReader::columns() const {
    static const std::vector<Column> none;
    return impl ? impl->columns : none;
}

void CsvRowReader::setNumericTextColumns(const QStringList& names) {
    if (!impl) return;
    impl->numericText.assign(impl->columns.size(), 0);
    for (size_t j = 0; j < impl->columns.size(); ++j)
        impl->numericText[j] = impl->columns[j].meta.type == MetaInfo::Text &&
                               names.contains(impl->columns[j].name, Qt::CaseInsensitive);
}

void CsvRowReader::setUpRow(OneRow& row) const {
    const std::vector<Column>& list = columns();
    row.setNumberOfColumns(static_cast<int>(list.size()));
    for (size_t j = 0; j < list.size(); ++j) {
        row.setColName(static_cast<int>(j), list[j].name);
        row.setMetaType(static_cast<int>(j), list[j].meta);
    }
}

CsvRowReader::Status CsvRowReader::readRow(OneRow& row) {
    if (!impl) return Status::end;
    Impl& d = *impl;
    if (d.failedForGood) return Status::failed;
    try {
        return d.readRecord(row);
    } catch (const std::bad_alloc&) {
        // A field too long for what memory is left (its cell, or its
        // record's text for the rejects file): a stop, not one bad record.
        d.badRecord = false;
        d.hint.clear();
        d.lastRecordText.clear();
        d.lastRecordText.shrink_to_fit();
        d.fail(d.place(d.lastLine) +
               QStringLiteral(": out of memory: the record that begins on this line does not fit"));
        return Status::failed;
    }
}

CsvRowReader::Status CsvRowReader::Impl::readRecord(OneRow& row) {
    Impl& d = *this;
    if (!d.fillRecords()) {
        if (!d.parseFailed) return Status::end;
        d.fail(d.pendingError);
        return Status::failed;
    }
    const Impl::Record& record = d.records[d.nextRecord++];
    d.lastLine = record.line;
    if (record.fieldCount != d.columns.size()) {
        d.lastRecordText = d.recordText(record);
        const auto counted = [](size_t n, const char* one, const char* many) {
            return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
        };
        d.failRecord(record.line, d.place(record.line) +
                     QStringLiteral(": the record has %1, %2 %3")
                         .arg(counted(record.fieldCount, "field", "fields"),
                              dialect.columns.isEmpty() ? QStringLiteral("the header names")
                                                        : QStringLiteral("--columns names"),
                              counted(d.columns.size(), "column", "columns")));
        // A header of one column that holds another common separator: the
        // file is read with the wrong one, and skipping rows will not help.
        if (d.columns.size() == 1 && record.fieldCount > 1 && dialect.columns.isEmpty()) {
            for (const char c : {';', '\t', '|', ','}) {
                if (c == dialect.separator || !d.columns[0].headerText.contains(QLatin1Char(c)))
                    continue;
                d.hint = QStringLiteral(
                             "the header line holds %1, so it names one column: if %2 "
                             "separates the fields, give --delimiter %3 (line %4 of %5)")
                             .arg(c == '\t' ? QStringLiteral("tabs") : separatorName(c),
                                  c == '\t' ? QStringLiteral("tab") : separatorName(c),
                                  c == '\t' ? QStringLiteral("tab") : separatorName(c))
                             .arg(record.line)
                             .arg(d.source);
                break;
            }
        }
        return Status::failed;
    }
    for (size_t j = 0; j < record.fieldCount; ++j) {
        if (!d.convertField(d.fields[record.firstField + j], j, row)) {
            d.lastRecordText = d.recordText(record);
            return Status::failed;
        }
    }
    return Status::row;
}

bool CsvRowReader::lastFaultIsBadRecord() const {
    return impl && impl->failedForGood && impl->badRecord;
}

bool CsvRowReader::skipBadRecord() {
    if (!lastFaultIsBadRecord()) return false;
    impl->failedForGood = false;
    impl->badRecord = false;
    return true;
}

const std::string& CsvRowReader::lastRecordText() const {
    static const std::string none;
    return impl ? impl->lastRecordText : none;
}

int64_t CsvRowReader::bytesRead() const {
    return impl && impl->device ? static_cast<int64_t>(impl->device->pos()) : 0;
}

int64_t CsvRowReader::totalBytes() const {
    if (!impl || !impl->device || impl->device->isSequential()) return -1;
    return static_cast<int64_t>(impl->device->size());
}

int64_t CsvRowReader::valuesWithTrailingBlanks() const {
    return impl ? impl->trailingBlanks : 0;
}

int64_t CsvRowReader::latin1ControlBytes() const {
    return impl && impl->transcoder ? impl->transcoder->latin1ControlBytes() : 0;
}

const QString& CsvRowReader::faultHint() const {
    static const QString none;
    return impl ? impl->hint : openHint;
}

const QString& CsvRowReader::errorText() const {
    static const QString none;
    return impl ? impl->error : none;
}

int64_t CsvRowReader::lastLine() const { return impl ? impl->lastLine : 0; }
