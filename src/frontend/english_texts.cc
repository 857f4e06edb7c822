/*
 * Holds the built-in English texts and turns text keys into what the front ends show. Lookups try
 * the language file first and fall back to the English table, with its line breaks converted to
 * the language file's form. On top of that lookup sit the helpers for box content, buttons,
 * multi-line details and a single "%ls" or "%s" value. StepKey maps each flow step to the key of
 * its status line.
 */
#include "frontend/english_texts.h"

#include <array>
#include <utility>

#include "frontend/flow_outcome.h"
#include "resources/language_texts.h"

namespace frontend {
namespace {

// Searched in order by EnglishText. Some entries carry a "%ls" slot or "{p1}"/"{p2}" markers, and
// line breaks are written as backslash-n for KeyText to convert.
constexpr std::array<std::pair<std::string_view, std::string_view>, 38> kTexts = {{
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
    {"STRING_CHECK_ASSET", "Checking game files"},
    {"STRING_DOWNLOAD_ASSET", "Downloading game resources: %ls"},
    {"STRING_DOWNLOAD_LAUNCHER", "Update Launcher: %ls"},
    {"STRING_DOWNLOAD_TIME", "Time remaining: %ls"},
    {"STRING_DOWNLOAD_SPEED", "Download speed: %ls/S"},
    {"STRING_ERROR_UPDATE", "The update failed."},
    {"STRING_ERROR_LAUNCHER_UPDATE",
     "The launcher update failed. The current launcher stays in use."},
    {"STRING_ERROR_NEED_DISKSPACE", "Not enough disk space. %ls needed."},
    {"STRING_ERROR_NEED_DISKSPACE_R",
     "You do not have {p2} of available space on disk(s) {p1}. Insufficient space may cause the "
     "game to not work properly. Continue downloading?"},
    {"STRING_ERROR_INVALID_DISKSPACE",
     "Unable to calculate available disk space. Select another directory."},
    {"STRING_ERROR_PATH_IN_LAUNCHER",
     "The game cannot go among the launcher's own files. Select another folder."},
    {"STRING_ERROR_PATH_READ_ONLY", "This folder cannot be written to. Select another folder."},
    {"STRING_ERROR_PATH_NOT_FOLDER", "A file is in the way of this folder. Select another folder."},
    {"STRING_ERROR_PATH_INVALID",
     "This folder name is too long for the system. Select another folder."},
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
    {"STRING_PREDLC_WND_TITLE", "PRE-DOWNLOAD"},
    {"STRING_PREDLC_WND_INFO",
     "Download the next version now and it will install quickly on release day.\\nYou can keep "
     "playing the current version meanwhile."},
    {"STRING_PREDLC_WND_SIZE", "Download size:"},
    {"STRING_PREDLC_WND_SPACE", "Available disk space:"},
}};

}  // namespace

// Linear scan that returns the first match; an unknown key gives an empty view, which every caller
// here treats as no text.
std::string_view EnglishText(std::string_view key) {
  for (const auto& [k, text] : kTexts)
    if (k == key) return text;
  return {};
}

// English only and without line-break conversion, unlike BoxContent.
std::string EnglishBoxContent(const model::MessageBoxRequest& box) {
  std::string_view text = EnglishText(box.content_key);
  if (text.empty()) return "(no text)";
  return model::ApplyTextReplacements(std::string(text), box.content_replacements);
}

std::string EnglishButton(std::string_view key, std::string_view fallback) {
  std::string_view text = EnglishText(key);
  return std::string(text.empty() ? fallback : text);
}

std::string KeyText(const resources::LanguageTexts& texts, std::string_view key) {
  std::string text = texts.Text(key);
  // The built-in English is written as the language file writes it, line breaks included.
  if (text.empty()) text = resources::ConvertLineBreaks(EnglishText(key));
  return text;
}

std::string EnglishErrorText(const std::string& text) {
  // Only strings starting with "STRING_" are looked up; anything else, or an unknown key, comes
  // back unchanged.
  if (text.rfind("STRING_", 0) != 0) return text;
  const std::string_view english = EnglishText(text);
  return english.empty() ? text : std::string(english);
}

// Each line is translated on its own when it starts with "STRING_"; other lines, and keys with no
// text, stay as they are. For example, "STRING_ERROR_UPDATE\nok" becomes "The update failed.\nok"
// when the language file lacks that key. A trailing newline survives, because the loop reads one
// more empty line at the end.
std::string BoxDetail(const resources::LanguageTexts& texts, const std::string& detail) {
  std::string shown;
  size_t at = 0;
  while (at <= detail.size()) {
    size_t end = detail.find('\n', at);
    if (end == std::string::npos) end = detail.size();
    const std::string line = detail.substr(at, end - at);
    const std::string text = line.rfind("STRING_", 0) == 0 ? KeyText(texts, line) : "";
    shown += text.empty() ? line : text;
    if (end == detail.size()) break;
    shown += '\n';
    at = end + 1;
  }
  return shown;
}

std::string BoxContent(const resources::LanguageTexts& texts, const model::MessageBoxRequest& box) {
  std::string text = KeyText(texts, box.content_key);
  if (text.empty()) return "(no text)";
  return model::ApplyTextReplacements(std::move(text), box.content_replacements);
}

std::string ButtonText(const resources::LanguageTexts& texts, std::string_view key,
                       std::string_view fallback) {
  std::string text = KeyText(texts, key);
  return text.empty() ? std::string(fallback) : text;
}

std::string FormatKeyText(const resources::LanguageTexts& texts, std::string_view key,
                          std::string_view value) {
  std::string text = KeyText(texts, key);
  // Only the first slot is replaced, and "%ls" is preferred over "%s". A text with no slot is
  // returned unchanged.
  size_t at = text.find("%ls");
  size_t length = 3;
  if (at == std::string::npos) {
    at = text.find("%s");
    length = 2;
  }
  if (at == std::string::npos) return text;
  // An empty value also removes the spaces and colons before the slot. For example, "Time
  // remaining: %ls" finds the slot at 16, backs up over the space and colon to 14 with length 5,
  // and gives "Time remaining".
  if (value.empty()) {
    while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == ':')) {
      --at;
      ++length;
    }
  }
  return text.replace(at, length, value);
}

std::string_view StepKey(FlowStep step) {
  // All the checking, comparing and applying steps share one status text. The idle, stopped and
  // none steps, like any other value, give an empty key.
  switch (step) {
    case FlowStep::kCheckingLauncher:
    case FlowStep::kApplyingLauncher:
    case FlowStep::kCheckingGame:
    case FlowStep::kFetchingVersionMap:
    case FlowStep::kComparingVersions:
    case FlowStep::kFetchingPatchList:
    case FlowStep::kApplying:
      return "STRING_CHECK_ASSET";
    case FlowStep::kUpdatingLauncher:
      return "STRING_DOWNLOAD_LAUNCHER";
    case FlowStep::kDownloading:
      return "STRING_DOWNLOAD_ASSET";
    case FlowStep::kStartingGame:
      return "STRING_START_GAME";
    case FlowStep::kNone:
    case FlowStep::kIdle:
    case FlowStep::kStopped:
      break;
  }
  return {};
}

}  // namespace frontend
