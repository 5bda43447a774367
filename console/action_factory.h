#pragma once
// Actions for the console: their element from an action file and the action
// made from it through the plug-in, never by linking to the writer.
#include <QString>
#include <memory>

#include "host/action_item.h"
#include "host/xml_node.h"

class BrevantoPluginInterface;

// The action type the console runs; also the element's tag.
extern const char* const consoleActionType;

// The consoleActionType element of the file (the document element or one
// inside it). Empty with a message naming the file and the place when the file
// cannot be read, does not parse, holds none or holds more than one.
XMLNode readActionElement(const QString& path, QString* error);

// create(0, 0) gives a prototype of the plug-in's action type whose
// createFromXML builds the action from the element.
std::unique_ptr<ActionItem> createAction(BrevantoPluginInterface* plugin, const XMLNode& element,
                                         GlobalParameters* gp, QString* error);
