// The language files of the resource package: each holds the launcher's whole key set with a
// text for every key, in the format the reader loads without dropping a line, and with the
// placeholders the code fills exactly as in English.
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "lang_file_check.h"
#include "resources/language_table.h"

namespace langcheck {
namespace {

namespace fs = std::filesystem;

// The keys the skins and the code look up; every language file has exactly these.
constexpr std::array<std::string_view, 117> kKeys = {
    "STRING_CONFIRM",
    "STRING_CANCEL",
    "STRING_NOTICE",
    "STRING_GAME_TITLE",
    "STRING_SELECT_PATH",
    "STRING_GET_GAME",
    "STRING_SET_PATH",
    "STRING_DOWNLOAD_CONTINUE",
    "STRING_DOWNLOAD_ASSET",
    "STRING_DOWNLOAD_LAUNCHER",
    "STRING_DOWNLOAD_TIME",
    "STRING_DOWNLOAD_SPEED",
    "STRING_CHECK_ASSET",
    "STRING_START_GAME",
    "STRING_UPDATE_GAME",
    "STRING_DLC_PAUSED",
    "STRING_SETTING",
    "STRING_TAB_NORMAL",
    "STRING_TAB_RESOURCE",
    "STRING_TAB_VERSION",
    "STRING_LANGUAGE_LABEL",
    "STRING_START_LABEL",
    "STRING_START_CHECKBOX",
    "STRING_SHUT_LABEL",
    "STRING_SHUT_OPTION_TRAYICON",
    "STRING_SHUT_OPTION_EXIT",
    "STRING_SHUT_OPTION_NOTICE",
    "STRING_SHUT_OPTION_BTN_TRAYICON",
    "STRING_SHUT_OPTION_BTN_EXIT",
    "STRING_DOWNLOAD_LIMIT",
    "STRING_DOWNLOAD_NOLIMIT",
    "STRING_DOWNLOAD_LIMIT_TIP",
    "STRING_DOWNLOAD_LIMIT_SPEED_RANGE",
    "STRING_AUTO_DOWNLOAD",
    "STRING_AUTO_DOWNLOAD_ON",
    "STRING_AUTO_DOWNLOAD_OFF",
    "STRING_RESOURCE_LOCAL",
    "STRING_RESOURCE_LOCAL_TIP",
    "STRING_RESOURCE_FIND",
    "STRING_RESOURCE_DIR",
    "STRING_RESOURCE_REPAIR",
    "STRING_RESOURCE_REPAIR_TIP",
    "STRING_RESOURCE_ONCE_REPAIR",
    "STRING_RESOURCE_WAITING",
    "STRING_VERSION_LABEL",
    "STRING_VERSION_LAUNCHER",
    "STRING_VERSION_LAUNCHER_UPDATE",
    "STRING_VERSION_GAME",
    "STRING_VERSION_GAME_UPDATE",
    "STRING_ABOUT",
    "STRING_AGREEMENT",
    "STRING_PRIVACY",
    "STRING_COPYRIGHT",
    "STRING_ERROR_NOTICE",
    "STRING_ERROR_INVALID_GAME_PATH",
    "STRING_ERROR_NEED_DISKSPACE",
    "STRING_ERROR_NEED_DISKSPACE_R",
    "STRING_ERROR_INVALID_DISKSPACE",
    "STRING_ERROR_PATH_IN_LAUNCHER",
    "STRING_ERROR_PATH_READ_ONLY",
    "STRING_ERROR_PATH_NOT_FOLDER",
    "STRING_ERROR_PATH_INVALID",
    "STRING_ERROR_CHECK_GAME_FAILED",
    "STRING_ERROR_UPDATE",
    "STRING_ERROR_LAUNCHER_UPDATE",
    "STRING_ERROR_RETRY",
    "STRING_ERROR_EXCEED_MAX_GAME_INSTANCE",
    "STRING_UPDATE_NOTICE",
    "STRING_UPDATE_LAUNCHER",
    "STRING_NOTIFYTRAY_OPEN",
    "STRING_NOTIFYTRAY_EXIT",
    "STRING_CLOSE_CONFIRM_FOR_DOWNLOAD",
    "STRING_INSTALL_GAME",
    "STRING_INSTALL_DIRECTORY",
    "STRING_INSTALL_CHANGE",
    "STRING_INSTALL_NEED_SPACE",
    "STRING_INSTALL_FREE_SPACE",
    "STRING_INSTALL_INSTALL",
    "STRING_PREDLC_TITLE",
    "STRING_PREDLC_BEFORE",
    "STRING_PREDLC_DOWNLOAD",
    "STRING_PREDLC_PAUSE",
    "STRING_PREDLC_FINISH",
    "STRING_PREDLC_CONTINUE",
    "STRING_PREDLC_WND_TITLE",
    "STRING_PREDLC_WND_INFO",
    "STRING_PREDLC_WND_SIZE",
    "STRING_PREDLC_WND_SPACE",
    "STRING_PREDLC_TIP_INFO",
    "STRING_PREDLC_TIP_SIZE",
    "STRING_PREDLC_TIP_TIME",
    "STRING_PREDLC_TIP_SPEED",
    "STRING_PREDLC_LIMIT",
    "STRING_PREDLC_LIMIT_TIP",
    "STRING_ERROR_DLC_OCCUPIED",
    "STRING_ERROR_DLC_LAST",
    "STRING_ERROR_DLC_OUTDATED",
    "STRING_ERROR_DLC_FIRST",
    "STRING_ERROR_DLC_CLOSE",
    "STRING_LANG_ENGLAND",
    "STRING_LANG_CHINA",
    "STRING_LANG_JAPANESE",
    "STRING_LANG_KOREAN",
    "STRING_LANG_TAIWAN",
    "STRING_LANG_VIETNAMESE",
    "STRING_LANG_FRENCH",
    "STRING_LANG_INDONESIAN",
    "STRING_LANG_ITALIAN",
    "STRING_LANG_SPAISH",
    "STRING_LANG_TURKIC",
    "STRING_LANG_THAI",
    "STRING_LANG_PORTGUESE",
    "STRING_LANG_ARABIC",
    "STRING_LANG_RUSSIAN",
    "STRING_LANG_GERMAN",
    "STRING_LANG_POLISH",
    "STRING_LANG_MALAY",
};

// English texts whose wording the code and the console output rely on.
struct FixedText {
  std::string_view key;
  std::string_view text;
};
// Each value is compared character for character with the raw text ParseLangFile stores from
// en.ini. A change of English wording therefore fails EnglishKeepsTheTextsTheCodeReliesOn until
// this table changes with it.
constexpr std::array<FixedText, 23> kFixedEnglish = {{
    {"STRING_CONFIRM", "CONFIRM"},
    {"STRING_CANCEL", "CANCEL"},
    {"STRING_DOWNLOAD_CONTINUE", "CONTINUE"},
    {"STRING_DOWNLOAD_ASSET", "Downloading game resources: %ls"},
    {"STRING_DOWNLOAD_LAUNCHER", "Update Launcher: %ls"},
    {"STRING_DOWNLOAD_TIME", "Time remaining: %ls"},
    {"STRING_DOWNLOAD_SPEED", "Download speed: %ls/S"},
    {"STRING_DLC_PAUSED", "PAUSED"},
    {"STRING_DOWNLOAD_LIMIT_SPEED_RANGE", "KB/S (100-10240)"},
    {"STRING_VERSION_LABEL", "Current version: %s"},
    {"STRING_ERROR_NOTICE", "NOTICE"},
    {"STRING_ERROR_NEED_DISKSPACE", "Not enough disk space. %ls needed."},
    {"STRING_ERROR_NEED_DISKSPACE_R",
     "You do not have {p2} of available space on disk(s) {p1}. Insufficient space may cause the "
     "game to not work properly. Continue downloading?"},
    {"STRING_ERROR_INVALID_DISKSPACE",
     "Unable to calculate available disk space. Select another directory."},
    {"STRING_ERROR_EXCEED_MAX_GAME_INSTANCE", "You've opened the max number of game windows."},
    {"STRING_UPDATE_NOTICE", "UPDATE NOTICE"},
    {"STRING_UPDATE_LAUNCHER",
     "A new version of the Launcher has been downloaded. Reset and update?"},
    {"STRING_INSTALL_GAME", "INSTALL SALTMARCH"},
    {"STRING_INSTALL_NEED_SPACE", "Required disk space: %ls"},
    {"STRING_INSTALL_FREE_SPACE", "Available disk space: %ls"},
    {"STRING_SHUT_OPTION_TRAYICON", "Minimize to system tray"},
    {"STRING_SHUT_OPTION_EXIT", "Exit Launcher"},
    {"STRING_CLOSE_CONFIRM_FOR_DOWNLOAD",
     "Exiting the Launcher will interrupt your download. Proceed?"},
}};

// Built from the macro, so the files are read from the source tree whatever the working directory
// of the test.
const fs::path kLangDir = fs::path(LAUNCHER_SOURCE_DIR) / "assets" / "resources" / "lang";

// Binary mode lets carriage returns and every byte reach the checker unchanged. A file that cannot
// be opened reads as an empty string, which ParseLangFile accepts with no entries and no problems,
// so only the key checks catch it.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// code is the file name without ".ini"; it is used as the language code.
struct Loaded {
  std::string code;
  LangFile file;
};

// Every .ini file of the folder, English first.
std::vector<Loaded> LoadAll() {
  std::vector<Loaded> all;
  // The order of directory iteration is unspecified, which is why the list is sorted below.
  for (const fs::directory_entry& entry : fs::directory_iterator(kLangDir)) {
    if (entry.path().extension() != ".ini") continue;
    all.push_back({entry.path().stem().string(), ParseLangFile(ReadBytes(entry.path()))});
  }
  std::sort(all.begin(), all.end(), [](const Loaded& a, const Loaded& b) {
    // Two files that are both "en" or both not compare by code; otherwise the "en" file comes
    // first. So de, en and fr sort as en, de, fr.
    return (a.code != "en") == (b.code != "en") ? a.code < b.code : a.code == "en";
  });
  return all;
}

// Only the keys are needed for the set differences below, and std::set gives them sorted, as
// set_difference requires.
std::set<std::string> KeySet(const LangFile& file) {
  std::set<std::string> keys;
  for (const auto& [key, value] : file.entries) keys.insert(key);
  return keys;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string out;
  // Items are separated by single blanks and wrapped in brackets, and an empty list gives "[]".
  // This lets placeholder lists compare as one string and print readably on failure.
  for (const std::string& item : items) out += (out.empty() ? "" : " ") + item;
  return "[" + out + "]";
}

TEST(LangFilesTest, KeyListNamesEveryLanguageOnce) {
  // Duplicates collapse in the set, so a set smaller than the array means a key is listed twice.
  const std::set<std::string_view> keys(kKeys.begin(), kKeys.end());
  EXPECT_EQ(keys.size(), kKeys.size()) << "a key is listed twice";
  // Each language of the table must have its name key in the list, which every file is then
  // required to carry.
  for (const resources::LanguageEntry& language : resources::LanguageTable()) {
    EXPECT_TRUE(keys.count(language.name_key)) << language.name_key;
  }
}

TEST(LangFilesTest, EnglishKeepsTheTextsTheCodeReliesOn) {
  // en.ini is read by name, so this check does not depend on LoadAll or the other files.
  const LangFile en = ParseLangFile(ReadBytes(kLangDir / "en.ini"));
  for (const FixedText& fixed : kFixedEnglish) {
    const auto it = en.entries.find(std::string(fixed.key));
    // ASSERT stops at the first missing key, because the iterator is dereferenced on the next
    // line.
    ASSERT_NE(it, en.entries.end()) << fixed.key;
    EXPECT_EQ(it->second, fixed.text) << fixed.key;
  }
}

// A language the settings list offers without its file would show every text empty once chosen.
TEST(LangFilesTest, EveryLanguageOfTheTableHasItsFile) {
  // Only the file names count here; parse problems are reported by the next test.
  std::set<std::string> codes;
  for (const Loaded& lang : LoadAll()) codes.insert(lang.code);
  for (const resources::LanguageEntry& language : resources::LanguageTable()) {
    EXPECT_TRUE(codes.count(std::string(language.code))) << language.code << ".ini is missing";
  }
}

// Each file: the format, the exact key set, and per key the same placeholders as English; the
// language names are the same in every file, each in its own script, so that a player finds
// their language in the list whatever language the launcher shows.
TEST(LangFilesTest, EveryFileHasTheKeysTextsAndPlaceholdersOfEnglish) {
  const std::vector<Loaded> all = LoadAll();
  ASSERT_FALSE(all.empty());
  // English is the reference for the placeholder checks. LoadAll sorts "en" to the front, so any
  // other code here means en.ini is absent.
  ASSERT_EQ(all.front().code, "en") << "en.ini is missing";
  const LangFile& en = all.front().file;
  const std::set<std::string> expected(kKeys.begin(), kKeys.end());

  for (const Loaded& lang : all) {
    SCOPED_TRACE(lang.code + ".ini");
    EXPECT_TRUE(resources::LanguageIndexOfCode(lang.code).has_value())
        << "the file name is not a language code of the launcher";
    // Each problem becomes a failure of its own, so one run lists every fault of every file.
    for (const std::string& problem : lang.file.problems) ADD_FAILURE() << problem;

    const std::set<std::string> keys = KeySet(lang.file);
    std::vector<std::string> missing, extra;
    // missing holds the keys the list wants but the file lacks, and extra the reverse; both sets
    // are sorted, as set_difference needs.
    std::set_difference(expected.begin(), expected.end(), keys.begin(), keys.end(),
                        std::back_inserter(missing));
    std::set_difference(keys.begin(), keys.end(), expected.begin(), expected.end(),
                        std::back_inserter(extra));
    EXPECT_TRUE(missing.empty()) << "missing keys " << Joined(missing);
    EXPECT_TRUE(extra.empty()) << "unknown keys " << Joined(extra);

    for (const auto& [key, value] : lang.file.entries) {
      const auto english = en.entries.find(key);
      // A key English lacks has no reference to compare against; extra keys were already reported
      // above.
      if (english == en.entries.end()) continue;
      // English "Download speed: %ls/S" gives [%ls]. A translation using "%s" gives [%s] and
      // fails, with the key and value printed.
      EXPECT_EQ(Joined(Placeholders(value)), Joined(Placeholders(english->second)))
          << key << "=" << value;
      // rfind at position 0 tests for the prefix: only keys starting with STRING_LANG_ must equal
      // English exactly.
      if (key.rfind("STRING_LANG_", 0) == 0) {
        EXPECT_EQ(value, english->second) << key;
      }
    }
  }
}

// The check itself: each kind of fault in a file is reported, and a clean file passes.
TEST(LangFilesTest, CheckerReportsEachFault) {
  struct Case {
    std::string_view name;
    std::string_view bytes;
    std::string_view problem;  // a piece of the expected report; empty: no problem
  };
  // Each faulty case holds one fault, and its expected piece is searched for in the joined report,
  // so the line-number prefix is not matched. In the clean case "\\n" is a backslash and an n, not
  // a line feed, and the value keeps them raw.
  constexpr std::array<Case, 12> kCases = {{
      {"clean, with a comment and a blank line", "; c\n\nSTRING_A=a \\n b\n", ""},
      {"byte-order mark", "\xEF\xBB\xBFSTRING_A=a\n", "byte-order mark"},
      {"carriage return", "STRING_A=a\r\n", "carriage return"},
      {"no final line feed", "STRING_A=a", "line feed"},
      {"invalid UTF-8", "STRING_A=\xC3\x28\n", "invalid UTF-8"},
      {"overlong UTF-8", "STRING_A=\xC0\xAF\n", "invalid UTF-8"},
      {"UTF-16 surrogate", "STRING_A=\xED\xA0\x80\n", "invalid UTF-8"},
      {"equals sign in a value", "STRING_A=a=b\n", "more than one"},
      {"empty text", "STRING_A=\n", "empty text"},
      {"blank at the end", "STRING_A=a \n", "blank at an end"},
      {"no equals sign", "STRING_A\n", "neither a comment"},
      {"key twice", "STRING_A=a\nSTRING_A=b\n", "appears twice"},
  }};
  for (const Case& c : kCases) {
    const LangFile file = ParseLangFile(c.bytes);
    const std::string report = Joined(file.problems);
    // For the clean case the problems list must be empty as a whole, not merely lack one message.
    if (c.problem.empty()) {
      EXPECT_TRUE(file.problems.empty()) << c.name << ": " << report;
    } else {
      EXPECT_NE(report.find(c.problem), std::string::npos) << c.name << ": " << report;
    }
  }
}

TEST(LangFilesTest, PlaceholdersAreCountedAndStrayPercentSignsShow) {
  struct Case {
    std::string_view value;
    std::vector<std::string> placeholders;
  };
  // "100% done" shows that a stray percent sign surfaces as "% ", which would differ from an
  // English text that has none.
  const std::array<Case, 5> kCases = {{
      {"Speed: %ls/S", {"%ls"}},
      {"{p2} free on {p1}", {"{p1}", "{p2}"}},
      {"%s and %ls", {"%ls", "%s"}},
      {"100% done %ls", {"% ", "%ls"}},
      {"ends in %", {"%"}},
  }};
  for (const Case& c : kCases) EXPECT_EQ(Placeholders(c.value), c.placeholders) << c.value;
}

}  // namespace
}  // namespace langcheck
