#include "host/console/csv_row_reader.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "host/console/csv_tokenizer.h"
#include "host/one_row.h"
#include "host/text_cell_prefix.h"

namespace {

constexpr size_t chunkSize = 64 * 1024;
constexpr uint64_t largestInt = 4294967294u;  // 0xFFFFFFFF is the missing value

int64_t countLineFeeds(const char* begin, const char* end) {
    return static_cast<int64_t>(std::count(begin, end, '\n'));
}

// A field's value for a message: its start, cut at a character boundary.
QString shownValue(const char* bytes, size_t length) {
    constexpr size_t limit = 40;
    if (length <= limit) return QString::fromUtf8(bytes, static_cast<qsizetype>(length));
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
    return QString::fromUtf8(bytes, static_cast<qsizetype>(cut)) + QStringLiteral("...");
}

}  // namespace

struct CsvRowReader::Impl {
    struct Field {
        size_t offset;
        size_t length;
        bool missing;
        int64_t line;
    };
    struct Record {
        size_t firstField;
        size_t storedFields;  // every field, also those past the header's count
        size_t fieldCount;
        int64_t line;
    };

    std::unique_ptr<QIODevice> device;
    QString source;
    CsvTokenizer tokenizer{onField, onRecordEnd, this};
    std::vector<char> chunk;
    bool firstChunk = true;
    bool endOfInput = false;
    bool parseFailed = false;  // the records before the fault are still served
    bool failedForGood = false;
    bool badRecord = false;  // the fault is one record's, not the file's
    std::string lastRecordText;
    QString pendingError;
    QString error;

    // Records of the current batch; the fields of a record still being parsed
    // follow the complete ones.
    std::string data;
    std::vector<Field> fields;
    std::vector<Record> records;
    size_t nextRecord = 0;
    size_t recordStart = 0;  // first field of the record being parsed
    bool recordHasField = false;
    int64_t recordLine = 1;
    int64_t line = 1;     // line of the parser's position, as seen by the callbacks
    int64_t rawLine = 1;  // line at the start of the next chunk
    bool lastEndWasCR = false;
    bool callbackFailed = false;
    int64_t lastLine = 0;

    bool headerDone = false;
    QString headerError;
    std::vector<Column> columns;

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

    void addField(const char* bytes, size_t length) {
        try {
            if (!recordHasField) {
                recordHasField = true;
                recordLine = line;
            }
            // Fields past the header's count are kept too: the record is
            // refused, but its rejects line holds it whole, ready to be fixed.
            fields.push_back(Field{data.size(), length, bytes == nullptr, line});
            if (bytes != nullptr) data.append(bytes, length);
            if (bytes != nullptr) line += countLineFeeds(bytes, bytes + length);
        } catch (...) {
            callbackFailed = true;
        }
    }

    void endRecord(int terminator) {
        try {
            if (!recordHasField) {
                // A line end without a field: the LF of a CRLF, a blank line
                // or the end of input after the last line end. In a one-column
                // file a blank line is a record with a missing value.
                const bool secondHalfOfCrLf = terminator == '\n' && lastEndWasCR;
                if (!secondHalfOfCrLf && terminator != -1 && headerDone && columns.size() == 1) {
                    recordHasField = true;
                    recordLine = line;
                    fields.push_back(Field{data.size(), 0, true, line});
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
            headerDone = true;
        } else {
            records.push_back(Record{recordStart, stored, count, recordLine});
            recordStart = fields.size();
        }
        recordHasField = false;
    }

    void readHeader(size_t first, size_t count) {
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
            column.headerText = text;
            column.name = text;
            column.meta = MetaInfo(MetaInfo::Text, -1);
            if (text.endsWith(QLatin1String(":int"))) {
                column.name.chop(4);
                column.meta = MetaInfo(MetaInfo::Integer, -1);
            } else if (text.endsWith(QLatin1String(":float"))) {
                column.name.chop(6);
                column.meta = MetaInfo(MetaInfo::Float, -1);
            } else if (text.endsWith(QLatin1String(":text"))) {
                column.name.chop(5);
            } else if (const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
                       colon >= 0 && headerError.isEmpty()) {
                // A misspelt type would otherwise load silently as text.
                headerError = place(f.line) +
                              QStringLiteral(", column %1 (\"%2\"): the type suffix \"%3\" is none "
                                             "of \":int\", \":float\" and \":text\" (a text column "
                                             "whose name holds a colon ends in \":text\")")
                                  .arg(j + 1)
                                  .arg(text, text.mid(colon));
            }
            columns.push_back(column);
        }
    }

    // UTF-8 to UTF-16 into `units`; false when the bytes are not UTF-8.
    bool decodeUnits(const Field& f, size_t* count) {
        const QByteArrayView bytes(data.data() + f.offset, static_cast<qsizetype>(f.length));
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

    void compact() {
        // Only the record still being parsed is kept.
        const size_t keepFrom = recordStart;
        const size_t dataStart = keepFrom < fields.size() ? fields[keepFrom].offset : data.size();
        // A record longer than a chunk is compacted once per chunk: when
        // nothing precedes it, touching its fields again would make a long
        // line cost the square of its length.
        if (keepFrom == 0 && dataStart == 0) {
            records.clear();
            nextRecord = 0;
            return;
        }
        data.erase(0, dataStart);
        fields.erase(fields.begin(), fields.begin() + static_cast<ptrdiff_t>(keepFrom));
        for (Field& f : fields) f.offset -= dataStart;
        recordStart = 0;
        records.clear();
        nextRecord = 0;
    }

    void failParse(const QString& why) {
        parseFailed = true;
        pendingError = why;
    }

    // True when a complete record waits; false at the end of input or on a fault.
    bool fillRecords() {
        while (nextRecord >= records.size()) {
            if (parseFailed || endOfInput) return false;
            compact();
            const qint64 n = device->read(chunk.data(), static_cast<qint64>(chunk.size()));
            if (n < 0) {
                failParse(source + QStringLiteral(": cannot read: ") + device->errorString());
                return false;
            }
            if (n == 0) {
                endOfInput = true;
                if (!tokenizer.finish())
                    failParse(place(recordHasField ? recordLine : line) +
                              QStringLiteral(
                                  ": a quoted field is not closed before the end of the file"));
                if (callbackFailed) failParse(source + QStringLiteral(": out of memory"));
                continue;
            }
            const char* bytes = chunk.data();
            size_t length = static_cast<size_t>(n);
            if (firstChunk) {
                firstChunk = false;
                if (length >= 3 && std::equal(bytes, bytes + 3, "\xEF\xBB\xBF")) {
                    bytes += 3;
                    length -= 3;
                }
            }
            const size_t parsed = tokenizer.parse(bytes, length);
            if (callbackFailed) {
                failParse(source + QStringLiteral(": out of memory"));
            } else if (parsed != length) {
                failParse(place(rawLine + countLineFeeds(bytes, bytes + parsed)) +
                          QStringLiteral(": broken quoting (a quote inside an unquoted field, or "
                                         "something other than a comma or a line end after a "
                                         "closing quote)"));
            }
            rawLine += countLineFeeds(bytes, bytes + length);
        }
        return true;
    }

    bool fail(const QString& why) {
        error = why;
        failedForGood = true;
        return false;
    }

    // A record the host cannot take; the records after it can still be read.
    bool failRecord(const QString& why) {
        badRecord = true;
        return fail(why);
    }

    // The record as CSV again: each field quoted where it must be, a missing
    // value empty, the empty text "".
    std::string recordText(const Record& record) const {
        std::string text;
        for (size_t k = 0; k < record.storedFields; ++k) {
            const Field& f = fields[record.firstField + k];
            if (k > 0) text += ',';
            if (f.missing) continue;
            const char* begin = data.data() + f.offset;
            const char* end = begin + f.length;
            const bool quote = f.length == 0 || std::any_of(begin, end, [](char c) {
                                   return c == ',' || c == '"' || c == '\r' || c == '\n';
                               });
            if (!quote) {
                text.append(begin, end);
                continue;
            }
            text += '"';
            for (const char* c = begin; c != end; ++c) {
                if (*c == '"') text += '"';
                text += *c;
            }
            text += '"';
        }
        return text;
    }

    bool convertField(const Field& f, size_t j, OneRow& row) {
        if (f.missing) {
            row.setMissingCell(static_cast<int>(j));
            return true;
        }
        const char* begin = data.data() + f.offset;
        const char* end = begin + f.length;
        switch (columns[j].meta.type) {
            case MetaInfo::Integer: {
                uint64_t value = 0;
                const std::from_chars_result r = std::from_chars(begin, end, value);
                if (f.length == 0)
                    return failRecord(place(f.line, j) +
                                QStringLiteral(": \"\" is not an integer (leave the field "
                                               "empty, unquoted, for a missing value)"));
                if (r.ec != std::errc() || r.ptr != end || value > largestInt)
                    return failRecord(
                        place(f.line, j) +
                        QStringLiteral(": \"%1\" is not an integer from 0 to 4294967294, all that "
                                       "an \":int\" column holds (the host's unsigned integer "
                                       "cells); \":float\" or \":text\" take other numbers")
                            .arg(shownValue(begin, f.length)));
                row.setIntCell(static_cast<int>(j), static_cast<uint32_t>(value));
                return true;
            }
            case MetaInfo::Float: {
                double value = 0;
                const std::from_chars_result r =
                    std::from_chars(begin, end, value, std::chars_format::general);
                if (f.length == 0)
                    return failRecord(place(f.line, j) +
                                QStringLiteral(": \"\" is not a number (leave the field "
                                               "empty, unquoted, for a missing value)"));
                if (r.ec == std::errc::result_out_of_range && r.ptr == end)
                    return failRecord(
                        place(f.line, j) +
                        QStringLiteral(": \"%1\" is out of the range of a floating-point number")
                            .arg(shownValue(begin, f.length)));
                // inf and nan read as numbers but are not decimal numbers.
                if (r.ec != std::errc() || r.ptr != end || !std::isfinite(value))
                    return failRecord(place(f.line, j) +
                                QStringLiteral(": \"%1\" is not a decimal number")
                                    .arg(shownValue(begin, f.length)));
                row.setFloatCell(static_cast<int>(j), value);
                return true;
            }
            default: {
                const int64_t count = row.setTextCellUtf8(static_cast<int>(j), begin, f.length, decoder);
                if (count < 0)
                    return failRecord(place(f.line, j) + QStringLiteral(": the text is not valid UTF-8"));
                if (count > static_cast<int64_t>(maxTextCellUnits))
                    return failRecord(place(f.line, j) +
                                QStringLiteral(": the text is longer than %1 UTF-16 code units")
                                    .arg(maxTextCellUnits));
                return true;
            }
        }
    }
};

CsvRowReader::CsvRowReader() = default;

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
    impl = std::make_unique<Impl>();
    impl->device = std::move(device);
    impl->source = sourceName;
    impl->chunk.resize(chunkSize);

    // Reads on until the first record after the header, the end or a fault.
    impl->fillRecords();
    QString why;
    if (!impl->headerDone)
        why = impl->parseFailed ? impl->pendingError
                                : sourceName + QStringLiteral(": the file has no header line");
    else if (!impl->headerError.isEmpty())
        why = impl->headerError;
    if (!why.isEmpty()) {
        if (error) *error = why;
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
    if (!d.fillRecords()) {
        if (!d.parseFailed) return Status::end;
        d.fail(d.pendingError);
        return Status::failed;
    }
    const Impl::Record& record = d.records[d.nextRecord++];
    d.lastLine = record.line;
    if (record.fieldCount != d.columns.size()) {
        d.lastRecordText = d.recordText(record);
        d.failRecord(d.place(record.line) +
               QStringLiteral(": the record has %1 fields, the header names %2 columns")
                   .arg(record.fieldCount)
                   .arg(d.columns.size()));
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

bool CsvRowReader::lastFaultIsBadRecord() const { return impl && impl->failedForGood && impl->badRecord; }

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

const QString& CsvRowReader::errorText() const {
    static const QString none;
    return impl ? impl->error : none;
}

int64_t CsvRowReader::lastLine() const { return impl ? impl->lastLine : 0; }
