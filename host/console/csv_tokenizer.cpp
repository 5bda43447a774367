#include "host/console/csv_tokenizer.h"

#include <cstring>

namespace {

// The bytes that end a run of plain field bytes.
struct SpecialBytes {
    bool table[256] = {};
    SpecialBytes() {
        for (const unsigned char c : {',', '"', '\r', '\n'}) table[c] = true;
    }
};

const SpecialBytes special;

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

CsvTokenizer::CsvTokenizer(FieldCallback onField, RecordCallback onRecordEnd, void* user)
    : onField(onField), onRecordEnd(onRecordEnd), user(user) {}

void CsvTokenizer::endField(const char* end, char separator) {
    if (usingPending) {
        pending.append(fieldStart, static_cast<size_t>(end - fieldStart));
        onField(pending.data(), pending.size(), user);
        pending.clear();
        usingPending = false;
    } else {
        onField(fieldStart, static_cast<size_t>(end - fieldStart), user);
    }
    if (separator == ',') {
        state = State::fieldNotBegun;
    } else {
        onRecordEnd(static_cast<unsigned char>(separator), user);
        state = State::rowNotBegun;
    }
}

void CsvTokenizer::keepPartialField(const char* end) {
    if (!usingPending) pending.clear();
    pending.append(fieldStart, static_cast<size_t>(end - fieldStart));
    usingPending = true;
}

size_t CsvTokenizer::parse(const char* bytes, size_t length) {
    if (broken) return 0;
    const char* p = bytes;
    const char* const end = bytes + length;
    // A field that goes on from the last chunk goes on from here.
    fieldStart = bytes;
    contentEnd = bytes;
    while (p < end) {
        switch (state) {
            case State::rowNotBegun:
            case State::fieldNotBegun: {
                const char c = *p;
                if (c == ',') {
                    onField(nullptr, 0, user);
                    state = State::fieldNotBegun;
                    ++p;
                } else if (isLineEnd(c)) {
                    if (state == State::fieldNotBegun) onField(nullptr, 0, user);
                    onRecordEnd(static_cast<unsigned char>(c), user);
                    state = State::rowNotBegun;
                    ++p;
                } else if (c == '"') {
                    state = State::quoted;
                    fieldStart = ++p;
                    usingPending = false;
                } else {
                    state = State::unquoted;
                    fieldStart = p++;
                    usingPending = false;
                }
                break;
            }
            case State::unquoted: {
                while (p < end && !special.table[static_cast<unsigned char>(*p)]) ++p;
                if (p == end) break;
                const char c = *p;
                if (c == '"') {
                    broken = true;
                    return static_cast<size_t>(p - bytes);
                }
                endField(p, c);
                ++p;
                break;
            }
            case State::quoted: {
                const void* quote = std::memchr(p, '"', static_cast<size_t>(end - p));
                if (quote == nullptr) {
                    p = end;
                    break;
                }
                p = static_cast<const char*>(quote);
                contentEnd = p++;
                state = State::quoteInQuoted;
                break;
            }
            case State::quoteInQuoted: {
                const char c = *p;
                if (c == '"') {
                    // A doubled quote: one quote of the text.
                    keepPartialField(contentEnd);
                    pending += '"';
                    fieldStart = ++p;
                    state = State::quoted;
                } else if (c == ',' || isLineEnd(c)) {
                    endField(contentEnd, c);
                    ++p;
                } else {
                    broken = true;
                    return static_cast<size_t>(p - bytes);
                }
                break;
            }
        }
    }
    if (state == State::unquoted || state == State::quoted) keepPartialField(end);
    if (state == State::quoteInQuoted) keepPartialField(contentEnd);
    return length;
}

bool CsvTokenizer::finish() {
    if (broken) return false;
    const State last = state;
    state = State::rowNotBegun;
    // The field, if any, is all in `pending` now.
    switch (last) {
        case State::rowNotBegun:
            return true;
        case State::quoted:
            broken = true;
            return false;
        case State::fieldNotBegun:
            onField(nullptr, 0, user);
            break;
        case State::unquoted:
        case State::quoteInQuoted:
            if (usingPending) {
                onField(pending.data(), pending.size(), user);
                pending.clear();
                usingPending = false;
            } else {
                onField("", 0, user);
            }
            break;
    }
    onRecordEnd(-1, user);
    return true;
}
