#include "resources/language_file.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resources/language_texts.h"
#include "resources/resource_package.h"
#include "resources_fixture.h"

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

// Texts and keys over their limits are no entries; the parser names the refused texts.
TEST(LanguageFileTest, OversizedTextsAndKeysAreLeftOut) {
  const std::string at_limit(kMaxTextBytes, 'a');
  const std::string over_limit(kMaxTextBytes + 1, 'a');
  // Within the limit as bytes, over it once each invalid byte became U+FFFD (three bytes).
  const std::string grows = std::string(kMaxTextBytes - 2, 'a') + "\xFF";
  const std::string long_key(kMaxKeyBytes + 1, 'K');
  struct Case {
    const char* name;
    std::string file;
    std::optional<std::string> value;  // of "K"
    std::vector<OversizedText> oversized;
  };
  const std::array<Case, 6> kCases = {{
      {"at the limit", "K=" + at_limit, at_limit, {}},
      {"one byte over", "K=" + over_limit, std::nullopt, {{"K", kMaxTextBytes + 1}}},
      {"over after conversion", "K=" + grows, std::nullopt, {{"K", kMaxTextBytes + 1}}},
      {"an earlier entry stays", "K=short\nK=" + over_limit, "short", {{"K", kMaxTextBytes + 1}}},
      {"fifty megabytes",
       "K=" + std::string(50 << 20, 'x') + "\nOTHER=y",
       std::nullopt,
       {{"K", size_t{50} << 20}}},
      {"a key over its limit", long_key + "=text\nK=kept", "kept", {}},
  }};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<OversizedText> oversized;
    LanguageFileTexts texts = ParseLanguageFile(c.file, &oversized);
    auto it = texts.find("K");
    if (c.value) {
      ASSERT_NE(it, texts.end());
      EXPECT_EQ(it->second, *c.value);
    } else {
      EXPECT_EQ(it, texts.end());
    }
    EXPECT_EQ(texts.count(long_key), 0u);
    EXPECT_EQ(oversized, c.oversized);
    for (const auto& [key, value] : texts) {
      EXPECT_LE(key.size(), kMaxKeyBytes);
      EXPECT_LE(value.size(), kMaxTextBytes);
    }
  }
}

// A refused text is said once, however often its file is loaded and its key asked for; the
// overrides of the channel configuration keep the same limit.
using LanguageTextsFileTest = SandboxTest;

TEST_F(LanguageTextsFileTest, OversizedTextsAreSaidOnce) {
  Write("resources/lang/en.ini",
        "STRING_HUGE=" + std::string(kMaxTextBytes + 1, 'x') + "\nSTRING_OK=fine\n");
  ResourcePackage package;
  package.SetDiskFolder(dir_.string());
  LanguageTexts texts;
  std::vector<std::string> said;
  texts.SetNoticeSink([&](const std::string& line) { said.push_back(line); });
  for (int load = 0; load < 3; ++load) {
    texts.Load("en", package);
    for (int use = 0; use < 7; ++use) EXPECT_EQ(texts.Text("STRING_HUGE"), "");
  }
  EXPECT_EQ(texts.Text("STRING_OK"), "fine");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("lang/en.ini"), std::string::npos) << said[0];
  EXPECT_NE(said[0].find("STRING_HUGE (4097 bytes)"), std::string::npos) << said[0];
  EXPECT_LT(said[0].size(), 200u);

  texts.SetOverrides({{"STRING_OK", std::string(kMaxTextBytes + 1, 'y')}});
  texts.SetOverrides({{"STRING_OK", std::string(kMaxTextBytes + 1, 'y')}});
  EXPECT_EQ(texts.Text("STRING_OK"), "fine");
  ASSERT_EQ(said.size(), 2u);
  EXPECT_NE(said[1].find("STRING_OK"), std::string::npos) << said[1];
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
