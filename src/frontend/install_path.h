// The install folder the player picks: how a chosen folder becomes the game folder, and what
// makes a folder unusable. Shared by every front end; no toolkit code. Nothing here creates,
// moves or writes anything.
#pragma once

#include <cstdint>
#include <string>

#include "model/main_window.h"

namespace frontend {

// An install needs this much free space (4 GiB).
inline constexpr uint64_t kInstallNeedBytes = 4294967296ULL;

// The game folder for a folder picked in the chooser: "Saltmarch Game" inside it ("/" gives
// "/Saltmarch Game"; trailing separators are not doubled). A relative folder is taken relative
// to `base`.
std::string ComposeInstallFolder(const std::string& chosen, const std::string& base);

enum class InstallPathProblem {
  kNone,
  // The folder's volume would not tell its free space.
  kFreeSpaceUnknown,
  // Among the launcher's own files (the launcher folder or inside it, except the default game
  // folder): an update of the launcher or a repair would meet the game there.
  kInsideLauncherFolder,
  // The folder, or a folder on its way, is a file.
  kNotAFolder,
  // The system cannot name it (too long a piece or path).
  kNotNameable,
  // Nothing can be written there (read-only mount, no permission).
  kNotWritable,
  // Less free space than an install needs.
  kNoSpace,
};

struct InstallPathCheck {
  InstallPathProblem problem = InstallPathProblem::kNone;
  // Free bytes on the folder's volume; 0 when unknown.
  uint64_t freeBytes = 0;
};

// Checks the game folder `folder` (absolute) against the launcher folder and the default game
// folder; the free space and the rights are those of its nearest existing folder.
InstallPathCheck CheckInstallFolder(const std::string& folder, const std::string& launcher_folder,
                                    const std::string& default_game_folder);

// The message box that tells the player about `problem` (one confirm button, no callback).
model::MessageBoxRequest InstallPathMessage(InstallPathProblem problem);

}  // namespace frontend
