/*
 * Has the plug-in build an action from the element in the action file and prints what the action
 * saves. Failing steps log one error and return exitUsageOrInput. The saved text is held in memory
 * until the password check has passed, so a refused save prints no element.
 */
#include <QFile>
#include <QTextStream>

#include "console/action_factory.h"
#include "console/attribute_check.h"
#include "console/console_commands.h"
#include "console/password_check.h"
#include "console/plugin_loader.h"
#include "host/main_ui.h"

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
    // Asked while the action still lives, since the check needs it; the answer is used after the
    // unloading.
    const bool unreadable = passwordIsUnreadable(element, *action, gp);
    // The action's code comes from the plug-in, so it must be destroyed before the loader closes.
    action.reset();
    loader.close();
    // The saved element would hold no password at all: the clear one would
    // be gone for good.
    if (unreadable)
        return fail(QStringLiteral("nothing is written: ") + unreadablePasswordWarning());
    for (const QString& warning : unknownAttributeWarnings(element))
        MainUI::addLog(MainUI::levelWarning, warning);

    QFile out;
    const QByteArray bytes = text.toUtf8();
    // The file is buffered, so a failed write may show only at the flush.
    if (!out.open(stdout, QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush())
        return fail(QStringLiteral("cannot write to standard output: ") + out.errorString());
    return exitSuccess;
}
