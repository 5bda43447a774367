#pragma once
// The opening words of the writer's errors, as the writer logs them and as
// the console reads them back to choose the hint it closes a failed run with:
// one definition for both sides, so that rewording an error cannot leave the
// console's hint behind unseen. Plain constants, no Qt, no code.
namespace errorwords {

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

}  // namespace errorwords
