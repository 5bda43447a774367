#pragma once
// Splits RFC 4180 CSV bytes into fields and record ends, fed a chunk at a
// time, in one pass. By default it accepts exactly what the console always
// took: fields separated by ',', a field in '"' may hold ',', line breaks and
// '""' for a quote; a '"' inside an unquoted field, or anything but ',' or a
// line end after a closing quote, is a fault; blanks are part of a field.
// Another separator and quote character may be given (one byte each, neither
// a line end, and not the same byte). CR and LF
// each end a record (so CRLF ends one and then an empty one, which the
// caller drops). An empty unquoted field is missing (null bytes), a quoted
// "" is the empty text.
//
// Without quoting (quoting false) the quote byte is an ordinary one. An
// escape byte (0: none), as MySQL's and PostgreSQL's text exports write one,
// takes the byte after it, a separator, line end or quote too, into the field
// as it stands; the field's bytes are handed out with their escapes, for the
// caller to decode.
//
// The bytes handed to onField are valid during the call only.
#include <cstddef>
#include <string>

class CsvTokenizer {
public:
    using FieldCallback = void (*)(const char* bytes, size_t length, void* user);
    // terminator: the '\r' or '\n' that ended the record, -1 at the end of input.
    using RecordCallback = void (*)(int terminator, void* user);

    CsvTokenizer(FieldCallback onField, RecordCallback onRecordEnd, void* user,
                 char separator = ',', char quote = '"', bool quoting = true, char escape = 0);

    // The bytes consumed: all of them, or the offset of the byte that breaks
    // the quoting, after which the tokenizer takes nothing more.
    size_t parse(const char* bytes, size_t length);
    // The end of input: ends the last record. False when a quoted field is
    // still open.
    bool finish();
    bool failed() const { return broken; }
    // During onField: whether the field was quoted.
    bool fieldWasQuoted() const { return quotedField; }
    // After parse stopped at a fault: the line feeds in the field that was
    // open there (only a quoted one holds any), which no onField call has
    // shown yet. Valid while the chunk given to parse is.
    size_t lineFeedsInOpenField() const;

private:
    enum class State {
        rowNotBegun,
        fieldNotBegun,
        unquoted,
        escapedInUnquoted,  // the byte after an escape is next
        quoted,
        escapedInQuoted,
        quoteInQuoted
    };

    // Ends the field at `end` and, by `terminator` (the separator or a line
    // end), the record too.
    void endField(const char* end, char terminator, bool quoted);
    void keepPartialField(const char* end);

    void handOut(const char* bytes, size_t length, bool quoted) {
        quotedField = quoted;
        onField(bytes, length, user);
    }

    FieldCallback onField;
    RecordCallback onRecordEnd;
    void* user;
    char separator;
    char quote;
    bool quoting;
    char escape;
    bool escaping;
    // The bytes that end a run of plain field bytes.
    bool special[256] = {};
    bool quotedField = false;
    State state = State::rowNotBegun;
    bool broken = false;
    // A field that began in an earlier chunk, or held a '""', is gathered
    // here; otherwise it is handed out where it lies.
    std::string pending;
    bool usingPending = false;
    const char* fieldStart = nullptr;
    const char* contentEnd = nullptr;  // quoteInQuoted: where the closing quote stands
};
