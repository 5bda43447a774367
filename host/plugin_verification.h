#pragma once
// The Qt 4 style verification text: the loader compares a plug-in's text with
// its own and refuses a mismatch. Both sides take it from this build.
#include <QtGlobal>

#ifndef BREVANTO_BUILD_KEY
#error "BREVANTO_BUILD_KEY comes from the build"
#endif

#define BREVANTO_PLUGIN_VERIFICATION_DATA                          \
    "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=" QT_VERSION_STR \
    "\ndebug=false"                                                \
    "\nbuildkey=" BREVANTO_BUILD_KEY
