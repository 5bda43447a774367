#pragma once
// The name of a table-driven case for GoogleTest, which takes letters, digits
// and '_' only: the case's `name` with every other character made '_'.
#include <cctype>
#include <string>

namespace simtest {

struct CaseName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        std::string n = info.param.name;
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    }
};

}  // namespace simtest
