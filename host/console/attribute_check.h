#pragma once
// The attributes of a TeradataWriter element that the writer does not read:
// a misspelt one is silently left at its default, and `save` drops it.
#include <QStringList>

#include "host/xml_node.h"

// One warning line per such attribute, naming the attribute it may have
// meant when one is close (another case, a letter or two off).
QStringList unknownAttributeWarnings(const XMLNode& element);
