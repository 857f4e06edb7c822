// The launcher's languages: index (`languageType`), code (names the language file), the key of
// the language's own name, and the first-run choice from the user's locale.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace resources {

struct LanguageEntry {
  std::string_view code;
  std::string_view name_key;
};

inline constexpr int kLanguageCount = 18;
inline constexpr int kEnglish = 0;
inline constexpr int kJapanese = 2;
inline constexpr int kKorean = 3;
inline constexpr int kArabic = 13;

const std::array<LanguageEntry, kLanguageCount>& LanguageTable();
// The code of `index`; an index outside the table gives entry 0, "en".
std::string_view LanguageCode(int index);
// The index of `code` (exact, case-sensitive); nullopt when the table lacks it.
std::optional<int> LanguageIndexOfCode(std::string_view code);
// The first-run language for a Windows locale number; unknown numbers give English.
int LanguageIndexForLocale(uint32_t locale_id);

}  // namespace resources
