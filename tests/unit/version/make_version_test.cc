/*
 * Checks how version maps are built from a folder tree and how pre-download folders named by
 * version are pruned and checked. Each test runs in a fresh sandbox folder. MakeVersion and
 * MakeDependenceVersion write their map files inside it, and the tests read them back with
 * LoadVersionMap and ReadMapVersion. The pre-download calls work from a list of folder names that
 * they filter in place.
 */
#include "version/make_version.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "test_sandbox.h"
#include "version/predownload_folders.h"

namespace version {
namespace {

namespace fs = std::filesystem;

class MakeVersionTest : public testing_support::Sandbox {
 protected:
  // Writes a file under the sandbox, creating its parent folders first so nested names such as
  // "cef/locales/en.pak" can be written directly.
  void Put(const std::string& name, const std::string& bytes) {
    fs::create_directories((dir() / name).parent_path());
    std::ofstream(dir() / name, std::ios::binary) << bytes;
  }
};

TEST_F(MakeVersionTest, LauncherMapListsKnownFilesAndCefTree) {
  Put("launcher.exe", "abc");
  Put("LomaB.ttf", "");
  Put("cef/locales/en.pak", "abc");
  Put("other.txt", "not listed");
  Put("dependence/x/y.dll", "d");
  ASSERT_TRUE(MakeVersion(dir().string(), ""));
  VersionMap map;
  ASSERT_TRUE(LoadVersionMap(Path(kLauncherVersionMapFile), &map, nullptr));
  // Only launcher.exe, LomaB.ttf and the cef tree are listed, while other.txt and the dependence
  // tree are left out; both files holding "abc" share one digest and a size of 3, and the empty
  // font has size 0.
  const VersionMap expected = {
      {"LomaB.ttf", {"d41d8cd98f00b204e9800998ecf8427e", 0}},
      {"cef/locales/en.pak", {"900150983cd24fb0d6963f7d28e17f72", 3}},
      {"launcher.exe", {"900150983cd24fb0d6963f7d28e17f72", 3}},
  };
  EXPECT_EQ(map, expected);
  EXPECT_EQ(ReadMapVersion(Path(kLauncherVersionMapFile), ""), "1.0.0");

  // The dependence map lists only the dependence tree and records the version text exactly as
  // given.
  ASSERT_TRUE(MakeDependenceVersion(dir().string(), "2_0_1"));
  ASSERT_TRUE(LoadVersionMap(Path(kDependenceVersionMapFile), &map, nullptr));
  EXPECT_EQ(map, (VersionMap{{"dependence/x/y.dll", {"8277e0910d750195b448797616e091ad", 1}}}));
  EXPECT_EQ(ReadMapVersion(Path(kDependenceVersionMapFile), ""), "2_0_1");
}

TEST_F(MakeVersionTest, PrunePreDownloadFolders) {
  for (const char* name : {"1_0_0", "1_0_2", "2_0_0", "junk"}) Put(std::string(name) + "/f", "x");
  std::vector<std::string> names;
  EXPECT_EQ(PrunePreDownloadFolders(dir().string(), "1_0_1", &names), 0);
  names = {"2_0_0", "1_0_0", "junk", "1_0_2", "1_0_1"};
  EXPECT_EQ(PrunePreDownloadFolders(dir().string(), "", &names), -1);
  EXPECT_EQ(PrunePreDownloadFolders(dir().string(), "1_0", &names), -2);
  EXPECT_EQ(names.size(), 5u);
  // 1_0_2 is (1, 2, 0) and 1_0_1 is (1, 1, 0): the third number decides.
  EXPECT_EQ(PrunePreDownloadFolders(dir().string(), "1_0_1", &names), 2);
  // Only names above 1_0_1 stay, in their first order; 1_0_1 itself and junk leave the list, the
  // 1_0_0 folder is deleted from disk, and the junk folder stays on disk.
  EXPECT_EQ(names, (std::vector<std::string>{"2_0_0", "1_0_2"}));
  EXPECT_FALSE(fs::exists(dir() / "1_0_0"));
  EXPECT_TRUE(fs::exists(dir() / "junk"));
  EXPECT_TRUE(fs::exists(dir() / "2_0_0"));
}

TEST_F(MakeVersionTest, CheckPreDownloadFolder) {
  VersionMap map;
  std::vector<std::string> names = {"1_0_2"};
  EXPECT_EQ(CheckPreDownloadFolder(dir().string(), "", names, &map), -1);
  EXPECT_EQ(CheckPreDownloadFolder(dir().string(), "1_0_3", names, &map), 1);
  EXPECT_EQ(CheckPreDownloadFolder(dir().string(), "1_0_2", names, &map), 1);  // no map yet
  EXPECT_FALSE(HasPreDownloadMap(dir().string(), "1_0_2"));
  Put("1_0_2/tmp_predownload_version_map.txt", "{}");
  EXPECT_TRUE(HasPreDownloadMap(dir().string(), "1_0_2"));
  EXPECT_FALSE(HasPreDownloadMap(dir().string(), "../1_0_2"));
  Put("1_0_2/predownload_version_map.txt",
      R"({"a":{"md5":"m","size":1},"version":{"md5":"1_0_1"}})");
  EXPECT_EQ(CheckPreDownloadFolder(dir().string(), "1_0_2", names, &map), 1);
  Put("1_0_2/predownload_version_map.txt",
      R"({"a":{"md5":"m","size":1},"version":{"md5":"1_0_2"}})");
  // A map whose version entry names the folder's own version passes, and both of its entries load,
  // the version entry included.
  EXPECT_EQ(CheckPreDownloadFolder(dir().string(), "1_0_2", names, &map), 0);
  EXPECT_EQ(map.size(), 2u);
}

}  // namespace
}  // namespace version
