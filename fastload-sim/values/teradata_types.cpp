#include "fastload-sim/values/teradata_types.h"

#include <limits>

#include "fastload-sim/text_utils.h"

namespace fastloadsim {

bool isIntegerKind(TypeKind kind) {
    return kind == TypeKind::byteInt || kind == TypeKind::smallInt || kind == TypeKind::integer ||
           kind == TypeKind::bigInt;
}

bool isTextKind(TypeKind kind) {
    return kind == TypeKind::character || kind == TypeKind::varCharacter;
}

bool isDateTimeKind(TypeKind kind) {
    return kind == TypeKind::date || kind == TypeKind::time || kind == TypeKind::timestamp;
}

std::string typeName(TypeKind kind) {
    switch (kind) {
        case TypeKind::byteInt:
            return "BYTEINT";
        case TypeKind::smallInt:
            return "SMALLINT";
        case TypeKind::integer:
            return "INTEGER";
        case TypeKind::bigInt:
            return "BIGINT";
        case TypeKind::floating:
            return "FLOAT";
        case TypeKind::decimal:
            return "DECIMAL";
        case TypeKind::character:
            return "CHAR";
        case TypeKind::varCharacter:
            return "VARCHAR";
        case TypeKind::varByte:
            return "VARBYTE";
        case TypeKind::date:
            return "DATE";
        case TypeKind::time:
            return "TIME";
        case TypeKind::timestamp:
            return "TIMESTAMP";
    }
    return "?";
}

std::string typeText(const TeradataType& type) {
    switch (type.kind) {
        case TypeKind::decimal:
            return "DECIMAL(" + std::to_string(type.precision) + "," + std::to_string(type.scale) +
                   ")";
        case TypeKind::character:
        case TypeKind::varCharacter:
        case TypeKind::varByte:
            return typeName(type.kind) + "(" + std::to_string(type.length) + ")";
        case TypeKind::time:
        case TypeKind::timestamp:
            return typeName(type.kind) + "(" + std::to_string(type.precision) + ")";
        default:
            return typeName(type.kind);
    }
}

bool typeKindFromName(const std::string& name, TypeKind* kind) {
    for (TypeKind k :
         {TypeKind::byteInt, TypeKind::smallInt, TypeKind::integer, TypeKind::bigInt,
          TypeKind::floating, TypeKind::decimal, TypeKind::character, TypeKind::varCharacter,
          TypeKind::varByte, TypeKind::date, TypeKind::time, TypeKind::timestamp}) {
        if (typeName(k) == name) {
            *kind = k;
            return true;
        }
    }
    return false;
}

int decimalFieldBytes(int precision) {
    if (precision <= 2) return 1;
    if (precision <= 4) return 2;
    if (precision <= 9) return 4;
    if (precision <= 18) return 8;
    return 16;
}

int32_t fieldWidth(const TeradataType& type) {
    switch (type.kind) {
        case TypeKind::byteInt:
            return 1;
        case TypeKind::smallInt:
            return 2;
        case TypeKind::integer:
            return 4;
        case TypeKind::bigInt:
            return 8;
        case TypeKind::floating:
            return 8;
        case TypeKind::decimal:
            return decimalFieldBytes(type.precision);
        case TypeKind::character:
            return type.length;
        case TypeKind::varCharacter:
        case TypeKind::varByte:
            return -1;
        case TypeKind::date:
        case TypeKind::time:
        case TypeKind::timestamp:
            return -1;  // never a DEFINE field
    }
    return -1;
}

int64_t integerMinimum(TypeKind kind) {
    switch (kind) {
        case TypeKind::byteInt:
            return -128;
        case TypeKind::smallInt:
            return -32768;
        case TypeKind::integer:
            return std::numeric_limits<int32_t>::min();
        default:
            return std::numeric_limits<int64_t>::min();
    }
}

int64_t integerMaximum(TypeKind kind) {
    switch (kind) {
        case TypeKind::byteInt:
            return 127;
        case TypeKind::smallInt:
            return 32767;
        case TypeKind::integer:
            return std::numeric_limits<int32_t>::max();
        default:
            return std::numeric_limits<int64_t>::max();
    }
}

std::string sqliteColumnDeclaration(const ColumnDef& column) {
    std::string out = quoteIdentifier(column.name) + " ";
    switch (column.type.kind) {
        case TypeKind::decimal:
            out += "TEXT /* " + typeText(column.type) + " */";
            break;
        case TypeKind::varByte:
            out += "BLOB";
            break;
        case TypeKind::date:
        case TypeKind::time:
        case TypeKind::timestamp:
            out += "TEXT /* " + typeText(column.type) + " */";
            break;
        default:
            out += typeText(column.type);
            break;
    }
    if (isTextKind(column.type.kind) && !column.caseSpecific) out += " COLLATE NOCASE";
    if (column.notNull) out += " NOT NULL";
    return out;
}

int findColumn(const TableDef& table, const std::string& name) {
    for (size_t i = 0; i < table.columns.size(); ++i)
        if (equalsIgnoreCase(table.columns[i].name, name)) return static_cast<int>(i);
    return -1;
}

}  // namespace fastloadsim
