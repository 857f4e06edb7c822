#include "version/file_utils.h"

#include <array>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "test_sandbox.h"

namespace version {
namespace {

namespace fs = std::filesystem;

using FileUtilsTest = testing_support::Sandbox;

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

TEST_F(FileUtilsTest, Md5KnownAnswers) {
  struct Case {
    std::string bytes;
    const char* md5;
  };
  // RFC 1321 test suite, plus a file larger than one read block.
  const std::array cases = {
      Case{"", "d41d8cd98f00b204e9800998ecf8427e"},
      Case{"abc", "900150983cd24fb0d6963f7d28e17f72"},
      Case{"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
           "57edf4a22be3c955ac49da2e2107b67a"},
      Case{std::string(3 << 20, 'a'), "6a11a8872b36343799a15617bea78cef"},
  };
  for (const Case& c : cases) {
    fs::path path = dir() / "f.bin";
    WriteBytes(path, c.bytes);
    FileDigest digest;
    ASSERT_TRUE(FileMd5(path.string(), &digest));
    EXPECT_EQ(digest.md5, c.md5) << c.bytes.size();
    EXPECT_EQ(digest.size, static_cast<int64_t>(c.bytes.size()));
    EXPECT_TRUE(FileMatchesMd5(path.string(), c.md5));
  }
}

TEST_F(FileUtilsTest, Md5MismatchesAndMissingFiles) {
  fs::path path = dir() / "f.bin";
  WriteBytes(path, "abc");
  EXPECT_FALSE(FileMatchesMd5(path.string(), "900150983CD24FB0D6963F7D28E17F72"));
  EXPECT_FALSE(FileMatchesMd5(path.string(), ""));
  FileDigest digest;
  EXPECT_FALSE(FileMd5((dir() / "missing").string(), &digest));
  EXPECT_FALSE(FileMatchesMd5((dir() / "missing").string(), "d41d8cd98f00b204e9800998ecf8427e"));
}

TEST_F(FileUtilsTest, FolderChainTreeAndProbe) {
  EXPECT_FALSE(CreateDirectoryChain(""));
  fs::path deep = dir() / "a" / "b" / "c";
  EXPECT_TRUE(CreateDirectoryChain(deep.string() + "/"));
  EXPECT_TRUE(IsDirectoryPath(deep.string()));
  ASSERT_TRUE(CreateParentFolders((dir() / "x" / "y" / "file").string()));
  EXPECT_TRUE(IsDirectoryPath((dir() / "x" / "y").string()));
  WriteBytes(deep / "file", "data");
  EXPECT_FALSE(IsDirectoryPath((deep / "file").string()));
  DeleteDirectoryTree((dir() / "a").string());
  EXPECT_FALSE(fs::exists(dir() / "a"));
  DeleteDirectoryTree((dir() / "a").string());  // a missing folder is fine
  EXPECT_FALSE(IsDirectoryPath(""));
}

TEST(SafeRelativeNameTest, Table) {
  struct Case {
    std::string_view name;
    bool safe;
  };
  const std::array cases = {
      Case{"KELP.exe", true},
      Case{"Data/Managed/a.dll", true},
      Case{"a..b/..c/d..", true},
      Case{".hidden/x", true},
      Case{"", false},
      Case{"/etc/passwd", false},
      Case{"C:/Windows/x", false},
      Case{"c:x", false},
      Case{"a\\b", false},
      Case{"a//b", false},
      Case{"a/", false},
      Case{"./a", false},
      Case{"a/./b", false},
      Case{"..", false},
      Case{"a/../../b", false},
      Case{"a/..", false},
      Case{std::string_view("a\0b", 3), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeRelativeName(c.name), c.safe) << c.name;
}

}  // namespace
}  // namespace version
