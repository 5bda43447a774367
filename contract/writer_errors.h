#pragma once
// The writer's errors that stop a run before or as FastLoad starts: the
// opening words the writer logs them with, and the code the console reads
// back from the first error of a run to choose the hint it closes the run
// with. Both sides take the words from here, so that rewording an error
// cannot leave the console's hint behind unseen. Plain C++, no Qt.
#include <string_view>

namespace contract {

// The opening words of the writer's errors.
namespace errorword {

// Every error of the writer's own checks begins so.
inline constexpr char writerError[] = "TeradataWriter Error:";
// A column name that the plan refuses, and a column without a name.
inline constexpr char columnRefused[] = "TeradataWriter Error: Cannot insert column";
inline constexpr char columnWithoutName[] = "TeradataWriter Error: One column has no name";
// A table name that is a reserved word.
inline constexpr char tableRefused[] = "TeradataWriter Error: Cannot load the table";
// Inside a refusal of a column name for one of its characters.
inline constexpr char specialCharacter[] = "special character";
// Inside the refusals of a column for its field, not its name.
inline constexpr char charWidthNotPositive[] = "CHAR width";
inline constexpr char recordTooLong[] = "the record would exceed";
// FastLoad could not be started.
inline constexpr char cannotRunFastLoad[] = "Cannot run FastLoad";
// ... because the companion library it is to load is missing.
inline constexpr char companionMissing[] = "Cannot run FastLoad: the companion library";
// The test column is not among the input's columns.
inline constexpr char testColumnMissing[] = "ERROR Teradata Writer";

}  // namespace errorword

// What an error of the writer says went wrong, most telling first.
enum class WriterFailure {
    none,                   // no error of the writer's
    charWidthNotPositive,   // a column refused: its CHAR width is not positive
    recordTooLong,          // a column refused: the record would grow too long
    columnWithoutName,      // a column has no name
    columnNameCharacter,    // a column refused for a special character in its name
    columnNameRefused,      // a column refused for its name otherwise
    companionMissing,       // FastLoad not started: the companion library is missing
    cannotRunFastLoad,      // FastLoad not started otherwise
    refusedBeforeFastLoad,  // another check of the writer's: FastLoad did not start
};

// The code of the error entry `text`.
WriterFailure writerFailureOf(std::string_view text);

}  // namespace contract
