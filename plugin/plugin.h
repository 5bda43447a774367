#pragma once
// The plug-in object the host's loader asks for. It offers one action type,
// TeradataWriter, and carries no data of its own.
#include <QObject>

#include "host/brevanto_plugin_interface.h"

class MyBrevantoPluginTeradata : public QObject, public BrevantoPluginInterface {
    Q_OBJECT
    Q_INTERFACES(BrevantoPluginInterface)

public:
    MyBrevantoPluginTeradata() : QObject(nullptr) {}

    // Index 0 gives a new writer with every setting at its default, owned by
    // the caller; any other index, or no memory, gives null.
    ActionItem* create(int actionIndex, char flags) override;
    void reserved2() override;
    double getVersion() override;
    void* reserved4() override;
    void* reserved5() override;
    void* reserved6(XMLNode node) override;
};
