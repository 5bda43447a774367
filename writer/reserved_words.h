#pragma once
// Teradata's reserved words. A column named like one of them cannot appear
// unquoted in the statements that FastLoad runs, so the column plan refuses
// it before anything of a load is made.
#include <QString>

// Number of words in reservedWords, the end marker not counted.
constexpr int reservedWordCount = 422;

// The words in upper case, in code-point order, followed by a null entry that
// ends a scan. Read-only and the same for every writer.
extern const char* const reservedWords[reservedWordCount + 1];

// True when the whole name equals one of the words, ignoring case (simple
// case folding of each character). Nothing is trimmed: "SELECT " is not a word.
bool isReservedWord(const QString& name);
