// Language files arrive with launcher updates (resources.zip) and may be edited by hand: any
// bytes must load, and what loads must be entries the format allows: a key without "=", line
// breaks or surrounding junk, a value the same, both UTF-8. Writing the entries back as lines
// must load the same entries, and every lookup gives the value with its "\r" and "\n" converted.
// No key or text loads over its size limit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/compiler.h"
#include "resources/language_file.h"
#include "resources/language_texts.h"

namespace {

bool IsJunkStart(unsigned char c) {
  return c == ' ' || c < 30;
}

bool IsSpaceEnd(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

void CheckPart(std::string_view part, bool is_key) {
  if (is_key && part.empty()) LAUNCHER_TRAP();
  if (part.find('=') != std::string_view::npos || part.find('\n') != std::string_view::npos)
    LAUNCHER_TRAP();
  if (!part.empty()) {
    if (IsJunkStart(static_cast<unsigned char>(part.front()))) LAUNCHER_TRAP();
    if (IsSpaceEnd(static_cast<unsigned char>(part.back()))) LAUNCHER_TRAP();
  }
  if (is_key && part.front() == ';') LAUNCHER_TRAP();
  if (part.size() > (is_key ? resources::kMaxKeyBytes : resources::kMaxTextBytes)) LAUNCHER_TRAP();
  if (resources::ValidUtf8(part) != part) LAUNCHER_TRAP();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const resources::LanguageFileTexts texts = resources::ParseLanguageFile(text);
  // A line gives at most one entry.
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  if (texts.size() > lines) LAUNCHER_TRAP();

  // The leading empty line keeps a first key that starts like a byte-order mark from being
  // taken for one.
  std::string written = "\n";
  for (const auto& [key, value] : texts) {
    CheckPart(key, true);
    CheckPart(value, false);
    written += key + "=" + value + "\n";
  }
  if (resources::ParseLanguageFile(written) != texts) LAUNCHER_TRAP();

  resources::LanguageTexts table;
  table.LoadText(text);
  if (table.size() != texts.size()) LAUNCHER_TRAP();
  for (const auto& [key, value] : texts) {
    if (table.Text(key) != resources::ConvertLineBreaks(value)) LAUNCHER_TRAP();
  }
  return 0;
}
