#pragma once
// Lines of FastLoad's output that the writer tells the host's log while
// FastLoad runs, so that the user learns what a job does to the tables
// before it is done. FastLoad's output has no line with a table's row count;
// the stand-in, before a DROP TABLE of a table that holds rows, writes
//     **** hh:mm:ss Table 'NAME' holds N rows, which DROP TABLE removes
// ("1 row" for one). With a FastLoad that writes no such line, nothing is
// told. Used by the output reader's thread alone.
#include <QByteArray>
#include <QString>

#include "writer/fastload_output_lines.h"

class FastLoadNotices {
public:
    // `tableName`: the load's target, as the action names it.
    explicit FastLoadNotices(QString tableName) : tableName(std::move(tableName)) {}

    // Output as it comes, in pieces of any size; each complete line is
    // looked at once.
    void take(const QByteArray& chunk);

    // One notice line (without its '\n'): the table it names and its row
    // count as written. False for any other line.
    static bool parse(const QString& line, QString* named, QString* rows);

private:
    void lookAt(const QByteArray& line);

    QString tableName;
    FastLoadOutputLines lines;
};
