#include "host/console/action_factory.h"

#include <cstring>

#include "host/brevanto_plugin_interface.h"

const char* const consoleActionType = "TeradataWriter";

namespace {

XMLNode findElement(const XMLNode& node, const char* name) {
    if (node.isEmpty()) return XMLNode();
    if (std::strcmp(node.getName(), name) == 0) return node;
    const int count = node.nChildNode();
    for (int i = 0; i < count; ++i) {
        XMLNode found = findElement(node.getChildNode(i), name);
        if (!found.isEmpty()) return found;
    }
    return XMLNode();
}

}  // namespace

XMLNode readActionElement(const QString& path, QString* error) {
    QString why;
    const XMLNode root = XMLNode::parseFile(path, &why);
    if (root.isEmpty()) {
        *error = QStringLiteral("%1: %2").arg(path, why);
        return XMLNode();
    }
    XMLNode element = findElement(root, consoleActionType);
    if (element.isEmpty())
        *error = QStringLiteral("%1: no %2 element in the file")
                     .arg(path, QLatin1String(consoleActionType));
    return element;
}

std::unique_ptr<ActionItem> createAction(BrevantoPluginInterface* plugin, const XMLNode& element,
                                         GlobalParameters* gp, QString* error) {
    std::unique_ptr<ActionItem> prototype(plugin->create(0, 0));
    if (!prototype) {
        *error = QStringLiteral("the plug-in made no action");
        return nullptr;
    }
    const char* type = prototype->getTypeName();
    if (type == nullptr || std::strcmp(type, consoleActionType) != 0) {
        *error = QStringLiteral("the plug-in's action is a '%1', not a %2")
                     .arg(QString::fromUtf8(type ? type : ""), QLatin1String(consoleActionType));
        return nullptr;
    }
    std::unique_ptr<ActionItem> action(prototype->createFromXML(element, gp));
    if (!action) *error = QStringLiteral("the plug-in could not make the action from its element");
    return action;
}
