// The questions and notices a front end puts to the player on its own account (the flow's own
// boxes come from the flow), built in one place so that the windows and the console ask them
// with the same language keys and the same buttons.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/main_window.h"

namespace model {
class LauncherModel;
}

namespace frontend {

// The close button while the flow works or a pre-download exists: leaving interrupts it.
// Cancel takes the primary look, so that the safe answer is the obvious one.
model::MessageBoxRequest CloseWhileBusyQuestion();
// A pre-download cannot start or go on while the game flow holds the downloads.
model::MessageBoxRequest PreDownloadOccupiedNotice();
// Only one copy of the game may run.
model::MessageBoxRequest GameRunningNotice();

// The pre-download offer: what it is, its size and the free space where it goes, confirm or
// cancel.
struct PreDownloadOffer {
  static constexpr std::string_view kTitleKey = "STRING_PREDLC_WND_TITLE";
  static constexpr std::string_view kInfoKey = "STRING_PREDLC_WND_INFO";
  static constexpr std::string_view kSizeKey = "STRING_PREDLC_WND_SIZE";
  static constexpr std::string_view kSpaceKey = "STRING_PREDLC_WND_SPACE";
  static constexpr std::string_view kConfirmKey = "STRING_CONFIRM";
  static constexpr std::string_view kCancelKey = "STRING_CANCEL";

  uint64_t sizeBytes = 0;
  // Unset when the system cannot tell.
  std::optional<uint64_t> freeBytes;

  // The size in display units.
  std::string SizeText() const;
  // The free space in display units; empty when unknown.
  std::string SpaceText() const;
};

// The offer of the announced pre-download: the model's pre-download size and the free space of
// the volume its folder lies on. Any thread (the size is atomic; the folder is fixed at start).
PreDownloadOffer ReadPreDownloadOffer(const model::LauncherModel& model);

// Free bytes on the volume of `folder`, or of its nearest existing parent when it does not exist
// yet; unset when the system cannot tell.
std::optional<uint64_t> FreeSpaceAt(const std::string& folder);

}  // namespace frontend
