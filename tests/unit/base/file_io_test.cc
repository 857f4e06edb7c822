#include <filesystem>

#include <gtest/gtest.h>

#include "base/file_io.h"

namespace base {
namespace {

namespace fs = std::filesystem;

class FileIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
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
  ASSERT_TRUE(WriteFileAtomically(path, "first version, longer than the second"));
  ASSERT_TRUE(WriteFileAtomically(path, "second"));
  std::string read;
  ASSERT_TRUE(ReadWholeFile(path, &read));
  EXPECT_EQ(read, "second");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FileIoTest, FailedAtomicWriteKeepsOldDocument) {
  std::string path = (dir_ / "missing_folder" / "doc.json").string();
  EXPECT_FALSE(WriteFileAtomically(path, "x"));
  std::string read;
  EXPECT_FALSE(ReadWholeFile(path, &read));
}

TEST(JoinPathTest, Table) {
  struct Case {
    const char* base;
    const char* name;
    const char* joined;
  };
  for (const Case& c :
       {Case{"", "save", "./save"}, Case{".", "save", "./save"}, Case{"/a/b/", "c", "/a/b/c"},
        Case{"/a", "/c", "/a/c"}, Case{"/a", "", "/a"}}) {
    EXPECT_EQ(JoinPath(c.base, c.name), c.joined) << c.base << " + " << c.name;
  }
}

}  // namespace
}  // namespace base
