#pragma once
// The build says how the core library's interface is marked
// (host/CMakeLists.txt); on ELF, default visibility while it is built.
#if !defined(BREVANTO_CORE_EXPORT)
#if defined(BREVANTO_CORE_BUILD)
#define BREVANTO_CORE_EXPORT __attribute__((visibility("default")))
#else
#define BREVANTO_CORE_EXPORT
#endif
#endif
