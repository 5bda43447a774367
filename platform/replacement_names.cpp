#include "platform/replacement_names.h"

namespace platform::detail {

namespace {

const std::string suffix = ".tmp";

bool allDigits(const std::string& text, size_t from, size_t to) {
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

}  // namespace

std::string hiddenReplacementName(const std::string& base, uint64_t processId, unsigned attempt,
                                  size_t nameMax) {
    const std::string tail =
        "." + std::to_string(processId) + "-" + std::to_string(attempt) + suffix;
    std::string kept = base;
    const size_t room = nameMax > tail.size() + 1 ? nameMax - tail.size() - 1 : 0;
    if (kept.size() > room) {
        size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(kept[cut]) & 0xC0) == 0x80) --cut;
        kept.resize(cut);
    }
    return "." + kept + tail;
}

bool processIdOfHiddenName(const std::string& name, uint64_t* processId) {
    if (name.size() <= suffix.size() || name[0] != '.' ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const size_t end = name.size() - suffix.size();
    const size_t dash = name.rfind('-', end - 1);
    if (dash == std::string::npos || !allDigits(name, dash + 1, end)) return false;
    const size_t dot = name.rfind('.', dash);
    // Twenty digits would not fit; no process id has so many.
    if (dot == std::string::npos || dot < 1 || dash - dot - 1 > 19 ||
        !allDigits(name, dot + 1, dash))
        return false;
    *processId = std::stoull(name.substr(dot + 1, dash - dot - 1));
    return *processId > 0;
}

}  // namespace platform::detail
