// The balloon notice another process may ask the launcher to show over its tray icon: a
// copy-data record (on the launcher's socket, wparam the data id 0, the
// record as payload) laid out as the game's side writes it: a title of 64 UTF-16 units, a text
// of 256 and a sound file path of 1024, each ended by a zero unit within its field, then a
// window handle of 8 bytes at byte offset 2688. Any thread; no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace model {

inline constexpr uint64_t kBalloonDataId = 0;
inline constexpr size_t kBalloonTitleUnits = 64;
inline constexpr size_t kBalloonTextUnits = 256;
inline constexpr size_t kBalloonSoundUnits = 1024;
inline constexpr size_t kBalloonWindowOffset =
    2 * (kBalloonTitleUnits + kBalloonTextUnits + kBalloonSoundUnits);
inline constexpr size_t kBalloonRecordSize = kBalloonWindowOffset + 8;

struct BalloonNotice {
  std::string title;  // UTF-8
  std::string text;
  std::string sound;
  uint64_t window = 0;
  bool operator==(const BalloonNotice&) const = default;
};

// The notice of a record; nullopt when the record is shorter than kBalloonRecordSize. A field
// without its zero unit ends at the field's end; invalid UTF-16 becomes U+FFFD.
std::optional<BalloonNotice> ParseBalloonNotice(std::string_view record);
// The record of a notice (texts cut to fit their fields with room for the zero unit).
std::string MakeBalloonRecord(const BalloonNotice& notice);

}  // namespace model
