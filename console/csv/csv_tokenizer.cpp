/*
 * Runs a state machine over each chunk and reports fields and record ends through the two
 * callbacks, keeping its state from one parse call to the next. A field that lies whole in the
 * chunk is handed out in place; one that the chunk's end cuts, or that holds a doubled quote, is
 * gathered in pending first. A fault is permanent, and finish reports it too. finish has to follow
 * the last parse, since a last record without a line end is reported only there.
 */
#include "console/csv/csv_tokenizer.h"

#include <algorithm>
#include <cstring>

namespace {

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

CsvTokenizer::CsvTokenizer(FieldCallback onField, RecordCallback onRecordEnd, void* user,
                           char separator, char quote, bool quoting, char escape)
    : onField(onField),
      onRecordEnd(onRecordEnd),
      user(user),
      separator(separator),
      quote(quote),
      quoting(quoting),
      escape(escape),
      escaping(escape != 0) {
    // The unquoted state runs on to the next byte marked here, so a byte it must act on has to be
    // marked. The cast keeps bytes from 0x80 up from becoming negative indexes.
    for (const char c : {separator, '\r', '\n'}) special[static_cast<unsigned char>(c)] = true;
    if (quoting) special[static_cast<unsigned char>(quote)] = true;
    if (escaping) special[static_cast<unsigned char>(escape)] = true;
}

// `end` is where the text stops, not where the terminator stands: after a quoted field the closing
// quote lies between them.
void CsvTokenizer::endField(const char* end, char terminator, bool quoted) {
    if (usingPending) {
        pending.append(fieldStart, static_cast<size_t>(end - fieldStart));
        handOut(pending.data(), pending.size(), quoted);
        // Only after the callback, which reads these very bytes.
        pending.clear();
        usingPending = false;
    } else {
        handOut(fieldStart, static_cast<size_t>(end - fieldStart), quoted);
    }
    if (terminator == separator) {
        // A separator promises one more field, even if a line end or the end of input comes next.
        state = State::fieldNotBegun;
    } else {
        onRecordEnd(static_cast<unsigned char>(terminator), user);
        state = State::rowNotBegun;
    }
}

// fieldStart must move on after this call, or the same bytes would be added twice; parse moves it
// at a doubled quote and at the start of each chunk.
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
    // If the last chunk ended on a quote in a quoted field, the text before it is in pending
    // already; with contentEnd equal to fieldStart the next append adds nothing.
    contentEnd = bytes;
    while (p < end) {
        switch (state) {
            case State::rowNotBegun:
            case State::fieldNotBegun: {
                const char c = *p;
                if (c == separator) {
                    handOut(nullptr, 0, false);
                    state = State::fieldNotBegun;
                    ++p;
                } else if (isLineEnd(c)) {
                    // At a row's start a line end gives a record without fields; after a separator
                    // it first gives a missing field, so "a,\n" has two.
                    if (state == State::fieldNotBegun) handOut(nullptr, 0, false);
                    onRecordEnd(static_cast<unsigned char>(c), user);
                    state = State::rowNotBegun;
                    ++p;
                } else if (quoting && c == quote) {
                    state = State::quoted;
                    fieldStart = ++p;
                    usingPending = false;
                } else if (escaping && c == escape) {
                    state = State::escapedInUnquoted;
                    // The field begins at the escape itself, because escapes are handed out
                    // undecoded.
                    fieldStart = p++;
                    usingPending = false;
                } else {
                    state = State::unquoted;
                    fieldStart = p++;
                    usingPending = false;
                }
                break;
            }
            case State::unquoted: {
                while (p < end && !special[static_cast<unsigned char>(*p)]) ++p;
                if (p == end) break;
                const char c = *p;
                if (escaping && c == escape) {
                    state = State::escapedInUnquoted;
                    ++p;
                    break;
                }
                if (quoting && c == quote) {
                    broken = true;
                    return static_cast<size_t>(p - bytes);
                }
                endField(p, c, false);
                ++p;
                break;
            }
            case State::escapedInUnquoted:
            case State::escapedInQuoted:
                // Whatever it is, the byte is the field's.
                state = state == State::escapedInUnquoted ? State::unquoted : State::quoted;
                ++p;
                break;
            case State::quoted: {
                if (escaping) {
                    while (p < end && *p != quote && *p != escape) ++p;
                    if (p == end) break;
                    if (*p == escape) {
                        ++p;
                        state = State::escapedInQuoted;
                        break;
                    }
                    contentEnd = p++;
                    state = State::quoteInQuoted;
                    break;
                }
                // Without an escape byte only the quote matters here: separators and line ends are
                // passed over as text.
                const void* closing = std::memchr(p, quote, static_cast<size_t>(end - p));
                if (closing == nullptr) {
                    p = end;
                    break;
                }
                p = static_cast<const char*>(closing);
                // Whether this quote closes the field or begins a doubled one shows only in the
                // next byte, which may lie in the next chunk.
                contentEnd = p++;
                state = State::quoteInQuoted;
                break;
            }
            case State::quoteInQuoted: {
                const char c = *p;
                if (c == quote) {
                    // A doubled quote: one quote of the text.
                    keepPartialField(contentEnd);
                    pending += quote;
                    // For "a""b", pending now holds a and one quote, and the field goes on at b;
                    // the closing quote then adds b, and a"b is handed out.
                    fieldStart = ++p;
                    state = State::quoted;
                } else if (c == separator || isLineEnd(c)) {
                    endField(contentEnd, c, true);
                    ++p;
                } else {
                    broken = true;
                    return static_cast<size_t>(p - bytes);
                }
                break;
            }
        }
    }
    // The caller's chunk need not outlive this call, so the open field's bytes are copied now. The
    // state stays, so an escape that ends this chunk still covers the first byte of the next.
    if (state == State::unquoted || state == State::quoted || state == State::escapedInUnquoted ||
        state == State::escapedInQuoted)
        keepPartialField(end);
    if (state == State::quoteInQuoted) keepPartialField(contentEnd);
    return length;
}

size_t CsvTokenizer::lineFeedsInOpenField() const {
    if (state != State::quoteInQuoted) return 0;
    size_t n = 0;
    // At a fault parse returns before copying the open field, so pending and the stretch up to
    // contentEnd do not overlap and each line feed counts once.
    if (usingPending) n += static_cast<size_t>(std::count(pending.begin(), pending.end(), '\n'));
    n += static_cast<size_t>(std::count(fieldStart, contentEnd, '\n'));
    return n;
}

bool CsvTokenizer::finish() {
    if (broken) return false;
    const State last = state;
    state = State::rowNotBegun;
    // The field, if any, is all in `pending` now.
    switch (last) {
        // The input was empty or ended with a line end: no record is open.
        case State::rowNotBegun:
            return true;
        case State::quoted:
        case State::escapedInQuoted:
            broken = true;
            return false;
        case State::fieldNotBegun:
            handOut(nullptr, 0, false);
            break;
        case State::unquoted:
        case State::escapedInUnquoted:  // a lone escape at the very end stays
        case State::quoteInQuoted:
            if (usingPending) {
                // A quote as the very last byte counts as the closing one, so the field is handed
                // out as quoted.
                handOut(pending.data(), pending.size(), last == State::quoteInQuoted);
                pending.clear();
                usingPending = false;
            } else {
                handOut("", 0, last == State::quoteInQuoted);
            }
            break;
    }
    onRecordEnd(-1, user);
    return true;
}
