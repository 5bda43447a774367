#pragma once
// UTF-8 paths to the wide text that the W calls take, and back; empty when
// the text cannot be converted.
#include <string>

namespace platform::win32 {

std::wstring toWide(const std::string& utf8);
std::string toUtf8(const std::wstring& wide);

}  // namespace platform::win32
