// Installing the fonts a launcher update staged, and removing the installed ones, against real
// folders: what is installed, what is refused, and what the kept list holds for the next try.
#include "resources/font_update.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "base/json.h"
#include "resources/fonts.h"
#include "test_sandbox.h"

namespace resources {
namespace {

namespace fs = std::filesystem;

using FontUpdateTest = testing_support::Sandbox;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

TEST_F(FontUpdateTest, InstallsRefusesAndKeepsOnlyWhatARetryCanMend) {
  struct Case {
    const char* name;
    const char* list;                 // font_update.txt as written
    std::vector<std::string> staged;  // files present in the update folder
    bool font_folder_blocked;         // a plain file stands where the font folder belongs
    std::vector<std::string> installed;
    std::vector<std::string> refused;
    // Only the number of failures is compared, not which entries failed.
    size_t failed;
    const char* kept;  // font_update.txt afterwards; nullptr: gone
  };
  // Refused entries are dropped from the list: those leaving the folder, and non-strings such as
  // 5, which is reported as "5". A failure, such as a blocked font folder or an absent staged
  // file, keeps its entry for the next run. An object instead of a list installs, refuses and
  // fails nothing, and stays as written.
  const std::array cases = {
      Case{"all installed",
           R"(["LomaN.ttf","sub/LomaB.ttf"])",
           {"LomaN.ttf", "sub/LomaB.ttf"},
           false,
           {"LomaN.ttf", "sub/LomaB.ttf"},
           {},
           0,
           nullptr},
      Case{"entries leaving the folder are refused and not kept",
           R"(["../x.ttf","/abs.ttf","a//b.ttf","./c.ttf",5,"LomaN.ttf"])",
           {"LomaN.ttf"},
           false,
           {"LomaN.ttf"},
           {"../x.ttf", "/abs.ttf", "a//b.ttf", "./c.ttf", "5"},
           0,
           nullptr},
      Case{"font folder not writable: the list stays",
           R"(["LomaN.ttf"])",
           {"LomaN.ttf"},
           true,
           {},
           {},
           1,
           R"(["LomaN.ttf"])"},
      Case{"the kept list holds only the failure",
           R"(["LomaN.ttf","Missing.ttf"])",
           {"LomaN.ttf"},
           false,
           {"LomaN.ttf"},
           {},
           1,
           R"(["Missing.ttf"])"},
      Case{"an object is no list: ignored and kept",
           R"({"LomaN.ttf":1})",
           {"LomaN.ttf"},
           false,
           {},
           {},
           0,
           R"({"LomaN.ttf":1})"},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case works in its own numbered folder under the sandbox, so a list or font left by one
    // case never feeds the next.
    const fs::path root = dir() / std::to_string(++round);
    const fs::path update = root / "launcher" / "update";
    const fs::path launcher = root / "launcher";
    const fs::path fonts = root / "data" / "fonts";
    fs::create_directories(update);
    // A plain file at the font folder's path makes that folder impossible to create, which gives
    // the single failure of the blocked case.
    if (c.font_folder_blocked) WriteBytes(fonts, "not a folder");
    WriteBytes(update / kFontUpdateList, c.list);
    for (const auto& name : c.staged) WriteBytes(update / name, "font " + name);

    FontUpdateResult result = ApplyFontUpdate(update.string(), launcher.string(), fonts.string());

    EXPECT_EQ(result.installed, c.installed);
    EXPECT_EQ(result.refused, c.refused);
    EXPECT_EQ(result.failed.size(), c.failed);
    // An installed font must land in both the font folder and the launcher folder, with the
    // content its staged file had.
    for (const auto& name : c.installed) {
      EXPECT_EQ(ReadBytes(fonts / name), "font " + name);
      EXPECT_EQ(ReadBytes(launcher / name), "font " + name);
      EXPECT_FALSE(fs::exists(update / name)) << "the staged copy goes once both are in place";
    }
    if (c.kept) {
      Json::Value kept, expected;
      ASSERT_TRUE(base::ReadJsonFile((update / kFontUpdateList).string(), &kept));
      ASSERT_TRUE(base::ParseJson(c.kept, &expected));
      EXPECT_EQ(kept, expected);
      EXPECT_EQ(result.listKept, result.listRead);
    } else {
      // A list with nothing left to retry is deleted, not rewritten empty.
      EXPECT_FALSE(fs::exists(update / kFontUpdateList));
      EXPECT_FALSE(result.listKept);
    }
    // Nothing was written beside the sandbox's three folders.
    EXPECT_FALSE(fs::exists(root / "x.ttf"));
    EXPECT_FALSE(fs::exists(root / "launcher" / "x.ttf"));
    EXPECT_FALSE(fs::exists("/abs.ttf"));
  }
}

TEST_F(FontUpdateTest, KeptListIsRetriedUntilItIsDone) {
  const fs::path update = dir() / "launcher" / "update";
  const fs::path fonts = dir() / "fonts";
  // The font folder starts blocked by a file, so the first run fails and keeps the list.
  WriteBytes(update / kFontUpdateList, R"(["LomaN.ttf"])");
  WriteBytes(update / "LomaN.ttf", "new font");
  WriteBytes(fonts, "blocked");
  EXPECT_TRUE(
      ApplyFontUpdate(update.string(), (dir() / "launcher").string(), fonts.string()).listKept);
  // The second run can install only because the failed first run left both the list and the staged
  // LomaN.ttf in place.
  fs::remove(fonts);
  FontUpdateResult next =
      ApplyFontUpdate(update.string(), (dir() / "launcher").string(), fonts.string());
  EXPECT_EQ(next.installed, std::vector<std::string>{"LomaN.ttf"});
  EXPECT_EQ(ReadBytes(fonts / "LomaN.ttf"), "new font");
  EXPECT_FALSE(fs::exists(update / kFontUpdateList));
}

TEST_F(FontUpdateTest, UninstallRemovesTheFourFontsOnly) {
  const fs::path fonts = dir() / "fonts";
  for (const FontFile& font : kFontFiles) WriteBytes(fonts / std::string(font.fileName), "font");
  // Other.ttf is not in kFontFiles, so it must survive the uninstall.
  WriteBytes(fonts / "Other.ttf", "someone else's");
  // The result is expected empty both here, where every listed font exists, and for the absent
  // folder below.
  EXPECT_TRUE(UninstallFonts(fonts.string()).empty());
  for (const FontFile& font : kFontFiles)
    EXPECT_FALSE(fs::exists(fonts / std::string(font.fileName)));
  EXPECT_TRUE(fs::exists(fonts / "Other.ttf"));
  // A missing folder holds nothing to remove.
  EXPECT_TRUE(UninstallFonts((dir() / "absent").string()).empty());
}

}  // namespace
}  // namespace resources
