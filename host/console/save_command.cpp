#include <QFile>
#include <QTextStream>

#include "host/console/action_factory.h"
#include "host/console/console_commands.h"
#include "host/console/plugin_loader.h"
#include "host/main_ui.h"

namespace {

// The writer tells no one when a password attribute is no stored password:
// the password is then empty. Saved once more in clear, from the same
// writer, that shows as an empty password attribute (a password equal to the
// default is not written at all). The clear text stays in this function.
bool passwordIsUnreadable(const XMLNode& element, ActionItem& action, GlobalParameters& gp) {
    const char* attribute = element.getAttribute("password");
    if (attribute == nullptr || *attribute == '\0' || gp.plainTextPasswords != 0 ||
        xmltob(element.getAttribute("ep"), 1) == 0)
        return false;
    gp.plainTextPasswords = 1;
    QString clear;
    {
        QTextStream stream(&clear);
        action.save(stream, QString());
    }
    gp.plainTextPasswords = 0;
    const bool empty = clear.contains(QLatin1String(" password=''"));
    clear.fill(QLatin1Char(' '));
    return empty;
}

}  // namespace

int runSaveCommand(const ConsoleOptions& options) {
    const auto fail = [](const QString& why) {
        MainUI::addLog(MainUI::levelError, why);
        return exitUsageOrInput;
    };
    QString error;
    const XMLNode element = readActionElement(options.actionPath, &error);
    if (element.isEmpty()) return fail(error);

    PluginLoader loader;
    const QString pluginPath =
        options.pluginPath.isEmpty() ? PluginLoader::defaultPluginPath() : options.pluginPath;
    if (!loader.load(pluginPath, &error)) return fail(error);

    GlobalParameters gp;
    gp.plainTextPasswords = options.plainTextPasswords ? 1 : 0;
    std::unique_ptr<ActionItem> action =
        createAction(loader.pluginInterface(), element, &gp, &error);
    if (!action) return fail(error);

    QString text;
    {
        QTextStream stream(&text);
        action->save(stream, QString());
    }
    const bool unreadable = passwordIsUnreadable(element, *action, gp);
    action.reset();
    loader.close();

    QFile out;
    const QByteArray bytes = text.toUtf8();
    if (!out.open(stdout, QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush())
        return fail(QStringLiteral("cannot write to standard output: ") + out.errorString());
    if (unreadable)
        MainUI::addLog(MainUI::levelWarning,
                       QStringLiteral("the password attribute holds no stored password, so the "
                                      "saved action has an empty password; to store a password "
                                      "written in clear, add ep='0' beside it and run save"));
    return exitSuccess;
}
