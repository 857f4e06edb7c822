/*
 * Turns version texts into ordering keys and compares them. VersionKey accepts exactly three
 * "_"-separated digit runs and reorders them so that the third number ranks above the second.
 * CompareVersions checks its inputs in a fixed order and compares keys lexicographically through
 * std::array comparison.
 */
#include "version/version_text.h"

#include <charconv>

namespace version {

std::optional<std::array<int64_t, 3>> VersionKey(std::string_view text) {
  std::array<int64_t, 3> numbers{};
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    size_t end = text.find('_', start);
    // The first two parts must end at a "_" and the last must find none, so both "1_2" and
    // "1_2_3_4" fail.
    if ((i < 2) != (end != std::string_view::npos)) return std::nullopt;
    std::string_view part = text.substr(start, i < 2 ? end - start : std::string_view::npos);
    if (part.empty()) return std::nullopt;
    for (char c : part) {
      // Checked before from_chars because from_chars would accept a leading minus sign.
      if (c < '0' || c > '9') return std::nullopt;
    }
    auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), numbers[i]);
    // Catches digit runs too long for int64_t (result_out_of_range).
    if (ec != std::errc() || ptr != part.data() + part.size()) return std::nullopt;
    start = end + 1;
  }
  // Example: "1020304_85_12" gives {1020304, 12, 85}.
  return std::array<int64_t, 3>{numbers[0], numbers[2], numbers[1]};
}

int CompareVersions(std::string_view x, std::string_view y, std::string_view z) {
  if (x.empty()) return kXEmpty;
  if (y.empty()) return kYEmpty;
  auto x_key = VersionKey(x);
  if (!x_key) return kXInvalid;
  auto y_key = VersionKey(y);
  if (!y_key) return kYInvalid;
  if (!z.empty()) {
    auto z_key = VersionKey(z);
    if (!z_key) return kZInvalid;
    // Example: x 1_0_5, y 1_0_3 and z 1_0_4 give keys (1,5,0), (1,3,0) and (1,4,0); z differs from
    // y and x > z, so the answer is kXAboveZ. When x equals z, it falls through to the x/y
    // comparison.
    if (*z_key != *y_key) {
      if (*x_key < *z_key) return kXBelowZ;
      if (*x_key > *z_key) return kXAboveZ;
    }
  }
  return *x_key > *y_key ? kXAboveY : kXNotAboveY;
}

}  // namespace version
