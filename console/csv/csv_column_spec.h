#pragma once
// A column as the header line or --columns writes it: a name and a type
// suffix (":int", ":float", ":text", ":date(FORMAT)", ":time(FORMAT)",
// ":timestamp(FORMAT)", or none for text).
#include <QString>
#include <QStringList>
#include <memory>

#include "console/csv/csv_temporal_format.h"
#include "host/meta_info.h"

struct CsvColumnSpec {
    QString name;        // without the type suffix
    QString headerText;  // as written
    MetaInfo meta;
    // Set for the date and time types, which load as text in ANSI form.
    std::shared_ptr<const TemporalFormat> temporal;
};

// False with the reason (which does not name the column) when the suffix is
// none of the above or its FORMAT cannot be read.
bool parseColumnSpec(const QString& text, CsvColumnSpec* column, QString* problem);

// The entries of a --columns list: split at the commas that are not inside a
// type's parentheses.
QStringList splitColumnList(const QString& list);
