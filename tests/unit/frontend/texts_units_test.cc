// Display units and the English texts of the keys the console shows.
#include <array>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "frontend/english_texts.h"
#include "frontend/flow_outcome.h"
#include "frontend/units.h"
#include "resources/language_file.h"
#include "resources/language_texts.h"

namespace frontend {
namespace {

// The expected texts pin where the unit changes. Below 1048576 bytes (1024 × 1024) the count stays
// in KB, so 1048575 shows as 1024.00KB instead of moving up a unit. 1048576 is the first M and
// 1073741824 (1024 × 1024 × 1024) the first G. The number before the unit is padded to five
// characters, so 1536 bytes (1.5 KB) reads " 1.50KB" with a leading blank.
TEST(UnitsTest, ByteCountsSpeedsAndDurations) {
  struct Case {
    uint64_t bytes;
    const char* text;
  };
  constexpr std::array<Case, 7> kBytes = {{
      {0, " 0.00KB"},
      {1536, " 1.50KB"},
      {1048575, "1024.00KB"},
      {1048576, " 1.00M"},
      {1073741823, "1024.00M"},
      {1073741824, " 1.00G"},
      {5ull << 30, " 5.00G"},
  }};
  // The byte count is streamed after a failure so that the failing case can be told apart.
  for (const Case& c : kBytes) EXPECT_EQ(FormatByteCount(c.bytes), c.text) << c.bytes;
  // The speed is the FormatByteCount text of a per-second count with "/S" appended, as 1048576
  // giving " 1.00M/S" shows.
  EXPECT_EQ(FormatSpeed(1048576), " 1.00M/S");
  EXPECT_EQ(FormatDuration(0), "00:00:00");
  // 3725 seconds is 1 hour (3600), 2 minutes (120) and 5 seconds, hence 01:02:05.
  EXPECT_EQ(FormatDuration(3725), "01:02:05");
  // A negative duration is shown as zero rather than with a sign.
  EXPECT_EQ(FormatDuration(-4), "00:00:00");
}

TEST(EnglishTextsTest, BoxContentTakesItsReplacements) {
  model::MessageBoxRequest box;
  box.content_key = "STRING_ERROR_NEED_DISKSPACE_R";
  // The replacements are listed in the opposite order to their places in the text, so they must be
  // applied by placeholder name, not by position. " 4.00G" keeps its leading blank, which is why
  // two spaces follow "have".
  box.content_replacements = {{"{p2}", " 4.00G"}, {"{p1}", "/games"}};
  EXPECT_EQ(EnglishBoxContent(box),
            "You do not have  4.00G of available space on disk(s) /games. Insufficient space may "
            "cause the game to not work properly. Continue downloading?");
  box.content_key = "STRING_NOT_A_KEY";
  // A key without an English text yields the fixed "(no text)", not the key itself.
  EXPECT_EQ(EnglishBoxContent(box), "(no text)");
  // The second argument is what comes back only when the key has no English text, as the next line
  // shows.
  EXPECT_EQ(EnglishButton("STRING_ERROR_RETRY", "yes"), "RETRY");
  EXPECT_EQ(EnglishButton("STRING_NOT_A_KEY", "yes"), "yes");
}

// Every key the launcher opens a box with, or names a button by, has an English text.
TEST(EnglishTextsTest, KeysTheLauncherShowsHaveTexts) {
  for (const char* key : {"STRING_CANCEL",
                          "STRING_CONFIRM",
                          "STRING_DOWNLOAD_CONTINUE",
                          "STRING_ERROR_RETRY",
                          "STRING_ERROR_NOTICE",
                          "STRING_UPDATE_NOTICE",
                          "STRING_ERROR_UPDATE",
                          "STRING_ERROR_NEED_DISKSPACE",
                          "STRING_ERROR_NEED_DISKSPACE_R",
                          "STRING_ERROR_INVALID_DISKSPACE",
                          "STRING_ERROR_CHECK_GAME_FAILED",
                          "STRING_ERROR_EXCEED_MAX_GAME_INSTANCE",
                          "STRING_UPDATE_LAUNCHER",
                          "STRING_ERROR_DLC_CLOSE",
                          "STRING_ERROR_DLC_FIRST",
                          "STRING_ERROR_DLC_LAST",
                          "STRING_ERROR_DLC_OUTDATED",
                          "STRING_GET_GAME",
                          "STRING_START_GAME",
                          "STRING_UPDATE_GAME",
                          "STRING_DLC_PAUSED",
                          "STRING_CHECK_ASSET",
                          "STRING_DOWNLOAD_ASSET",
                          "STRING_DOWNLOAD_LAUNCHER",
                          "STRING_DOWNLOAD_TIME",
                          "STRING_DOWNLOAD_SPEED"}) {
    // A text must not be empty and must not itself contain "STRING_", so no entry is a bare key or
    // points to another key.
    std::string_view text = EnglishText(key);
    EXPECT_FALSE(text.empty()) << key;
    EXPECT_EQ(text.find("STRING_"), std::string_view::npos) << key;
  }
}

// The version refusals' language keys read as text wherever a front end shows a failure: a box's
// detail line by line, and the reports' English.
TEST(EnglishTextsTest, ErrorTextsThatAreKeysReadAsText) {
  const std::string last = "The pre-download is not newer than the installed game.";
  struct Case {
    const char* in;
    std::string english;
    std::string detail;
  };
  // Each case gives the input, what EnglishErrorText returns and what BoxDetail returns.
  // EnglishErrorText replaces only an input that is a known key as a whole. BoxDetail replaces
  // each whole line that is a key and keeps the others, such as the "7" line.
  const std::array<Case, 5> cases = {{
      {"STRING_ERROR_DLC_LAST", last, last},
      {"PreDlc check failed:-3", "PreDlc check failed:-3", "PreDlc check failed:-3"},
      {"STRING_NOT_A_KEY", "STRING_NOT_A_KEY", "STRING_NOT_A_KEY"},
      // The code line stays; only a whole line that is a key is replaced.
      {"7\nSTRING_ERROR_DLC_FIRST", "7\nSTRING_ERROR_DLC_FIRST",
       "7\n" + std::string(EnglishText("STRING_ERROR_DLC_FIRST"))},
      {"", "", ""},
  }};
  // No language is loaded, so BoxDetail has to take its replacement from the built-in English.
  resources::LanguageTexts texts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(EnglishErrorText(c.in), c.english);
    EXPECT_EQ(BoxDetail(texts, c.in), c.detail);
  }
}

// The built-in English stands in for a key a language file lacks: it must say what the English
// file says.
TEST(EnglishTextsTest, BuiltInEnglishIsTheEnglishFile) {
  std::string file;
  // ASSERT ends the test when the file cannot be read, since the comparisons below would then have
  // nothing to check.
  ASSERT_TRUE(base::ReadWholeFile(
      std::string(LAUNCHER_SOURCE_DIR) + "/assets/resources/lang/en.ini", &file));
  const resources::LanguageFileTexts english = resources::ParseLanguageFile(file);
  int compared = 0;
  for (const auto& [key, text] : english) {
    std::string_view built_in = EnglishText(key);
    // Keys of the file that the built-in English lacks are skipped; only keys present in both are
    // compared.
    if (built_in.empty()) continue;
    ++compared;
    EXPECT_EQ(built_in, text) << key;
  }
  // Keeps the loop from passing with nothing compared, as it would if the file parsed to no
  // entries or the key names drifted apart.
  EXPECT_GT(compared, 20);
}

TEST(EnglishTextsTest, LanguageTextsWithEnglishFallback) {
  resources::LanguageTexts texts;
  // The loaded text sets three keys and leaves out STRING_DOWNLOAD_SPEED, so that lookup has to
  // fall back to the built-in English.
  texts.LoadText(
      "STRING_DOWNLOAD_LAUNCHER=Launcher wird aktualisiert: %ls\n"
      "STRING_DOWNLOAD_TIME=Restzeit %ls\n"
      "STRING_CHECK_ASSET=Spieldateien werden gepr\xC3\xBC"
      "ft\n");
  struct Case {
    const char* key;
    const char* value;
    const char* text;
  };
  // The value replaces %ls. With an empty value the text before %ls loses its trailing ": " or
  // blank, so "Restzeit %ls" gives "Restzeit". A text without %ls ignores the value, as
  // STRING_CHECK_ASSET shows, and an unknown key gives an empty string.
  const std::array<Case, 7> kCases = {{
      {"STRING_DOWNLOAD_LAUNCHER", "42%", "Launcher wird aktualisiert: 42%"},
      {"STRING_DOWNLOAD_LAUNCHER", "", "Launcher wird aktualisiert"},
      {"STRING_DOWNLOAD_TIME", "00:01:02", "Restzeit 00:01:02"},
      {"STRING_DOWNLOAD_TIME", "", "Restzeit"},
      {"STRING_CHECK_ASSET", "x",
       "Spieldateien werden gepr\xC3\xBC"
       "ft"},
      // Missing from the file: the English text.
      {"STRING_DOWNLOAD_SPEED", " 1.00M", "Download speed:  1.00M/S"},
      {"STRING_NOT_A_KEY", "x", ""},
  }};
  for (const Case& c : kCases) EXPECT_EQ(FormatKeyText(texts, c.key, c.value), c.text) << c.key;
  // STRING_CANCEL is not in the loaded text, so the English "CANCEL" is used; only a key with no
  // text at all returns the given default.
  EXPECT_EQ(ButtonText(texts, "STRING_CANCEL", "no"), "CANCEL");
  EXPECT_EQ(ButtonText(texts, "STRING_NOT_A_KEY", "no"), "no");
  // StepKey gives the key of a flow step's status line; kIdle has none and yields an empty key.
  EXPECT_EQ(StepKey(FlowStep::kDownloading), "STRING_DOWNLOAD_ASSET");
  EXPECT_EQ(StepKey(FlowStep::kIdle), "");
}

}  // namespace
}  // namespace frontend
