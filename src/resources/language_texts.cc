#include "resources/language_texts.h"

#include "resources/language_file.h"
#include "resources/resource_package.h"

namespace resources {

LanguageTexts& LanguageTexts::Instance() {
  static LanguageTexts texts;
  return texts;
}

void LanguageTexts::Load(const std::string& code, const ResourcePackage& package) {
  code_ = code;
  {
    std::lock_guard<std::mutex> lock(shared_code_mutex_);
    shared_code_ = code;
  }
  texts_.clear();
  if (std::optional<std::string> text = package.Read("lang/" + code + ".ini")) LoadText(*text);
}

std::string LanguageTexts::CodeForAnyThread() const {
  std::lock_guard<std::mutex> lock(shared_code_mutex_);
  return shared_code_;
}

void LanguageTexts::LoadText(std::string_view ini_text) {
  texts_ = ParseLanguageFile(ini_text);
}

std::string LanguageTexts::Text(std::string_view key) const {
  auto loaded = texts_.find(key);
  if (loaded == texts_.end()) return {};
  auto overridden = overrides_.find(key);
  return ConvertLineBreaks(overridden != overrides_.end() ? overridden->second : loaded->second);
}

std::string ConvertLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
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
