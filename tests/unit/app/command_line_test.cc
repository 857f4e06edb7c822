/*
 * Checks ParseCommandLine, which turns an argument list into a CommandLine holding a launch mode,
 * overrides, version text, replace paths and front-end flags. A table pins down which exact
 * argument counts and words select each mode. Other tests show that flags are taken out before the
 * positional arguments are counted, and that FrontEndFlags output parses back into an ordinary run
 * with the same flags. The last test covers LimitOverride, which cuts override text by UTF-16
 * units without splitting a character.
 */
#include <gtest/gtest.h>

#include <array>

#include "app/command_line.h"

namespace app {
namespace {

// One table row: the arguments and the expected result. A nullptr field means the matching
// has-flag must be false and its text empty.
struct Case {
  std::vector<std::string> args;
  LaunchMode mode;
  const char* language;   // nullptr: no override
  const char* platform;   // nullptr: no override
  const char* rendering;  // nullptr: none
  // Compared with versionText on every row, so rows outside the make_version forms expect an empty
  // string.
  const char* version;    // the version text of the map modes
};

// k40 is over the override limit. k31 is what LimitOverride leaves of 40 ASCII characters, since
// each one is a single UTF-16 unit.
const std::string k40(40, 'p');
const std::string k31(31, 'p');

// Only an exact argument count selects a mode or override. With any other count the result is
// kNormal with nothing set: make_version with one value is kMakeVersion, but with none or with two
// it is kNormal.
TEST(CommandLine, ModeTable) {
  const std::array<Case, 24> cases = {{
      {{"launcher.exe"}, LaunchMode::kNormal, nullptr, nullptr, nullptr, ""},
      {{}, LaunchMode::kNormal, nullptr, nullptr, nullptr, ""},
      {{"l", "set_language"}, LaunchMode::kNormal, nullptr, nullptr, nullptr, ""},
      {{"l", "set_language", "ko"}, LaunchMode::kNormal, "ko", nullptr, nullptr, ""},
      {{"l", "set_language", ""}, LaunchMode::kNormal, nullptr, nullptr, nullptr, ""},
      {{"l", "set_language", "ja", "aa"}, LaunchMode::kNormal, "ja", nullptr, "aa", ""},
      {{"l", "set_language", "", "aa"}, LaunchMode::kNormal, nullptr, nullptr, "aa", ""},
      {{"l", "set_language", "ja", "aa", "x"}, LaunchMode::kNormal, nullptr, nullptr, nullptr, ""},
      {{"l", "set_platform", "steam"}, LaunchMode::kNormal, nullptr, "steam", nullptr, ""},
      {{"l", "set_platform", ""}, LaunchMode::kNormal, nullptr, nullptr, nullptr, ""},
      // set_platform only with three arguments; the rendering word only with four.
      {{"l", "set_platform", "steam", "x"}, LaunchMode::kNormal, nullptr, nullptr, nullptr, ""},
      {{"l", "make_version", "2.0.1"},
       LaunchMode::kMakeVersion,
       nullptr,
       nullptr,
       nullptr,
       "2.0.1"},
      {{"l", "make_version", ""}, LaunchMode::kMakeVersion, nullptr, nullptr, nullptr, ""},
      {{"l", "make_version"}, LaunchMode::kNormal, nullptr, nullptr, nullptr, ""},
      {{"l", "make_version", "1", "2"}, LaunchMode::kNormal, nullptr, nullptr, nullptr, ""},
      {{"l", "make_dependence_version", "3"},
       LaunchMode::kMakeDependenceVersion,
       nullptr,
       nullptr,
       nullptr,
       "3"},
      {{"l", "replace", "s", "t", "r"}, LaunchMode::kReplace, nullptr, nullptr, nullptr, ""},
      {{"l", "replace", "", "", ""}, LaunchMode::kReplace, nullptr, nullptr, nullptr, ""},
      // Case-sensitive, whole words.
      {{"l", "REPLACE", "s", "t", "r"}, LaunchMode::kNormal, nullptr, nullptr, nullptr, ""},
      {{"l", "replace", "s", "t"}, LaunchMode::kNormal, nullptr, nullptr, nullptr, ""},
      {{"l", "Make_version", "1"}, LaunchMode::kNormal, nullptr, nullptr, nullptr, ""},
      {{"l", "make_versionx", "1"}, LaunchMode::kNormal, nullptr, nullptr, nullptr, ""},
      // Long values are cut to 31 characters and the launcher starts anyway.
      {{"l", "set_platform", k40}, LaunchMode::kNormal, nullptr, k31.c_str(), nullptr, ""},
      {{"l", "set_language", k40, k40}, LaunchMode::kNormal, k31.c_str(), nullptr, k31.c_str(), ""},
  }};
  for (const auto& c : cases) {
    std::string shown;
    // Each argument is bracketed and cut to its first 12 characters, so the trace for a k40 row
    // stays short.
    for (const auto& a : c.args) shown.append(1, '[').append(a, 0, 12).append(1, ']');
    SCOPED_TRACE(shown);
    CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.mode, c.mode);
    EXPECT_EQ(line.hasLanguageOverride, c.language != nullptr);
    EXPECT_EQ(line.languageOverride, c.language ? c.language : "");
    EXPECT_EQ(line.hasPlatformOverride, c.platform != nullptr);
    EXPECT_EQ(line.platformOverride, c.platform ? c.platform : "");
    EXPECT_EQ(line.hasTextRendering, c.rendering != nullptr);
    EXPECT_EQ(line.textRendering, c.rendering ? c.rendering : "");
    EXPECT_EQ(line.versionText, c.version);
    // No row passes --console, so console must stay false in every case.
    EXPECT_FALSE(line.console);
  }
}

// An empty run-after path still counts as the fifth argument and is kept as an empty string.
TEST(CommandLine, ReplaceKeepsItsThreePaths) {
  auto line = ParseCommandLine(
      {"launcher_temp.exe", "replace", "./update/launcher.exe", "./launcher.exe", ""});
  EXPECT_EQ(line.mode, LaunchMode::kReplace);
  EXPECT_EQ(line.replaceSource, "./update/launcher.exe");
  EXPECT_EQ(line.replaceTarget, "./launcher.exe");
  EXPECT_EQ(line.replaceRunAfter, "");
}

// Flags are removed before counting. In the third call, five arguments minus two flags leave the
// three-argument make_version form.
TEST(CommandLine, FrontEndFlagsAreTakenOutBeforeCounting) {
  auto line = ParseCommandLine({"launcher.exe", "--console", "set_language", "ja", "--yes"});
  EXPECT_TRUE(line.console);
  EXPECT_TRUE(line.assumeYes);
  EXPECT_FALSE(line.noPlay);
  EXPECT_TRUE(line.hasLanguageOverride);
  EXPECT_EQ(line.languageOverride, "ja");

  line = ParseCommandLine({"launcher.exe", "--no-play", "--console"});
  EXPECT_TRUE(line.console && line.noPlay);
  EXPECT_EQ(line.mode, LaunchMode::kNormal);

  line = ParseCommandLine({"launcher.exe", "--predownload", "make_version", "1.0.1", "--console"});
  EXPECT_TRUE(line.console && line.preDownload);
  EXPECT_EQ(line.mode, LaunchMode::kMakeVersion) << "the three-argument form";

  // Flags are whole words: anything else is an ordinary argument.
  line = ParseCommandLine({"launcher.exe", "make_version", "--Console"});
  // "--Console" does not match the flag's exact spelling, so it stays a positional argument and
  // becomes the version text.
  EXPECT_FALSE(line.console);
  EXPECT_EQ(line.mode, LaunchMode::kMakeVersion);
  EXPECT_EQ(line.versionText, "--Console");
}

// A restarted launcher gets the flags of the run it continues: written out and read back they
// drive the same run, and they never carry a mode word (a "replace" would finish the
// self-update again) or an override's words (which would change the finisher's argument count).
TEST(CommandLine, FrontEndFlagsReadBackAsTheSameRun) {
  // An argument list and the exact flag list FrontEndFlags must return for it.
  struct FlagCase {
    std::vector<std::string> args;
    std::vector<std::string> flags;
  };
  // Flags come out in a fixed order whatever the input order: --console comes before --no-play in
  // the second row. --retries=0 is left out while --retries=3 is kept.
  const std::array<FlagCase, 6> cases = {{
      {{"l"}, {}},
      {{"l", "--no-play", "--console"}, {"--console", "--no-play"}},
      {{"l", "--console", "--yes", "--no-play", "--repair", "--watch", "--predownload",
        "--retries=3"},
       {"--console", "--yes", "--no-play", "--repair", "--watch", "--predownload", "--retries=3"}},
      {{"l", "--retries=0", "--console"}, {"--console"}},
      {{"l", "set_language", "ja", "--yes"}, {"--yes"}},
      {{"l", "replace", "./update/launcher.exe", "./launcher.exe", "./launcher.exe", "--console",
        "--no-play"},
       {"--console", "--no-play"}},
  }};
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandLine line = ParseCommandLine(c.args);
    const std::vector<std::string> flags = FrontEndFlags(line);
    EXPECT_EQ(flags, c.flags);
    // Rebuilds a command line as a restart would: a program name followed only by the returned
    // flags.
    std::vector<std::string> again = {"launcher.exe"};
    again.insert(again.end(), flags.begin(), flags.end());
    const CommandLine restarted = ParseCommandLine(again);
    // Even when the first run was replace or set_language, the restarted line must be an ordinary
    // run with no language override.
    EXPECT_EQ(restarted.mode, LaunchMode::kNormal);
    EXPECT_FALSE(restarted.hasLanguageOverride);
    EXPECT_EQ(restarted.console, line.console);
    EXPECT_EQ(restarted.assumeYes, line.assumeYes);
    EXPECT_EQ(restarted.noPlay, line.noPlay);
    EXPECT_EQ(restarted.repair, line.repair);
    EXPECT_EQ(restarted.watch, line.watch);
    EXPECT_EQ(restarted.preDownload, line.preDownload);
    EXPECT_EQ(restarted.retries, line.retries);
  }
}

// The limit is 31 UTF-16 units, not bytes and not code points.
TEST(CommandLine, OverrideLimitCountsUtf16UnitsAndKeepsCharactersWhole) {
  // 30 ASCII + one character outside the basic plane (two UTF-16 units): the pair would be cut.
  std::string text = std::string(30, 'a') + "\xF0\x9F\x98\x80" + "b";
  EXPECT_EQ(LimitOverride(text), std::string(30, 'a'));
  std::string japanese;
  for (int i = 0; i < 40; ++i) japanese += "\xE6\x97\xA5";  // 日
  std::string cut = LimitOverride(japanese);
  // Each character is three bytes but one UTF-16 unit, so 31 are kept: 93 bytes.
  EXPECT_EQ(cut.size(), 31u * 3);
  // Text under the limit comes back unchanged.
  EXPECT_EQ(LimitOverride("short"), "short");
}

}  // namespace
}  // namespace app
