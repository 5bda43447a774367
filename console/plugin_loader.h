#pragma once
// Loads a plug-in library as the host's Qt loader does: opens it by path,
// checks its verification text against this build's before using anything
// else of it, takes the plug-in object from qt_plugin_instance and reaches its
// BrevantoPluginInterface through qt_metacast.
#include <QLibrary>
#include <QString>

class QObject;
class BrevantoPluginInterface;

class PluginLoader {
public:
    PluginLoader() = default;
    ~PluginLoader();
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    // The plug-in file beside the console program.
    static QString defaultPluginPath();

    // False with a message naming the file when the library cannot be used.
    bool load(const QString& path, QString* error);
    BrevantoPluginInterface* pluginInterface() const { return interfacePart; }
    // Deletes the plug-in object; actions made by it live on. The library
    // stays mapped until the process ends, as the host's loader keeps it.
    void close();

private:
    QLibrary library;
    QObject* instance = nullptr;
    BrevantoPluginInterface* interfacePart = nullptr;
};
