#include "writer/teradata_writer.h"

const QString defaultScriptTemplate = QStringLiteral(
    "sessions <MaxSession> <MinSession>;\n"
    "logon <TDPID>/<Login>,<Password>;\n"
    "<Notify>\n"
    "DROP TABLE <TableName>_Brevanto_error_1;\n"
    "DROP TABLE <TableName>_Brevanto_error_2;\n"
    "DROP TABLE <TableName>;\n"
    "<CreateTable>\n"
    "set record formatted trim trailing;\n"
    "<Defines>\n"
    "begin loading <TableName> errorfiles <TableName>_Brevanto_error_1, "
    "<TableName>_Brevanto_error_2 NODROP INDICATORS;\n"
    "<Insert>\n"
    "end loading;\n"
    "logoff;\n");
