/*
 * Holds one language's texts, parsed from the resource package or from given text, plus override
 * texts, and hands them out with escaped line breaks converted. Load records the code, also in a
 * mutex-guarded copy that other threads may read, then clears the old texts and parses
 * lang/<code>.ini when the package has it. LoadFrom and SetOverrides report entries dropped for
 * size through Notice, which passes each distinct line to the callback once.
 */
#include "resources/language_texts.h"

#include <vector>

#include "resources/language_file.h"
#include "resources/resource_package.h"

namespace resources {

void LanguageTexts::Load(const std::string& code, const ResourcePackage& package) {
  // code_ serves the owning thread; the locked copy serves CodeForAnyThread.
  code_ = code;
  {
    std::lock_guard<std::mutex> lock(shared_code_mutex_);
    shared_code_ = code;
  }
  // The texts are cleared before reading, so a missing file leaves nothing from the previous
  // language.
  texts_.clear();
  const std::string path = "lang/" + code + ".ini";
  if (std::optional<std::string> text = package.Read(path)) LoadFrom(*text, path);
}

std::string LanguageTexts::CodeForAnyThread() const {
  std::lock_guard<std::mutex> lock(shared_code_mutex_);
  return shared_code_;
}

void LanguageTexts::LoadText(std::string_view ini_text) {
  LoadFrom(ini_text, "language text");
}

void LanguageTexts::LoadFrom(std::string_view ini_text, const std::string& source) {
  std::vector<OversizedText> oversized;
  // The parse replaces every earlier text, including those set by LoadText.
  texts_ = ParseLanguageFile(ini_text, &oversized);
  if (oversized.empty()) return;
  std::string line = source + ": " + std::to_string(oversized.size()) + " text" +
                     (oversized.size() == 1 ? "" : "s") + " over " + std::to_string(kMaxTextBytes) +
                     " bytes left out:";
  // A few keys name the fault; the line stays short however many there are.
  constexpr size_t kNamed = 3;
  // With five oversized texts, three are named and then ", ..." follows.
  for (size_t i = 0; i < oversized.size() && i < kNamed; ++i) {
    line +=
        (i ? ", " : " ") + oversized[i].key + " (" + std::to_string(oversized[i].bytes) + " bytes)";
  }
  if (oversized.size() > kNamed) line += ", ...";
  Notice(line);
}

void LanguageTexts::SetOverrides(const std::map<std::string, std::string>& overrides) {
  overrides_.clear();
  size_t refused = 0;
  std::string first;
  for (const auto& [key, text] : overrides) {
    if (text.size() > kMaxTextBytes) {
      // Only the first refused key is named, cut to kMaxKeyBytes so the notice stays short.
      if (refused++ == 0) first = key.substr(0, kMaxKeyBytes);
      continue;
    }
    overrides_.emplace(key, text);
  }
  if (refused == 0) return;
  Notice("channel configuration: " + std::to_string(refused) + " override" +
         (refused == 1 ? "" : "s") + " over " + std::to_string(kMaxTextBytes) +
         " bytes left out: " + first + (refused > 1 ? ", ..." : ""));
}

void LanguageTexts::Notice(const std::string& line) {
  // With no callback nothing is said; a line already in said_ is not repeated on later loads.
  if (!notice_ || !said_.insert(line).second) return;
  notice_(line);
}

std::string LanguageTexts::Text(std::string_view key) const {
  auto loaded = texts_.find(key);
  // An override applies only to keys the loaded file has; a key found only among the overrides
  // gives an empty string.
  if (loaded == texts_.end()) return {};
  auto overridden = overrides_.find(key);
  return ConvertLineBreaks(overridden != overrides_.end() ? overridden->second : loaded->second);
}

std::string ConvertLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a backslash followed by n or r is converted; "\t" or a trailing lone backslash stays as
    // written.
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 'r')) {
      out += text[i + 1] == 'n' ? '\n' : '\r';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace resources
