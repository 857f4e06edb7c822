/*
 * Checks that the recursive listing drops every file under a folder whose name is in the skip
 * list, at any depth. A folder whose name only begins with a skipped name, such as exception2, is
 * still listed. It also checks that hashing the listing with four workers gives the same digests,
 * sizes and missing entries as hashing it with one, and that progress counts rise to the number of
 * files.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "flow/folder_hash.h"
#include "platform/platform.h"

namespace flow {
namespace {

namespace fs = std::filesystem;

TEST(FolderHashTest, ListingSkipsNamedFoldersAtAnyDepthAndHashingMatchesSingleThreaded) {
  // The process ID in the folder name keeps test runs that happen at the same time from sharing
  // files.
  fs::path root =
      fs::temp_directory_path() / ("folder_hash_test_" + std::to_string(platform::ProcessId()));
  fs::remove_all(root);
  for (const char* dir : {"a/b", "save", "a/update", "a/c/cef_temp", "exception2"})
    fs::create_directories(root / dir);
  std::vector<std::string> expected_names = {"top.bin", "a/one.bin", "a/b/two.bin",
                                             "exception2/kept.bin"};
  for (const char* skipped : {"save/x", "a/update/y", "a/c/cef_temp/z"})
    std::ofstream(root / skipped) << "skipped";
  int n = 0;
  for (const auto& name : expected_names) {
    ++n;
    // Sizes are 8919, 16838, 24757 and 32676 bytes, filled with 'b' to 'e', so no two files hash
    // alike.
    std::ofstream(root / name) << std::string(1000 + 7919 * n, static_cast<char>('a' + n));
  }

  std::vector<std::string> files;
  ListFilesRecursively(root.string(), {"save", "update", "exception", "cef_temp"}, &files);
  std::vector<std::string> names;
  // The root and its separator are stripped, so names compare as relative paths.
  for (const auto& f : files) names.push_back(f.substr(root.string().size() + 1));
  std::sort(names.begin(), names.end());
  std::sort(expected_names.begin(), expected_names.end());
  EXPECT_EQ(names, expected_names);

  // This path is added after the listing and never created, so it is the last index.
  files.push_back((root / "vanished.bin").string());
  std::vector<size_t> progress;
  auto parallel = HashFiles(
      files, [&](size_t done) { progress.push_back(done); }, 4);
  auto single = HashFiles(files, nullptr, 1);
  ASSERT_EQ(parallel.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    ASSERT_EQ(parallel[i].has_value(), single[i].has_value()) << files[i];
    if (parallel[i]) {
      EXPECT_EQ(parallel[i]->md5, single[i]->md5);
      EXPECT_EQ(parallel[i]->size, single[i]->size);
    }
  }
  EXPECT_FALSE(parallel.back().has_value()) << "a vanished file is left out";
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), files.size());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  fs::remove_all(root);
}

}  // namespace
}  // namespace flow
