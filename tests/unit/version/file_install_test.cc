// One file of an update brought into place: every way a file can arrive (whole, by patch, already
// there after a killed run, damaged) against what must be on disk afterwards.
#include "version/file_install.h"

#include <openssl/evp.h>

#include <array>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "patch_test_util.h"
#include "test_sandbox.h"
#include "version/file_utils.h"

namespace {

using testing_support::Body;
using testing_support::Container;
using version::InstallOutcome;

// The two texts differ in content, so only a patch built between them or the whole new file can
// produce kNew.
const std::string kOld = "the old release's bytes, some of them soon to change.";
const std::string kNew = "the new release's bytes, most of them changed already.";

// Computes the md5 in one call and turns each of its 16 bytes into two lower-case hex digits, high
// half first, giving 32 characters.
std::string Md5Of(const std::string& bytes) {
  unsigned char raw[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), raw, &length, EVP_md5(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[raw[i] >> 4];
    hex += kHex[raw[i] & 15];
  }
  return hex;
}

// A patch that adds `to - from` byte by byte: it gives `to` only from `from` (equal lengths).
std::string PatchBetween(const std::string& from, const std::string& to) {
  // Each byte is the difference to[i] - from[i] modulo 256, so adding it back to from[i] restores
  // to[i]. Applied to any other base, it gives bytes whose md5 is not kWanted's.
  std::string difference(to.size(), '\0');
  for (size_t i = 0; i < to.size(); ++i)
    difference[i] = static_cast<char>(static_cast<uint8_t>(to[i]) - static_cast<uint8_t>(from[i]));
  return Container(Body({{static_cast<int64_t>(to.size()), 0, 0}}, difference, "",
                        static_cast<int64_t>(to.size())));
}

// Used to show that digests compare without regard to the case of their hex digits.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The files before the step; std::nullopt: absent.
struct Scene {
  std::optional<std::string> target;
  std::optional<std::string> staged;
  std::optional<std::string> patch;
};

// Each row sets up the files, the job's digests and patch use, and then gives everything expected
// after one InstallFile call.
struct Case {
  const char* name;
  Scene scene;
  bool use_patch;
  // The installed map's md5 of the old file; std::nullopt: the map does not list it.
  std::optional<std::string> installed_md5;
  version::VersionFileEntry wanted;
  InstallOutcome outcome;
  bool was_in_place;
  // Afterwards: the target's bytes (std::nullopt: absent), and whether the staged file and the
  // patch are left.
  std::optional<std::string> target_after;
  bool staged_left;
  bool patch_left;
};

// Makes a failing case print as its name instead of dumping its byte contents.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// The digest and size of kNew, which every case wants unless it overrides them.
const version::VersionFileEntry kWanted{Md5Of(kNew), static_cast<int32_t>(kNew.size())};
const std::string kGoodPatch = PatchBetween(kOld, kNew);
// Differs from kOld only in letter case, so its digest matches neither kOld nor kNew.
const std::string kDamagedOld = "THE old release's bytes, some of them soon to change.";

// Whenever the outcome is not kInstalled, the target keeps its earlier bytes. The staged file and
// the patch are removed in every row except the two rows with a refused entry (size 0 or empty
// digest), which leave the staged file in place.
const std::array<Case, 14> kCases = {{
    {"WholeFileReplacesTheOld",
     {kOld, kNew, {}},
     false,
     {},
     kWanted,
     InstallOutcome::kInstalled,
     false,
     kNew,
     false,
     false},
    {"WholeFileInstallsWhereNothingWas",
     {{}, kNew, {}},
     false,
     {},
     kWanted,
     InstallOutcome::kInstalled,
     false,
     kNew,
     false,
     false},
    {"DamagedWholeFileFailsAndIsDropped",
     {kOld, kDamagedOld, {}},
     false,
     {},
     kWanted,
     InstallOutcome::kFailed,
     false,
     kOld,
     false,
     false},
    {"WholeFileAlreadyInPlaceAfterAKill",
     {kNew, {}, {}},
     false,
     {},
     kWanted,
     InstallOutcome::kInstalled,
     true,
     kNew,
     false,
     false},
    {"WholeFileNeverDownloaded",
     {kOld, {}, {}},
     false,
     {},
     kWanted,
     InstallOutcome::kFailed,
     false,
     kOld,
     false,
     false},
    {"PatchFromTheInstalledFile",
     {kOld, {}, kGoodPatch},
     true,
     Md5Of(kOld),
     kWanted,
     InstallOutcome::kInstalled,
     false,
     kNew,
     false,
     false},
    {"PatchOverAPartialOutputOfAKilledRun",
     {kOld, "half", kGoodPatch},
     true,
     Md5Of(kOld),
     kWanted,
     InstallOutcome::kInstalled,
     false,
     kNew,
     false,
     false},
    {"PatchedFileAlreadyInPlaceIsNotPatchedAgain",
     {kNew, {}, kGoodPatch},
     true,
     Md5Of(kOld),
     kWanted,
     InstallOutcome::kInstalled,
     true,
     kNew,
     false,
     false},
    {"OldFileNotTheInstalledOneIsFetchedWhole",
     {kDamagedOld, {}, kGoodPatch},
     true,
     Md5Of(kOld),
     kWanted,
     InstallOutcome::kFetchWhole,
     false,
     kDamagedOld,
     false,
     false},
    {"WrongPatchOutputNeverReplacesTheOld",
     {kDamagedOld, {}, kGoodPatch},
     true,
     {},
     kWanted,
     InstallOutcome::kFetchWhole,
     false,
     kDamagedOld,
     false,
     false},
    {"UnusablePatchIsFetchedWhole",
     {kOld, {}, std::string(300, '\x17')},
     true,
     Md5Of(kOld),
     kWanted,
     InstallOutcome::kFetchWhole,
     false,
     kOld,
     false,
     false},
    {"UpperCaseDigestsMatch",
     {kOld, {}, kGoodPatch},
     true,
     Upper(Md5Of(kOld)),
     {Upper(kWanted.md5), kWanted.size},
     InstallOutcome::kInstalled,
     false,
     kNew,
     false,
     false},
    {"SizeZeroWithTheDigestOfContentIsRefused",
     {kOld, kNew, {}},
     false,
     {},
     {kWanted.md5, 0},
     InstallOutcome::kFailed,
     false,
     kOld,
     true,
     false},
    {"EmptyDigestIsRefused",
     {kOld, kNew, {}},
     false,
     {},
     {"", kWanted.size},
     InstallOutcome::kFailed,
     false,
     kOld,
     true,
     false},
}};

// Put writes nothing for std::nullopt, so a scene can leave a file absent. Read returns
// std::nullopt when the file cannot be read.
class FileInstallTest : public testing_support::Sandbox,
                        public ::testing::WithParamInterface<Case> {
 protected:
  void Put(const std::string& path, const std::optional<std::string>& bytes) {
    if (bytes) {
      ASSERT_TRUE(base::WriteFileAtomically(path, *bytes));
    }
  }
  std::optional<std::string> Read(const std::string& path) {
    std::string bytes;
    if (!base::ReadWholeFile(path, &bytes)) return std::nullopt;
    return bytes;
  }
  // By default the old file is the target itself. The staged copy lives under a separate update
  // folder, and both folders are created before any file is put there.
  version::InstallJob Job() {
    version::InstallJob job;
    job.name = "Data/file.bin";
    job.target = Path("game/Data/file.bin");
    job.old_file = job.target;
    job.staged = Path("update/Data/file.bin");
    std::filesystem::create_directories(dir() / "game" / "Data");
    std::filesystem::create_directories(dir() / "update" / "Data");
    return job;
  }
};

TEST_P(FileInstallTest, LeavesTheOldFileOrTheWantedOne) {
  const Case& c = GetParam();
  version::InstallJob job = Job();
  job.wanted = c.wanted;
  job.installed_md5 = c.installed_md5;
  // The patch path is set only for patch cases; without it the job installs the staged file whole.
  if (c.use_patch) job.patch = job.staged + ".patch";
  Put(job.target, c.scene.target);
  Put(job.staged, c.scene.staged);
  if (c.use_patch) Put(job.patch, c.scene.patch);

  version::InstallResult result = version::InstallFile(job);
  EXPECT_EQ(result.outcome, c.outcome) << result.reason;
  EXPECT_EQ(result.was_in_place, c.was_in_place);
  // A reason is given exactly when the outcome is not kInstalled.
  EXPECT_EQ(result.reason.empty(), c.outcome == InstallOutcome::kInstalled) << result.reason;
  EXPECT_EQ(Read(job.target), c.target_after);
  EXPECT_EQ(std::filesystem::exists(job.staged), c.staged_left);
  if (c.use_patch) {
    EXPECT_EQ(std::filesystem::exists(job.patch), c.patch_left);
  }
}

// Each instance is named after its row, so a failure names the scenario.
INSTANTIATE_TEST_SUITE_P(Cases, FileInstallTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class FileInstallExtrasTest : public FileInstallTest {};

// Copies get the target's bytes. After a copy is deleted, the second run finds the target already
// in place (was_in_place) and still writes the copy again.
TEST_F(FileInstallExtrasTest, AliasesFollowTheTargetAlsoWhenItWasAlreadyInPlace) {
  version::InstallJob job = Job();
  job.wanted = kWanted;
  job.copies = {Path("game/Data/file copy.bin")};
  Put(job.target, kOld);
  Put(job.staged, kNew);
  EXPECT_EQ(version::InstallFile(job).outcome, InstallOutcome::kInstalled);
  EXPECT_EQ(Read(job.copies[0]), kNew);

  // A run killed between the target and its alias: the next one writes the alias only.
  std::filesystem::remove(job.copies[0]);
  version::InstallResult again = version::InstallFile(job);
  EXPECT_EQ(again.outcome, InstallOutcome::kInstalled);
  EXPECT_TRUE(again.was_in_place);
  EXPECT_EQ(Read(job.copies[0]), kNew);
}

// The patch is applied to the bytes of old_file, here the copy, while the target did not exist
// beforehand.
TEST_F(FileInstallExtrasTest, PatchStartsFromTheAliasWhenTheMapNamesIt) {
  version::InstallJob job = Job();
  job.wanted = kWanted;
  job.old_file = Path("game/Data/file copy.bin");
  job.patch = job.staged + ".patch";
  job.installed_md5 = Md5Of(kOld);
  Put(job.old_file, kOld);
  Put(job.patch, kGoodPatch);
  EXPECT_EQ(version::InstallFile(job).outcome, InstallOutcome::kInstalled);
  EXPECT_EQ(Read(job.target), kNew);
}

// With keep_staged, the verified result stays at the staged path and the target is untouched, for
// both patch modes. An unusable patch gives kFetchWhole and removes the staged file, so no earlier
// result survives.
TEST_F(FileInstallExtrasTest, KeptStagedFilesAreVerifiedButNotMoved) {
  for (bool in_memory : {false, true}) {
    version::InstallJob job = Job();
    job.wanted = kWanted;
    job.keep_staged = true;
    job.in_memory_patch = in_memory;
    job.patch = job.staged + ".patch";
    job.installed_md5 = Md5Of(kOld);
    Put(job.target, kOld);
    Put(job.patch, kGoodPatch);
    EXPECT_EQ(version::InstallFile(job).outcome, InstallOutcome::kInstalled) << in_memory;
    EXPECT_EQ(Read(job.staged), kNew);
    EXPECT_EQ(Read(job.target), kOld) << "the running file stays until the self-update";

    Put(job.patch, std::string(300, '\x17'));
    EXPECT_EQ(version::InstallFile(job).outcome, InstallOutcome::kFetchWhole) << in_memory;
    EXPECT_FALSE(std::filesystem::exists(job.staged));
  }
}

}  // namespace
