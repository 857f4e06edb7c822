#include "resources/language_file.h"

#include <array>
#include <optional>

#include <gtest/gtest.h>

#include "resources/language_texts.h"

namespace resources {
namespace {

// One line of a language file and what it gives for the key "K" (nullopt: no entry).
TEST(LanguageFileTest, LineRules) {
  struct Case {
    const char* line;
    std::optional<std::string> value;
  };
  const std::array<Case, 17> kCases = {{
      {"K=text", "text"},
      {"K=a=b", std::nullopt},  // a value with "=" splits into three parts: ignored
      {"K", std::nullopt},      // no "="
      {";K=comment", std::nullopt},
      {"  \t K = spaced text \t ", "spaced text"},
      {"\x01\x02\x1D K=after control characters", "after control characters"},
      {"\x1EK=code 30 is kept", std::nullopt},  // the key is then "\x1EK"
      {"K=text\r", "text"},                     // CR LF
      {"K=", ""},
      {"K==", std::nullopt},
      {"=text", std::nullopt},                           // no key
      {"K=line one\\nline two", "line one\\nline two"},  // converted when fetched
      {"K=%ls and {p1}", "%ls and {p1}"},
      {"K= \x01lead control", "lead control"},  // the value is trimmed like the line
      {"K=inner\x01"
       "control",
       "inner\x01"
       "control"},
      {"K=caf\xC3\xA9", "caf\xC3\xA9"},
      {"K=bad \xFF"
       " byte",
       "bad \xEF\xBF\xBD"
       " byte"},  // not UTF-8: U+FFFD
  }};
  for (const Case& c : kCases) {
    LanguageFileTexts texts = ParseLanguageFile(c.line);
    auto it = texts.find("K");
    if (c.value) {
      ASSERT_NE(it, texts.end()) << c.line;
      EXPECT_EQ(it->second, *c.value) << c.line;
    } else {
      EXPECT_EQ(it, texts.end()) << c.line;
    }
  }
}

TEST(LanguageFileTest, WholeFileWithOddLines) {
  const std::string file =
      "\xEF\xBB\xBF"
      "STRING_CONFIRM=CONFIRM\r\n"
      "; a comment = with equals\r\n"
      "\r\n"
      "no equals here\n"
      "STRING_BROKEN=one=two\n"
      "\tSTRING_CANCEL = CANCEL \n"
      "STRING_CONFIRM=CONFIRM AGAIN\n"
      "STRING_LAST=no final line feed";
  LanguageFileTexts texts = ParseLanguageFile(file);
  // The byte-order mark does not glue itself to the first key.
  EXPECT_EQ(texts, (LanguageFileTexts{{"STRING_CANCEL", "CANCEL"},
                                      {"STRING_CONFIRM", "CONFIRM AGAIN"},
                                      {"STRING_LAST", "no final line feed"}}));
  EXPECT_TRUE(ParseLanguageFile("").empty());
  EXPECT_TRUE(ParseLanguageFile("\xEF\xBB\xBF").empty());
  EXPECT_TRUE(ParseLanguageFile(std::string("\0\0\0", 3)).empty());
}

TEST(LanguageTextsTest, LookupOverridesAndLineBreaks) {
  LanguageTexts texts;
  texts.LoadText(
      "STRING_A=first\\nsecond\\rthird\n"
      "STRING_B=keep \\t and \\\\ and trailing \\\n"
      "STRING_C=file text\n");
  texts.SetOverrides({{"STRING_C", "channel\\ntext"}, {"STRING_ONLY_OVERRIDE", "x"}});
  struct Case {
    const char* key;
    const char* text;
  };
  const std::array<Case, 5> kCases = {{
      {"STRING_A", "first\nsecond\rthird"},
      {"STRING_B", "keep \\t and \\\\ and trailing \\"},
      {"STRING_C", "channel\ntext"},
      // An override alone gives no text: the key must be in the loaded file.
      {"STRING_ONLY_OVERRIDE", ""},
      {"STRING_MISSING", ""},
  }};
  for (const Case& c : kCases) EXPECT_EQ(texts.Text(c.key), c.text) << c.key;
  // Loading another file keeps the overrides; clearing leaves every text empty.
  texts.LoadText("STRING_C=other\n");
  EXPECT_EQ(texts.Text("STRING_C"), "channel\ntext");
  texts.Clear();
  EXPECT_EQ(texts.Text("STRING_C"), "");
}

}  // namespace
}  // namespace resources
