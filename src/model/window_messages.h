// Window message numbers shared by the model, the flow, the front ends and the game.
#pragma once

#include <cstdint>

namespace model {

enum WindowMessage : uint32_t {
  kMsgTrayIcon = 2025,
  kMsgShowWindow = 2026,  // wparam 1: restart the game flow and play; 2: restart the flow
  // Sent to a registered game: come to the front (the launcher's own "show" number).
  kMsgGameActivate = 2026,
  kMsgHideWindow = 2027,
  kMsgExit = 2028,
  kMsgStateBegan =
      2126,  // wparam: the kind of the state that began (0: none named), lparam: its flow
  kMsgProgress = 2127,  // lparam: percent
  kMsgSpeed = 2128,     // wparam: remaining seconds, lparam: bytes per second
  kMsgBytes = 2129,     // wparam: total bytes, lparam: bytes done
  kMsgPaused = 2130,    // lparam: 1 paused, 0 running
  kMsgReloadTexts = 2225,
  kMsgRefreshPage = 2226,
  kMsgGameVersionChanged = 2325,
  kMsgPreDownloadStatus = 2326,
  kMsgPreDownloadUpkeep = 2425,
  kMsgRegisterGameWindow = 2525,
  kMsgGamePreDownloadStatusQuery = 2526,
  kMsgGamePreDownloadStatus = 2527,
  kMsgGamePreDownloadSizeQuery = 2528,
  kMsgGamePreDownloadSize = 2529,
  kMsgGamePreDownloadSpeedQuery = 2530,
  kMsgGamePreDownloadSpeed = 2531,
  kMsgGameEcho = 2532,
  kMsgLastWindowClosed = 3025,
  // A record with a payload from another process: wparam the data id, the payload the data
  // (the balloon notice is data id 0, see balloon_notice.h).
  kMsgCopyData = 0x004A,
};

}  // namespace model
