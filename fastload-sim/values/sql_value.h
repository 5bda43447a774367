#pragma once
// One value on its way into SQLite. The setters keep the text buffer's
// capacity, so that a value reused row after row stops allocating once its
// buffer has grown to the column's widest text.
#include <cstdint>
#include <string>
#include <string_view>

namespace fastloadsim {

struct SqlValue {
    enum class Kind { null, integer, real, text, blob };
    Kind kind = Kind::null;
    int64_t integer = 0;
    double real = 0.0;
    std::string bytes;  // text (UTF-8) or blob

    void setNull() { kind = Kind::null; }
    void setInteger(int64_t v) {
        kind = Kind::integer;
        integer = v;
    }
    void setReal(double v) {
        kind = Kind::real;
        real = v;
    }
    void setText(std::string_view v) {
        kind = Kind::text;
        bytes.assign(v.data(), v.size());
    }

    static SqlValue makeNull() { return SqlValue(); }
    static SqlValue makeInteger(int64_t v) {
        SqlValue s;
        s.setInteger(v);
        return s;
    }
    static SqlValue makeReal(double v) {
        SqlValue s;
        s.setReal(v);
        return s;
    }
    static SqlValue makeText(std::string v) {
        SqlValue s;
        s.kind = Kind::text;
        s.bytes = std::move(v);
        return s;
    }
    static SqlValue makeBlob(std::string v) {
        SqlValue s;
        s.kind = Kind::blob;
        s.bytes = std::move(v);
        return s;
    }
};

}  // namespace fastloadsim
