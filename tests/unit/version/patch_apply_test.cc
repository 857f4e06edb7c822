/*
 * Checks the two patch appliers, which rebuild a new file from an old file and a patch container,
 * and the container reader beneath them. Patches are built by hand from control triples, a
 * difference block and an extra block, then wrapped by Container and written into the sandbox
 * folder. Most cases run both appliers on the same inputs through RunBoth. The streaming applier
 * returns a result code plus a detail code; the in-memory one returns 0 on success and -1 on the
 * failures here, and its printed message is captured for comparison. The cancel flag stays set
 * until it is cleared, and the large cases build bodies above kPatchHeldBodyLimit.
 */
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "patch_test_util.h"
#include "test_sandbox.h"
#include "version/patch_apply.h"

namespace version {
namespace {

namespace fs = std::filesystem;
using testing_support::Body;
using testing_support::Container;
using testing_support::Number;
using testing_support::Triple;

class PatchApplyTest : public testing_support::Sandbox {
 protected:
  // Writes straight into the sandbox folder without creating parent folders, so the names used
  // here carry no folder part.
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir() / name, std::ios::binary) << bytes;
  }
  // Reads a sandbox file whole; a failed read marks the test failed, naming the file.
  std::string Get(const std::string& name) {
    std::string bytes;
    EXPECT_TRUE(base::ReadWholeFile(Path(name), &bytes)) << name;
    return bytes;
  }
  // Runs both appliers on the same inputs; the in-memory applier's printed text is captured.
  struct Outcome {
    int result, detail, memory_result;
    std::string memory_message;
  };
  // old_name and patch_name are names inside the sandbox, while both new paths are taken as full
  // paths, so a case can point at a device such as /dev/full.
  Outcome RunBoth(const std::string& old_name, const std::string& patch_name,
                  const std::string& new_stream, const std::string& new_memory) {
    Outcome outcome{};
    // 12345 is a marker: a detail still equal to it after the run shows the streaming applier did
    // not set one.
    outcome.detail = 12345;
    outcome.result =
        ApplyPatchStreaming(Path(old_name), new_stream, Path(patch_name), &outcome.detail);
    ::testing::internal::CaptureStdout();
    // Only the in-memory call is captured, so memory_message holds only its printed text.
    outcome.memory_result = ApplyPatchInMemory(Path(old_name), new_memory, Path(patch_name));
    outcome.memory_message = ::testing::internal::GetCapturedStdout();
    return outcome;
  }
};

std::string Zeros(size_t n) {
  return std::string(n, '\0');
}

TEST_F(PatchApplyTest, BothAppliersRebuildTheNewFile) {
  struct Case {
    const char* what;
    std::string old_bytes;
    std::string body;
    std::string expected;
  };
  // Each triple (x, y, z) adds x bytes made of old bytes plus difference bytes, then y extra
  // bytes, then moves the old position by z. First case: ABCD plus zeros, then "xy"; the old
  // position goes from 4 to 5, and FGH follows, giving ABCDxyFGH. Old bytes outside the old file
  // add nothing, so "AB" plus \1\1\1\1 gives "BC\1\1". Sums wrap modulo 256, so 0xff + 0x02 is
  // 0x01.
  const std::array cases = {
      Case{"copy, extra, skip forward", "ABCDEFGHIJ",
           Body({{4, 2, 1}, {3, 0, 0}}, Zeros(7), "xy", 9), "ABCDxyFGH"},
      Case{"old range past the old end adds nothing", "AB", Body({{4, 0, 0}}, "\1\1\1\1", "", 4),
           "BC\1\1"},
      Case{"backwards move", "AB", Body({{2, 0, -2}, {2, 0, 0}}, Zeros(4), "", 4), "ABAB"},
      Case{"negative old position adds nothing", "AB", Body({{0, 0, -1}, {2, 0, 0}}, "\5\5", "", 2),
           "\5F"},
      Case{"32-byte body makes an empty file", "AB", Body({}, "", "", 0), ""},
      Case{"byte sums wrap", "\xff\x80", Body({{2, 0, 0}}, "\x02\x80", "", 2),
           std::string("\x01\x00", 2)},
      Case{"empty old file", "", Body({{3, 1, 0}}, "abc", "d", 4), "abcd"},
      // All eight bytes of a number count: a move of 2^32 is not a move of 0.
      Case{"old position moved past 2^32 adds nothing", "AB",
           Body({{0, 0, int64_t{1} << 32}, {2, 0, 0}}, "\5\5", "", 2), "\5\5"},
      Case{"a move of -2^33 and back", "AB",
           Body({{0, 0, -(int64_t{1} << 33)}, {1, 0, (int64_t{1} << 33) - 1}, {1, 0, 0}}, "\1\1",
                "", 2),
           "\1B"},
  };
  for (const Case& c : cases) {
    Put("old", c.old_bytes);
    Put("patch", Container(c.body));
    Outcome outcome = RunBoth("old", "patch", Path("new_stream"), Path("new_memory"));
    EXPECT_EQ(outcome.result, 0) << c.what;
    EXPECT_EQ(outcome.detail, 0) << c.what;
    EXPECT_EQ(outcome.memory_result, 0) << c.what;
    EXPECT_EQ(outcome.memory_message, "") << c.what;
    EXPECT_EQ(Get("new_stream"), c.expected) << c.what;
    EXPECT_EQ(Get("new_memory"), c.expected) << c.what;
  }
}

TEST_F(PatchApplyTest, LongFilesCrossWorkBufferAndVectorBoundaries) {
  // The old file is 4099 bytes longer than one work buffer, and the formula varies its bytes, so
  // the copy crosses a buffer boundary and a misplaced byte would change the output.
  std::string old_bytes(kPatchWorkBuffer + 4099, '\0');
  for (size_t i = 0; i < old_bytes.size(); ++i) old_bytes[i] = static_cast<char>(i * 7 + (i >> 9));
  std::string difference(old_bytes.size() - 3, '\0');
  for (size_t i = 0; i < difference.size(); i += 61) difference[i] = 1;
  std::string expected = old_bytes.substr(3);
  for (size_t i = 0; i < expected.size(); i += 61) ++expected[i];
  expected += "tail";
  Put("old", old_bytes);
  // The first triple only moves the old position to 3. The second adds the old bytes from 3 to the
  // end, with a 1 in every 61st difference byte, and then the four extra bytes "tail". The
  // container is built at level 1.
  Put("patch", Container(Body({{0, 0, 3}, {static_cast<int64_t>(difference.size()), 4, 0}},
                              difference, "tail", static_cast<int64_t>(expected.size())),
                         1));
  Outcome outcome = RunBoth("old", "patch", Path("new_stream"), Path("new_memory"));
  ASSERT_EQ(outcome.result, 0);
  ASSERT_EQ(outcome.memory_result, 0);
  // EXPECT_TRUE on == keeps a failure from printing both long strings.
  EXPECT_TRUE(Get("new_stream") == expected);
  EXPECT_TRUE(Get("new_memory") == expected);
}

TEST_F(PatchApplyTest, FailuresGiveTheirCodesAndMessages) {
  struct Case {
    const char* what;
    std::string patch;  // file contents; "<none>" for no file
    int result;
    int detail;  // 12345: unchanged
    std::string message;
    const char* new_name = "new";
    const char* old_name = "old";
  };
  const std::string old_bytes = "ABCDEFGHIJ";
  std::string huge_x = Body({{1, 0, 0}}, "a", "", 1);
  huge_x[32 + 3] = '\x80';  // magnitude 2^31 + 1: far beyond the new length
  // A valid patch that makes two bytes; the cases about the old and new files use it.
  const std::string ok = Container(Body({{2, 0, 0}}, Zeros(2), "", 2));
  // The fseeko offsets are the 32 header bytes plus the lengths before the block sought: 32 + 100
  // is 132 for the control block, 32 + 0 + 5 is 37 for the difference block, and 32 + (2^63 - 1),
  // printed unsigned, is 9223372036854775839. A control length of 12 is half of one 24-byte
  // triple, and a 31-byte body falls short of the 32-byte header.
  const std::array cases = {
      Case{"no patch file", "<none>", kPatchOpenFailed, ENOENT, ""},
      Case{"length fields cut", std::string("\x10\0\0", 3), kPatchOpenFailed, 12345, ""},
      Case{"stored bytes cut", ok.substr(0, ok.size() - 3), kPatchOpenFailed, 12345, ""},
      Case{"not a zlib stream", std::string("\x20\0\0\0\x04\0\0\0abcd", 12), kPatchOpenFailed,
           12345, ""},
      Case{"declared length above the inflated length",
           [] {
             std::string c = Container(Body({}, "", "", 0));
             // Sets the declared length, low byte first, to 40, above the 32 bytes the empty body
             // inflates to.
             c[0] = 40;
             return c;
           }(),
           kPatchOpenFailed, 12345, ""},
      Case{"declared length beyond any inflation",
           [] {
             std::string c = Container(Body({}, "", "", 0));
             // Setting the top byte of the declared length to 0x70 asks for far more than any
             // stream here inflates to.
             c[3] = 0x70;
             return c;
           }(),
           kPatchOpenFailed, 12345, ""},
      Case{"body of 31 bytes", Container(Body({}, "", "", 0).substr(0, 31)), kPatchBadHeader, 12345,
           "fread({patch})"},
      Case{"wrong magic", Container("BSDIFF40" + Body({}, "", "", 0).substr(8)), kPatchBadHeader,
           12345, "Corrupt patch\n"},
      Case{"negative new length", Container(Body({}, "", "", -1)), kPatchBadHeader, 12345,
           "Corrupt patch\n"},
      Case{"negative control length",
           Container(std::string("BSDIFN40", 8) + Number(-24) + Number(0) + Number(0)),
           kPatchBadHeader, 12345, "Corrupt patch\n"},
      Case{"old file missing", ok, kPatchOldOpenFailed, 12345, "old file: {old}", "new", "missing"},
      Case{"new file cannot be created", ok, kPatchNewCreateFailed, 12345,
           "failed to write new file: {new}", "no_folder/new"},
      Case{"control block past the body",
           Container(std::string("BSDIFN40", 8) + Number(100) + Number(0) + Number(0)),
           kPatchControlPastBody, 0, "fseeko(patchfile, 132)bapatch failed:"},
      Case{"difference block past the body",
           Container(std::string("BSDIFN40", 8) + Number(0) + Number(5) + Number(0) + "abc"),
           kPatchDifferencePastBody, 0, "fseeko(patchfile, 37)bapatch failed:"},
      Case{"control block ends inside a triple",
           Container(std::string("BSDIFN40", 8) + Number(12) + Number(1) + Number(1) + Zeros(12) +
                     "a"),
           kPatchStopped, kDetailControlTruncated, "Corrupt patch\nbapatch failed:"},
      Case{"new length promises more than the triples make",
           Container(Body({{1, 0, 0}}, "a", "bcdef", 3)), kPatchStopped, kDetailControlTruncated,
           "Corrupt patch\nbapatch failed:"},
      Case{"negative x", Container(Body({{-1, 1, 0}}, "", "abc", 1)), kPatchStopped,
           kDetailBadDifferenceLength, "Corrupt patch\nbapatch failed:"},
      Case{"negative y", Container(Body({{0, -1, 0}}, "", "abc", 1)), kPatchStopped,
           kDetailBadDifferenceLength, "Corrupt patch\nbapatch failed:"},
      Case{"x magnitude of 2^31", Container(huge_x), kPatchStopped, kDetailBadDifferenceLength,
           "Corrupt patch\nbapatch failed:"},
      Case{"x of 2^63 - 1 after a byte",
           Container(Body({{1, 0, 0}, {INT64_MAX, 0, 0}}, "aa", "", 2)), kPatchStopped,
           kDetailBadDifferenceLength, "Corrupt patch\nbapatch failed:"},
      Case{"y of 2^63 - 1 after x", Container(Body({{1, INT64_MAX, 0}}, "a", "b", 2)),
           kPatchStopped, kDetailExtraPastEnd, "Corrupt patch\nbapatch failed:"},
      Case{"old position moved beyond 2^61",
           Container(Body({{1, 0, int64_t{1} << 62}, {1, 0, 0}}, Zeros(2), "", 2)), kPatchStopped,
           kDetailBadDifferenceLength, "Corrupt patch\nbapatch failed:"},
      Case{"control length of 2^63 - 1",
           Container(std::string("BSDIFN40", 8) + Number(INT64_MAX) + Number(0) + Number(0)),
           kPatchControlPastBody, 0, "fseeko(patchfile, 9223372036854775839)bapatch failed:"},
      Case{"difference length of 2^63 - 1",
           Container(std::string("BSDIFN40", 8) + Number(0) + Number(INT64_MAX) + Number(0)),
           kPatchDifferencePastBody, 0, "fseeko(patchfile, 9223372036854775839)bapatch failed:"},
      Case{"difference part past N", Container(Body({{5, 0, 0}}, Zeros(5), "", 3)), kPatchStopped,
           kDetailBadDifferenceLength, "Corrupt patch\nbapatch failed:"},
      Case{"difference block runs out", Container(Body({{5, 0, 0}}, Zeros(2), "0123456789", 5)),
           kPatchStopped, kDetailDifferenceFailed, "Corrupt patch\nbapatch failed:"},
      Case{"extra part past N", Container(Body({{1, 5, 0}}, "a", "bcdefgh", 3)), kPatchStopped,
           kDetailExtraPastEnd, "Corrupt patch\nbapatch failed:"},
      Case{"extra block runs out", Container(Body({{0, 3, 0}}, "", "ab", 3)), kPatchStopped,
           kDetailExtraFailed, "Corrupt patch\nbapatch failed:"},
      Case{"new file on a full device", ok, kPatchStopped, kDetailExtraFailed,
           "failed to write to new file: /dev/full", "/dev/full"},
  };
  for (const Case& c : cases) {
    Put("old", old_bytes);
    // The previous case's patch is removed so that the no-file case finds none.
    fs::remove(dir() / "patch");
    if (c.patch != "<none>") Put("patch", c.patch);
    // Names starting with '/' are full paths used as they are; the rest go inside the sandbox.
    std::string new_path = c.new_name[0] == '/' ? c.new_name : Path(c.new_name);
    Outcome outcome = RunBoth(c.old_name, "patch", new_path, new_path);
    EXPECT_EQ(outcome.result, c.result) << c.what;
    EXPECT_EQ(outcome.detail, c.detail) << c.what;
    // Every case here fails, so the in-memory applier must return -1.
    EXPECT_EQ(outcome.memory_result, c.message.empty() && c.result == 0 ? 0 : -1) << c.what;
    std::string message = c.message;
    // The first occurrence of each placeholder is replaced by the path it stands for, so the
    // messages can be compared exactly.
    for (auto [key, value] : {std::pair<std::string, std::string>{"{patch}", Path("patch")},
                              {"{old}", Path(c.old_name)},
                              {"{new}", new_path}}) {
      if (auto at = message.find(key); at != std::string::npos)
        message.replace(at, key.size(), value);
    }
    EXPECT_EQ(outcome.memory_message, message) << c.what;
    // No failure may alter the old file.
    EXPECT_EQ(Get("old"), old_bytes) << c.what;
  }
}

TEST_F(PatchApplyTest, StreamingRefusesToTruncateItsOldFile) {
  Put("old", "ABCD");
  Put("patch", Container(Body({{2, 0, 0}}, Zeros(2), "", 2)));
  int detail = 12345;
  // Streaming into the very file it reads from is refused, and the old file keeps its four bytes.
  EXPECT_EQ(ApplyPatchStreaming(Path("old"), Path("old"), Path("patch"), &detail),
            kPatchNewCreateFailed);
  EXPECT_EQ(Get("old"), "ABCD");
  // The in-memory applier has read and closed the old file before it writes the new one.
  EXPECT_EQ(ApplyPatchInMemory(Path("old"), Path("old"), Path("patch")), 0);
  EXPECT_EQ(Get("old"), "AB");
}

// ApplyPatchBody works on buffers, and the output length given must equal the new length in the
// body's header, here 2, so 3 is refused with a message.
TEST(PatchCoreTest, NewLengthMustMatchTheHeader) {
  const std::string body = Body({{2, 0, 0}}, Zeros(2), "", 2);
  // out has room for 4 bytes, so a length of 3 is not refused for lack of room.
  uint8_t out[4];
  std::string message;
  EXPECT_EQ(ApplyPatchBody(reinterpret_cast<const uint8_t*>("AB"), 2, out, 3,
                           reinterpret_cast<const uint8_t*>(body.data()),
                           static_cast<int64_t>(body.size()), &message),
            -1);
  EXPECT_EQ(message, "Corrupt param of newsize\n");
  EXPECT_EQ(ApplyPatchBody(reinterpret_cast<const uint8_t*>("AB"), 2, out, 2,
                           reinterpret_cast<const uint8_t*>(body.data()),
                           static_cast<int64_t>(body.size()), &message),
            0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "AB");
}

TEST_F(PatchApplyTest, CancelFlagStopsTheStreamingApplier) {
  Put("old", "AB");
  Put("patch", Container(Body({{1, 0, 0}, {1, 0, 0}}, Zeros(2), "", 2)));
  // The flag stays set until it is cleared below, so it stops both streaming runs that follow.
  SetPatchCancel(true);
  EXPECT_TRUE(PatchCancelRequested());
  int detail = 0;
  EXPECT_EQ(ApplyPatchStreaming(Path("old"), Path("new"), Path("patch"), &detail), kPatchStopped);
  EXPECT_EQ(detail, kDetailCancelled);
  // The run stops after the first triple's single byte is written, and the second triple is not
  // applied.
  EXPECT_EQ(Get("new"), "A");  // the partial file stays

  // Between two full chunks of one long difference part.
  Put("patch", Container(Body({{kPatchWorkBuffer + 1, 0, 0}}, Zeros(kPatchWorkBuffer + 1), "",
                              kPatchWorkBuffer + 1),
                         1));
  // The single difference part of kPatchWorkBuffer + 1 bytes is written one work buffer at a time.
  // The flag stops the run after the first full chunk, so kPatchWorkBuffer bytes remain, and the
  // stop is reported as a difference failure.
  EXPECT_EQ(ApplyPatchStreaming(Path("old"), Path("new"), Path("patch"), &detail), kPatchStopped);
  EXPECT_EQ(detail, kDetailDifferenceFailed);
  EXPECT_EQ(fs::file_size(dir() / "new"), kPatchWorkBuffer);

  // The in-memory applier does not look at the flag.
  EXPECT_EQ(ApplyPatchInMemory(Path("old"), Path("new"), Path("patch")), 0);
  // Cleared before the test ends, since a set flag would stop every later streaming run.
  SetPatchCancel(false);
  EXPECT_EQ(ApplyPatchStreaming(Path("old"), Path("new"), Path("patch"), &detail), kPatchOk);
  EXPECT_EQ(detail, 0);
}

// A patch whose body is above the held limit: copies with changed bytes, inserted extra bytes,
// a difference part that runs past the old file's end and a move back to the old file's start.
struct LargePatch {
  std::string old_bytes;
  std::string body;
  std::string new_bytes;  // what it makes
};
// Builds the patch and, separately, its expected output by applying the triples in plain code.
LargePatch MakeLargePatch() {
  LargePatch patch;
  // 2 << 20 is 2 MiB above the held limit. The difference block alone is longer than the old file,
  // so the body exceeds the limit.
  const int64_t old_size = static_cast<int64_t>(kPatchHeldBodyLimit) + (2 << 20);
  patch.old_bytes.resize(static_cast<size_t>(old_size));
  for (size_t i = 0; i < patch.old_bytes.size(); ++i)
    patch.old_bytes[i] = static_cast<char>(i * 7 + (i >> 9));
  const int64_t x1 = 40 << 20, x3 = 8 << 20;
  // x1 + 1000 + x2 is old_size + 4096, so the second copy runs 4096 bytes past the old end. Its
  // move of -(x1 + 1000 + x2) brings the old position back to 0 for the third copy.
  const int64_t x2 = old_size - x1 - 1000 + 4096;  // 4096 bytes past the old end
  std::string difference(static_cast<size_t>(x1 + x2 + x3), '\0');
  for (size_t i = 0; i < difference.size(); i += 4093) difference[i] = 1;
  patch.body = Body({{x1, 5, 1000}, {x2, 3, -(x1 + 1000 + x2)}, {x3, 0, 0}}, difference,
                    "hello"
                    "abc",
                    x1 + 5 + x2 + 3 + x3);
  const auto& old = patch.old_bytes;
  // Adds count bytes of old plus difference; old bytes past the old end count as zero, which
  // matches what the appliers do.
  auto add = [&](int64_t from_old, int64_t count, int64_t from_difference) {
    for (int64_t i = 0; i < count; ++i) {
      const int64_t at = from_old + i;
      const char o = at < old_size ? old[static_cast<size_t>(at)] : '\0';
      patch.new_bytes +=
          static_cast<char>(o + difference[static_cast<size_t>(from_difference + i)]);
    }
  };
  // Follows the order of the triples: x1 bytes, "hello", x2 bytes from x1 + 1000, "abc", then x3
  // bytes from 0.
  add(0, x1, 0);
  patch.new_bytes += "hello";
  add(x1 + 1000, x2, x1);
  patch.new_bytes += "abc";
  add(0, x3, x1 + x2);
  return patch;
}

TEST_F(PatchApplyTest, LargeBodiesAreStreamedWithTheSameResult) {
  const LargePatch patch = MakeLargePatch();
  // Guards the premise: a body at or below the held limit would not exercise a body above it.
  ASSERT_GT(patch.body.size(), kPatchHeldBodyLimit);
  Put("old", patch.old_bytes);
  // Level 0 stores the body uncompressed and level 1 compresses it; both must give the same
  // output.
  for (int level : {0, 1}) {
    Put("patch", Container(patch.body, level));
    Outcome outcome = RunBoth("old", "patch", Path("new_stream"), Path("new_memory"));
    EXPECT_EQ(outcome.result, kPatchOk) << level;
    EXPECT_EQ(outcome.detail, 0) << level;
    EXPECT_EQ(outcome.memory_result, 0) << level;
    EXPECT_TRUE(Get("new_stream") == patch.new_bytes) << level;
    EXPECT_TRUE(Get("new_memory") == patch.new_bytes) << level;
  }
}

// A streamed body is inflated as its blocks are needed: what the container read refuses up
// front shows during the run, and the stream's end is checked once the new file is written.
TEST_F(PatchApplyTest, StreamedBodiesAreCheckedToTheEndOfTheirStream) {
  const LargePatch patch = MakeLargePatch();
  Put("old", patch.old_bytes);
  const std::string stored = Container(patch.body, 0);  // stored blocks: damage still inflates
  struct Case {
    const char* what;
    std::string container;
    int result;
    int detail;
  };
  std::string damaged = stored;
  damaged[damaged.size() / 2] ^= 0x01;
  std::string longer_declared = stored;
  // The declared length, stored low byte first in the first four bytes, is set to one more than
  // the body.
  const uint32_t declared = static_cast<uint32_t>(patch.body.size() + 1);
  for (int i = 0; i < 4; ++i) longer_declared[i] = static_cast<char>(declared >> (8 * i));
  const std::array cases = {
      Case{"a flipped byte only the checksum sees", damaged, kPatchStopped, kDetailExtraFailed},
      Case{"a stream one byte shorter than declared", longer_declared, kPatchStopped,
           kDetailExtraFailed},
      Case{"stored bytes cut", stored.substr(0, stored.size() - 1), kPatchOpenFailed, 12345},
  };
  for (const Case& c : cases) {
    Put("patch", c.container);
    // detail keeps 12345 when the run is refused before it starts, as it is for the cut stored
    // bytes.
    int detail = 12345;
    EXPECT_EQ(ApplyPatchStreaming(Path("old"), Path("new"), Path("patch"), &detail), c.result)
        << c.what;
    EXPECT_EQ(detail, c.detail) << c.what;
  }
}

using PatchContainerTest = testing_support::Sandbox;

// The container read and a streamed reader agree on which streams make a body of U bytes.
TEST_F(PatchContainerTest, InflatedLengthAgainstTheDeclaredOne) {
  struct Case {
    size_t actual;
    uint32_t declared;
    int status;
  };
  // 1100 bytes fits U + 1000 = 1100 on the first try. 1101 bytes against U = 1000 needs the second
  // try of 2U = 2000, and 2001 bytes exceeds that and fails. A stream shorter than U fails as a
  // bad length. When accepted, the body keeps the declared U bytes.
  const std::array cases = {
      Case{100, 100, kContainerOk},
      Case{1100, 100, kContainerOk},   // fits U + 1000
      Case{1101, 1000, kContainerOk},  // second try, 2 * U
      Case{2001, 1000, kContainerInflateFailed},
      Case{99, 100, kContainerBadLength},
  };
  for (const Case& c : cases) {
    std::string container = Container(std::string(c.actual, 'q'));
    // Overwrites the declared length, stored low byte first in the first four bytes.
    for (int i = 0; i < 4; ++i) container[i] = static_cast<char>(c.declared >> (8 * i));
    PatchBody body;
    EXPECT_EQ(ParsePatchContainer(container, &body), c.status) << c.actual << "/" << c.declared;
    if (c.status == kContainerOk) {
      EXPECT_EQ(body.size, c.declared);
    }
    testing_support::WriteBytes(dir() / "patch", container);
    StreamedBody stream;
    // The streamed reader opens every case and reports the declared size; its verdict comes only
    // from reading up to U and finishing the stream.
    ASSERT_EQ(stream.Open(Path("patch")), kContainerOk);
    EXPECT_EQ(stream.size(), c.declared);
    uint8_t scratch[64];
    const bool read = stream.SkipTo(c.declared, scratch, sizeof(scratch)) &&
                      stream.Finish(scratch, sizeof(scratch));
    EXPECT_EQ(read, c.status == kContainerOk) << c.actual << "/" << c.declared;
  }
  PatchBody body;
  // Empty input, and a declared length of 0 followed by four 0xff bytes, are both refused with a
  // status of at most 0.
  EXPECT_LE(ParsePatchContainer("", &body), 0);
  EXPECT_LE(ParsePatchContainer(std::string("\0\0\0\0\xff\xff\xff\xff", 8), &body), 0);
}

}  // namespace
}  // namespace version
