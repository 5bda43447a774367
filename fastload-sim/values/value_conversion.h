#pragma once
// Turns one field of a record into the value of its column, as FastLoad's
// loading phase would, or into the error code that sends the record to the
// first error table. The rules, where Teradata leaves room, are strict: a
// value is never changed to make it fit.
//
// - Integer columns take integers in their range (else 2616); text must be
//   a number (else 2679) without a fraction other than zeros (2679: nothing
//   is truncated); FLOAT must be integral (2679).
// - DECIMAL(p,s) rounds to s digits, half away from zero; more than p - s
//   integer digits are 2616.
// - FLOAT takes any finite binary64 and the infinities (SQLite keeps them);
//   NaN is 2679, since SQLite would store it as NULL.
// - Numeric text may have blanks around it; empty or blank text is 2679, not
//   0. Exponents are allowed.
// - Text must be valid UTF-8 (else 6706); a LATIN column takes U+0000 to
//   U+00FF only (else 6706). Trailing blanks of a CHAR field are dropped for
//   VARCHAR and CHAR columns, and CHAR(n) columns are padded to n
//   characters again. Text longer than its column is cut to it without
//   error, as a Teradata-mode session does.
// - DATE, TIME and TIMESTAMP take text in their ANSI form or the INSERT's
//   FORMAT (datetime_text.h), else 2666, 7433 or 7451; DATE also takes
//   Teradata's integer form of a date.
// - NULL into a NOT NULL column is 2689.
#include <string_view>

#include "fastload-sim/values/record_layout.h"
#include "fastload-sim/values/sql_value.h"
#include "fastload-sim/values/teradata_types.h"

namespace fastloadsim {

// 0 or an ErrorCode.
int convertField(const FieldDef& field, const FieldSlice& slice, const ColumnDef& column,
                 SqlValue* out);

// convertField, or a shorter path to the same result for the common pairs
// of field and column types (integers, FLOAT, text), chosen once per column
// rather than decided again for every value.
using FieldConverter = int (*)(const FieldDef& field, const FieldSlice& slice,
                               const ColumnDef& column, SqlValue* out);
FieldConverter chooseConverter(const FieldDef& field, const ColumnDef& column);

// Whether fields can be loaded into a column of this type at all (checked
// once, at INSERT): every DEFINE type converts to every column type but the
// first error table's VARBYTE.
bool isLoadableColumn(TypeKind column);
// Whether fields of this type can be loaded into the column: DATE, TIME and
// TIMESTAMP take only CHAR and VARCHAR fields, DATE integers too.
bool isLoadablePair(TypeKind field, TypeKind column);

// convertField with the INSERT's FORMAT for a value headed for a DATE, TIME
// or TIMESTAMP column (empty: the type's ANSI form).
int convertFieldWithFormat(const FieldDef& field, const FieldSlice& slice, const ColumnDef& column,
                           std::string_view format, SqlValue* out);

}  // namespace fastloadsim
