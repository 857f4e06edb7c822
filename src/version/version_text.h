// Version texts: three decimal numbers joined by "_" (for example 1020304_85_12).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace version {

// The ordering key of a version text: (first, third, second) number, compared in that order.
// nullopt unless the text is exactly three "_"-separated parts, each a non-empty run of decimal
// digits that fits in 64 bits.
std::optional<std::array<int64_t, 3>> VersionKey(std::string_view text);

// Answer codes of CompareVersions.
inline constexpr int kXEmpty = 0;
inline constexpr int kYEmpty = -1;
inline constexpr int kXInvalid = -2;
inline constexpr int kYInvalid = -3;
inline constexpr int kZInvalid = -4;
inline constexpr int kXAboveZ = -5;
inline constexpr int kXNotAboveY = -6;
inline constexpr int kXBelowZ = -7;
inline constexpr int kXAboveY = 1;

// Compares x with y, first against z when z is given and its key differs from y's:
// 0 x empty, -1 y empty, -2/-3/-4 x/y/z invalid, -7 x < z, -5 x > z, then 1 when x > y and -6
// when x <= y.
int CompareVersions(std::string_view x, std::string_view y, std::string_view z);

}  // namespace version
