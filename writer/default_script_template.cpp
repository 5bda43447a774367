#include "contract/error_tables.h"
#include "writer/teradata_writer.h"

namespace {

// The error tables by the names the console also knows them by.
const QLatin1String errorTable1(contract::errorTable1Suffix);
const QLatin1String errorTable2(contract::errorTable2Suffix);

}  // namespace

const QString defaultScriptTemplate = QStringLiteral(
                                          "sessions <MaxSession> <MinSession>;\n"
                                          "logon <TDPID>/<Login>,<Password>;\n"
                                          "<Notify>\n"
                                          "DROP TABLE <TableName>") +
                                      errorTable1 +
                                      QStringLiteral(
                                          ";\n"
                                          "DROP TABLE <TableName>") +
                                      errorTable2 +
                                      QStringLiteral(
                                          ";\n"
                                          "DROP TABLE <TableName>;\n"
                                          "<CreateTable>\n"
                                          "set record formatted trim trailing;\n"
                                          "<Defines>\n"
                                          "begin loading <TableName> errorfiles <TableName>") +
                                      errorTable1 +
                                      QStringLiteral(
                                          ", "
                                          "<TableName>") +
                                      errorTable2 +
                                      QStringLiteral(
                                          " NODROP INDICATORS;\n"
                                          "<Insert>\n"
                                          "end loading;\n"
                                          "logoff;\n");
