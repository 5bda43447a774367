#pragma once
#include <QtPlugin>

#include "host/xml_node.h"

class ActionItem;

// What a plug-in library offers the host, in the order of the host's table.
class BrevantoPluginInterface {
public:
    virtual ~BrevantoPluginInterface() {}
    virtual ActionItem* create(int actionIndex, char flags) = 0;
    virtual void reserved2() = 0;
    virtual double getVersion() = 0;
    virtual void* reserved4() = 0;
    virtual void* reserved5() = 0;
    virtual void* reserved6(XMLNode node) = 0;
};

#define BrevantoPluginInterface_iid "BrevantoPluginInterface/1.0"
Q_DECLARE_INTERFACE(BrevantoPluginInterface, BrevantoPluginInterface_iid)
