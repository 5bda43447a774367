#pragma once
// The row shapes that the load benchmarks push through every path, so that
// each path sees the same host cells: a narrow numeric row, the mixed row
// BIGINT, FLOAT, CHAR(1000), a text-heavy row of eight columns, a mostly-text
// row of 200 bytes and the twelve columns of the end-to-end table. Each
// shape also carries what a TeradataWriter action needs to load it (the
// table's CREATE text and the column definitions) and the record size that
// its column plan gives, which the calibration ring is run with.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/one_row.h"

namespace bench {

enum class CellKind { integer, floating, text };

// The field that the column plan makes of a column.
enum class FieldType { smallInt, integer, bigInt, floating, character, numberCharacter };

struct BenchColumn {
    const char* name;
    CellKind kind;
    FieldType field;
    int32_t fieldBytes;  // the field's width in the record (the CHAR width for texts)
};

struct RowShape {
    std::string name;         // "narrow", "mixed", "text", "text200", "wide12"
    std::string description;  // for the report
    std::vector<BenchColumn> columns;
    QByteArray tableName;
    QByteArray createTable;  // the CreateTable child's text
    QByteArray definitions;  // the Definitions child's XML (may be empty)
    // Indicator bytes plus all field widths: the column plan's record size.
    int32_t recordSize() const;
};

// The shapes, by name; null for an unknown name.
const std::vector<RowShape>& rowShapes();
const RowShape* findRowShape(const std::string& name);

// `count` rows of the shape with values that vary from row to row (numbers,
// digits inside the texts), every one of them accepted by the writer.
std::vector<std::unique_ptr<OneRow>> makeRows(const RowShape& shape, int count);

}  // namespace bench
