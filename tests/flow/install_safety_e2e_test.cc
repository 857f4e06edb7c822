// The launcher never breaks the install. Every row has one shape: prepare a scene (an installed
// release, a newer one served), interrupt or corrupt something, run the launcher again, and
// assert that every installed file has the md5 of the installed map, or that the launcher ends
// non-zero and names what it refused. The launcher is the built launcher.exe on the console, the
// releases are made with launcher-publish and served by a private nginx on 127.0.0.1.
//
// A new row is a function that sets the scene and fills in what the final run must show.
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "launcher_sandbox.h"

namespace flow_e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test_fixtures::ReadFileText;
using test_fixtures::WriteFileText;

// Large enough that applying one patch takes a noticeable while, so a kill lands between two
// files, and enough of them that the update is still running when the test, on a busy machine,
// gets to kill it; small edits keep the patches small.
constexpr int64_t kPartSize = 12 * 1048576;
const std::vector<std::string> kParts = {"KELP_Data/Parts/part1.bin", "KELP_Data/Parts/part2.bin",
                                         "KELP_Data/Parts/part3.bin", "KELP_Data/Parts/part4.bin",
                                         "KELP_Data/Parts/part5.bin"};

// Changes the first bytes of a file (a release change flips bytes in the middle instead, so a
// damaged old file never turns into the new one by chance).
void Corrupt(const std::string& path) {
  std::string bytes = ReadFileText(path);
  for (size_t i = 0; i < 64 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
  WriteFileText(path, bytes);
}

// What the run after the scene must show.
struct Outcome {
  std::vector<std::string> args = {"--console", "--yes", "--no-play"};
  // The release folder whose files must all be installed; empty when the run must fail.
  std::string release;
  // Files that must have come whole in the final run (a patch could not give them).
  std::vector<std::string> fetched_whole;
  // When the run must fail: a text its output must hold (the name of the refused file).
  std::string failure_names;
};

class InstallSafetyTest;

struct SafetyCase {
  const char* name;
  void (*scene)(InstallSafetyTest& test, Outcome* outcome);
};

void PrintTo(const SafetyCase& c, std::ostream* out) {
  *out << c.name;
}

class InstallSafetyTest : public LauncherSandbox, public ::testing::WithParamInterface<SafetyCase> {
 public:
  // Installs release 1 (with the large parts), then serves release 2, in which every part
  // changed a little, with patches from release 1. The folder of release 2.
  std::string InstallOldServeNew() {
    std::string v1 = MakeRelease(kV1);
    for (size_t i = 0; i < kParts.size(); ++i)
      test_fixtures::WriteRandomFile(v1 + "/" + kParts[i], kPartSize, 10 + static_cast<int>(i));
    Publish({"--new", v1, "--new-version", kV1});
    InstallWithoutPlaying(v1);
    v1_ = v1;
    v2_ = DeriveRelease(v1, kV2, kParts, false);
    Publish({"--old", v1, "--old-version", kV1, "--new", v2_, "--new-version", kV2});
    return v2_;
  }

  // The served patch for `name` (from release 1) and its patch_list.txt entry.
  std::string PatchOf(const std::string& name) {
    std::string folder = mirror_ + "/game/patchs/" + kV1 + "/";
    for (const char* suffix : {".patch", ".ztdiff"})
      if (fs::exists(folder + name + suffix)) return folder + name + suffix;
    ADD_FAILURE() << "no patch served for " << name;
    return folder + name + ".patch";
  }

  // Serves `bytes` as the patch of `name`, listed with their true md5 and size, so the download
  // accepts them and only applying them can tell.
  void ServePatch(const std::string& name, const std::string& bytes) {
    std::string patch = PatchOf(name);
    ASSERT_TRUE(WriteFileText(patch, bytes));
    std::string list_path = mirror_ + "/game/patchs/" + kV1 + "/patch_list.txt";
    Json::Value list;
    ASSERT_TRUE(base::ReadJsonFile(list_path, &list));
    Json::Value& entries = list.isMember("list") ? list["list"] : list;
    ASSERT_TRUE(entries.isMember(name)) << name;
    entries[name]["md5"] = Md5(patch);
    entries[name]["size"] = static_cast<Json::Int64>(bytes.size());
    ASSERT_TRUE(base::WriteJsonFile(list_path, list));
  }

  // Edits the entry `name` of the served game map.
  void EditServedEntry(const std::string& name, const std::function<void(Json::Value&)>& edit) {
    std::string map_path = mirror_ + "/game/version_map.txt";
    Json::Value map;
    ASSERT_TRUE(base::ReadJsonFile(map_path, &map));
    Json::Value& entries = map.isMember("list") ? map["list"] : map;
    ASSERT_TRUE(entries.isMember(name)) << name;
    edit(entries[name]);
    ASSERT_TRUE(base::WriteJsonFile(map_path, map));
  }

  // Starts an update and kills it (SIGKILL) as soon as `moment` holds. The update must not have
  // finished by then: the row is about the interrupted apply.
  void KillUpdateWhen(const std::function<bool()>& moment) {
    int pid = StartLauncher({"--console", "--yes", "--no-play"});
    auto deadline = Clock::now() + std::chrono::seconds(60);
    int status = -1;
    bool ended = false;
    while (Clock::now() < deadline && !moment()) {
      if (test_fixtures::WaitProcessFor(pid, 0, &status)) {
        ended = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!ended) test_fixtures::KillProcess(pid);
    ASSERT_FALSE(ended) << "the update ended before the moment came\n" << ReadFileText(output_);
    ASSERT_NE(Md5(game_ + "/version_map.txt"), Md5(mirror_ + "/game/version_map.txt"))
        << "the update had finished before the kill";
  }

  // The inode of an installed file: an apply puts a new file in place, so it changes.
  ino_t Inode(const std::string& name) {
    struct stat info {};
    return ::stat((game_ + "/" + name).c_str(), &info) == 0 ? info.st_ino : 0;
  }

  // Every file the installed map lists has its md5 there (no map: nothing is claimed). Digests
  // compare without regard to case.
  void ExpectInstalledMatchesItsMap() {
    Json::Value map;
    if (!base::ReadJsonFile(game_ + "/version_map.txt", &map)) return;
    const Json::Value& entries = map.isMember("list") ? map["list"] : map;
    for (const auto& name : entries.getMemberNames()) {
      if (name == "version") continue;
      std::string listed = entries[name]["md5"].asString();
      for (char& c : listed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_EQ(Md5(game_ + "/" + name), listed) << name;
    }
  }

  std::string v1_, v2_;
};

TEST_P(InstallSafetyTest, EndsWithTheMapsFilesOrSaysWhy) {
  Outcome outcome;
  GetParam().scene(*this, &outcome);
  if (HasFatalFailure()) return;
  LauncherRun run = RunLauncher(outcome.args);
  if (outcome.failure_names.empty()) {
    EXPECT_EQ(run.exit_code, 0) << run.output;
    ExpectInstalled(outcome.release);
    for (const auto& name : outcome.fetched_whole)
      EXPECT_EQ(run.Fetches("/game/" + name), 1) << name << " did not come whole";
    // A second start finds nothing left to do.
    LauncherRun again = RunLauncher({"--console", "--yes", "--no-play"});
    EXPECT_EQ(again.exit_code, 0) << again.output;
    ExpectInstalled(outcome.release);
  } else {
    EXPECT_NE(run.exit_code, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, outcome.failure_names)) << run.output;
  }
  ExpectInstalledMatchesItsMap();
}

// ---- Interrupted apply -------------------------------------------------------------------------

void KillWhileTheFirstPatchIsWritten(InstallSafetyTest& t, Outcome* outcome) {
  outcome->release = t.InstallOldServeNew();
  // A patch is applied into the update folder first.
  std::string output = t.update_ + "/" + kParts[0];
  t.KillUpdateWhen([&] { return fs::exists(output); });
}

void KillAfterAppliedFiles(InstallSafetyTest& t, size_t applied) {
  std::vector<ino_t> before;
  for (const auto& part : kParts) before.push_back(t.Inode(part));
  t.KillUpdateWhen([&] {
    for (size_t i = 0; i < applied; ++i)
      if (t.Inode(kParts[i]) == before[i]) return false;
    return true;
  });
}

void KillAfterTheFirstFile(InstallSafetyTest& t, Outcome* outcome) {
  outcome->release = t.InstallOldServeNew();
  KillAfterAppliedFiles(t, 1);
}

void KillAfterTheSecondFile(InstallSafetyTest& t, Outcome* outcome) {
  outcome->release = t.InstallOldServeNew();
  KillAfterAppliedFiles(t, 2);
}

// ---- Patches that cannot give the file ---------------------------------------------------------

void PatchWithTheWrongOutput(InstallSafetyTest& t, Outcome* outcome) {
  outcome->release = t.InstallOldServeNew();
  // A sound patch from the installed file, but to other bytes than the map's.
  std::string other = t.scratch_.Join("other.bin");
  ASSERT_TRUE(WriteFileText(other, ReadFileText(t.v1_ + "/" + kParts[1]) + "tail"));
  std::string patch = t.scratch_.Join("other.patch");
  ASSERT_EQ(test_fixtures::RunProcess(
                {LAUNCHER_PUBLISH_PATH, "diff", t.v1_ + "/" + kParts[1], other, patch}),
            0);
  t.ServePatch(kParts[1], ReadFileText(patch));
  outcome->fetched_whole = {kParts[1]};
}

void UnusablePatch(InstallSafetyTest& t, Outcome* outcome) {
  outcome->release = t.InstallOldServeNew();
  t.ServePatch(kParts[0], std::string(4096, '\x17'));
  outcome->fetched_whole = {kParts[0]};
}

void DamagedOldFile(InstallSafetyTest& t, Outcome* outcome) {
  outcome->release = t.InstallOldServeNew();
  Corrupt(t.game_ + "/" + kParts[2]);
  outcome->fetched_whole = {kParts[2]};
}

void RepairWithAPendingPatchUpdate(InstallSafetyTest& t, Outcome* outcome) {
  outcome->release = t.InstallOldServeNew();
  Corrupt(t.game_ + "/" + kParts[1]);
  outcome->args = {"--console", "--repair"};
}

// ---- Map entries that cannot be checked
// ----------------------------------------------------------

void ServeFreshInstallWithEntry(InstallSafetyTest& t, const std::function<void(Json::Value&)>& edit,
                                Outcome* outcome) {
  std::string v1 = t.MakeRelease(kV1);
  t.Publish({"--new", v1, "--new-version", kV1});
  t.EditServedEntry(kReadme, edit);
  outcome->failure_names = kReadme;
}

void SizeZeroWithTheMd5OfContent(InstallSafetyTest& t, Outcome* outcome) {
  ServeFreshInstallWithEntry(
      t, [](Json::Value& entry) { entry["size"] = 0; }, outcome);
}

void NegativeSize(InstallSafetyTest& t, Outcome* outcome) {
  ServeFreshInstallWithEntry(
      t, [](Json::Value& entry) { entry["size"] = -5; }, outcome);
}

void EmptyMd5(InstallSafetyTest& t, Outcome* outcome) {
  ServeFreshInstallWithEntry(
      t, [](Json::Value& entry) { entry["md5"] = ""; }, outcome);
}

void MissingMd5(InstallSafetyTest& t, Outcome* outcome) {
  ServeFreshInstallWithEntry(
      t, [](Json::Value& entry) { entry.removeMember("md5"); }, outcome);
}

void UpperCaseMd5(InstallSafetyTest& t, Outcome* outcome) {
  std::string v1 = t.MakeRelease(kV1);
  t.Publish({"--new", v1, "--new-version", kV1});
  for (const char* name : {kReadme, kAssembly, "KELP.exe"}) {
    t.EditServedEntry(name, [](Json::Value& entry) {
      std::string md5 = entry["md5"].asString();
      for (char& c : md5) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      entry["md5"] = md5;
    });
  }
  outcome->release = v1;
}

const SafetyCase kCases[] = {
    {"KillWhileTheFirstPatchIsWritten", KillWhileTheFirstPatchIsWritten},
    {"KillAfterTheFirstFile", KillAfterTheFirstFile},
    {"KillAfterTheSecondFile", KillAfterTheSecondFile},
    {"PatchWithTheWrongOutput", PatchWithTheWrongOutput},
    {"UnusablePatch", UnusablePatch},
    {"DamagedOldFile", DamagedOldFile},
    {"RepairWithAPendingPatchUpdate", RepairWithAPendingPatchUpdate},
    {"SizeZeroWithTheMd5OfContent", SizeZeroWithTheMd5OfContent},
    {"NegativeSize", NegativeSize},
    {"EmptyMd5", EmptyMd5},
    {"MissingMd5", MissingMd5},
    {"UpperCaseMd5", UpperCaseMd5},
};

INSTANTIATE_TEST_SUITE_P(Rows, InstallSafetyTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace flow_e2e
