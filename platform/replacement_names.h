#pragma once
// The hidden names that ReplacementFile gives its files beside the target
// where a file cannot be made without a name: ".<target name>.<pid>-<n>.tmp".
// Every platform makes and recognises them alike, so that a later run in the
// folder can tell the files that an ended run left from anything else.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::detail {

// The hidden name (no folder) for a target named `base`, within `nameMax`
// bytes: a base too long for it is cut, never inside a UTF-8 character.
std::string hiddenReplacementName(const std::string& base, uint64_t processId, unsigned attempt,
                                  size_t nameMax);

// The process id in such a name; false for any other name.
bool processIdOfHiddenName(const std::string& name, uint64_t* processId);

}  // namespace platform::detail
