// The finisher's steps on real folders: a staged launcher is put in place only when the launcher
// map vouches for it, and the web-engine list moves its files without leaving the folder and
// keeps, for the next hand-over, the files that could not be moved.
#include "app/self_update.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "platform/file.h"
#include "small_volume_sandbox.h"
#include "test_sandbox.h"
#include "version/file_utils.h"

namespace app {
namespace {

namespace fs = std::filesystem;

using SelfUpdateTest = testing_support::Sandbox;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

// Returns the md5 of the file's bytes, or an empty string when FileMd5 fails.
std::string Md5Of(const fs::path& path) {
  version::FileDigest digest;
  return version::FileMd5(path.string(), &digest) ? digest.md5 : "";
}

// Each case runs in its own numbered folder under the sandbox, so no round sees files from an
// earlier one.
TEST_F(SelfUpdateTest, StagedLauncherIsPutInPlaceOnlyWithTheMapsMd5) {
  enum class Map { kNamesStaged, kNamesOther, kNoEntry, kMissing };
  struct Case {
    const char* name;
    bool staged;
    Map map;
    // The result PutStagedLauncherInPlace must return; new_in_place says whether target then holds
    // the staged bytes, staged_left whether the staged file still exists.
    LauncherSwap swap;
    bool new_in_place;
    bool staged_left;
  };
  const std::array cases = {
      Case{"the map's md5", true, Map::kNamesStaged, LauncherSwap::kReplaced, true, false},
      Case{"another md5: dropped", true, Map::kNamesOther, LauncherSwap::kRefused, false, false},
      Case{"no launcher.exe in the map", true, Map::kNoEntry, LauncherSwap::kRefused, false, false},
      Case{"no map", true, Map::kMissing, LauncherSwap::kRefused, false, false},
      Case{"nothing staged", false, Map::kNamesStaged, LauncherSwap::kNothingStaged, false, false},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir() / std::to_string(++round);
    const fs::path target = folder / "launcher.exe";
    const fs::path source = folder / "update" / "launcher.exe";
    const fs::path map_path = folder / "launcher_version_map.txt";
    WriteBytes(target, "old launcher");
    // Creates the update folder even when nothing is staged, so that case differs only by the
    // missing launcher.exe.
    WriteBytes(folder / "update" / "placeholder", "");
    if (c.staged) WriteBytes(source, "new launcher");
    // The map's md5 is computed from md5src, which matches the staged bytes except in kNamesOther,
    // where it hashes different text.
    WriteBytes(folder / "md5src", c.map == Map::kNamesOther ? "something else" : "new launcher");
    Json::Value map;
    map["version"] = "1.0.1";
    if (c.map != Map::kNoEntry) {
      map["list"]["launcher.exe"]["md5"] = Md5Of(folder / "md5src");
      // 12 is the length of "new launcher".
      map["list"]["launcher.exe"]["size"] = 12;
    }
    // Always written, so the kNoEntry map still has a list and lacks only the launcher entry.
    map["list"]["resources.zip"]["md5"] = Md5Of(folder / "md5src");
    map["list"]["resources.zip"]["size"] = 12;
    if (c.map != Map::kMissing) {
      ASSERT_TRUE(base::WriteJsonFile(map_path.string(), map));
    }

    std::string why;
    EXPECT_EQ(PutStagedLauncherInPlace(source.string(), target.string(), map_path.string(), &why),
              c.swap)
        << why;
    // Every outcome, a successful swap included, must explain itself through why.
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(ReadBytes(target), c.new_in_place ? "new launcher" : "old launcher");
    // staged_left is false in every case: a refused launcher is removed, not kept for another try.
    EXPECT_EQ(fs::exists(source), c.staged_left);
    if (c.new_in_place) {
      struct stat st {};
      ASSERT_EQ(::stat(target.c_str(), &st), 0);
      // Checks the owner's execute bit on the file now at target.
      EXPECT_TRUE(st.st_mode & S_IXUSR) << "a launcher from a mirror is marked executable";
    }
  }
}

TEST_F(SelfUpdateTest, WebEngineListMovesItsFilesAndGoes) {
  struct Case {
    const char* name;
    std::string list;
    std::vector<std::string> staged;
    std::vector<std::string> moved;
    std::vector<std::string> refused;
    std::vector<std::string> failed;
    bool list_left;
    const char* never_made = nullptr;  // a folder that must not have been made
  };
  // "cef" followed by 2100 "/a" components: 4203 characters and 2101 path parts.
  std::string deep = "cef";
  for (int i = 0; i < 2100; ++i) deep += "/a";
  // Refused entries are reported as text, so the JSON true appears as "true". A missing file lands
  // in failed while the list is still removed; only the non-array list is left untouched.
  const std::array cases = {
      Case{"into a folder that does not exist yet",
           R"(["cef/locales/ja.pak","cef/lib.so"])",
           {"cef/locales/ja.pak", "cef/lib.so"},
           {"cef/locales/ja.pak", "cef/lib.so"},
           {},
           {},
           false},
      Case{"leaving the folder: refused",
           R"(["../../outside","/etc/x","cef//a",true,"cef/ok"])",
           {"cef/ok"},
           {"cef/ok"},
           {"../../outside", "/etc/x", "cef//a", "true"},
           {},
           false},
      Case{"a missing file fails and is not kept: nothing could ever move it",
           R"(["cef/absent","cef/ok"])",
           {"cef/ok"},
           {"cef/ok"},
           {},
           {"cef/absent"},
           false},
      Case{"not an array: untouched", R"({"cef/ok":1})", {"cef/ok"}, {}, {}, {}, true},
      Case{"an entry thousands of folders deep without its file makes no folder",
           "[\"" + deep + "\"]",
           {},
           {},
           {},
           {deep},
           false,
           "cef/a"},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path launcher = dir() / std::to_string(++round) / "launcher";
    const fs::path update = launcher / "update";
    WriteBytes(update / kWebEngineUpdateList, c.list);
    for (const auto& name : c.staged) WriteBytes(update / name, "web " + name);
    // An installed cef/ok already exists, so moving the staged cef/ok must replace it, not just
    // create new files.
    WriteBytes(launcher / "cef" / "ok", "old");

    // Confined to the launcher folder, as the finisher is: folders are made one by one there,
    // however deep.
    platform::SetWriteRoots([launcher] { return std::vector<std::string>{launcher.string()}; });
    WebEngineUpdateResult result = ApplyWebEngineUpdate(update.string(), launcher.string());
    // Cleared at once, so later rounds and tests write without the confinement.
    platform::SetWriteRoots(nullptr);

    EXPECT_EQ(result.moved, c.moved);
    EXPECT_EQ(result.refused, c.refused);
    EXPECT_EQ(result.failed, c.failed);
    for (const auto& name : c.moved) {
      // A moved file holds its staged text at the same relative path under the launcher folder and
      // is gone from update.
      EXPECT_EQ(ReadBytes(launcher / name), "web " + name);
      EXPECT_FALSE(fs::exists(update / name));
    }
    EXPECT_EQ(fs::exists(update / kWebEngineUpdateList), c.list_left);
    // Where "../../outside" would land if resolved from the update folder.
    EXPECT_FALSE(fs::exists(dir() / std::to_string(round) / "outside"));
    // Only the deep case sets it: with no staged file, not even the entry's first folder may be
    // made.
    if (c.never_made) {
      EXPECT_FALSE(fs::exists(launcher / c.never_made));
    }
  }
}

TEST_F(SelfUpdateTest, StaleTemporariesOfTheLaunchersOwnFilesGoAndNothingElse) {
  struct Row {
    std::string path;  // relative to the launcher folder
    bool removed;
  };
  // This process's id; a temporary carrying it may still be in use.
  const std::string self = std::to_string(::getpid());
  // A removed name is a launcher file followed by ".tmp", digits, an underscore and digits, ending
  // there. Which files count goes by path, not by folder: update/cef_update.txt's temporary goes
  // while update/KELP.exe's stays.
  const std::array<Row, 16> rows = {{
      {"launcher.exe.tmp4242_0", true},
      {"launcher_temp.exe.tmp4242_17", true},
      {"tmp_launcher_version_map.txt.tmp1_2", true},
      {"resources.zip.tmp4242_3", true},
      {"LomaN.ttf.tmp4242_0", true},
      {"save/EnvConfig.json.bak.tmp4242_0", true},
      {"update/cef_update.txt.tmp4242_0", true},
      // Being written by this very process, perhaps now.
      {"launcher.exe.tmp" + self + "_0", false},
      // Not a file of the launcher's, or not a temporary name.
      {"notes.txt.tmp4242_0", false},
      {"launcher.exe.tmp4242_", false},
      {"launcher.exe.tmp_1", false},
      {"launcher.exe.tmp42x_1", false},
      {"launcher.exe.tmp4242_0.part", false},
      {"launcher.exe.bak", false},
      // Below folders that are not looked into.
      {"cef/lib.so.tmp4242_0", false},
      {"update/KELP.exe.tmp4242_0", false},
  }};
  const fs::path folder = dir() / "launcher";
  for (const Row& row : rows) WriteBytes(folder / row.path, "left behind");
  // A folder that carries a temporary's name is not a temporary.
  fs::create_directories(folder / "launcher.exe.tmp4242_9");

  const std::vector<std::string> removed = RemoveStaleTemporaries(folder.string());

  size_t expected = 0;
  for (const Row& row : rows) {
    EXPECT_EQ(fs::exists(folder / row.path), !row.removed) << row.path;
    expected += row.removed ? 1 : 0;
  }
  // The returned list names exactly the removed files, so the folder with a temporary's name is
  // neither removed nor counted.
  EXPECT_EQ(removed.size(), expected);
  EXPECT_TRUE(fs::is_directory(folder / "launcher.exe.tmp4242_9"));
}

// The web-engine folder on a volume of its own (a real tmpfs), so the move crosses devices and
// meets the kernel's own refusals. The launcher map already calls a listed file current, so no
// later update stages it again: a file that cannot be moved must stay staged and listed.
class WebEngineOnSmallVolumeTest : public testing_support::SmallVolumeSandbox {
 protected:
  // The volume sits at launcher/cef/locales, so cef/lib.so moves within one file system while
  // cef/locales/ja.pak must cross onto the volume.
  void SetUp() override {
    SmallVolumeSandbox::SetUp();
    launcher_ = dir() / "launcher";
    update_ = launcher_ / "update";
    MountVolume(launcher_ / "cef" / "locales");
  }
  fs::path launcher_, update_;
};

TEST_F(WebEngineOnSmallVolumeTest, AFileThatCannotBeMovedStaysStagedAndListedForTheNextHandOver) {
  struct Case {
    const char* name;
    // block makes the volume refuse the write before the first apply; unblock lets the second
    // apply through.
    std::function<void(test_fixtures::SmallVolume&, const fs::path& volume)> block;
    std::function<void(test_fixtures::SmallVolume&, const fs::path& volume)> unblock;
  };
  const std::array cases = {
      Case{"read-only volume",
           [](test_fixtures::SmallVolume& v, const fs::path&) { ASSERT_TRUE(v.SetReadOnly(true)); },
           [](test_fixtures::SmallVolume& v, const fs::path&) {
             ASSERT_TRUE(v.SetReadOnly(false));
           }},
      Case{"full volume",
           [](test_fixtures::SmallVolume& v, const fs::path& volume) {
             // Leaves about 100 KiB free, less than the 200 KiB staged ja.pak, so writing it there
             // fails for lack of space.
             WriteBytes(volume / "filler.bin",
                        std::string(static_cast<size_t>(v.FreeBytes() - 100 * 1024), 'f'));
           },
           [](test_fixtures::SmallVolume&, const fs::path& volume) {
             fs::remove(volume / "filler.bin");
           }},
  };
  // The sizes differ, so a partial or unchanged file cannot pass for either one.
  const std::string old_pak(64 * 1024, 'o');
  const std::string new_pak(200 * 1024, 'n');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Restaged every round, because the previous round moved ja.pak and removed the list.
    WriteBytes(update_ / kWebEngineUpdateList, R"(["cef/lib.so","cef/locales/ja.pak"])");
    WriteBytes(update_ / "cef" / "lib.so", "new lib");
    WriteBytes(update_ / "cef" / "locales" / "ja.pak", new_pak);
    // The installed file is reset to the old contents, which the first apply must leave as they
    // are.
    WriteBytes(volume_path_ / "ja.pak", old_pak);
    c.block(*volume_, volume_path_);

    // lib.so moves and ja.pak fails; the list is rewritten to hold only ja.pak, and listKept
    // reports that.
    WebEngineUpdateResult first = ApplyWebEngineUpdate(update_.string(), launcher_.string());
    EXPECT_EQ(first.moved, std::vector<std::string>{"cef/lib.so"});
    EXPECT_EQ(first.failed, std::vector<std::string>{"cef/locales/ja.pak"});
    EXPECT_TRUE(first.listKept);
    EXPECT_EQ(ReadBytes(launcher_ / "cef" / "lib.so"), "new lib");
    EXPECT_EQ(ReadBytes(volume_path_ / "ja.pak"), old_pak) << "the installed file was touched";
    EXPECT_EQ(ReadBytes(update_ / "cef" / "locales" / "ja.pak"), new_pak)
        << "a failed move keeps its staged file";
    Json::Value kept;
    ASSERT_TRUE(base::ReadJsonFile((update_ / kWebEngineUpdateList).string(), &kept));
    EXPECT_EQ(base::ToCompactJson(kept), R"(["cef/locales/ja.pak"])")
        << "only what failed waits: the moved file is gone from the update folder";

    // The next hand-over, once the volume takes writes again, moves it.
    c.unblock(*volume_, volume_path_);
    // Same staged folder, now writable: only ja.pak is left to move, after which the list is
    // removed and listKept is false.
    WebEngineUpdateResult next = ApplyWebEngineUpdate(update_.string(), launcher_.string());
    EXPECT_EQ(next.moved, std::vector<std::string>{"cef/locales/ja.pak"});
    EXPECT_TRUE(next.failed.empty());
    EXPECT_FALSE(next.listKept);
    EXPECT_EQ(ReadBytes(volume_path_ / "ja.pak"), new_pak);
    EXPECT_FALSE(fs::exists(update_ / "cef" / "locales" / "ja.pak"));
    EXPECT_FALSE(fs::exists(update_ / kWebEngineUpdateList));
  }
}

}  // namespace
}  // namespace app
