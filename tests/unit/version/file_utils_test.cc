/*
 * Tests the version file helpers against real files in a sandbox folder given by dir(). It covers
 * md5 digests read whole or in bounded steps, how digests compare, creating, probing and deleting
 * folders, and the rules for relative names. It also replaces a file by move or by copy onto a
 * separate small volume, including when that volume is full. The small-volume fixture mounts that
 * volume and exposes volume_path_ and volume_->FreeBytes(), which the full-volume test uses to
 * size its filler file.
 */
#include "version/file_utils.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "small_volume_sandbox.h"
#include "test_sandbox.h"

namespace version {
namespace {

namespace fs = std::filesystem;

using FileUtilsTest = testing_support::Sandbox;

// Binary mode writes the bytes unchanged, so digests and sizes match the strings exactly.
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
    // Read in bounded steps (a caller's turns): each step reads at most its share, the steps
    // add up to the file, and the digest is the same.
    for (int64_t share :
         {int64_t{1}, int64_t{7}, int64_t{1000003}, int64_t{1} << 20, int64_t{1} << 30}) {
      // Skips one-byte and seven-byte shares on the 3 MiB input, where they would take millions of
      // turns. The 80-byte input still runs with a share of 1, taking 80 turns.
      if (share < 1000 && c.bytes.size() > 1000) continue;
      SCOPED_TRACE(share);
      FileMd5Steps steps;
      ASSERT_TRUE(steps.Open(path.string()));
      int64_t read = 0;
      int turns = 0;
      // The cap of 4194304 turns stops the loop if Step never reaches finished().
      while (!steps.finished() && turns++ < (1 << 22)) {
        int64_t got = steps.Step(share);
        ASSERT_GE(got, 0);
        EXPECT_LE(got, share);
        read += got;
      }
      EXPECT_EQ(read, static_cast<int64_t>(c.bytes.size()));
      EXPECT_EQ(steps.digest().md5, c.md5);
      EXPECT_EQ(steps.digest().size, read);
      // For example, 3145728 bytes at a share of 1000003 need at least 3 turns.
      EXPECT_GE(turns, static_cast<int>(read / share)) << "no step read more than its share";
    }
  }
  // On a file that failed to open, Step returns -1 and finished() stays false, so a caller looping
  // on finished() must also check what Step returns.
  FileMd5Steps missing;
  EXPECT_FALSE(missing.Open((dir() / "missing").string()));
  EXPECT_EQ(missing.Step(100), -1);
  EXPECT_FALSE(missing.finished());
}

TEST_F(FileUtilsTest, Md5MismatchesAndMissingFiles) {
  fs::path path = dir() / "f.bin";
  WriteBytes(path, "abc");
  // Hex digits compare without regard to case; any other text never matches.
  EXPECT_TRUE(FileMatchesMd5(path.string(), "900150983CD24FB0D6963F7D28E17F72"));
  EXPECT_FALSE(FileMatchesMd5(path.string(), "900150983cd24fb0d6963f7d28e17f73"));
  // An empty digest text never matches.
  EXPECT_FALSE(FileMatchesMd5(path.string(), ""));
  FileDigest digest;
  EXPECT_FALSE(FileMd5((dir() / "missing").string(), &digest));
  EXPECT_FALSE(FileMatchesMd5((dir() / "missing").string(), "d41d8cd98f00b204e9800998ecf8427e"));
}

// An empty path is refused, and a trailing separator is accepted. CreateParentFolders creates the
// folders above a path but not the file itself. IsDirectoryPath is false for files and for an
// empty path. DeleteDirectoryTree removes the whole tree, and calling it again on a missing folder
// must not fail.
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

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The same size and seed always give the same bytes, so a file can be compared with a freshly
// built copy. Different seeds tell old, new and filler bytes apart.
std::string Bytes(size_t size, char seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 31 + (i >> 7));
  return bytes;
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// Replacing a file on another, small volume (a real tmpfs beside the sandbox): no rename
// reaches it from the sandbox, so moves take the copy path, and when it is full the kernel's own
// ENOSPC is what the copy meets.
class ReplaceOnSmallVolumeTest : public testing_support::SmallVolumeSandbox {
 protected:
  void SetUp() override {
    SmallVolumeSandbox::SetUp();
    MountVolume(dir() / "volume");
  }
};

struct ReplaceCase {
  const char* name;
  std::function<bool(const std::string& from, const std::string& to)> replace;
  bool source_goes;
};

// A move removes its source; a copy keeps it.
const ReplaceCase kReplaceCases[] = {
    {"move", MoveFileReplacing, true},
    {"copy", CopyFileReplacing, false},
};

TEST_F(ReplaceOnSmallVolumeTest, ReplacingAcrossVolumesLeavesNoTemporary) {
  for (const auto& c : kReplaceCases) {
    SCOPED_TRACE(c.name);
    const fs::path target = volume_path_ / "Assembly.dll";
    const fs::path source = dir() / "new.dll";
    WriteBytes(target, Bytes(1000, 'o'));
    WriteBytes(source, Bytes(100000, 'n'));
    ASSERT_TRUE(c.replace(source.string(), target.string()));
    EXPECT_EQ(ReadBytes(target), Bytes(100000, 'n'));
    EXPECT_EQ(fs::exists(source), !c.source_goes);
    // Only the target itself may be on the volume afterwards, with no temporary left by the copy
    // path.
    EXPECT_EQ(Names(volume_path_), std::set<std::string>{"Assembly.dll"});
    fs::remove(source);
  }
}

TEST_F(ReplaceOnSmallVolumeTest, AFullVolumeLeavesTheOldFileWholeUntilSpaceIsFreed) {
  for (const auto& c : kReplaceCases) {
    SCOPED_TRACE(c.name);
    const fs::path target = volume_path_ / "Assembly.dll";
    const fs::path filler = volume_path_ / "filler.bin";
    const fs::path source = dir() / "new.dll";
    const std::string old_bytes = Bytes(64 * 1024, 'o');
    const std::string new_bytes = Bytes(200 * 1024, 'n');
    WriteBytes(target, old_bytes);
    WriteBytes(source, new_bytes);
    // Leave less room than the new file needs (the old one could not be overwritten in place
    // either: it is smaller than the new one).
    WriteBytes(filler, Bytes(static_cast<size_t>(volume_->FreeBytes() - 100 * 1024), 'f'));
    ASSERT_LT(volume_->FreeBytes(), static_cast<int64_t>(new_bytes.size()));

    EXPECT_FALSE(c.replace(source.string(), target.string()));
    EXPECT_EQ(ReadBytes(target), old_bytes) << "the old file was touched";
    EXPECT_TRUE(fs::exists(source)) << "a failed move keeps its source";
    EXPECT_EQ(Names(volume_path_), (std::set<std::string>{"Assembly.dll", "filler.bin"}))
        << "a temporary was left behind";

    // Once the filler is gone the same call succeeds, which shows the failed attempt left nothing
    // in the way.
    fs::remove(filler);
    EXPECT_TRUE(c.replace(source.string(), target.string()));
    EXPECT_EQ(ReadBytes(target), new_bytes);
    fs::remove(target);
    fs::remove(source);
  }
}

// A name is accepted only as forward-slash parts that are all non-empty and neither "." nor "..",
// although ".." inside a part is fine. Names are refused with a leading slash, a drive-letter
// colon, a backslash, a trailing slash or an embedded NUL.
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
