#pragma once
#if defined(BREVANTO_CORE_BUILD)
#define BREVANTO_CORE_EXPORT __attribute__((visibility("default")))
#else
#define BREVANTO_CORE_EXPORT
#endif
