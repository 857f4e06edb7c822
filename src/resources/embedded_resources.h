// The resource package and the fonts built into the launcher's executable. Only the launcher
// (and the tests of what it carries) link them; everything else takes the bytes as arguments.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace resources {

// The packed resources.zip; empty when the build carries none.
std::span<const uint8_t> EmbeddedPackage();
// The bytes of one of the four font files by its file name; empty for another name or when
// the build carries no fonts.
std::span<const uint8_t> EmbeddedFont(std::string_view file_name);

}  // namespace resources
