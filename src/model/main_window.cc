#include "model/main_window.h"

namespace model {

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
