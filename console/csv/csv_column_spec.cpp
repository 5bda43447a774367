/*
 * Turns the written form of a column into a name, a host type and, for dates and times, a parsed
 * format, and cuts a column list into such entries. parseColumnSpec() starts from a plain text
 * column and then tries the suffixes in turn. CsvHeader runs it on header fields or list entries
 * and keeps the column even when it is refused.
 */
#include "console/csv/csv_column_spec.h"

namespace {

struct TemporalSuffix {
    const char* opening;  // ":date(" and so on
    TemporalFormat::Kind kind;
};

const TemporalSuffix temporalSuffixes[] = {
    {":date(", TemporalFormat::Kind::date},
    {":time(", TemporalFormat::Kind::time},
    {":timestamp(", TemporalFormat::Kind::timestamp},
};

}  // namespace

bool parseColumnSpec(const QString& text, CsvColumnSpec* column, QString* problem) {
    // A refusal leaves these values in place: the whole text as the name, type Text and no
    // temporal format.
    column->headerText = text;
    column->name = text;
    column->meta = MetaInfo(MetaInfo::Text, -1);
    column->temporal.reset();
    if (text.endsWith(QLatin1String(":int"))) {
        column->name.chop(4);
        column->meta = MetaInfo(MetaInfo::Integer, -1);
        return true;
    }
    if (text.endsWith(QLatin1String(":float"))) {
        column->name.chop(6);
        column->meta = MetaInfo(MetaInfo::Float, -1);
        return true;
    }
    if (text.endsWith(QLatin1String(":text"))) {
        column->name.chop(5);
        return true;
    }
    if (text.endsWith(QLatin1Char(')'))) {
        for (const TemporalSuffix& s : temporalSuffixes) {
            const qsizetype at =
                text.lastIndexOf(QLatin1String(s.opening), -1, Qt::CaseInsensitive);
            if (at < 0) continue;
            const qsizetype from = at + static_cast<qsizetype>(qstrlen(s.opening));
            // The format lies between the opening and the final ')': in "day:date(FORMAT)", 16
            // characters long, at is 3 and from is 9, so 16 - 1 - 9 = 6 characters are taken.
            const QString format = text.mid(from, text.size() - 1 - from);
            auto parsed = std::make_shared<TemporalFormat>();
            if (!TemporalFormat::parse(s.kind, format, parsed.get(), problem)) return false;
            column->name = text.left(at);
            column->temporal = std::move(parsed);
            return true;
        }
    }
    // Parentheses hold a format, whose ':' is not a suffix's.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) return true;
    // A misspelt type would otherwise load silently as text.
    *problem = QStringLiteral(
                   "the type suffix \"%1\" is none of \":int\", \":float\", \":text\", "
                   "\":date(FORMAT)\", \":time(FORMAT)\" and \":timestamp(FORMAT)\" (a text "
                   "column whose name holds a colon ends in \":text\")")
                   .arg(text.mid(colon));
    return false;
}

QStringList splitColumnList(const QString& list) {
    QStringList entries;
    QString current;
    int depth = 0;
    for (const QChar c : list) {
        if (c == QLatin1Char('(')) ++depth;
        // A stray ')' leaves the depth at 0; at -1 the comma in "a),b" would no longer split.
        if (c == QLatin1Char(')') && depth > 0) --depth;
        if (c == QLatin1Char(',') && depth == 0) {
            entries << current;
            current.clear();
            continue;
        }
        current += c;
    }
    // The last entry has no comma after it. An empty list thus gives one empty entry, and "a,"
    // gives "a" and an empty one.
    entries << current;
    return entries;
}
