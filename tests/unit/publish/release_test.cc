#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "base/json.h"
#include "release.h"
#include "test_sandbox.h"
#include "version/file_utils.h"
#include "version/patch_apply.h"
#include "version/version_map.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

class ReleaseTest : public testing_support::Sandbox {
 protected:
  void Put(const std::string& name, const std::string& bytes) {
    fs::create_directories((dir() / name).parent_path());
    std::ofstream(dir() / name, std::ios::binary) << bytes;
  }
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
  for (const auto& [name, entry] : map) {
    EXPECT_TRUE(version::FileMatchesMd5(Path("mirror/" + name), entry.md5)) << name;
  }
  // KELP.exe changed, so the launcher's probe finds KELP.exe.patch; the two-byte file costs
  // more as a patch than whole and is left out.
  version::VersionMap patches;
  ASSERT_TRUE(
      version::LoadVersionMap(Path("mirror/patchs/1_0_0/patch_list.txt"), &patches, nullptr));
  ASSERT_EQ(patches.size(), 1u);
  ASSERT_TRUE(patches.count("KELP.exe"));
  const std::string patch = Path("mirror/patchs/1_0_0/KELP.exe.patch");
  EXPECT_TRUE(version::FileMatchesMd5(patch, patches["KELP.exe"].md5));
  EXPECT_EQ(static_cast<int64_t>(fs::file_size(patch)), patches["KELP.exe"].size);
  int detail = 0;
  ASSERT_EQ(version::ApplyPatchStreaming(Path("old/KELP.exe"), Path("rebuilt"), patch, &detail), 0);
  EXPECT_TRUE(version::FileMatchesMd5(Path("rebuilt"), map["KELP.exe"].md5));

  Json::Value gate;
  ASSERT_TRUE(base::ReadJsonFile(Path("mirror/gate/KEY1"), &gate));
  EXPECT_EQ(gate["DlcAddr"][0].asString(), "https://127.0.0.1:8443/game/");
  Json::Value others;
  ASSERT_TRUE(base::ParseJson(gate["Others"].asString(), &others));
  EXPECT_EQ(others["DlcAddr"][0].asString(), "https://127.0.0.1:8443/game/");
  EXPECT_EQ(others["PatchOption"].asInt(), 2);
}

TEST_F(ReleaseTest, RefusalsLeaveNoOutput) {
  Put("old/KELP.exe", "a");
  Put("new/KELP.exe", "b");
  Put("new/x.bin", "b");
  ReleaseOptions options = Options();
  options.suffix = "patch";  // KELP.exe's patch is larger than the file, so none exists
  std::string error;
  EXPECT_FALSE(BuildRelease(options, &error));
  EXPECT_NE(error.find("KELP.exe.patch"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(dir() / "mirror"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 2);

  options.suffix = "auto";
  ASSERT_TRUE(BuildRelease(options, &error)) << error;
  EXPECT_TRUE(fs::exists(dir() / "mirror/patchs/1_0_0/patch_list.txt"));
  EXPECT_FALSE(BuildRelease(options, &error));  // the output exists already
}

}  // namespace
}  // namespace publish
