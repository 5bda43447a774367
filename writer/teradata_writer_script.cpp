// The writer's script operations: its settings, plan and ring handed to the
// script's functions, and what those say logged.
#include <QCoreApplication>
#include <utility>

#include "contract/writer_errors.h"
#include "host/main_ui.h"
#include "platform/program_paths.h"
#include "transport/shared_ring_layout.h"
#include "writer/fastload_script.h"
#include "writer/teradata_writer.h"

// The opening words of the errors the console reads back.
namespace errorwords = contract::errorword;

ScriptSettings TeradataWriter::scriptSettings() const {
    return {Script,    maxSession,  minSession, tdPID,       login,
            tableName, CreateTable, password,   outputScript};
}

QString TeradataWriter::companionModulePath() const {
    const std::string directory =
        platform::toShortPath(QCoreApplication::applicationDirPath().toStdString());
    return QString::fromStdString(directory) + QLatin1String("/BrevantoTeradata.dll");
}

QString TeradataWriter::buildFastLoadScript() {
    FastLoadScript script = fastLoadScript(
        scriptSettings(), columnPlan,
        QString::fromStdString(ring::notifyText(recordSink.mappingSize, recordSink.mappingName)),
        companionModulePath());
    if (script.echo) MainUI::addLog(MainUI::levelWarning, *script.echo);
    scriptSteps = scriptStepsFor(script.text, tableName);
    return std::move(script.text);
}

bool TeradataWriter::passwordFitsLogonLine() {
    if (::passwordFitsLogonLine(scriptSettings())) return true;
    MainUI::addLog(MainUI::levelError,
                   QLatin1String(errorwords::writerError) +
                       QStringLiteral(" The password holds a ';' or a line break, which the LOGON "
                                      "line cannot carry; FastLoad is not started."));
    return false;
}

void TeradataWriter::warnWhenTableIsNotCreatedAgain() {
    const QString warning = tableNotCreatedAgainWarning(scriptSettings());
    if (!warning.isEmpty()) MainUI::addLog(MainUI::levelWarning, warning);
}
