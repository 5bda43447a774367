#pragma once
// One value on its way into SQLite.
#include <cstdint>
#include <string>

namespace fastloadsim {

struct SqlValue {
    enum class Kind { null, integer, real, text, blob };
    Kind kind = Kind::null;
    int64_t integer = 0;
    double real = 0.0;
    std::string bytes;  // text (UTF-8) or blob

    static SqlValue makeNull() { return SqlValue(); }
    static SqlValue makeInteger(int64_t v) {
        SqlValue s;
        s.kind = Kind::integer;
        s.integer = v;
        return s;
    }
    static SqlValue makeReal(double v) {
        SqlValue s;
        s.kind = Kind::real;
        s.real = v;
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
