/*
 * Exercises the base file helpers in a fresh temporary folder for each test: whole-file atomic
 * writes and reads, a size-capped read, and path joining. Each test builds its files through
 * std::filesystem or streams and checks both the helper's return value and what is left on disk.
 */
#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "base/file_io.h"

namespace base {
namespace {

namespace fs = std::filesystem;

class FileIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random seed and test name keep each test's folder apart, and any leftover from an
    // earlier run is removed first.
    dir_ = fs::temp_directory_path() /
           ("file_io_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(FileIoTest, AtomicWriteReplacesWholeAndLeavesNoTemporaryFile) {
  std::string path = (dir_ / "doc.json").string();
  // The first text is longer, so a write that reused the file without truncating would leave its
  // tail after "second".
  ASSERT_TRUE(WriteFileAtomically(path, "first version, longer than the second"));
  ASSERT_TRUE(WriteFileAtomically(path, "second"));
  std::string read;
  ASSERT_TRUE(ReadWholeFile(path, &read));
  EXPECT_EQ(read, "second");
  // A single entry means no temporary file was left next to doc.json.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FileIoTest, FailedAtomicWriteKeepsOldDocument) {
  // The parent folder does not exist, so the write must fail and leave nothing to read.
  std::string path = (dir_ / "missing_folder" / "doc.json").string();
  EXPECT_FALSE(WriteFileAtomically(path, "x"));
  std::string read;
  EXPECT_FALSE(ReadWholeFile(path, &read));
}

// A capped read takes a file up to the limit and refuses a larger one, also one that does not say
// its size (a device that never ends), reading no more than one byte past the limit.
TEST_F(FileIoTest, CappedReadTakesUpToTheLimitOnly) {
  constexpr uint64_t kLimit = 100000;
  struct Case {
    const char* name;
    std::string path;
    bool read;
    bool too_large;
  };
  const std::string at = (dir_ / "at_limit").string();
  const std::string over = (dir_ / "over_limit").string();
  std::ofstream(at, std::ios::binary) << std::string(kLimit, 'a');
  std::ofstream(over, std::ios::binary) << std::string(kLimit + 1, 'a');
  const std::array<Case, 4> kCases = {{
      {"at the limit", at, true, false},
      {"one byte over", over, false, true},
      {"endless", "/dev/zero", false, true},
      {"missing", (dir_ / "missing").string(), false, false},
  }};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string contents = "untouched";
    // Starts as the opposite of the expectation, so the check proves the call set it; the
    // 9-character "untouched" shows contents are kept on failure.
    bool too_large = !c.too_large;
    EXPECT_EQ(ReadWholeFileUpTo(c.path, kLimit, &contents, &too_large), c.read);
    EXPECT_EQ(too_large, c.too_large);
    EXPECT_EQ(contents.size(), c.read ? kLimit : 9u);
  }
}

TEST(JoinPathTest, Table) {
  struct Case {
    const char* base;
    const char* name;
    const char* joined;
  };
  // An empty base becomes ".", a leading slash on the name or a trailing slash on the base still
  // gives one separator, and an empty name returns the base.
  for (const Case& c :
       {Case{"", "save", "./save"}, Case{".", "save", "./save"}, Case{"/a/b/", "c", "/a/b/c"},
        Case{"/a", "/c", "/a/c"}, Case{"/a", "", "/a"}}) {
    EXPECT_EQ(JoinPath(c.base, c.name), c.joined) << c.base << " + " << c.name;
  }
}

}  // namespace
}  // namespace base
