#include "frontend/english_texts.h"

#include <array>
#include <utility>

namespace frontend {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kTexts = {{
    {"STRING_CANCEL", "CANCEL"},
    {"STRING_CONFIRM", "CONFIRM"},
    {"STRING_NOTICE", "NOTICE"},
    {"STRING_ERROR_NOTICE", "NOTICE"},
    {"STRING_UPDATE_NOTICE", "UPDATE NOTICE"},
    {"STRING_DOWNLOAD_CONTINUE", "CONTINUE"},
    {"STRING_ERROR_RETRY", "RETRY"},
    {"STRING_GET_GAME", "GET GAME"},
    {"STRING_START_GAME", "START GAME"},
    {"STRING_UPDATE_GAME", "UPDATE"},
    {"STRING_DLC_PAUSED", "PAUSED"},
    {"STRING_ERROR_UPDATE", "The update failed."},
    {"STRING_ERROR_NEED_DISKSPACE", "Not enough disk space. %ls needed."},
    {"STRING_ERROR_NEED_DISKSPACE_R",
     "You do not have {p2} of available space on disk(s) {p1}. Insufficient space may cause the "
     "game to not work properly. Continue downloading?"},
    {"STRING_ERROR_INVALID_DISKSPACE",
     "Unable to calculate available disk space. Select another directory."},
    {"STRING_ERROR_CHECK_GAME_FAILED",
     "The installed game could not be checked. Repair the game and try again."},
    {"STRING_ERROR_EXCEED_MAX_GAME_INSTANCE", "You've opened the max number of game windows."},
    {"STRING_UPDATE_LAUNCHER",
     "A new version of the Launcher has been downloaded. Reset and update?"},
    {"STRING_CLOSE_CONFIRM_FOR_DOWNLOAD",
     "Exiting the Launcher will interrupt your download. Proceed?"},
    {"STRING_ERROR_DLC_CLOSE",
     "An unfinished pre-download of this version was found; the update takes over its files."},
    {"STRING_ERROR_DLC_FIRST",
     "A game update is pending. Install it before pre-downloading the next version."},
    {"STRING_ERROR_DLC_LAST", "The pre-download is not newer than the installed game."},
    {"STRING_ERROR_DLC_OUTDATED", "The pre-download is older than the pending game update."},
    {"STRING_ERROR_DLC_OCCUPIED", "The game is being updated. Pre-download after the update."},
}};

}  // namespace

std::string_view EnglishText(std::string_view key) {
  for (const auto& [k, text] : kTexts)
    if (k == key) return text;
  return {};
}

std::string EnglishBoxContent(const model::MessageBoxRequest& box) {
  std::string_view text = EnglishText(box.content_key);
  if (text.empty()) return "(no text)";
  return model::ApplyTextReplacements(std::string(text), box.content_replacements);
}

std::string EnglishButton(std::string_view key, std::string_view fallback) {
  std::string_view text = EnglishText(key);
  return std::string(text.empty() ? fallback : text);
}

}  // namespace frontend
