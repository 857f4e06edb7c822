// What the model needs from a front end (the console stand-in now, Qt windows later). Every
// call arrives on thread 0, which owns the front end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/launcher_events.h"

namespace model {

// What a box is for, so that a front end answering on the player's behalf (the console's --yes
// and --retries) never has to tell boxes apart by their texts.
enum class BoxPurpose {
  // Informs; its answer changes nothing.
  kNotice,
  // Asks; confirm goes on with what was asked.
  kQuestion,
  // The error dialog of a failed flow: confirm runs the flow again.
  kRetry,
};

// A modal message box. Texts are language keys resolved by the front end on thread 0, so the
// worker never reads language texts.
struct MessageBoxRequest {
  BoxPurpose purpose = BoxPurpose::kQuestion;
  std::string title_key;
  std::string content_key;
  std::string cancel_key;  // empty: one button (confirm only)
  std::string confirm_key;
  // Replacements applied to the looked-up content text, in order: each occurrence of `first`
  // becomes `second` (for example "{p1}" -> "/home", "%ls" -> " 4.00G").
  std::vector<std::pair<std::string, std::string>> content_replacements;
  // Plain text under the content (the error dialog's detail line); empty when none.
  std::string detail;
  // The cancel button takes the primary look (the close confirmation).
  bool exchange_looks = false;
  // True for confirm, false for cancel or closing. Runs on thread 0 after the box closed;
  // exactly once.
  std::function<void(bool confirmed)> on_result;
};

// A modal radio-list box.
struct OptionsBoxRequest {
  std::string prompt_key;
  std::vector<std::string> option_keys;
  std::string group_name;
  int initial_choice = 0;
  std::string button_key;
  // The chosen index; not run when the box is closed without confirming. Thread 0.
  std::function<void(int choice)> on_choice;
};

// The notice that a pre-download cannot start or go on while the game flow holds the downloads.
MessageBoxRequest PreDownloadOccupiedNotice();

// Applies `replacements` to `text` in order (each occurrence, left to right).
std::string ApplyTextReplacements(
    std::string text, const std::vector<std::pair<std::string, std::string>>& replacements);

class MainWindow {
 public:
  virtual ~MainWindow() = default;
  // What the flow, the download engine and the launcher's services tell the front end.
  virtual void OnEvent(const LauncherEvent& event) = 0;
  // Shows the box; must eventually run request.on_result exactly once (false when it cannot be
  // shown).
  virtual void ShowMessageBox(MessageBoxRequest request) = 0;
  virtual void ShowOptionsBox(OptionsBoxRequest request) = 0;
  // A copy-data record of another process: `data_id` and its bytes. A window
  // without a use for it ignores it.
  virtual void HandleCopyData(uint64_t /*data_id*/, const std::string& /*payload*/) {}
};

}  // namespace model
