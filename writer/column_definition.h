#pragma once
#include <QString>
#include <cstdint>

// A per-column width and type override of the `Definitions` setting.
struct ColumnDefinition {
    QString name;     // matched against column names ignoring case
    int32_t len = 1;  // width: integer range or CHAR bytes
    int32_t t = 0;    // type code
};
