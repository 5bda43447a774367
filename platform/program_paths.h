#pragma once
// The forms of a path that a program is started by.
// posix/ and win32/ implement it.
#include <string>

namespace platform {

// The short (8.3) form of a path on Windows; the path itself elsewhere. An
// empty text when it cannot be had.
std::string toShortPath(const std::string& utf8Path);

// The form of a program's path to start it by. Windows starts no program by
// a path of 260 characters (MAX_PATH) or more: such a path becomes its short
// form, or its "\\?\" form where its volume has no short names. Elsewhere
// the path itself.
std::string startablePath(const std::string& utf8Path);
// Why a program of that path may not start, beyond what the start's own
// error says (a folder; Windows: a path too long and without a short form);
// empty when nothing is known.
std::string startablePathCaveat(const std::string& utf8Path);

}  // namespace platform
