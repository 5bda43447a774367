/*
 * Opens a plug-in library in stages, each of which must succeed before the next: the file, its two
 * exported functions, the verification text, the object and its interface. A stage that fails
 * writes the message and ends the load. The interface pointer is set only by the last stage and
 * cleared by close(), so it is null unless the latest load succeeded.
 */
#include "console/plugin_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QObject>

#include "host/brevanto_plugin_interface.h"
#include "host/plugin_verification.h"

namespace {

using InstanceFunction = QObject* (*)();
using VerificationFunction = const char* (*)();

// Line breaks become "; ", so that the error message stays on one line.
QString shownVerification(const char* text) {
    return QString::fromUtf8(text).replace(QLatin1Char('\n'), QLatin1String("; "));
}

}  // namespace

PluginLoader::~PluginLoader() { close(); }

QString PluginLoader::defaultPluginPath() {
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral(BREVANTO_PLUGIN_FILE_NAME));
}

bool PluginLoader::load(const QString& path, QString* error) {
    // A second load first deletes the object of the one before, so an interface pointer taken
    // earlier must not be used after this.
    close();
    if (!QFileInfo::exists(path)) {
        *error = QStringLiteral("cannot load the plug-in '%1': no such file").arg(path);
        return false;
    }
    library.setFileName(path);
    if (!library.load()) {
        *error =
            QStringLiteral("cannot load the plug-in '%1': %2").arg(path, library.errorString());
        return false;
    }
    const auto verification = reinterpret_cast<VerificationFunction>(
        library.resolve("qt_plugin_query_verification_data"));
    const auto instanceFunction =
        reinterpret_cast<InstanceFunction>(library.resolve("qt_plugin_instance"));
    if (verification == nullptr || instanceFunction == nullptr) {
        *error = QStringLiteral(
                     "'%1' is not a plug-in: it does not export qt_plugin_instance and "
                     "qt_plugin_query_verification_data")
                     .arg(path);
        return false;
    }
    const char* text = verification();
    if (text == nullptr || qstrcmp(text, BREVANTO_PLUGIN_VERIFICATION_DATA) != 0) {
        *error = QStringLiteral(
                     "refusing the plug-in '%1': it was built for another Qt or build key "
                     "(its verification text: \"%2\"; this host's: \"%3\")")
                     .arg(path, text ? shownVerification(text) : QStringLiteral("none"),
                          shownVerification(BREVANTO_PLUGIN_VERIFICATION_DATA));
        return false;
    }
    instance = instanceFunction();
    if (instance == nullptr) {
        *error = QStringLiteral("the plug-in '%1' made no plug-in object").arg(path);
        return false;
    }
    // The cast gives null for an object that lacks the interface, instead of a pointer of the
    // wrong type.
    interfacePart = qobject_cast<BrevantoPluginInterface*>(instance);
    if (interfacePart == nullptr) {
        instance = nullptr;  // not ours to delete: it may be another kind of plug-in's object
        *error = QStringLiteral("the plug-in '%1' does not offer " BrevantoPluginInterface_iid)
                     .arg(path);
        return false;
    }
    return true;
}

void PluginLoader::close() {
    // Deleting null does nothing, so this may run before any load, after a failed one and again
    // from the destructor. The interface is part of the object and goes with it.
    delete instance;
    instance = nullptr;
    interfacePart = nullptr;
}
