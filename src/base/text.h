// Text conversions at the boundaries: UTF-8 inside, UTF-16 where a document or peer wants it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/compiler.h"

namespace base {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

std::vector<std::string> Split(std::string_view text, char separator);
std::string ToLowerAscii(std::string_view text);
// Parses a whole decimal integer (optional sign); nullopt when the text is not one or overflows.
std::optional<int64_t> ParseInt(std::string_view text);
// printf-style formatting into a std::string.
std::string StringPrintf(const char* format, ...) LAUNCHER_PRINTF_FORMAT(1, 2);

}  // namespace base
