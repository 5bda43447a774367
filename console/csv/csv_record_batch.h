#pragma once
// The CSV reader's second stage: the tokenizer's fields and record ends
// gathered into the records of a batch. A field's bytes stay in the chunk
// where they lie while that lasts; those of a field that spans chunks, holds
// a doubled quote or an escape, or belongs to the record still open at a
// chunk's end are kept in the batch's own buffer. Lines are counted here,
// from the line feeds the fields and record ends pass.
//
// The first record is the header line (unless headerKnown() came first): it
// goes to the header callback at once, before any other field is taken, and
// is not a record of the batch.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/csv/csv_dialect.h"
#include "console/csv/csv_tokenizer.h"

class CsvRecordBatch {
public:
    struct Field {
        const char* bytes;  // in the chunk, unless inData
        size_t offset;      // in the batch's buffer, when inData
        size_t length;
        int64_t line;
        bool missing;
        bool inData;
    };
    struct Record {
        size_t firstField;
        size_t fieldCount;  // every field, also those past the header's count
        int64_t line;
    };
    // The header line's fields [first, first + count); answers the number of
    // columns. May throw std::bad_alloc.
    using HeaderCallback = size_t (*)(const CsvRecordBatch& batch, size_t first, size_t count,
                                      void* user);

    CsvRecordBatch(const CsvDialect& dialect, HeaderCallback onHeader, void* user);
    CsvRecordBatch(const CsvRecordBatch&) = delete;
    CsvRecordBatch& operator=(const CsvRecordBatch&) = delete;

    // There is no header line: records of `columnCount` columns from the first.
    void headerKnown(size_t columnCount);
    // The header line has been read (or there is none).
    bool headerRead() const { return headerDone; }

    enum class Parsed { whole, brokenQuoting, outOfMemory };
    // One chunk, which must stay valid until compact() or the next parse.
    Parsed parse(const char* bytes, size_t length);
    enum class Finished { whole, quoteOpen, outOfMemory };
    // The end of the input: the last record ends.
    Finished finish();
    // Before the chunk is overwritten: the records handed out are dropped and
    // only the record still open is kept, its bytes in the batch's buffer.
    // May throw std::bad_alloc.
    void compact();

    bool hasRecord() const { return nextRecord < records.size(); }
    const Record& takeRecord() { return records[nextRecord++]; }
    const Field& field(size_t index) const { return fields[index]; }
    const char* bytesOf(const Field& f) const {
        return f.inData ? data.data() + f.offset : f.bytes;
    }
    bool isNullText(const char* bytes, size_t length) const {
        return !dialect.nullText.empty() && length == dialect.nullText.size() &&
               std::equal(bytes, bytes + length, dialect.nullText.data());
    }
    // The line of the record still open, or of the parser's position.
    int64_t openRecordLine() const { return recordHasField ? recordLine : line; }
    // After parse answered brokenQuoting: the line of the fault.
    int64_t brokenQuotingLine() const;

private:
    static void onField(const char* bytes, size_t length, void* self) {
        static_cast<CsvRecordBatch*>(self)->addField(bytes, length);
    }
    static void onRecordEnd(int terminator, void* self) {
        static_cast<CsvRecordBatch*>(self)->endRecord(terminator);
    }
    void addField(const char* bytes, size_t length);
    void fillField(Field& f, const char* bytes, size_t length, bool escaped);
    void endRecord(int terminator);
    void completeRecord();
    void dropHandedOutRecords();
    void settleOpenFields();

    const CsvDialect dialect;  // a copy: read per field, one load away
    HeaderCallback onHeader;
    void* user;
    CsvTokenizer tokenizer;
    const char* parsedBegin = nullptr;  // the chunk the tokenizer is given
    const char* parsedEnd = nullptr;

    bool headerDone = false;
    size_t columnCount = 0;
    // The records of the batch; the fields of a record still open follow
    // the complete ones.
    std::string data;
    std::vector<Field> fields;
    std::vector<Record> records;
    std::string unescaped;  // a field with its escapes decoded
    size_t nextRecord = 0;
    size_t recordStart = 0;  // first field of the record still open
    size_t settled = 0;      // its fields before this one are in `data` already
    bool recordHasField = false;
    int64_t recordLine = 1;
    int64_t line;  // line of the parser's position, as seen by the callbacks
    bool lastEndWasCR = false;
    bool callbackFailed = false;
};
