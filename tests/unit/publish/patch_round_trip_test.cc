#include <array>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "block_diff.h"
#include "patch_diff.h"
#include "test_sandbox.h"
#include "version/patch_apply.h"

namespace publish {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Random(size_t n, uint32_t seed) {
  std::mt19937 engine(seed);
  Bytes bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(engine());
  return bytes;
}

// A new version made by the kinds of edits releases have: changed runs, insertions, deletions
// and a block moved elsewhere.
Bytes Edited(Bytes bytes, uint32_t seed) {
  std::mt19937 engine(seed);
  auto at = [&](size_t limit) { return limit ? engine() % limit : 0; };
  for (int i = 0; i < 20 && !bytes.empty(); ++i) bytes[at(bytes.size())] ^= 0x5a;
  for (int i = 0; i < 5; ++i) {
    Bytes insert = Random(1 + at(300), engine());
    bytes.insert(bytes.begin() + at(bytes.size() + 1), insert.begin(), insert.end());
  }
  for (int i = 0; i < 5 && bytes.size() > 400; ++i) {
    size_t from = at(bytes.size() - 200);
    bytes.erase(bytes.begin() + from, bytes.begin() + from + at(200));
  }
  if (bytes.size() > 4000) {
    Bytes block(bytes.begin(), bytes.begin() + 1000);
    bytes.erase(bytes.begin(), bytes.begin() + 1000);
    bytes.insert(bytes.end() - 500, block.begin(), block.end());
  }
  return bytes;
}

class PatchRoundTripTest : public testing_support::Sandbox {
 protected:
  void Write(const std::string& name, const Bytes& bytes) {
    std::ofstream(dir() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  Bytes Read(const std::string& name) {
    std::string text;
    EXPECT_TRUE(base::ReadWholeFile(Path(name), &text));
    return Bytes(text.begin(), text.end());
  }
};

TEST_F(PatchRoundTripTest, KnownPairsThroughBothAppliers) {
  struct Case {
    const char* what;
    Bytes old_bytes;
    Bytes new_bytes;
  };
  const Bytes base = Random(200000, 7);
  const std::string text(5000, 'a');
  const std::array cases = {
      Case{"release edits", base, Edited(base, 1)},
      Case{"identical", base, base},
      Case{"empty old", {}, Random(1000, 3)},
      Case{"empty new", base, {}},
      Case{"both empty", {}, {}},
      Case{"unrelated", Random(5000, 4), Random(7000, 5)},
      Case{"repetitive text", Bytes(text.begin(), text.end()),
           Edited(Bytes(text.begin(), text.end()), 2)},
  };
  for (const Case& c : cases) {
    Write("old", c.old_bytes);
    Write("new", c.new_bytes);
    std::string error;
    ASSERT_TRUE(DiffFiles(Path("old"), Path("new"), Path("patch"), 9, &error)) << c.what << error;
    int detail = 1;
    ASSERT_EQ(version::ApplyPatchStreaming(Path("old"), Path("out_stream"), Path("patch"), &detail),
              0)
        << c.what << " detail " << detail;
    EXPECT_EQ(Read("out_stream"), c.new_bytes) << c.what;
    ASSERT_EQ(version::ApplyPatchInMemory(Path("old"), Path("out_memory"), Path("patch")), 0)
        << c.what;
    EXPECT_EQ(Read("out_memory"), c.new_bytes) << c.what;
  }
}

TEST_F(PatchRoundTripTest, SmallEditsMakeSmallPatches) {
  const Bytes old_bytes = Random(1 << 20, 11);
  PatchBlocks blocks;
  DiffBytes(old_bytes, Edited(old_bytes, 12), &blocks);
  // The edits add at most 1500 new bytes; everything else is found in the old file.
  EXPECT_LT(blocks.extra.size(), 2000u);
  Write("old", old_bytes);
  std::string error;
  ASSERT_TRUE(WritePatchFile(blocks, Path("patch"), 9, &error)) << error;
  EXPECT_LT(Read("patch").size(), 8000u);
}

// A packed archive as releases change it: stretches of zeros and of data, entries rewritten in
// place, one inserted, one removed, one moved, a byte changed here and there, a tail appended.
Bytes ArchiveLike(uint32_t seed) {
  Bytes bytes(4 << 20, 0);
  for (size_t at = 0; at + 300000 <= bytes.size(); at += 700000) {
    Bytes entry = Random(300000, seed++);
    std::copy(entry.begin(), entry.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return bytes;
}
Bytes NextArchive(Bytes bytes) {
  Bytes rewritten = Random(20000, 91);
  std::copy(rewritten.begin(), rewritten.end(), bytes.begin() + 710000);
  Bytes inserted = Random(5000, 92);
  bytes.insert(bytes.begin() + 1500000, inserted.begin(), inserted.end());
  bytes.erase(bytes.begin() + 2200000, bytes.begin() + 2230000);
  Bytes moved(bytes.begin() + 2900000, bytes.begin() + 2950000);
  bytes.erase(bytes.begin() + 2900000, bytes.begin() + 2950000);
  bytes.insert(bytes.begin() + 100000, moved.begin(), moved.end());
  for (size_t at = 123457; at < bytes.size(); at += 333333) bytes[at] ^= 0x40;
  Bytes tail = Random(3000, 93);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// Files of 2 GiB and more are matched by blocks; the matcher works on any size, so it is tested
// here on small files.
TEST_F(PatchRoundTripTest, BlockMatchedPairsThroughBothAppliers) {
  struct Case {
    const char* what;
    Bytes old_bytes;
    Bytes new_bytes;
    int64_t most_extra;  // bytes no match may cover, at most; -1: no bound
  };
  const Bytes base = Random(200000, 7);
  const Bytes archive = ArchiveLike(20);
  const std::string text(50000, 'a');
  const std::array cases = {
      // Edits closer together than a block leave the bytes between them unmatched.
      Case{"release edits", base, Edited(base, 1), -1},
      Case{"identical", base, base, 0},
      Case{"empty old", {}, Random(1000, 3), 1000},
      Case{"empty new", base, {}, 0},
      Case{"both empty", {}, {}, 0},
      Case{"shorter than a block", Random(100, 6), Random(100, 8), 100},
      Case{"unrelated", Random(50000, 4), Random(70000, 5), 70000},
      Case{"repetitive text", Bytes(text.begin(), text.end()),
           Edited(Bytes(text.begin(), text.end()), 2), -1},
      // Only the rewritten and inserted entries and the tail are new: the moved entry is found,
      // the removed one skipped, the changed bytes carried in the difference block.
      Case{"archive", archive, NextArchive(archive), 28000},
  };
  for (const Case& c : cases) {
    Write("old", c.old_bytes);
    Write("new", c.new_bytes);
    std::vector<ControlTriple> triples;
    std::string error;
    ASSERT_TRUE(MatchByBlocks(Path("old"), Path("new"), &triples, &error)) << c.what << error;
    int64_t extra = 0;
    for (const ControlTriple& t : triples) extra += t.y;
    if (c.most_extra >= 0) {
      EXPECT_LE(extra, c.most_extra) << c.what;
    }
    ASSERT_TRUE(DiffFilesByBlocks(Path("old"), Path("new"), Path("patch"), 9, &error))
        << c.what << error;
    int detail = 1;
    ASSERT_EQ(version::ApplyPatchStreaming(Path("old"), Path("out_stream"), Path("patch"), &detail),
              0)
        << c.what << " detail " << detail;
    EXPECT_TRUE(Read("out_stream") == c.new_bytes) << c.what;
    ASSERT_EQ(version::ApplyPatchInMemory(Path("old"), Path("out_memory"), Path("patch")), 0)
        << c.what;
    EXPECT_TRUE(Read("out_memory") == c.new_bytes) << c.what;
  }
}

// No patch can hold a new file of 4 GiB: that is told apart from a failure, before anything is
// read, so the release ships the file whole.
TEST_F(PatchRoundTripTest, NewFilesOfFourGibAreTooLargeForAPatch) {
  Write("old", Random(1000, 1));
  Write("new", {});
  std::filesystem::resize_file(dir() / "new", uintmax_t{1} << 32);  // sparse
  std::string error;
  bool too_large = false;
  EXPECT_FALSE(DiffFiles(Path("old"), Path("new"), Path("patch"), 9, &error, &too_large));
  EXPECT_TRUE(too_large) << error;
  EXPECT_FALSE(std::filesystem::exists(dir() / "patch"));
  EXPECT_FALSE(DiffFiles(Path("missing"), Path("new"), Path("patch"), 9, &error, &too_large));
  EXPECT_FALSE(too_large);
}

TEST_F(PatchRoundTripTest, FailuresLeaveNoPatchBehind) {
  std::string error;
  EXPECT_FALSE(DiffFiles(Path("missing"), Path("missing"), Path("patch"), 9, &error));
  EXPECT_FALSE(error.empty());
  Write("old", Random(10, 1));
  EXPECT_FALSE(DiffFiles(Path("old"), Path("old"), Path("no_folder/patch"), 9, &error));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
}  // namespace publish
