/*
 * Builds release trees with BuildRelease from an old and a new folder in the sandbox, then reads
 * them back the way the launcher does. It checks the version map, the patch list, the patches
 * (applied to rebuild files), the gate answer and the pre-download answer. It also checks that
 * refused or failed builds write nothing, and that CheckReleaseTree rejects trees damaged after
 * building. Every test writes its inputs under dir() with Put and starts from the options that
 * Options returns.
 */
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "base/json.h"
#include "flow/gate_protocol.h"
#include "release.h"
#include "release_check.h"
#include "test_sandbox.h"
#include "version/file_utils.h"
#include "version/make_version.h"
#include "version/patch_apply.h"
#include "version/version_map.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

// The same seed always gives the same bytes, so a case can build identical or edited copies of one
// file; each engine draw is cut to one char.
std::string Noise(size_t n, uint32_t seed) {
  std::mt19937 engine(seed);
  std::string bytes(n, '\0');
  for (char& b : bytes) b = static_cast<char>(engine());
  return bytes;
}

class ReleaseTest : public testing_support::Sandbox {
 protected:
  // Parent folders are created first, so nested names such as "old/Data/a.bin" can be written
  // directly.
  void Put(const std::string& name, const std::string& bytes) {
    fs::create_directories((dir() / name).parent_path());
    std::ofstream(dir() / name, std::ios::binary) << bytes;
  }
  // Describes a release from 1_0_0 in "old" to 1_0_1 in "new", written to "mirror"; the gate key
  // names the answer file, mirror/gate/KEY1.
  ReleaseOptions Options() {
    ReleaseOptions options;
    options.old_folder = Path("old");
    options.old_version = "1_0_0";
    options.new_folder = Path("new");
    options.new_version = "1_0_1";
    options.out_folder = Path("mirror");
    options.resource_urls = {"https://127.0.0.1:8443/game/"};
    options.gate_key = "KEY1";
    return options;
  }
};

TEST_F(ReleaseTest, MirrorTreeHoldsFilesMapPatchesAndGateAnswer) {
  std::string big(20000, '\0');
  // A fixed formula gives varied, non-constant content, so the one-bit change at offset 100 yields
  // a patch much smaller than the 20000-byte file.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
  std::string big_new = big;
  big_new[100] ^= 1;
  Put("old/KELP.exe", big);
  Put("old/Data/a.bin", "same");
  Put("old/gone.txt", "x");
  Put("old/tiny.txt", "ab");
  Put("new/KELP.exe", big_new);
  Put("new/Data/a.bin", "same");
  Put("new/tiny.txt", "ac");
  Put("new/added.txt", "new");
  std::string error;
  ASSERT_TRUE(BuildRelease(Options(), &error)) << error;

  version::VersionMap map;
  ASSERT_TRUE(version::LoadVersionMap(Path("mirror/version_map.txt"), &map, nullptr));
  EXPECT_EQ(map.size(), 4u);
  EXPECT_EQ(version::ReadMapVersion(Path("mirror/version_map.txt"), ""), "1_0_1");
  // Each listed file is copied into the mirror under its relative name, with the md5 the map
  // records.
  for (const auto& [name, entry] : map) {
    EXPECT_TRUE(version::FileMatchesMd5(Path("mirror/" + name), entry.md5)) << name;
  }
  // KELP.exe changed, so the launcher's probe finds KELP.exe.patch; the two-byte file costs
  // more as a patch than whole and is left out.
  version::VersionMap patches;
  // Patches for an installed release live under patchs/<old_version>/, with their own list in the
  // version map format.
  ASSERT_TRUE(
      version::LoadVersionMap(Path("mirror/patchs/1_0_0/patch_list.txt"), &patches, nullptr));
  ASSERT_EQ(patches.size(), 1u);
  ASSERT_TRUE(patches.count("KELP.exe"));
  const std::string patch = Path("mirror/patchs/1_0_0/KELP.exe.patch");
  EXPECT_TRUE(version::FileMatchesMd5(patch, patches["KELP.exe"].md5));
  // The list records the patch's own size as well as its md5.
  EXPECT_EQ(static_cast<int64_t>(fs::file_size(patch)), patches["KELP.exe"].size);
  int detail = 0;
  // Applying the patch to the old KELP.exe must reproduce the md5 the map gives for the new one.
  ASSERT_EQ(version::ApplyPatchStreaming(Path("old/KELP.exe"), Path("rebuilt"), patch, &detail), 0);
  EXPECT_TRUE(version::FileMatchesMd5(Path("rebuilt"), map["KELP.exe"].md5));

  Json::Value gate;
  ASSERT_TRUE(base::ReadJsonFile(Path("mirror/gate/KEY1"), &gate));
  EXPECT_EQ(gate["DlcAddr"][0].asString(), "https://127.0.0.1:8443/game/");
  Json::Value others;
  // Others is a JSON document stored as a string inside the gate answer, so it is parsed a second
  // time.
  ASSERT_TRUE(base::ParseJson(gate["Others"].asString(), &others));
  EXPECT_EQ(others["DlcAddr"][0].asString(), "https://127.0.0.1:8443/game/");
  EXPECT_EQ(others["PatchOption"].asInt(), 2);
}

TEST_F(ReleaseTest, PreDownloadAddressesReachBothAnswersAsTheLauncherReadsThem) {
  Put("old/KELP.exe", "a");
  Put("new/KELP.exe", "b");
  ReleaseOptions options = Options();
  options.pre_download_urls = {"https://127.0.0.1:8443/next/", "https://mirror2/next/"};
  std::string error;
  ASSERT_TRUE(BuildRelease(options, &error)) << error;
  std::string gate, pre_download;
  ASSERT_TRUE(base::ReadWholeFile(Path("mirror/gate/KEY1"), &gate));
  ASSERT_TRUE(base::ReadWholeFile(Path("mirror/gate/pre_download"), &pre_download));
  std::vector<std::string> dlc, from_gate, from_answer;
  // The addresses must come back in the given order, both from the gate answer and from the
  // separate pre_download answer.
  ASSERT_TRUE(flow::ParseDlcAddr(gate, &dlc, &from_gate, &error, true)) << error;
  ASSERT_TRUE(flow::ParsePreDownloadAnswer(pre_download, &from_answer));
  EXPECT_EQ(from_gate, options.pre_download_urls);
  EXPECT_EQ(from_answer, options.pre_download_urls);

  // Without the option neither the member nor the answer exists.
  options.pre_download_urls.clear();
  // A fresh output folder is needed because BuildRelease refuses one that already exists.
  options.out_folder = Path("mirror2");
  ASSERT_TRUE(BuildRelease(options, &error)) << error;
  EXPECT_FALSE(fs::exists(dir() / "mirror2/gate/pre_download"));
  ASSERT_TRUE(base::ReadWholeFile(Path("mirror2/gate/KEY1"), &gate));
  from_gate.clear();
  ASSERT_TRUE(flow::ParseDlcAddr(gate, &dlc, &from_gate, &error, true)) << error;
  EXPECT_TRUE(from_gate.empty());
}

TEST_F(ReleaseTest, RefusalsLeaveNoOutput) {
  Put("old/KELP.exe", "b");
  Put("new/KELP.exe", "b");
  Put("new/x.bin", "b");
  ReleaseOptions options = Options();
  options.suffix = "patch";  // KELP.exe does not change, so no KELP.exe.patch can exist
  std::string error;
  EXPECT_FALSE(BuildRelease(options, &error));
  EXPECT_NE(error.find("KELP.exe.patch"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(dir() / "mirror"));
  // Only the "old" and "new" input folders remain; the refusal created nothing beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 2);

  options.suffix = "auto";
  ASSERT_TRUE(BuildRelease(options, &error)) << error;
  EXPECT_TRUE(fs::exists(dir() / "mirror/patchs/1_0_0/patch_list.txt"));
  // The first build succeeded, so the same out_folder now exists and is refused.
  EXPECT_FALSE(BuildRelease(options, &error));  // the output exists already
}

// The launcher probes patchs/<installed>/KELP.exe.patch once and asks for every patch with the
// suffix the answer implies; each tree must serve every listed patch under that name, also when
// KELP.exe changes so completely that its patch is dropped.
TEST_F(ReleaseTest, ProbeFindsEveryListedPatch) {
  const std::string kelp = Noise(6000, 1);
  std::string kelp_edited = kelp;
  kelp_edited[10] ^= 1;
  const std::string level = Noise(20000, 3);
  std::string level_edited = level;
  level_edited[5000] ^= 1;
  struct Case {
    const char* name;
    const char* old_kelp;  // nullptr: not in the old release
    std::string new_kelp;
    const char* suffix;
    const char* probed;  // nullptr: refused
    bool kelp_listed;
  };
  // Replaced or unchanged KELP.exe gets no patch, so "auto" serves .ztdiff; with "patch" a
  // replaced KELP.exe still leaves a KELP.exe.patch to probe, but an unchanged one cannot, so
  // same_patch is refused. A one-bit edit lists KELP.exe, and "auto" then serves .patch.
  const std::array<Case, 7> cases = {{
      {"replaced_auto", "kelp", Noise(6000, 2), "auto", "ztdiff", false},
      {"replaced_patch", "kelp", Noise(6000, 2), "patch", "patch", false},
      {"edited_auto", "kelp", kelp_edited, "auto", "patch", true},
      {"edited_ztdiff", "kelp", kelp_edited, "ztdiff", "ztdiff", true},
      {"same_auto", "kelp", kelp, "auto", "ztdiff", false},
      {"same_patch", "kelp", kelp, "patch", nullptr, false},
      {"added_auto", nullptr, kelp, "auto", "ztdiff", false},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = c.name;
    // The old copy is always the unedited kelp; old_kelp only says whether it exists.
    if (c.old_kelp) Put(root + "/old/KELP.exe", kelp);
    Put(root + "/old/Data/level.bin", level);
    Put(root + "/new/KELP.exe", c.new_kelp);
    Put(root + "/new/Data/level.bin", level_edited);
    ReleaseOptions options = Options();
    options.old_folder = Path(root + "/old");
    options.new_folder = Path(root + "/new");
    options.out_folder = Path(root + "/mirror");
    options.suffix = c.suffix;
    std::string error;
    // A refused case must also leave no output folder.
    if (!c.probed) {
      EXPECT_FALSE(BuildRelease(options, &error));
      EXPECT_FALSE(fs::exists(options.out_folder));
      continue;
    }
    ASSERT_TRUE(BuildRelease(options, &error)) << error;
    const std::string folder = options.out_folder + "/patchs/1_0_0/";
    // The launcher's probe is reproduced here: the suffix is .patch if KELP.exe.patch exists,
    // otherwise .ztdiff.
    const std::string probed = fs::exists(folder + "KELP.exe.patch") ? "patch" : "ztdiff";
    EXPECT_EQ(probed, c.probed);
    version::VersionMap patches, map;
    ASSERT_TRUE(version::LoadVersionMap(folder + "patch_list.txt", &patches, nullptr));
    ASSERT_TRUE(version::LoadVersionMap(options.out_folder + "/version_map.txt", &map, nullptr));
    // Leaves only file entries for the loop below.
    patches.erase("version");
    EXPECT_TRUE(patches.count("Data/level.bin"));
    EXPECT_EQ(patches.count("KELP.exe"), c.kelp_listed ? 1u : 0u);
    for (const auto& [name, entry] : patches) {
      // Each listed patch must exist under the probed suffix with the md5 the list gives, and
      // rebuild the file named in the new map.
      const std::string patch = folder + name + "." + probed;
      ASSERT_TRUE(version::FileMatchesMd5(patch, entry.md5)) << patch;
      int detail = 0;
      const std::string rebuilt = Path(root + "/rebuilt");
      ASSERT_EQ(
          version::ApplyPatchStreaming(options.old_folder + "/" + name, rebuilt, patch, &detail), 0)
          << patch;
      EXPECT_TRUE(version::FileMatchesMd5(rebuilt, map[name].md5)) << name;
    }
  }
}

// The check that runs before a tree is put into place refuses every tree a launcher would meet
// with a failure.
TEST_F(ReleaseTest, CheckRefusesTreesTheLauncherCannotUse) {
  const std::string kelp = Noise(6000, 1);
  std::string kelp_edited = kelp;
  kelp_edited[10] ^= 1;
  Put("old/KELP.exe", kelp);
  Put("old/Data/level.bin", Noise(20000, 3));
  Put("new/KELP.exe", kelp_edited);
  Put("new/Data/level.bin", Noise(20000, 3) + "more");
  Put("new/readme.txt", "hello");
  TreeExpectation expect;
  version::AddFolderToMap(Path("new"), "", &expect.files);
  expect.new_version = "1_0_1";
  expect.old_version = "1_0_0";
  expect.flat = true;

  // Both paths are relative to a tree's root and are appended to out_folder by the damage
  // functions.
  const std::string map_path = "/version_map.txt";
  const std::string list_path = "/patchs/1_0_0/patch_list.txt";
  // Reloads a map without its version entry, applies the edit and writes it back; only
  // other_release passes a version other than 1_0_1.
  auto rewrite = [](const std::string& path, const std::function<void(version::VersionMap*)>& edit,
                    const std::string& version = "1_0_1") {
    version::VersionMap map;
    ASSERT_TRUE(version::LoadVersionMap(path, &map, nullptr));
    map.erase("version");
    edit(&map);
    ASSERT_TRUE(version::WriteVersionMap(path, map, version, true));
  };
  struct Case {
    const char* name;
    std::function<void(const std::string& tree)> damage;
    const char* message;
  };
  // Each case damages a freshly built tree; message is a substring expected in the check's error,
  // and nullptr means the tree must pass.
  const std::vector<Case> cases = {
      {"intact", [](const std::string&) {}, nullptr},
      {"map_not_json",
       [&](const std::string& tree) { base::WriteFileAtomically(tree + map_path, "{\"list\":"); },
       "does not parse"},
      {"other_release",
       [&](const std::string& tree) {
         // Entries are kept unchanged, so only the release name in the map differs.
         rewrite(
             tree + map_path, [](version::VersionMap*) {}, "1_0_2");
       },
       "names release"},
      {"file_changed",
       [&](const std::string& tree) { std::ofstream(tree + "/readme.txt", std::ios::app) << "!"; },
       "readme.txt does not match"},
      {"file_missing", [&](const std::string& tree) { fs::remove(tree + "/readme.txt"); },
       "no such file"},
      {"file_unlisted",
       [&](const std::string& tree) {
         rewrite(tree + map_path, [](version::VersionMap* map) { map->erase("readme.txt"); });
       },
       "would not install readme.txt"},
      {"unsafe_name",
       [&](const std::string& tree) {
         // A name reaching outside the tree must be refused even though its entry is otherwise
         // empty.
         rewrite(tree + map_path, [](version::VersionMap* map) { (*map)["../x"] = {"", 0}; });
       },
       "refuses: ../x"},
      {"patch_missing",
       [&](const std::string& tree) { fs::remove(tree + "/patchs/1_0_0/Data/level.bin.patch"); },
       "level.bin.patch is listed"},
      {"probe_target_missing",
       [&](const std::string& tree) { fs::remove(tree + "/patchs/1_0_0/KELP.exe.patch"); },
       "asks for .ztdiff patches"},
      {"patch_list_not_json",
       [&](const std::string& tree) { base::WriteFileAtomically(tree + list_path, "[1,"); },
       "patch_list.txt does not parse"},
      {"patch_for_unknown_file",
       [&](const std::string& tree) {
         rewrite(tree + list_path, [](version::VersionMap* map) { (*map)["gone.bin"] = {}; });
       },
       "gone.bin, which the release does not hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReleaseOptions options = Options();
    // Each case needs its own folder, since a build into an existing output is refused.
    options.out_folder = Path(std::string("mirror_") + c.name);
    // Built flat to match expect.flat, so the expectation and the tree agree before damage.
    options.flat = true;
    std::string error;
    ASSERT_TRUE(BuildRelease(options, &error)) << error;
    c.damage(options.out_folder);
    error.clear();
    // The check must succeed exactly when no message is expected.
    EXPECT_EQ(CheckReleaseTree(options.out_folder, expect, &error), c.message == nullptr) << error;
    if (c.message) {
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
  }
}

// A new release holding a name the tree uses itself would publish a map that does not describe
// its files; the check catches it and nothing is written.
TEST_F(ReleaseTest, FailedCheckLeavesNoTree) {
  struct Case {
    const char* file;
    const char* message;
  };
  const std::array<Case, 2> cases = {{
      {"version_map.txt", "version_map.txt does not match"},
      {"version", "would not install version"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The new folder is rebuilt for each case, so it holds only KELP.exe and that case's clashing
    // name.
    fs::remove_all(dir() / "new");
    Put("new/KELP.exe", "game");
    Put(std::string("new/") + c.file, "a file of the release");
    ReleaseOptions options = Options();
    // With no old release there are no patches; the clash with the tree's own names alone must
    // fail the build.
    options.old_folder.clear();
    options.old_version.clear();
    options.flat = true;
    std::string error;
    EXPECT_FALSE(BuildRelease(options, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // Only the "new" folder remains: neither the mirror nor anything else was written.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 1);
  }
}

}  // namespace
}  // namespace publish
