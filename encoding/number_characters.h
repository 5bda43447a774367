#pragma once
// The characters that may make up a number held as text: the codes 0x00 to
// 0x0C, blank, comma, period and the digits, 26 codes in all. Indexed by a
// code below 128; no code at or above 128 belongs to the set, so callers test
// the range first. Numeric CHAR fields check every unit against it, and the
// column plan refuses names that begin with one of these characters.
extern const bool numberCharacters[128];
