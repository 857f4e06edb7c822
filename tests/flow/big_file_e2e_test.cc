// A game whose packed archive is larger than 4 GiB, end to end with the built launcher against a
// private nginx: the install killed half-way and continued, a repair that hashes the archive,
// and the next release's archive patched by the streaming applier within its memory budget.
//
// The release folders hold the archives as sparse files with a random MiB every 64 MiB, so that
// their md5 is one of real data while they take little disk; the mirror, the downloads and the
// game folder hold every byte. Everything lives in the sandbox's scratch folder and goes with it.
// The run's figures (time, bytes served, the launcher's peak memory) are printed.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include "launcher_sandbox.h"

namespace flow_e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test_fixtures::ReadFileText;

constexpr char kArchive[] = "KELP_Data/StreamingAssets/world.pak";
constexpr int64_t kMiB = 1048576;
constexpr int64_t kGiB = 1024 * kMiB;
// Past 2^32: sizes, offsets and resume records beyond both 32-bit limits.
constexpr int64_t kV1Size = 4 * kGiB + 40 * kMiB + 4321;
// The next release drops the archive's first 1.5 GiB and changes a few entries: 2.5 GiB, past
// 2^31 and below what a patch holds, with old positions beyond 2^32 in its patch.
constexpr int64_t kCut = 3 * kGiB / 2;
constexpr int64_t kDataEvery = 64 * kMiB;
// What the run needs at its fullest: the served, the downloaded and the patched archives.
constexpr uint64_t kNeededDisk = 16ull * kGiB;
// The streaming applier's two 50 MiB work buffers, its stream readers and file buffers.
constexpr int64_t kApplierBudgetKib = 110 * 1024;

struct DataBlock {
  int64_t offset;
  unsigned seed;
};

// One random MiB every 64 MiB (never across a 64 MiB boundary, so never across kCut).
std::vector<DataBlock> V1Data() {
  std::vector<DataBlock> blocks;
  for (int64_t i = 0; i * kDataEvery + kDataEvery <= kV1Size; ++i)
    blocks.push_back(
        {i * kDataEvery + (i * 4099 % 60) * kMiB + 4321, static_cast<unsigned>(i + 1)});
  return blocks;
}

// The archive from kCut on, three of its blocks rewritten and a new MiB appended.
std::vector<DataBlock> V2Data(int64_t* size) {
  std::vector<DataBlock> blocks;
  for (const DataBlock& b : V1Data()) {
    if (b.offset < kCut) continue;
    const bool rewritten = blocks.size() == 2 || blocks.size() == 17 || blocks.size() == 30;
    blocks.push_back({b.offset - kCut, rewritten ? b.seed + 1000 : b.seed});
  }
  *size = kV1Size - kCut + kMiB + 333;
  blocks.push_back({kV1Size - kCut, 5000});
  return blocks;
}

bool WriteArchive(const std::string& path, int64_t size, const std::vector<DataBlock>& blocks) {
  fs::create_directories(fs::path(path).parent_path());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  std::vector<uint64_t> bytes(kMiB / 8);
  for (const DataBlock& b : blocks) {
    std::mt19937_64 random(b.seed);
    for (uint64_t& word : bytes) word = random();
    const size_t length = static_cast<size_t>(std::min<int64_t>(kMiB, size - b.offset));
    ok = ok && ::pwrite(fd, bytes.data(), length, static_cast<off_t>(b.offset)) ==
                   static_cast<ssize_t>(length);
  }
  return ::close(fd) == 0 && ok;
}

// Bytes the file really holds on disk: a download writes at its segments' offsets, so this is
// what has arrived.
int64_t AllocatedBytes(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? static_cast<int64_t>(status.st_blocks) * 512 : 0;
}

double Mib(int64_t bytes) {
  return static_cast<double>(bytes) / kMiB;
}

class BigFileTest : public LauncherSandbox {};

TEST_F(BigFileTest, ArchiveBeyondFourGibInstallsResumesRepairsAndPatches) {
  struct statvfs volume {};
  ASSERT_EQ(::statvfs(scratch_.path().c_str(), &volume), 0);
  const uint64_t free_bytes = static_cast<uint64_t>(volume.f_bavail) * volume.f_frsize;
  if (free_bytes < kNeededDisk)
    GTEST_SKIP() << "needs " << kNeededDisk / kGiB << " GiB free in " << scratch_.path() << ", "
                 << free_bytes / kGiB << " GiB there";

  const std::string v1 = MakeRelease(kV1);
  ASSERT_TRUE(WriteArchive(v1 + "/" + kArchive, kV1Size, V1Data()));
  Publish({"--new", v1, "--new-version", kV1});
  const std::string archive_url = std::string("/game/") + kArchive;
  const std::string staged = update_ + "/" + kArchive;

  // The install, killed once half the archive is on disk.
  const auto first_start = Clock::now();
  int pid = StartLauncher({"--console", "--yes", "--no-play"});
  bool half = false, ended = false;
  const auto deadline = Clock::now() + std::chrono::minutes(10);
  while (!half && !ended && Clock::now() < deadline) {
    half = AllocatedBytes(staged) >= kV1Size / 2;
    if (!half) ended = test_fixtures::WaitProcessFor(pid, 20, nullptr);
  }
  if (!ended) test_fixtures::KillProcess(pid);
  const double first_seconds = std::chrono::duration<double>(Clock::now() - first_start).count();
  ASSERT_TRUE(half) << "the install never had half the archive\n" << ReadFileText(output_);
  ASSERT_TRUE(fs::exists(staged + ".cfg")) << ReadFileText(output_);
  const int64_t first_bytes = server_.BytesServed(archive_url);

  LauncherRun resumed =
      RunLauncher({"--console", "--yes", "--no-play"}, {}, std::chrono::minutes(10));
  ASSERT_EQ(resumed.exit_code, 0) << resumed.output;
  EXPECT_TRUE(Contains(resumed.output, "continuing the unfinished download")) << resumed.output;
  ExpectInstalled(v1);
  EXPECT_FALSE(fs::exists(staged + ".cfg"));
  const int64_t resumed_bytes = resumed.Bytes(archive_url);
  // The second run fetches what the first had not recorded; what the first received after its
  // last record comes twice.
  EXPECT_LE(first_bytes + resumed_bytes, kV1Size * 13 / 10);
  EXPECT_LE(resumed_bytes, kV1Size - kV1Size / 2 + 5 * kSegment);

  // A repair hashes every installed file, the archive included; only the damaged file comes.
  Damage(game_ + "/" + kAssembly);
  LauncherRun repaired = RunLauncher({"--console", "--repair"}, {}, std::chrono::minutes(10));
  EXPECT_EQ(repaired.exit_code, 0) << repaired.output;
  EXPECT_TRUE(Contains(repaired.output, " repaired, 1 file (")) << repaired.output;
  EXPECT_EQ(repaired.Count(archive_url), 0) << "the intact archive was fetched again";
  EXPECT_EQ(Md5(game_ + "/" + kAssembly), Md5(v1 + "/" + kAssembly));

  // The next release: its archive comes as a patch of more than 2 GiB of body, applied by the
  // streaming applier.
  const std::string v2 = MakeRelease(kV2);
  int64_t v2_size = 0;
  ASSERT_TRUE(WriteArchive(v2 + "/" + kArchive, v2_size, V2Data(&v2_size)));
  Publish({"--old", v1, "--old-version", kV1, "--new", v2, "--new-version", kV2});
  const std::string patch = std::string("/game/patchs/") + kV1 + "/" + kArchive + ".ztdiff";
  ASSERT_TRUE(fs::exists(mirror_ + patch)) << ReadFileText(scratch_.Join("publish.txt"));
  uint32_t body_length = 0;
  {
    std::FILE* file = std::fopen((mirror_ + patch).c_str(), "rb");
    ASSERT_NE(file, nullptr);
    uint8_t field[4] = {};
    EXPECT_EQ(std::fread(field, 1, 4, file), 4u);
    std::fclose(file);
    body_length = field[0] | field[1] << 8 | field[2] << 16 | static_cast<uint32_t>(field[3]) << 24;
  }
  EXPECT_GT(body_length, 0x7fffffffu) << "a body a launcher with 32-bit offsets could not read";

  LauncherRun patched =
      RunLauncher({"--console", "--yes", "--no-play"}, {}, std::chrono::minutes(10));
  ASSERT_EQ(patched.exit_code, 0) << patched.output;
  EXPECT_TRUE(Contains(patched.output, "applying patches")) << patched.output;
  ExpectInstalled(v2);
  EXPECT_EQ(patched.Fetches(patch), 1);
  EXPECT_EQ(patched.Count(archive_url), 0) << "the archive came whole despite its patch";
  // The run that patches holds the applier's buffers beyond what a run that only hashes and
  // downloads holds, and never the body.
  EXPECT_LE(patched.peak_kib, repaired.peak_kib + kApplierBudgetKib)
      << "patching peaked at " << patched.peak_kib << " KiB, a repair at " << repaired.peak_kib;

  std::printf(
      "archive %lld bytes (%.0f MiB), next release %lld bytes\n"
      "install killed at half after %.1f s: %.0f MiB served\n"
      "continued install %.1f s: %.0f MiB served, %.3f of the archive in all, peak %lld KiB\n"
      "repair %.1f s: peak %lld KiB\n"
      "patch of %lld bytes (body %u) applied in a run of %.1f s: peak %lld KiB\n",
      static_cast<long long>(kV1Size), Mib(kV1Size), static_cast<long long>(v2_size), first_seconds,
      Mib(first_bytes), resumed.seconds, Mib(resumed_bytes),
      static_cast<double>(first_bytes + resumed_bytes) / static_cast<double>(kV1Size),
      static_cast<long long>(resumed.peak_kib), repaired.seconds,
      static_cast<long long>(repaired.peak_kib),
      static_cast<long long>(fs::file_size(mirror_ + patch)), body_length, patched.seconds,
      static_cast<long long>(patched.peak_kib));
}

}  // namespace
}  // namespace flow_e2e
