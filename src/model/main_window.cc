#include "model/main_window.h"

namespace model {

MessageBoxRequest PreDownloadOccupiedNotice() {
  MessageBoxRequest box;
  box.purpose = BoxPurpose::kNotice;
  box.title_key = "STRING_ERROR_NOTICE";
  box.content_key = "STRING_ERROR_DLC_OCCUPIED";
  box.confirm_key = "STRING_CONFIRM";
  return box;
}

std::string ApplyTextReplacements(
    std::string text, const std::vector<std::pair<std::string, std::string>>& replacements) {
  for (const auto& [from, to] : replacements) {
    if (from.empty()) continue;
    // Replaced text is not searched again, so a value holding its own placeholder is safe.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
      text.replace(at, from.size(), to);
      at += to.size();
    }
  }
  return text;
}

}  // namespace model
