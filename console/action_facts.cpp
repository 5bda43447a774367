#include "console/action_facts.h"

#include <QProcess>

#include "contract/error_tables.h"
#include "contract/settings.h"

namespace {

// A setting as the writer reads it: the attribute, or the contract's default.
QString textOf(const XMLNode& element, const contract::Setting& setting) {
    return QString::fromUtf8(xmltoa(element.getAttribute(setting.name), setting.textDefault));
}

bool flagOf(const XMLNode& element, const contract::Setting& setting) {
    return xmltob(element.getAttribute(setting.name), setting.flagDefault ? 1 : 0) != 0;
}

}  // namespace

ActionFacts readActionFacts(const XMLNode& element) {
    namespace s = contract::setting;
    ActionFacts facts;
    facts.tableName = textOf(element, s::tableName);
    facts.statusName = textOf(element, s::statusName);
    facts.debug = flagOf(element, s::debug);
    const QStringList flOptions = QProcess::splitCommand(textOf(element, s::flOptions));
    facts.discard = flOptions.contains(QStringLiteral("--discard"));
    const qsizetype db = flOptions.indexOf(QStringLiteral("--db"));
    if (db >= 0 && db + 1 < flOptions.size()) facts.databasePath = flOptions[db + 1];
    facts.checkColumnNames = flagOf(element, s::checkColumnNames);
    facts.writeAllColumns = flagOf(element, s::writeAllColumns);
    facts.columns = fromXMLSL(element.getChildNode(contract::columnsElement));
    const XMLNode definitions = element.getChildNode(contract::definitionsElement);
    for (int i = 0; i < definitions.nChildNode(); ++i) {
        const XMLNode def = definitions.getChildNode(i);
        const int t = xmltoi(def.getAttribute(contract::definitionType), 0);
        if (t != 0 && t != 99)
            facts.numericTextColumns
                << QString::fromUtf8(xmltoa(def.getAttribute(contract::definitionName), ""));
    }

    // The built-in script's names, or those a script of the user's own gives
    // in its BEGIN LOADING, with the table's name filled in as the writer
    // fills it.
    const contract::ErrorTables errorTables =
        contract::errorTablesOf(xmltoa(element.getChildNode(contract::scriptElement).getText(), ""),
                                facts.tableName.toStdString());
    facts.errorTable1 = QString::fromStdString(errorTables.first);
    facts.errorTable2 = QString::fromStdString(errorTables.second);
    return facts;
}
