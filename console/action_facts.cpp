#include "console/action_facts.h"

#include <QProcess>
#include <QRegularExpression>

#include "report_format/load_report_format.h"

ActionFacts readActionFacts(const XMLNode& element) {
    ActionFacts facts;
    facts.tableName = QString::fromUtf8(xmltoa(element.getAttribute("tableName"), ""));
    facts.statusName = QString::fromUtf8(
        xmltoa(element.getAttribute("statusName"), loadreport::defaultStatusName));
    facts.debug = xmltob(element.getAttribute("debug"), 0) != 0;
    const QStringList flOptions =
        QProcess::splitCommand(QString::fromUtf8(xmltoa(element.getAttribute("flOptions"), "")));
    facts.discard = flOptions.contains(QStringLiteral("--discard"));
    const qsizetype db = flOptions.indexOf(QStringLiteral("--db"));
    if (db >= 0 && db + 1 < flOptions.size()) facts.databasePath = flOptions[db + 1];
    facts.checkColumnNames = xmltob(element.getAttribute("checkColumnNames"), 1) != 0;
    facts.writeAllColumns = xmltob(element.getAttribute("writeAllColumns"), 1) != 0;
    facts.columns = fromXMLSL(element.getChildNode("Columns"));
    const XMLNode definitions = element.getChildNode("Definitions");
    for (int i = 0; i < definitions.nChildNode(); ++i) {
        const XMLNode def = definitions.getChildNode(i);
        const int t = xmltoi(def.getAttribute("t"), 0);
        if (t != 0 && t != 99)
            facts.numericTextColumns << QString::fromUtf8(xmltoa(def.getAttribute("name"), ""));
    }

    QString script = QString::fromUtf8(xmltoa(element.getChildNode("Script").getText(), ""));
    if (script.isEmpty()) {
        // The built-in template names them so.
        facts.errorTable1 = facts.tableName + QLatin1String(loadreport::errorTable1Suffix);
        facts.errorTable2 = facts.tableName + QLatin1String(loadreport::errorTable2Suffix);
        return facts;
    }
    // A script of the user's own: the names its BEGIN LOADING gives.
    script.replace(QStringLiteral("<TableName>"), facts.tableName, Qt::CaseInsensitive);
    static const QRegularExpression errorFiles(
        QStringLiteral("errorfiles\\s+([^\\s,;]+)\\s*,\\s*([^\\s,;]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = errorFiles.match(script);
    if (match.hasMatch()) {
        facts.errorTable1 = match.captured(1);
        facts.errorTable2 = match.captured(2);
    }
    return facts;
}
