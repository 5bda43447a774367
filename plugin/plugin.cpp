// The library's face towards the host's loader: two C entry points and the
// plug-in object behind them. Nothing thrown inside may reach the host.
#include "plugin/plugin.h"

#include <QPointer>
#include <memory>

#include "host/plugin_verification.h"
#include "writer/teradata_writer.h"

ActionItem* MyBrevantoPluginTeradata::create(int actionIndex, char flags) {
    (void)flags;
    if (actionIndex != 0) return nullptr;
    try {
        return new TeradataWriter(XMLNode::emptyNode(), nullptr);
    } catch (...) {
        return nullptr;
    }
}

void MyBrevantoPluginTeradata::reserved2() {}

double MyBrevantoPluginTeradata::getVersion() { return 3.42; }

void* MyBrevantoPluginTeradata::reserved4() { return nullptr; }

void* MyBrevantoPluginTeradata::reserved5() { return nullptr; }

void* MyBrevantoPluginTeradata::reserved6(XMLNode node) {
    (void)node;
    return nullptr;
}

// The guard is a function-local static: the C++ run time destroys it when the
// library is unloaded, and it reads null by itself once the host deletes the
// object. Not for two threads at once: the loader calls it on one.
extern "C" Q_DECL_EXPORT QObject* qt_plugin_instance() {
    static QPointer<QObject> instance;
    if (instance.isNull()) {
        try {
            std::unique_ptr<MyBrevantoPluginTeradata> made(new MyBrevantoPluginTeradata);
            instance = made.get();
            return made.release();
        } catch (...) {
            return nullptr;
        }
    }
    return instance.data();
}

extern "C" Q_DECL_EXPORT const char* qt_plugin_query_verification_data() {
    return BREVANTO_PLUGIN_VERIFICATION_DATA;
}
