#pragma once
// What the console tells a user about an action's load, read from its
// element as the writer reads it: the table, its error tables, the status
// column and whether FastLoad's output is logged.
#include <QString>
#include <QStringList>

#include "host/xml_node.h"

struct ActionFacts {
    QString tableName;
    QString statusName;
    QString errorTable1;  // empty when the script names none that can be told
    QString errorTable2;
    bool debug = false;
    // The stand-in's dry run (--discard in flOptions): every row is read and
    // none is kept.
    bool discard = false;
    // The stand-in's database file (--db FILE in flOptions); empty when none
    // is named.
    QString databasePath;
    bool checkColumnNames = true;
    // The columns the load takes when not all of the input's (writeAllColumns='0').
    bool writeAllColumns = true;
    QStringList columns;
    // Columns whose Def loads a text as a number (any type code but 0 and 99).
    QStringList numericTextColumns;
};

ActionFacts readActionFacts(const XMLNode& element);
