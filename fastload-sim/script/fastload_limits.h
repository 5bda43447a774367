#pragma once
// Bounds of what a script may declare, as Teradata sets them.
#include <cstddef>
#include <cstdint>

namespace fastloadsim {

constexpr size_t maxNameCharacters = 128;  // tables, columns, error tables, databases
constexpr size_t maxNameBytes = 512;       // 128 characters of up to 4 bytes
constexpr int64_t maxSessions = 1024;
constexpr size_t maxNotifyTextBytes = 80;
constexpr int64_t maxDecimalPrecision = 38;
constexpr int64_t maxCharLength = 64000;
constexpr size_t maxIndexColumns = 64;
constexpr size_t maxColumns = 2048;

}  // namespace fastloadsim
