#include "resources/language_table.h"

#include <array>

#include <gtest/gtest.h>

namespace resources {
namespace {

TEST(LanguageTableTest, FirstRunLanguageFromLocale) {
  struct Case {
    uint32_t locale;
    int index;
  };
  constexpr std::array<Case, 14> kCases = {{
      {1033, 0},    // English (United States)
      {0, 0},       // unknown
      {2052, 1},    // Chinese (PRC)
      {133124, 1},  // Chinese (PRC), alternate sort
      {1041, 2},    // Japanese
      {1042, 3},    // Korean: stored as such, started as Japanese
      {197636, 4},  // Chinese (Taiwan), alternate sort
      {20490, 9},   // Spanish (Puerto Rico), the last of the Spanish list
      {2049, 13},   // Arabic (Iraq)
      {1025, 0},    // Arabic (Saudi Arabia) is not in the Arabic list
      {16385, 0},   // Arabic (Qatar) neither
      {66567, 15},  // German, phone book sort
      {2110, 17},   // Malay (Brunei)
      {1086, 17},   // Malay (Malaysia)
  }};
  for (const Case& c : kCases) {
    EXPECT_EQ(LanguageIndexForLocale(c.locale), c.index) << c.locale;
  }
}

TEST(LanguageTableTest, CodesAndOutOfRangeIndices) {
  EXPECT_EQ(LanguageCode(0), "en");
  EXPECT_EQ(LanguageCode(2), "ja");
  EXPECT_EQ(LanguageCode(12), "pt_BR");
  EXPECT_EQ(LanguageCode(17), "ms");
  EXPECT_EQ(LanguageCode(18), "en");
  EXPECT_EQ(LanguageCode(25), "en");
  EXPECT_EQ(LanguageCode(-1), "en");
  EXPECT_EQ(LanguageTable()[9].name_key, "STRING_LANG_SPAISH");
}

TEST(LanguageTableTest, CodeLookupIsExact) {
  EXPECT_EQ(LanguageIndexOfCode("ko"), 3);
  EXPECT_EQ(LanguageIndexOfCode("zh_TW"), 4);
  EXPECT_EQ(LanguageIndexOfCode("KO"), std::nullopt);
  EXPECT_EQ(LanguageIndexOfCode("zh-TW"), std::nullopt);
  EXPECT_EQ(LanguageIndexOfCode(""), std::nullopt);
}

}  // namespace
}  // namespace resources
