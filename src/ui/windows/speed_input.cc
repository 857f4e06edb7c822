#include "ui/windows/speed_input.h"

#include <algorithm>

namespace ui::setting_components {
namespace {

// The leading decimal number of `text`, saturated just above kMaxSpeed (so that no length of
// digits overflows); nothing when the text does not start with a digit.
bool LeadingNumber(std::string_view text, int64_t* value) {
  int64_t n = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    n = std::min<int64_t>(n * 10 + (text[i] - '0'), int64_t{kMaxSpeed} + 1);
  }
  if (i == 0) return false;
  *value = n;
  return true;
}

}  // namespace

std::string CapTypedSpeed(std::string_view text) {
  if (text.empty()) return {};
  int64_t n = 0;
  if (!LeadingNumber(text, &n)) return {};
  return std::to_string(std::min<int64_t>(n, kMaxSpeed));
}

int32_t CommittedSpeed(std::string_view text) {
  int64_t n = 0;
  if (text.empty() || !LeadingNumber(text, &n)) return kEmptySpeed;
  return static_cast<int32_t>(std::clamp<int64_t>(n, kMinSpeed, kMaxSpeed));
}

}  // namespace ui::setting_components
