#pragma once
// The attributes and child elements of a TeradataWriter element that the
// writer does not read: a misspelt one is silently left at its default, run
// ignores it and `save` drops it.
#include <QStringList>

#include "host/xml_node.h"

// One warning line per such attribute (of the element and of each Def in
// its Definitions) and child element, naming the one it may have meant when
// one is close (another case, a letter or two off). `fate` ends each line:
// what becomes of it ("save drops it").
QStringList unknownSettingWarnings(const XMLNode& element, const QString& fate);
// As save words it.
QStringList unknownAttributeWarnings(const XMLNode& element);
