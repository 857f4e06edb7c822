// The speed-limit fields of the settings window: what a field shows while the player types and
// the value it stores when left. Limits are in KB/s.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ui::setting_components {

inline constexpr int32_t kMinSpeed = 100;
inline constexpr int32_t kMaxSpeed = 10240;
// What an empty field stores.
inline constexpr int32_t kEmptySpeed = kMinSpeed;

// While typing: a non-empty text becomes its number capped at kMaxSpeed ("20000" shows
// "10240", "0100" shows "100"); an empty text stays empty. Digits are all a field takes; any
// other character ends the number. A number too long to read counts as above the cap.
std::string CapTypedSpeed(std::string_view text);
// On leaving the field (or Enter): the stored value, empty counting as kEmptySpeed and the
// number clamped to kMinSpeed..kMaxSpeed.
int32_t CommittedSpeed(std::string_view text);

}  // namespace ui::setting_components
