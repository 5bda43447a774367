#include "console/action_factory.h"

#include <cstring>
#include <vector>

#include "host/brevanto_plugin_interface.h"

const char* const consoleActionType = "TeradataWriter";

namespace {

// The consoleActionType elements of the tree, in document order; the inside
// of one is its settings and is not searched. The parser bounds the depth.
void findElements(const XMLNode& node, const char* name, std::vector<XMLNode>* found) {
    if (node.isEmpty()) return;
    if (std::strcmp(node.getName(), name) == 0) {
        found->push_back(node);
        return;
    }
    const int count = node.nChildNode();
    for (int i = 0; i < count; ++i) findElements(node.getChildNode(i), name, found);
}

}  // namespace

XMLNode readActionElement(const QString& path, QString* error) {
    QString why;
    const XMLNode root = XMLNode::parseFile(path, &why);
    if (root.isEmpty()) {
        *error = QStringLiteral("%1: %2").arg(path, why);
        return XMLNode();
    }
    std::vector<XMLNode> found;
    findElements(root, consoleActionType, &found);
    if (found.empty()) {
        *error = QStringLiteral("%1: no %2 element in the file")
                     .arg(path, QLatin1String(consoleActionType));
        return XMLNode();
    }
    if (found.size() > 1) {
        // Which one the user meant is not for the console to guess.
        *error = QStringLiteral(
                     "%1: the file holds %2 %3 elements; the console runs one, so "
                     "keep only the one to run")
                     .arg(path)
                     .arg(found.size())
                     .arg(QLatin1String(consoleActionType));
        return XMLNode();
    }
    return found.front();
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
