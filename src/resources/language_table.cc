/*
 * Holds the fixed table of language codes and name keys, where each entry's position is its
 * language index, and maps locale numbers to those indexes. LanguageCode sends indexes outside the
 * table to English, LanguageIndexOfCode searches the codes linearly, and LanguageIndexForLocale
 * scans kLocaleGroups in order, falling back to English for any number not listed.
 */
#include "resources/language_table.h"

#include <algorithm>
#include <initializer_list>

namespace resources {

namespace {

// The header constants kEnglish, kJapanese, kKorean and kArabic name positions 0, 2, 3 and 13
// here, so the order has to match them.
constexpr std::array<LanguageEntry, kLanguageCount> kTable = {{
    {"en", "STRING_LANG_ENGLAND"},
    {"zh_CN", "STRING_LANG_CHINA"},
    {"ja", "STRING_LANG_JAPANESE"},
    {"ko", "STRING_LANG_KOREAN"},
    {"zh_TW", "STRING_LANG_TAIWAN"},
    {"vi", "STRING_LANG_VIETNAMESE"},
    {"fr", "STRING_LANG_FRENCH"},
    {"id", "STRING_LANG_INDONESIAN"},
    {"it", "STRING_LANG_ITALIAN"},
    {"es", "STRING_LANG_SPAISH"},
    {"tr", "STRING_LANG_TURKIC"},
    {"th", "STRING_LANG_THAI"},
    {"pt_BR", "STRING_LANG_PORTGUESE"},
    {"ar", "STRING_LANG_ARABIC"},
    {"ru", "STRING_LANG_RUSSIAN"},
    {"de", "STRING_LANG_GERMAN"},
    {"pl", "STRING_LANG_POLISH"},
    {"ms", "STRING_LANG_MALAY"},
}};

// `index` is a position in kTable; no group lists index 0, because English is the fallback.
struct LocaleGroup {
  int index;
  std::initializer_list<uint32_t> locales;
};

// Only these locale numbers select a language; the Arabic list is deliberately partial (the
// other Arabic locales start in English).
const LocaleGroup kLocaleGroups[] = {
    {1, {2052, 133124}},
    {2, {1041}},
    {3, {1042}},
    {4, {1028, 3076, 4100, 5124, 197636}},
    {5, {1066}},
    {6, {1036}},
    {7, {1057}},
    {8, {1040, 2064}},
    {9, {1034,  2058,  3082,  4106,  5130,  6154,  7178,  8202,  9226,  10250,
         11274, 12298, 13322, 14346, 15370, 16394, 17418, 18442, 19466, 20490}},
    {10, {1055}},
    {11, {1054}},
    {12, {1046, 2070}},
    {13, {2049, 3073, 4097, 5121, 6145, 11265, 12289, 13313, 14337, 15361}},
    {14, {1049}},
    {15, {1031, 2055, 3079, 4103, 5127, 66567}},
    {16, {1045}},
    {17, {1086, 2110}},
};

}  // namespace

const std::array<LanguageEntry, kLanguageCount>& LanguageTable() {
  return kTable;
}

std::string_view LanguageCode(int index) {
  // Both -1 and 18 give "en".
  if (index < 0 || index >= kLanguageCount) index = kEnglish;
  return kTable[static_cast<size_t>(index)].code;
}

std::optional<int> LanguageIndexOfCode(std::string_view code) {
  for (int i = 0; i < kLanguageCount; ++i) {
    if (kTable[static_cast<size_t>(i)].code == code) return i;
  }
  return std::nullopt;
}

int LanguageIndexForLocale(uint32_t locale_id) {
  // The first group that contains the number wins; 3082 is in the group for index 9, giving "es".
  for (const LocaleGroup& group : kLocaleGroups) {
    if (std::find(group.locales.begin(), group.locales.end(), locale_id) != group.locales.end()) {
      return group.index;
    }
  }
  return kEnglish;
}

}  // namespace resources
