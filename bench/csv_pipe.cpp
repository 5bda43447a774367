#include "bench/csv_pipe.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "encoding/host_cells.h"
#include "encoding/text_cell.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<uint8_t> recordsKept{0};

// ---- formatting --------------------------------------------------------

char* putUtf8(char* out, uint32_t cp) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | cp >> 6);
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | cp >> 12);
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | cp >> 18);
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// A text cell as a CSV field: UTF-8, in double quotes when it holds a
// separator, a quote or a line break (quotes inside doubled).
char* putText(char* out, const char* cell) {
    const TextCell text = readTextCell(cell);
    if (text.missing) return out;
    bool quote = text.unitCount == 0;  // "" is the empty text, nothing is missing
    for (int32_t k = 0; k < text.unitCount && !quote; ++k) {
        const char16_t u = textUnit(text, k);
        quote = u == u',' || u == u'"' || u == u'\n' || u == u'\r';
    }
    if (quote) *out++ = '"';
    for (int32_t k = 0; k < text.unitCount; ++k) {
        uint32_t cp = textUnit(text, k);
        if (cp >= 0xD800 && cp <= 0xDBFF && k + 1 < text.unitCount) {
            const uint32_t low = textUnit(text, k + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++k;
            }
        }
        if (cp == '"') *out++ = '"';
        out = putUtf8(out, cp);
    }
    if (quote) *out++ = '"';
    return out;
}

char* formatRow(const RowShape& shape, const OneRow& row, char* out) {
    for (size_t i = 0; i < shape.columns.size(); ++i) {
        if (i > 0) *out++ = ',';
        const char* cell = row.cols[i];
        switch (shape.columns[i].kind) {
            case CellKind::integer: {
                uint32_t v;
                std::memcpy(&v, cell, 4);
                if (v != intMissing) out = std::to_chars(out, out + 16, v).ptr;
                break;
            }
            case CellKind::floating: {
                uint64_t bits;
                std::memcpy(&bits, cell, 8);
                double d;
                std::memcpy(&d, cell, 8);
                if (bits != floatMissingBits) out = std::to_chars(out, out + 32, d).ptr;
                break;
            }
            case CellKind::text:
                out = putText(out, cell);
                break;
        }
    }
    *out++ = '\n';
    return out;
}

// ---- parsing -----------------------------------------------------------

bool isNumberCharacter(unsigned char c) {
    return c <= 0x0C || c == ' ' || c == ',' || c == '.' || (c >= '0' && c <= '9');
}

class RecordBuilder {
public:
    explicit RecordBuilder(const RowShape& shape)
        : shape(shape), record(static_cast<size_t>(shape.recordSize())) {}

    // One field's text (unquoted already) into the record; false on a value
    // that the field cannot take.
    bool put(size_t i, const char* text, size_t length, bool wasQuoted) {
        const BenchColumn& column = shape.columns[i];
        uint8_t* const field = cursor;
        cursor += column.fieldBytes;
        if (length == 0 && !wasQuoted) {
            record[i / 8] = static_cast<uint8_t>(record[i / 8] | (0x80 >> (i % 8)));
            return true;
        }
        switch (column.field) {
            case FieldType::smallInt:
            case FieldType::integer:
            case FieldType::bigInt: {
                int64_t v = 0;
                if (std::from_chars(text, text + length, v).ptr != text + length) return false;
                if (column.field == FieldType::smallInt) {
                    if (v > 32767) return false;
                    const int16_t s = static_cast<int16_t>(v);
                    std::memcpy(field, &s, 2);
                } else if (column.field == FieldType::integer) {
                    if (v > 2147483647) return false;
                    const int32_t s = static_cast<int32_t>(v);
                    std::memcpy(field, &s, 4);
                } else {
                    std::memcpy(field, &v, 8);
                }
                return true;
            }
            case FieldType::floating: {
                double d = 0;
                if (std::from_chars(text, text + length, d).ptr != text + length) return false;
                std::memcpy(field, &d, 8);
                return true;
            }
            case FieldType::numberCharacter:
                for (size_t k = 0; k < length; ++k)
                    if (!isNumberCharacter(static_cast<unsigned char>(text[k]))) return false;
                [[fallthrough]];
            case FieldType::character:
                if (length > static_cast<size_t>(column.fieldBytes)) return false;
                std::memcpy(field, text, length);
                std::memset(field + length, ' ', static_cast<size_t>(column.fieldBytes) - length);
                return true;
        }
        return false;
    }

    void start() {
        std::memset(record.data(), 0, indicatorBytes());
        cursor = record.data() + indicatorBytes();
    }
    uint8_t lastByte() const { return record.back(); }

private:
    size_t indicatorBytes() const { return (shape.columns.size() + 7) / 8; }
    const RowShape& shape;
    std::vector<uint8_t> record;
    uint8_t* cursor = nullptr;
};

enum class RowResult { parsed, incomplete, bad, end };

// Parses one row starting at p; *next is set past its line feed.
RowResult parseRow(const RowShape& shape, RecordBuilder& builder, std::vector<char>& unquoted,
                   const char* p, const char* end, const char** next, uint64_t* endCount) {
    if (p < end && *p == '#') {
        const char* eol =
            static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (eol == nullptr) return RowResult::incomplete;
        if (static_cast<size_t>(eol - p) < 6 || std::memcmp(p, "#END ", 5) != 0)
            return RowResult::bad;
        std::from_chars(p + 5, eol, *endCount);
        *next = eol + 1;
        return RowResult::end;
    }
    builder.start();
    const size_t n = shape.columns.size();
    for (size_t i = 0; i < n; ++i) {
        const char terminator = i + 1 == n ? '\n' : ',';
        if (p < end && *p == '"') {
            unquoted.clear();
            ++p;
            for (;;) {
                const char* q =
                    static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(end - p)));
                if (q == nullptr || q + 1 >= end) return RowResult::incomplete;
                unquoted.insert(unquoted.end(), p, q);
                if (q[1] == '"') {
                    unquoted.push_back('"');
                    p = q + 2;
                    continue;
                }
                p = q + 1;
                break;
            }
            if (*p != terminator) return RowResult::bad;
            if (!builder.put(i, unquoted.data(), unquoted.size(), true)) return RowResult::bad;
            ++p;
        } else {
            const char* q = p;
            while (q < end && *q != terminator) {
                if (*q == '\n' || *q == '"') return RowResult::bad;
                ++q;
            }
            if (q >= end) return RowResult::incomplete;
            if (!builder.put(i, p, static_cast<size_t>(q - p), false)) return RowResult::bad;
            p = q + 1;
        }
    }
    *next = p;
    return RowResult::parsed;
}

std::string quotedForShell(const std::string& path) {
    std::string out = "'";
    for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

CsvPipeResult runCsvPipe(const RowShape& shape, const std::vector<std::unique_ptr<OneRow>>& rows,
                         double seconds, const std::string& self) {
    CsvPipeResult result;
    const std::string command = quotedForShell(self) + " --csv-reader " + shape.name;
    std::FILE* pipe = ::popen(command.c_str(), "w");
    if (pipe == nullptr) return result;
    // Our own buffer, written in large pieces: the FILE adds no copy.
    std::setvbuf(pipe, nullptr, _IONBF, 0);
    constexpr size_t bufferSize = 1 << 18;
    constexpr size_t rowRoom = 1 << 14;  // more than any row of the shapes takes
    std::vector<char> buffer(bufferSize);
    char* out = buffer.data();
    char* const flushAt = buffer.data() + bufferSize - rowRoom;
    const auto start = Clock::now();
    const auto limit = std::chrono::duration<double>(seconds);
    uint64_t sent = 0;
    bool writeFailed = false;
    for (size_t k = 0;; k = k + 1 == rows.size() ? 0 : k + 1) {
        if ((sent & 1023) == 0 && Clock::now() - start >= limit) break;
        out = formatRow(shape, *rows[k], out);
        ++sent;
        if (out >= flushAt) {
            const size_t n = static_cast<size_t>(out - buffer.data());
            if (std::fwrite(buffer.data(), 1, n, pipe) != n) {
                writeFailed = true;
                break;
            }
            out = buffer.data();
        }
    }
    out += std::snprintf(out, rowRoom, "#END %llu\n", static_cast<unsigned long long>(sent));
    const size_t n = static_cast<size_t>(out - buffer.data());
    if (!writeFailed && std::fwrite(buffer.data(), 1, n, pipe) != n) writeFailed = true;
    const int status = ::pclose(pipe);
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.rows = sent;
    result.ok = !writeFailed && status == 0;
    return result;
}

int runCsvReader(const RowShape& shape) {
    RecordBuilder builder(shape);
    std::vector<char> unquoted;
    unquoted.reserve(1 << 14);
    std::vector<char> buffer(1 << 20);
    size_t have = 0;
    uint64_t parsed = 0;
    uint64_t endCount = 0;
    uint8_t sink = 0;
    for (;;) {
        const size_t got = std::fread(buffer.data() + have, 1, buffer.size() - have, stdin);
        have += got;
        const char* p = buffer.data();
        const char* const end = buffer.data() + have;
        for (;;) {
            const char* next = nullptr;
            const RowResult r = parseRow(shape, builder, unquoted, p, end, &next, &endCount);
            if (r == RowResult::parsed) {
                sink = static_cast<uint8_t>(sink ^ builder.lastByte());
                ++parsed;
                p = next;
                continue;
            }
            if (r == RowResult::end) {
                // The records must be built, not optimised away.
                recordsKept.store(sink, std::memory_order_relaxed);
                return endCount == parsed ? 0 : 3;
            }
            if (r == RowResult::bad) {
                std::fprintf(stderr, "csv reader: bad row %llu\n",
                             static_cast<unsigned long long>(parsed + 1));
                return 4;
            }
            break;  // incomplete: read more
        }
        const size_t rest = static_cast<size_t>(end - p);
        std::memmove(buffer.data(), p, rest);
        have = rest;
        if (got == 0) {
            std::fprintf(stderr, "csv reader: the input ends without its end line\n");
            return 5;
        }
        if (have == buffer.size()) buffer.resize(buffer.size() * 2);
    }
}

}  // namespace bench
