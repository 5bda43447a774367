#pragma once
#include "host/core_export.h"

// A column's host type. Only 'F' (70, binary64 cells) and 'K' (75, uint32
// cells) are numeric; every other value is a text column.
class BREVANTO_CORE_EXPORT MetaInfo {
public:
    enum MetaTypeColumn : int { Text = 83 /* 'S' */, Float = 70 /* 'F' */, Integer = 75 /* 'K' */ };
    MetaInfo() : type(Text), size(-1) {}
    MetaInfo(MetaTypeColumn t, int s) : type(t), size(s) {}
    MetaInfo(int t, int s) : type(static_cast<MetaTypeColumn>(t)), size(s) {}

    MetaTypeColumn type;
    int size;
};
