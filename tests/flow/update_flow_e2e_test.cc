// The update flow end to end: the built launcher.exe, copied into a fresh launcher folder and run
// on the console as a player would, installs, updates, repairs and starts a game published with
// launcher-publish and served by a private nginx on 127.0.0.1 (TLS, HTTP/2, ranges). The game is
// the stand-in program KELP.exe, which records how it was started. What the servers delivered is
// read from their request logs.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "launcher_sandbox.h"
#include "small_volume.h"

namespace flow_e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test_fixtures::ReadFileText;
using test_fixtures::WriteFileText;
using test_fixtures::WriteRandomFile;

class UpdateFlowTest : public LauncherSandbox {};

TEST_F(UpdateFlowTest, FreshInstallFetchesSegmentsAndStartsTheGame) {
  std::string v1 = MakeRelease(kV1, /*big=*/true);
  Publish({"--new", v1, "--new-version", kV1});

  LauncherRun run = RunLauncher({"--console", "--yes"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(Contains(run.output, "installing the game into")) << run.output;
  EXPECT_TRUE(Contains(run.output, "the game was started")) << run.output;
  ExpectInstalled(v1);
  ExpectGameStartedWithTheInstalledMap();

  // The big file came as its two 32 MiB segments, each once.
  std::string big = std::string("/game/") + kBigName;
  std::vector<std::string> ranges = run.Ranges(big);
  std::sort(ranges.begin(), ranges.end());
  EXPECT_EQ(ranges, (std::vector<std::string>{
                        "bytes=0-" + std::to_string(kSegment - 1),
                        "bytes=" + std::to_string(kSegment) + "-" + std::to_string(kBigSize - 1)}));
  EXPECT_EQ(run.Bytes(big), kBigSize);
  EXPECT_FALSE(fs::exists(update_ + "/" + kBigName)) << "the update folder keeps no copy";

  // The flow's state changes, in the download engine's trace log (the steps inside a state,
  // such as the idle state's background check, trace without a "[mode]" and depend on timing).
  std::vector<std::string> flow;
  std::istringstream trace(ReadFileText(launcher_ + "/save/dltrace.log"));
  for (std::string line; std::getline(trace, line);)
    if (line.rfind("flow: ", 0) == 0 && line.find("[") != std::string::npos) flow.push_back(line);
  EXPECT_EQ(flow,
            (std::vector<std::string>{
                "flow: none -> PrepareState[launcher] (first worker tick)",
                "flow: PrepareState[launcher] -> RequestRemoteState[launcher] (gate answered)",
                "flow: RequestRemoteState[launcher] -> CheckVersionState[launcher] (remote "
                "map loaded)",
                "flow: CheckVersionState[launcher] -> EnterGameState[game] (nothing to fetch)",
                "flow: EnterGameState[game] -> PrepareState[game] (restart the update flow "
                "to play)",
                "flow: PrepareState[game] -> RequestRemoteState[game] (gate answered)",
                "flow: RequestRemoteState[game] -> CheckVersionState[game] (remote map "
                "loaded)",
                "flow: CheckVersionState[game] -> DownloadFilesState[game] (5 files to fetch)",
                "flow: DownloadFilesState[game] -> ApplyUpdateState[game] (5 files "
                "downloaded)",
                "flow: ApplyUpdateState[game] -> EnterGameState[game] (5 files applied)",
                "flow: EnterGameState[game] -> none (worker ends)",
            }));
}

// A start reaches the first game byte without a handshake per question: the address lookup,
// the gate answer, both maps, the probe and the files share one connection and TLS session per
// server (the nginx log numbers connections), and the gate is asked once for both flows.
TEST_F(UpdateFlowTest, FreshInstallReusesConnectionsAndAsksTheGateOnce) {
  std::string v1 = MakeRelease(kV1, /*big=*/true);
  Publish({"--new", v1, "--new-version", kV1});
  LauncherRun run = RunLauncher({"--console", "--yes", "--no-play"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  ExpectInstalled(v1);

  std::set<int64_t> connections;
  int full_handshakes = 0;
  int gate_questions = 0;
  bool files_started = false;
  std::ostringstream seen;
  for (const auto& r : run.requests) {
    seen << r.path << " connection " << r.connection << " #" << r.connection_requests
         << (r.session_reused ? " resumed" : "") << "\n";
    // Reports may come from any thread and keep their own connections.
    if (r.path == "/ip" && r.agent == "-") continue;
    connections.insert(r.connection);
    if (r.connection_requests == 1 && !r.session_reused) ++full_handshakes;
    if (r.path.rfind("/game/", 0) == 0 && r.range != "bytes=0-0") files_started = true;
    // The idle state's background check may ask again once the files are in.
    if (r.path == "/get/urls" && !files_started) ++gate_questions;
  }
  EXPECT_TRUE(files_started) << seen.str();
  EXPECT_LE(connections.size(), 2u) << seen.str();
  EXPECT_LE(full_handshakes, 2) << seen.str();
  EXPECT_EQ(gate_questions, 1) << seen.str();
}

// What a player reads of a fresh install: each step by name, the versions, a progress line with
// its units, and a closing summary; and of a failure: the code and message on the error stream.
TEST_F(UpdateFlowTest, ConsoleOutputIsReadable) {
  std::string v1 = MakeRelease(kV1);
  Publish({"--new", v1, "--new-version", kV1});
  LauncherRun run = RunLauncherSplit({"--console", "--yes", "--no-play"});
  EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
  ExpectReadable(run, {"launcher started in", "checking the launcher",
                       "the launcher 1.0.0 is checked", "installing the game into " + game_,
                       "checking the game", "game: not installed -> available 1.0.77.0.1",
                       "downloading 4 files, ", "  download: 100.00% (", "installing the files",
                       "summary: game 1.0.77.0.1 installed, 4 files (", "the game was not started",
                       "launcher closed"});
  EXPECT_EQ(run.errors, "");

  // No gate answers: the code and the message go to the error stream, the summary to the output.
  WriteSettings("https://127.0.0.1:" + std::to_string(ClosedPort()) + "/");
  LauncherRun failed = RunLauncherSplit({"--console", "--yes"});
  EXPECT_NE(failed.exit_code, 0);
  ExpectReadable(failed, {"checking the game", "NOTICE: The update failed.", "answer: CANCEL",
                          "summary: stopped without finishing"});
  EXPECT_TRUE(std::regex_search(failed.errors,
                                std::regex("^error -[0-9]+: Request Failed:.+ \\(get/urls\\?")))
      << failed.errors;
  EXPECT_FALSE(Contains(failed.output, "error -")) << failed.output;
  // A flow that never heard from the server says nothing of the available version.
  EXPECT_FALSE(Contains(failed.output, "available")) << failed.output;
  EXPECT_FALSE(Contains(failed.output, "is installed and current")) << failed.output;
}

struct UpdateCase {
  const char* name;
  bool exe_changes;
  int patch_option;
  // Suffix of the patches fetched; empty: whole files.
  const char* suffix;
};

void PrintTo(const UpdateCase& c, std::ostream* out) {
  *out << c.name;
}

class UpdateByKindTest : public UpdateFlowTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(UpdateByKindTest, UpdatesFromTheInstalledRelease) {
  const UpdateCase& c = GetParam();
  std::string v1 = MakeRelease(kV1);
  Publish({"--new", v1, "--new-version", kV1, "--patch-option", std::to_string(c.patch_option)});
  InstallWithoutPlaying(v1);

  std::string v2 = DeriveRelease(v1, kV2, {kAssembly}, c.exe_changes);
  Publish({"--old", v1, "--old-version", kV1, "--new", v2, "--new-version", kV2, "--patch-option",
           std::to_string(c.patch_option)});
  LauncherRun run = RunLauncherSplit({"--console", "--yes"});
  EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
  ExpectInstalled(v2);
  ExpectGameStartedWithTheInstalledMap();
  // The player reads what happens in words: the versions, the download and the way it applies.
  ExpectReadable(run,
                 {"game: installed 1.0.77.0.1 -> available 1.0.77.1.1", "downloading ",
                  c.suffix[0] ? "applying patches" : "installing the files", "starting the game",
                  "summary: game 1.0.77.1.1 installed", "the game was started"});
  EXPECT_EQ(run.errors, "");

  std::string patches = std::string("/game/patchs/") + kV1 + "/";
  // The probe that picks the suffix always asks for the first byte of KELP.exe.patch.
  std::vector<std::string> probe_ranges = run.Ranges(patches + "KELP.exe.patch");
  EXPECT_EQ(std::count(probe_ranges.begin(), probe_ranges.end(), "bytes=0-0"), 1);
  EXPECT_EQ(run.Fetches(std::string("/game/") + kNewModule), 1) << "a new file comes whole";
  for (const char* unchanged : {kResources, kReadme})
    EXPECT_EQ(run.Count(std::string("/game/") + unchanged), 0) << unchanged;

  std::vector<std::string> changed = {kAssembly};
  if (c.exe_changes)
    changed.push_back("KELP.exe");
  else
    EXPECT_EQ(run.Count("/game/KELP.exe"), 0) << "an unchanged KELP.exe is not fetched";
  for (const auto& name : changed) {
    if (std::string(c.suffix).empty()) {
      EXPECT_EQ(run.Fetches("/game/" + name), 1) << name;
      EXPECT_EQ(run.Bytes("/game/" + name), static_cast<int64_t>(fs::file_size(v2 + "/" + name)));
    } else {
      std::string patch = name + c.suffix;
      ASSERT_TRUE(fs::exists(mirror_ + "/game" + "/patchs/" + kV1 + "/" + patch)) << patch;
      EXPECT_EQ(run.Fetches(patches + patch), 1) << patch;
      EXPECT_EQ(run.Count("/game/" + name), 0) << name << " came whole despite its patch";
      EXPECT_FALSE(fs::exists(update_ + "/" + patch)) << "applied patches are removed";
    }
  }
  // Only the chosen suffix is ever asked for, and no patch at all for whole files.
  for (const auto& r : run.requests) {
    if (r.path.rfind(patches, 0) != 0 || r.path == patches + "KELP.exe.patch") continue;
    if (std::string(c.suffix).empty()) {
      ADD_FAILURE() << "patch material fetched with PatchOption 0: " << r.path;
    } else if (r.path != patches + "patch_list.txt") {
      EXPECT_TRUE(r.path.ends_with(c.suffix)) << r.path;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, UpdateByKindTest,
                         ::testing::Values(UpdateCase{"PatchWhenKelpChanged", true, 2, ".patch"},
                                           UpdateCase{"ZtdiffWhenKelpUnchanged", false, 2,
                                                      ".ztdiff"},
                                           UpdateCase{"WholeFilesWithPatchOption0", true, 0, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A KELP.exe replaced so completely that its patch is dropped (it would not be smaller) leaves
// the suffix probe without KELP.exe.patch: the other patches must then be served as ".ztdiff",
// the name the launcher asks for after that probe.
TEST_F(UpdateFlowTest, KelpReplacedCompletelyComesWholeAndTheRestByPatch) {
  std::string v1 = MakeRelease(kV1);
  WriteRandomFile(v1 + "/KELP.exe", 100000, 7);  // never run: installed without playing
  Publish({"--new", v1, "--new-version", kV1});
  InstallWithoutPlaying(v1);
  std::string v2 = DeriveRelease(v1, kV2, {kAssembly}, false);
  WriteRandomFile(v2 + "/KELP.exe", 100000, 8);
  Publish({"--old", v1, "--old-version", kV1, "--new", v2, "--new-version", kV2});

  LauncherRun run = RunLauncher({"--console", "--yes", "--no-play"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  ExpectInstalled(v2);
  std::string patches = std::string("/game/patchs/") + kV1 + "/";
  EXPECT_EQ(run.Fetches("/game/KELP.exe"), 1) << "KELP.exe has no patch and comes whole";
  EXPECT_EQ(run.Fetches(patches + kAssembly + ".ztdiff"), 1);
  EXPECT_EQ(run.Count(std::string("/game/") + kAssembly), 0) << "came whole despite its patch";
}

// A mirror that answers a missing file with 403 or 410 (object stores without listing) tells the
// suffix probe "no KELP.exe.patch" as clearly as a 404: the update goes on with ".ztdiff" patches
// instead of failing at the probe.
class AbsentAnswerTest : public UpdateFlowTest, public ::testing::WithParamInterface<int> {};

TEST_P(AbsentAnswerTest, ProbeAnsweredAsAbsentPicksZtdiff) {
  const std::string prefix = "/absent" + std::to_string(GetParam());
  std::string v1 = MakeRelease(kV1);
  Publish({"--new", v1, "--new-version", kV1});
  InstallWithoutPlaying(v1);
  std::string v2 = DeriveRelease(v1, kV2, {kAssembly}, false);
  Publish({"--old", v1, "--old-version", kV1, "--new", v2, "--new-version", kV2});
  // The gate sends the game's files to the same tree below the prefix that answers that way.
  std::string gate = ReadFileText(mirror_ + "/get/urls");
  const std::string from = url_ + "/game/";
  ASSERT_NE(gate.find(from), std::string::npos) << gate;
  for (size_t at; (at = gate.find(from)) != std::string::npos;)
    gate.replace(at, from.size(), url_ + prefix + "/game/");
  WriteFileText(mirror_ + "/get/urls", gate);

  LauncherRun run = RunLauncher({"--console", "--yes", "--no-play"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  ExpectInstalled(v2);
  const std::string patches = prefix + "/game/patchs/" + kV1 + "/";
  int probes = 0;
  for (const auto& r : run.requests) {
    if (r.path != patches + "KELP.exe.patch") continue;
    ++probes;
    EXPECT_EQ(r.status, GetParam());
  }
  EXPECT_EQ(probes, 1) << "an absent answer ends the probe at once";
  EXPECT_EQ(run.Fetches(patches + kAssembly + ".ztdiff"), 1);
}

INSTANTIATE_TEST_SUITE_P(Statuses, AbsentAnswerTest, ::testing::Values(403, 410));

TEST_F(UpdateFlowTest, KilledDownloadResumesWithTheMissingRangesOnly) {
  ExpectKilledDownloadResumesWithTheMissingRangesOnly();
}

TEST_F(UpdateFlowTest, InterruptedApplyResumesFromTheApplyList) {
  std::string v1 = MakeRelease(kV1);
  Publish({"--new", v1, "--new-version", kV1, "--patch-option", "0"});
  InstallWithoutPlaying(v1);
  std::string v2 = DeriveRelease(v1, kV2, {kAssembly, kResources, kReadme}, false);
  Publish({"--new", v2, "--new-version", kV2, "--patch-option", "0"});

  // Where an apply of 10077_1_1 stopped: two files applied and listed, one downloaded but not
  // applied, one not downloaded; the remote map already taken as the temporary map.
  const std::vector<std::string> applied = {kAssembly, kNewModule};
  for (const auto& name : applied) {
    fs::create_directories(fs::path(game_ + "/" + name).parent_path());
    fs::copy_file(v2 + "/" + name, game_ + "/" + name, fs::copy_options::overwrite_existing);
  }
  fs::create_directories(fs::path(update_ + "/" + kResources).parent_path());
  fs::copy_file(v2 + "/" + kResources, update_ + "/" + kResources);
  fs::copy_file(mirror_ + "/game/version_map.txt", game_ + "/tmp_version_map.txt");
  Json::Value list;
  list["version"] = kV2;
  for (const auto& name : applied) list["fileList"].append(name);
  ASSERT_TRUE(base::WriteJsonFile(update_ + "/apply_list.txt", list));
  // An apply moves a new file over the old one: the inode of an applied file would change.
  std::map<std::string, ino_t> inodes;
  for (const auto& name : applied) {
    struct stat info {};
    ASSERT_EQ(::stat((game_ + "/" + name).c_str(), &info), 0);
    inodes[name] = info.st_ino;
  }

  LauncherRun run = RunLauncher({"--console", "--yes", "--no-play"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(Contains(run.output, "continuing the unfinished download")) << run.output;
  ExpectInstalled(v2);
  for (const auto& name : applied) {
    EXPECT_EQ(run.Count("/game/" + name), 0) << name << " was fetched again";
    struct stat info {};
    ASSERT_EQ(::stat((game_ + "/" + name).c_str(), &info), 0);
    EXPECT_EQ(info.st_ino, inodes[name]) << name << " was applied again";
  }
  EXPECT_EQ(run.Count(std::string("/game/") + kResources), 0) << "the downloaded file came again";
  EXPECT_EQ(run.Fetches(std::string("/game/") + kReadme), 1);
  EXPECT_FALSE(fs::exists(update_ + "/" + kResources));
}

TEST_F(UpdateFlowTest, DeadFirstMirrorFallsOverToTheNext) {
  std::string v1 = MakeRelease(kV1);
  Publish({"--new", v1, "--new-version", kV1});
  std::string dead = "https://127.0.0.1:" + std::to_string(ClosedPort());
  Json::Value gate, others;
  ASSERT_TRUE(base::ReadJsonFile(mirror_ + "/get/urls", &gate));
  ASSERT_TRUE(base::ParseJson(gate["Others"].asString(), &others));
  Json::Value game_urls, launcher_urls;
  game_urls.append(dead + "/game/");
  game_urls.append(url_ + "/game/");
  launcher_urls.append(dead + "/launcher/");
  launcher_urls.append(url_ + "/launcher/");
  gate["DlcAddr"] = game_urls;
  others["DlcAddr"] = launcher_urls;
  gate["Others"] = base::ToCompactJson(others);
  ASSERT_TRUE(base::WriteJsonFile(mirror_ + "/get/urls", gate));

  LauncherRun run = RunLauncher({"--console", "--yes"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_FALSE(Contains(run.output, "answer:")) << "a question was asked\n" << run.output;
  ExpectInstalled(v1);
  ExpectGameStartedWithTheInstalledMap();
  EXPECT_EQ(run.Fetches(std::string("/game/") + kAssembly), 1);
}

TEST_F(UpdateFlowTest, DamagedFileIsFetchedAgainAfterRepair) {
  std::string v1 = MakeRelease(kV1, /*big=*/false);
  Publish({"--new", v1, "--new-version", kV1});
  InstallWithoutPlaying(v1);

  // Repair drops the local map, so the installed files are hashed and the damaged one differs.
  Damage(game_ + "/" + kAssembly);
  LauncherRun run = RunLauncher({"--console", "--repair"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(Contains(run.output, " repaired, 1 file (")) << run.output;
  ExpectInstalled(v1);
  EXPECT_FALSE(GameWasStarted()) << "repair does not enter the game";
  EXPECT_EQ(run.Fetches(std::string("/game/") + kAssembly), 1);
  for (const char* intact : {"KELP.exe", kResources, kReadme})
    EXPECT_EQ(run.Count(std::string("/game/") + intact), 0) << intact;
}

// The lines printed before the console clicked the game button, and after.
std::pair<std::string, std::string> SplitAtClick(const std::string& output) {
  size_t click = output.find("installing the game into");
  if (click == std::string::npos) return {output, ""};
  return {output.substr(0, click), output.substr(click)};
}

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(UpdateFlowTest, LauncherFlowFailureIsSilentGameFlowFailureAsksToRetry) {
  constexpr char kErrorBox[] = "NOTICE: The update failed.";
  // No gate listens: the launcher check fails without a word, the install asks to retry.
  WriteSettings("https://127.0.0.1:" + std::to_string(ClosedPort()) + "/");
  LauncherRun run = RunLauncher({"--console", "--yes"});
  EXPECT_NE(run.exit_code, 0) << run.output;
  auto [launcher_flow, game_flow] = SplitAtClick(run.output);
  EXPECT_FALSE(game_flow.empty()) << run.output;
  EXPECT_FALSE(Contains(launcher_flow, "answer:")) << run.output;
  EXPECT_EQ(CountOf(game_flow, kErrorBox), 1) << run.output;
  EXPECT_TRUE(Contains(game_flow, "Request Failed:")) << run.output;
  EXPECT_TRUE(Contains(game_flow, "answer: CANCEL")) << run.output;
  EXPECT_FALSE(GameWasStarted());

  // A gate that answers 500: every question shows in its log. --retries=1 takes the retry once.
  test_fixtures::FaultMirror gate;
  std::string gate_root = scratch_.Join("gate");
  fs::create_directories(gate_root);
  ASSERT_TRUE(gate.Start(gate_root));
  WriteSettings(gate.BaseUrl("status500") + "/", /*allow_http=*/true);
  run = RunLauncher({"--console", "--yes", "--retries=1"});
  EXPECT_NE(run.exit_code, 0) << run.output;
  std::tie(launcher_flow, game_flow) = SplitAtClick(run.output);
  EXPECT_FALSE(Contains(launcher_flow, "answer:")) << run.output;
  EXPECT_EQ(CountOf(game_flow, kErrorBox), 2) << run.output;
  EXPECT_TRUE(Contains(game_flow, "answer: RETRY (--retries)")) << run.output;
  int gate_questions = 0;
  for (const auto& r : gate.Requests()) gate_questions += r.path == "get/urls";
  // The launcher flow asks once, the game flow twice (first try and retry).
  EXPECT_EQ(gate_questions, 3 * kAttemptsPerUrl);
}

TEST_F(UpdateFlowTest, RetryAfterAGateFailureInstallsWithoutPlaying) {
  std::string v1 = MakeRelease(kV1);
  Publish({"--new", v1, "--new-version", kV1});
  // The gate fails its first six questions (the launcher check and the first game-flow try, each
  // with all its attempts), then gives the real answer.
  test_fixtures::FaultMirror gate;
  std::string gate_root = scratch_.Join("gate");
  fs::create_directories(gate_root + "/get");
  fs::copy_file(mirror_ + "/get/urls", gate_root + "/get/urls");
  ASSERT_TRUE(gate.Start(gate_root));
  WriteSettings(gate.BaseUrl("status500-" + std::to_string(2 * kAttemptsPerUrl)) + "/",
                /*allow_http=*/true);

  LauncherRun run = RunLauncher({"--console", "--yes", "--no-play", "--retries=1"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(Contains(run.output, "answer: RETRY (--retries)")) << run.output;
  ExpectInstalled(v1);
  EXPECT_FALSE(GameWasStarted()) << "the retry started the game";
}

// A plain-http gate is refused unless setting.json allows it: the game flow fails with a message
// naming the address and the gate is never asked; with AllowHttp the same gate installs.
TEST_F(UpdateFlowTest, PlainHttpGateIsRefusedUnlessAllowed) {
  std::string v1 = MakeRelease(kV1);
  Publish({"--new", v1, "--new-version", kV1});
  test_fixtures::FaultMirror gate;
  std::string gate_root = scratch_.Join("gate");
  fs::create_directories(gate_root + "/get");
  fs::copy_file(mirror_ + "/get/urls", gate_root + "/get/urls");
  ASSERT_TRUE(gate.Start(gate_root));
  const std::string address = gate.BaseUrl("ok") + "/";

  WriteSettings(address);
  LauncherRun refused = RunLauncher({"--console", "--yes", "--no-play"});
  EXPECT_NE(refused.exit_code, 0) << refused.output;
  EXPECT_TRUE(Contains(refused.output, "not an https address: " + address + "get/urls?key="))
      << refused.output;
  EXPECT_TRUE(Contains(refused.output, "AllowHttp")) << refused.output;
  EXPECT_TRUE(gate.Requests().empty()) << "the plain-http gate was asked";
  EXPECT_FALSE(fs::exists(game_ + "/version_map.txt"));

  WriteSettings(address, /*allow_http=*/true);
  LauncherRun allowed = RunLauncher({"--console", "--yes", "--no-play"});
  EXPECT_EQ(allowed.exit_code, 0) << allowed.output;
  ExpectInstalled(v1);
  EXPECT_FALSE(gate.Requests().empty());
}

TEST_F(UpdateFlowTest, RunningGameIsNotStartedTwice) {
  std::string v1 = MakeRelease(kV1);
  Publish({"--new", v1, "--new-version", kV1});
  InstallWithoutPlaying(v1);

  // The game, started by the player some other way, holds its instance lock.
  std::string elsewhere = scratch_.Join("running");
  fs::create_directories(elsewhere);
  fs::path here = fs::current_path();
  fs::current_path(elsewhere);
  ::setenv("FAKE_GAME_HOLD_MS", "60000", 1);
  game_pid_ = test_fixtures::SpawnProcess({FAKE_GAME_PATH});
  ::setenv("FAKE_GAME_HOLD_MS", "0", 1);
  fs::current_path(here);
  ASSERT_GT(game_pid_, 0);
  ASSERT_TRUE(WaitForGameRun(elsewhere)["lock"].asBool());

  LauncherRun run = RunLauncher({"--console", "--yes"});
  EXPECT_NE(run.exit_code, 0) << run.output;
  EXPECT_TRUE(Contains(run.output, "NOTICE: You've opened the max number of game windows."))
      << run.output;
  EXPECT_FALSE(GameWasStarted()) << "a second game was started";
  int status = 0;
  EXPECT_FALSE(test_fixtures::WaitProcessFor(game_pid_, 0, &status)) << "the running game ended";
  test_fixtures::KillProcess(game_pid_);
  game_pid_ = -1;
}

TEST_F(UpdateFlowTest, ShortDiskSpaceAsksBeforeDownloading) {
  std::string v1 = MakeRelease(kV1);
  Publish({"--new", v1, "--new-version", kV1});
  InstallWithoutPlaying(v1);
  std::string v2 = DeriveRelease(v1, kV2, {kAssembly}, false);
  Publish({"--old", v1, "--old-version", kV1, "--new", v2, "--new-version", kV2});

  // 1 GiB free on every volume, as the launcher sees it.
  const std::map<std::string, std::string> short_disk = {{"LD_PRELOAD", LOW_DISK_SHIM_PATH},
                                                         {"LOW_DISK_FREE_BYTES", "1073741824"}};
  constexpr char kQuestion[] = "of available space on disk(s)";
  LauncherRun refused = RunLauncher({"--console"}, short_disk);
  EXPECT_NE(refused.exit_code, 0) << refused.output;
  EXPECT_TRUE(Contains(refused.output, kQuestion)) << refused.output;
  EXPECT_TRUE(
      Contains(refused.output, "Continue downloading?\n  answer: CANCEL (no terminal to ask)"))
      << refused.output;
  EXPECT_FALSE(Contains(refused.output, "The update failed."))
      << "the flow parks without its dialog";
  for (const auto& r : refused.requests)
    EXPECT_EQ(r.path.find("/game/KELP_Data"), std::string::npos) << "downloaded: " << r.path;
  EXPECT_EQ(Md5(game_ + "/" + kAssembly), Md5(v1 + "/" + kAssembly));

  LauncherRun accepted = RunLauncher({"--console", "--yes", "--no-play"}, short_disk);
  EXPECT_EQ(accepted.exit_code, 0) << accepted.output;
  EXPECT_TRUE(Contains(accepted.output, kQuestion)) << accepted.output;
  ExpectInstalled(v2);
}

TEST_F(UpdateFlowTest, MapNamesLeavingTheGameFolderAreRefused) {
  std::string v1 = MakeRelease(kV1);
  Publish({"--new", v1, "--new-version", kV1});
  // A served map that names "../x" and an absolute path, with real files behind both names.
  std::string outside = scratch_.Join("outside.bin");
  WriteFileText(mirror_ + "/x", "escaped");
  Json::Value map;
  ASSERT_TRUE(base::ReadJsonFile(mirror_ + "/game/version_map.txt", &map));
  for (const std::string& name : {std::string("../x"), outside}) {
    map[name]["md5"] = Md5(mirror_ + "/x");
    map[name]["size"] = 7;
  }
  ASSERT_TRUE(base::WriteJsonFile(mirror_ + "/game/version_map.txt", map));

  LauncherRun run = RunLauncher({"--console", "--yes"});
  EXPECT_NE(run.exit_code, 0) << run.output;
  EXPECT_TRUE(Contains(run.output, "NOTICE: The update failed.")) << run.output;
  EXPECT_TRUE(Contains(run.output, "Invalid file name")) << run.output;
  for (const std::string& escaped : {launcher_ + "/x", scratch_.Join("x"), outside})
    EXPECT_FALSE(fs::exists(escaped)) << escaped;
  for (const auto& r : run.requests) {
    EXPECT_NE(r.path, "/x");
    EXPECT_EQ(r.path.find("outside"), std::string::npos) << r.path;
  }
  EXPECT_FALSE(GameWasStarted());
  EXPECT_FALSE(fs::exists(game_ + "/version_map.txt")) << "a refused map is never taken";
}

TEST_F(UpdateFlowTest, TerminationWhileTheGateStallsQuitsPromptly) {
  test_fixtures::FaultMirror gate;
  std::string gate_root = scratch_.Join("gate");
  WriteFileText(gate_root + "/get/urls", ReadFileText(LAUNCHER_EXE_PATH).substr(0, 100000));
  ASSERT_TRUE(gate.Start(gate_root));
  WriteSettings(gate.BaseUrl("stall") + "/", /*allow_http=*/true);

  int pid = StartLauncher({"--console", "--yes"});
  // The launcher is inside the stalled gate request once the mirror has read it.
  ASSERT_TRUE(gate.WaitForArrival("stall/get/urls", 15000)) << ReadFileText(output_);
  auto asked = Clock::now();
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = -1;
  bool ended = test_fixtures::WaitProcessFor(pid, 5000, &status);
  auto took = Clock::now() - asked;
  if (!ended) test_fixtures::KillProcess(pid);
  ASSERT_TRUE(ended) << ReadFileText(output_);
  EXPECT_EQ(status, 0) << ReadFileText(output_);
  EXPECT_LT(took, std::chrono::seconds(2));
  // The stalled answer is logged only once the launcher has left it.
  int stalled = 0;
  for (const auto& r : gate.Requests()) stalled += r.fault == "stall" && r.path == "get/urls";
  EXPECT_EQ(stalled, 1);
}

// ---- The folders' safety: a full disk, a second launcher, symbolic links --------------------
//
// Every row has one shape: prepare a scene (an installed release, a newer one served), corrupt or
// crowd something, run the launcher again, and assert that every installed file has the md5 of
// the installed map, or that the launcher ends non-zero and names what it refused; a folder
// outside the launcher and game folders never changes.

// What the run after the scene must show.
struct FolderOutcome {
  std::vector<std::string> args = {"--console", "--yes", "--no-play"};
  // Added to the environment of the run.
  std::map<std::string, std::string> env;
  // The release folder whose files must all be installed; empty when the run must fail.
  std::string release;
  // When the run must fail: a text its output must hold (the name of the refused file).
  std::string failure_names;
  // A folder outside the launcher and game folders that must stay exactly as it is.
  std::string untouched;
  // When the run must fail after release 1 was installed: the release it was updating to (each
  // installed file must then be the old or the new one, none torn).
  std::string unfinished;
};

class FolderSafetyTest;

struct FolderCase {
  const char* name;
  void (FolderSafetyTest::*scene)(FolderOutcome* outcome);
};

void PrintTo(const FolderCase& c, std::ostream* out) {
  *out << c.name;
}

// Every name below `folder` (links not followed) with the md5 of each file or the target of each
// link.
std::map<std::string, std::string> FolderSnapshot(const std::string& folder) {
  std::map<std::string, std::string> out;
  if (!fs::exists(folder)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string name = fs::relative(entry.path(), folder).generic_string();
    if (entry.is_symlink())
      out[name] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_regular_file())
      out[name] = Md5(entry.path().string());
    else
      out[name] = "(folder)";
  }
  return out;
}

// True when some process holds the advisory lock of `path` (probed without keeping it).
bool LockIsHeld(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

class FolderSafetyTest : public UpdateFlowTest, public ::testing::WithParamInterface<FolderCase> {
 protected:
  void TearDown() override {
    if (other_pid_ > 0) test_fixtures::KillProcess(other_pid_);
    UpdateFlowTest::TearDown();
    volume_.reset();
  }

  // Installs release 1, then serves release 2 (Assembly.dll changed, New.dll added) as whole
  // files. The folder of release 2.
  std::string InstallOldServeNew(int assembly_size = 200000) {
    v1_ = MakeRelease(kV1);
    Publish({"--new", v1_, "--new-version", kV1, "--patch-option", "0"});
    InstallWithoutPlaying(v1_);
    v1_map_ = Md5(game_ + "/version_map.txt");
    std::string v2 = DeriveRelease(v1_, kV2, {kReadme}, false);
    WriteRandomFile(v2 + "/" + kAssembly, assembly_size, 9);
    Publish({"--new", v2, "--new-version", kV2, "--patch-option", "0"});
    return v2;
  }

  // A folder outside the launcher folder holding a copy of `from` (a file or a folder).
  std::string OutsideCopyOf(const std::string& from, const std::string& name) {
    std::string outside = scratch_.Join("outside");
    fs::create_directories(outside);
    fs::copy(from, outside + "/" + name, fs::copy_options::recursive);
    return outside;
  }

  // Every file of the game folder has the content of release 1 or release 2 (none is torn),
  // and no temporary file is left beside them.
  void ExpectOldOrNewFiles(const std::string& v2) {
    for (const auto& entry : fs::recursive_directory_iterator(game_)) {
      if (!entry.is_regular_file()) continue;
      std::string name = fs::relative(entry.path(), game_).generic_string();
      // The maps: the installed one is checked by the caller; the served one waits for the
      // next start.
      if (name == "version_map.txt" || name == "tmp_version_map.txt") continue;
      std::string md5 = Md5(entry.path().string());
      EXPECT_TRUE(md5 == Md5(v1_ + "/" + name) || md5 == Md5(v2 + "/" + name))
          << name << " is neither the old nor the new file";
    }
  }

  // ---- Scenes (public: the table names them) ------------------------------------------------
 public:
  // The game folder sits on a small volume of its own: a move from the update folder cannot
  // rename and copies. The new Assembly.dll does not fit; the old one must stay whole, and the
  // next start after space was freed completes the update.
  void DiskFullDuringApply(FolderOutcome* outcome) {
    std::string v2 = InstallOldServeNew(1536 * 1024);
    // The installed game moves onto the small volume (a fresh install would ask for gigabytes).
    std::string installed = scratch_.Join("installed");
    fs::rename(game_, installed);
    volume_ = std::make_unique<test_fixtures::SmallVolume>(game_, 1024 * 1024);
    if (!volume_->mounted()) GTEST_SKIP() << volume_->error();
    fs::copy(installed, game_, fs::copy_options::recursive);
    ASSERT_LT(volume_->FreeBytes(), 1536 * 1024);
    // The space check before the download sees plenty (the disk fills while the update runs);
    // the writes meet the volume's real limit.
    outcome->env = {{"LD_PRELOAD", LOW_DISK_SHIM_PATH}, {"LOW_DISK_FREE_BYTES", "107374182400"}};
    LauncherRun full = RunLauncher({"--console", "--yes", "--no-play"}, outcome->env);
    EXPECT_NE(full.exit_code, 0) << full.output;
    EXPECT_TRUE(Contains(full.output, kAssembly)) << full.output;
    EXPECT_EQ(Md5(game_ + "/" + kAssembly), Md5(v1_ + "/" + kAssembly)) << "the old file was torn";
    EXPECT_EQ(Md5(game_ + "/version_map.txt"), v1_map_) << "the map claims the unfinished update";
    ExpectOldOrNewFiles(v2);
    ASSERT_TRUE(volume_->Resize(8 * 1024 * 1024));
    outcome->release = v2;
  }

  // A second launcher on the same folder under another runtime folder (so the instance socket
  // cannot see the first) ends at once, names the reason and changes nothing.
  void SecondLauncherOnTheSameFolder(FolderOutcome* outcome) {
    std::string v2 = InstallOldServeNew();
    std::string other_runtime = scratch_.Join("other_runtime");
    fs::create_directories(other_runtime);
    fs::permissions(other_runtime, fs::perms::owner_all);
    // The first launcher keeps running after its own check; it is idle once its flow waits in
    // the enter-game state and that state's background check has asked for the game map, the
    // last question it sends (no pre-download is announced).
    std::string trace = launcher_ + "/save/dltrace.log";
    fs::remove(trace);
    size_t served_before = server_.Requests().size();
    other_pid_ = StartLauncher({"--console", "--watch"}, {{"XDG_RUNTIME_DIR", other_runtime}});
    std::string first_output = output_;
    auto first_is_quiet = [&] {
      auto served = server_.Requests();
      bool map_asked = false;
      for (size_t i = served_before; i < served.size(); ++i)
        map_asked |= served[i].path == "/game/version_map.txt";
      return map_asked && Contains(ReadFileText(trace), "-> EnterGameState");
    };
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline && !first_is_quiet())
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(Contains(ReadFileText(trace), "-> EnterGameState")) << ReadFileText(first_output);
    ASSERT_TRUE(LockIsHeld(launcher_ + "/launcher.lock"));

    // The first launcher may still be tracing its own flow; everything else is quiet.
    auto quiet = [this] {
      auto snapshot = FolderSnapshot(launcher_);
      snapshot.erase("save/dltrace.log");
      return snapshot;
    };
    auto before = quiet();
    LauncherRun second = RunLauncher({"--console", "--yes", "--no-play"});
    EXPECT_NE(second.exit_code, 0) << second.output << "first launcher:\n"
                                   << ReadFileText(first_output);
    EXPECT_TRUE(Contains(second.output, "another launcher is working on this folder"))
        << second.output;
    // A launcher that ran would begin with the gate and its own map; the idle first one asks
    // neither.
    for (const auto& r : second.requests) {
      EXPECT_NE(r.path.rfind("/get/", 0), 0u) << "the second launcher asked " << r.path;
      EXPECT_NE(r.path.rfind("/launcher/", 0), 0u) << "the second launcher asked " << r.path;
    }
    EXPECT_EQ(quiet(), before) << "the second launcher changed the folder";

    ASSERT_EQ(::kill(other_pid_, SIGTERM), 0);
    int status = -1;
    EXPECT_TRUE(test_fixtures::WaitProcessFor(other_pid_, 10000, &status));
    other_pid_ = -1;
    outcome->release = v2;
  }

  // A folder link inside the game folder points outside: the files below it are refused, the
  // launcher ends non-zero naming them, and nothing outside changes.
  void FolderLinkInTheGameFolderPointsOutside(FolderOutcome* outcome) {
    std::string v2 = InstallOldServeNew();
    std::string managed = game_ + "/KELP_Data/Managed";
    outcome->untouched = OutsideCopyOf(managed, "Managed");
    fs::remove_all(managed);
    fs::create_symlink(outcome->untouched + "/Managed", managed);
    outcome->failure_names = kAssembly;
    outcome->unfinished = v2;
  }

  // version_map.txt is a link to a file outside: the new map replaces the link, the file
  // outside stays as it was.
  void MapNamedLinkPointsOutside(FolderOutcome* outcome) {
    outcome->release = InstallOldServeNew();
    outcome->untouched = OutsideCopyOf(game_ + "/version_map.txt", "map.txt");
    fs::remove(game_ + "/version_map.txt");
    fs::create_symlink(outcome->untouched + "/map.txt", game_ + "/version_map.txt");
  }

  // An installed file is a link to a file outside: the update replaces the link.
  void GameFileIsALinkOutside(FolderOutcome* outcome) {
    outcome->release = InstallOldServeNew();
    outcome->untouched = OutsideCopyOf(game_ + "/" + kReadme, "readme.txt");
    fs::remove(game_ + "/" + kReadme);
    fs::create_symlink(outcome->untouched + "/readme.txt", game_ + "/" + kReadme);
  }

  // The update folder is a link to a folder outside: nothing is downloaded through it.
  void UpdateFolderIsALinkOutside(FolderOutcome* outcome) {
    std::string v1 = MakeRelease(kV1);
    Publish({"--new", v1, "--new-version", kV1});
    outcome->untouched = scratch_.Join("outside");
    fs::create_directories(outcome->untouched + "/update");
    fs::create_symlink(outcome->untouched + "/update", update_);
    outcome->failure_names = "symbolic link";
  }

  std::unique_ptr<test_fixtures::SmallVolume> volume_;
  std::string v1_, v1_map_;
  int other_pid_ = -1;
};

TEST_P(FolderSafetyTest, EndsWithTheMapsFilesOrSaysWhy) {
  FolderOutcome outcome;
  (this->*GetParam().scene)(&outcome);
  if (HasFatalFailure() || IsSkipped()) return;
  auto untouched_before = FolderSnapshot(outcome.untouched);
  LauncherRun run = RunLauncher(outcome.args, outcome.env);
  if (outcome.failure_names.empty()) {
    EXPECT_EQ(run.exit_code, 0) << run.output;
    ExpectInstalled(outcome.release);
  } else {
    EXPECT_NE(run.exit_code, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, outcome.failure_names)) << run.output;
  }
  if (!outcome.untouched.empty()) {
    EXPECT_FALSE(untouched_before.empty());
    EXPECT_EQ(FolderSnapshot(outcome.untouched), untouched_before)
        << "a folder outside the launcher's was changed";
  }
  if (!outcome.unfinished.empty()) {
    EXPECT_EQ(Md5(game_ + "/version_map.txt"), v1_map_) << "the map claims the unfinished update";
    ExpectOldOrNewFiles(outcome.unfinished);
  }
}

const FolderCase kFolderCases[] = {
    {"DiskFullDuringApply", &FolderSafetyTest::DiskFullDuringApply},
    {"SecondLauncherOnTheSameFolder", &FolderSafetyTest::SecondLauncherOnTheSameFolder},
    {"FolderLinkInTheGameFolderPointsOutside",
     &FolderSafetyTest::FolderLinkInTheGameFolderPointsOutside},
    {"MapNamedLinkPointsOutside", &FolderSafetyTest::MapNamedLinkPointsOutside},
    {"GameFileIsALinkOutside", &FolderSafetyTest::GameFileIsALinkOutside},
    {"UpdateFolderIsALinkOutside", &FolderSafetyTest::UpdateFolderIsALinkOutside},
};

INSTANTIATE_TEST_SUITE_P(Rows, FolderSafetyTest, ::testing::ValuesIn(kFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace flow_e2e
