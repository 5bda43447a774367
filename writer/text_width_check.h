#pragma once
// The widths of CreateTable's text columns, read only as far as a warning
// needs them: Teradata cuts text longer than its column without a word, so a
// record field wider than its column can change a row unseen. What cannot be
// read is passed over: no width, no warning.
#include <QString>
#include <cstdint>
#include <vector>

#include "writer/column_plan.h"

struct TextColumnWidth {
    QString name;            // as CreateTable writes it, quotes taken off
    int32_t characters = 0;  // n of CHAR(n) / VARCHAR(n)
    QString type;            // "CHAR(40)", "VARCHAR(40)"
};

// The CHAR and VARCHAR columns of the first CREATE TABLE in `createTable`.
std::vector<TextColumnWidth> textColumnWidths(const QString& createTable);

// One warning for every CHAR field of `plan` wider than its column, naming
// the column and the `Def` that fits; empty when there is none.
QString textWidthWarning(const ColumnPlan& plan, const QString& createTable);
