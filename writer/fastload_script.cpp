// The FastLoad script: the user's template with its placeholders filled from
// the settings, the column plan and the shared ring.
#include <QCoreApplication>
#include <QLatin1String>
#include <QRegularExpression>
#include <QString>

#include "host/main_ui.h"
#include "platform/os.h"
#include "transport/shared_ring_layout.h"
#include "writer/teradata_writer.h"

namespace {

// Replaces every occurrence of `placeholder`, matched without regard to case,
// and goes on behind the inserted text, so that a value holding its own
// placeholder is inserted once and never expanded again.
void fill(QString& script, QLatin1String placeholder, const QString& value) {
    qsizetype at = 0;
    while ((at = script.indexOf(placeholder, at, Qt::CaseInsensitive)) >= 0) {
        script.replace(at, placeholder.size(), value);
        at += value.size();
    }
}

QString createTableText(const QString& createTable) {
    QString text = createTable.trimmed();
    if (!text.endsWith(QLatin1Char(';'))) text += QLatin1Char(';');
    return text + QLatin1Char('\n');
}

}  // namespace

QString TeradataWriter::companionModulePath() const {
    const std::string directory =
        platform::toShortPath(QCoreApplication::applicationDirPath().toStdString());
    return QString::fromStdString(directory) + QLatin1String("/BrevantoTeradata.dll");
}

QString TeradataWriter::buildFastLoadScript() {
    const QString modulePath = companionModulePath();
    QString script = Script;

    fill(script, QLatin1String("<MaxSession>"),
         maxSession == 0 ? QStringLiteral("*") : QString::number(maxSession));
    fill(script, QLatin1String("<MinSession>"), QString::number(minSession));
    fill(script, QLatin1String("<TDPID>"), tdPID);
    fill(script, QLatin1String("<Login>"), login);
    // Table names first: a "<TableName>" inside the CREATE text stays as written.
    fill(script, QLatin1String("<TableName>"), tableName);
    fill(script, QLatin1String("<CreateTable>"), createTableText(CreateTable));
    fill(script, QLatin1String("<Defines>"),
         QLatin1String("define ") + columnPlan.defineFields + QLatin1String(" inmod=") + modulePath +
             QLatin1String(";\n"));
    fill(script, QLatin1String("<Insert>"),
         QLatin1String("insert into ") + tableName + QLatin1String(" (") + columnPlan.insertNames +
             QLatin1String(") values (") + columnPlan.insertValues + QLatin1String(");\n"));

    // The echo is taken while <Password> is still a placeholder: the password
    // never reaches the log. Nothing after this point is logged.
    if (outputScript)
        MainUI::addLog(MainUI::levelWarning, QLatin1String("FastLoad Script:\n") + script);

    fill(script, QLatin1String("<Notify>"),
         QLatin1String("NOTIFY HIGH EXIT ") + modulePath + QLatin1String(" TEXT \"") +
             QString::fromStdString(ring::notifyText(mappingSize, mappingName)) +
             QLatin1String("\";\n"));
    fill(script, QLatin1String("<Password>"), password);
    return script;
}

// The password goes into the LOGON line, which ends at a ';' or a line break:
// a password holding one would be cut there, and its tail read as a command.
bool TeradataWriter::passwordFitsLogonLine() {
    if (!Script.contains(QLatin1String("<Password>"), Qt::CaseInsensitive)) return true;
    for (const QChar c : password) {
        if (c == QLatin1Char(';') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            MainUI::addLog(MainUI::levelError,
                           QStringLiteral("TeradataWriter Error: The password holds a ';' or a line "
                                          "break, which the LOGON line cannot carry; FastLoad is not "
                                          "started."));
            return false;
        }
    }
    return true;
}

void TeradataWriter::warnWhenTableIsNotCreatedAgain() {
    if (!CreateTable.trimmed().isEmpty() || tableName.isEmpty()) return;
    QString script = Script;
    fill(script, QLatin1String("<TableName>"), tableName);
    const QString table = QRegularExpression::escape(tableName);
    // The name ends where no name character follows.
    const QString end = QStringLiteral("(?![\\w$#])");
    const QRegularExpression drop(QStringLiteral("\\bDROP\\s+TABLE\\s+") + table + end,
                                  QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression create(
        QStringLiteral("\\bCREATE\\s+(?:(?:MULTISET|SET)\\s+)?TABLE\\s+") + table + end,
        QRegularExpression::CaseInsensitiveOption);
    if (!script.contains(drop) || script.contains(create)) return;
    MainUI::addLog(MainUI::levelWarning,
                   QStringLiteral("CreateTable is empty, but the script drops the table \"%1\" and cannot "
                                  "create it again: FastLoad drops the table and then cannot load it. Give "
                                  "CreateTable the table's CREATE TABLE statement, or use a Script that "
                                  "does not drop the table.")
                       .arg(tableName));
}
