#pragma once
// FastLoad's return codes, which the stand-in ends with, and the one of a
// command line it cannot take.
namespace fastloadsim {

enum class ReturnCode : int {
    normal = 0,
    warning = 4,    // rows in an error table
    usage = 2,      // an unknown option or a missing argument: nothing ran
    userError = 8,  // a script syntax error, a statement the database refuses
    fatal = 12,     // logon, exits, input module, the database itself
};

inline int exitCode(ReturnCode code) { return static_cast<int>(code); }

}  // namespace fastloadsim
