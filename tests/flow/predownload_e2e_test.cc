// The pre-download of the next release, end to end: the built launcher on a terminal with
// --console --predownload against a private nginx, releases made by launcher-publish (the next
// one published ahead of time with --pre-download-url), the update check typed on the terminal,
// and the release published afterwards installed from what the pre-download stored.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "launcher_sandbox.h"
#include "version/version_map.h"

namespace flow_e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test_fixtures::ReadFileText;
using test_fixtures::WriteFileText;
using test_fixtures::WriteRandomFile;

constexpr char kV3[] = "10077_1_2";
// Two new files of the next release, each over one 32 MiB segment.
constexpr char kWorld[] = "KELP_Data/StreamingAssets/world2.bundle";
constexpr int64_t kWorldSize = 40 * 1048576 + 4321;
constexpr char kMusic[] = "KELP_Data/StreamingAssets/music.bundle";
constexpr int64_t kMusicSize = 34 * 1048576 + 17;

// The next byte the resume record lists for segment `index`, or -1 while it lists none.
int64_t SegmentPosition(const std::string& record_path, int index) {
  Json::Value record;
  if (!base::ReadJsonFile(record_path, &record)) return -1;
  for (const auto& segment : record["infoList"])
    if (segment["index"].asInt() == index) return segment["begin"].asInt64();
  return -1;
}

class PreDownloadTest : public LauncherSandbox {
 protected:
  // Publishes `release` as `version` into mirror/<folder> (patches from the installed v1), as
  // the next release is published before its day; its gate answer is not served.
  void PublishAhead(const std::string& folder, const std::string& release,
                    const std::string& version, const std::string& old_release) {
    std::vector<std::string> argv = {
        LAUNCHER_PUBLISH_PATH,     "release",        "--out",
        mirror_ + "/" + folder,    "--new",          release,
        "--new-version",           version,          "--resource-url",
        url_ + "/" + folder + "/", "--launcher-url", url_ + "/launcher/"};
    if (!old_release.empty() && version != kV1) {
      argv.insert(argv.end(), {"--old", old_release, "--old-version", kV1});
    }
    ASSERT_EQ(test_fixtures::RunProcess(argv, scratch_.Join("publish-ahead.txt")), 0)
        << ReadFileText(scratch_.Join("publish-ahead.txt"));
    server_.ShareFolder(mirror_);
  }

  // The served release announces a pre-download at mirror/<folder>: both the gate's
  // "PreDlcAddr" and the pre_download answer name it.
  void AnnouncePreDownload(const std::vector<std::string>& release_options,
                           const std::string& folder) {
    std::vector<std::string> options = release_options;
    options.insert(options.end(), {"--pre-download-url", url_ + "/" + folder + "/"});
    Publish(options);
    fs::copy_file(mirror_ + "/game/gate/pre_download", mirror_ + "/pre_download",
                  fs::copy_options::overwrite_existing);
  }

  std::string VersionFolder(const std::string& version) {
    return update_ + "/predownload/" + version;
  }

  // The next release's map as served, and the files of it that differ from `installed`.
  version::VersionMap ChangedFiles(const std::string& folder, const std::string& installed) {
    version::VersionMap next, local, changed;
    EXPECT_TRUE(
        version::LoadVersionMap(mirror_ + "/" + folder + "/version_map.txt", &next, nullptr));
    EXPECT_TRUE(version::LoadVersionMap(installed, &local, nullptr));
    for (const auto& [name, entry] : next) {
      if (name == version::kVersionEntryName) continue;
      auto it = local.find(name);
      if (it == local.end() || it->second.md5 != entry.md5) changed[name] = entry;
    }
    return changed;
  }

  LauncherRun RunPreDownload() { return RunLauncherSplit({"--console", "--predownload"}); }
};

// ---- Interrupted by an update check, resumed, then taken over by the release -----------------

TEST_F(PreDownloadTest, InterruptedByAnUpdateCheckResumesAndTheReleaseTakesItsFilesOver) {
  std::string v1 = MakeRelease(kV1);
  std::string v2 = DeriveRelease(v1, kV2, {kAssembly}, /*exe_changes=*/false);
  WriteRandomFile(v2 + "/" + kWorld, kWorldSize, 41);
  WriteRandomFile(v2 + "/" + kMusic, kMusicSize, 42);
  AnnouncePreDownload({"--new", v1, "--new-version", kV1}, "next");
  InstallWithoutPlaying(v1);
  PublishAhead("next", v2, kV2, v1);

  // A cap on pre-download transfers (about 2 MB/s each) keeps the first run busy long enough to
  // be interrupted in the middle of the big files.
  Json::Value settings;
  ASSERT_TRUE(base::ReadJsonFile(launcher_ + "/save/EnvConfig.json", &settings));
  settings["predlcLimit"] = true;
  settings["predlcSpeed"] = 10000;
  ASSERT_TRUE(base::WriteJsonFile(launcher_ + "/save/EnvConfig.json", settings));

  size_t served_before = server_.Requests().size();
  test_fixtures::TerminalProcess terminal;
  output_ = scratch_.Join("terminal.txt");
  ASSERT_TRUE(terminal.Start({launcher_ + "/launcher.exe", "--console", "--predownload"}, output_));
  ASSERT_TRUE(terminal.WaitForOutput("pre-download: downloading", 30000)) << terminal.Output();
  EXPECT_TRUE(terminal.WaitForOutput("p: pause, u: check for updates", 10000))
      << "the progress line offers the keys on a terminal\n"
      << terminal.Output();

  // The player pauses and goes on: the transfers hold, then continue.
  terminal.Type("p");
  ASSERT_TRUE(terminal.WaitForOutput("download paused", 10000)) << terminal.Output();
  terminal.Type("p");
  ASSERT_TRUE(terminal.WaitForOutput("download resumed", 10000)) << terminal.Output();

  // Inside the first segment of the first big file, an update check (a new PrepareState) stops
  // the pre-download.
  std::string md5_world = Md5(v2 + "/" + kWorld);
  std::string record = VersionFolder(kV2) + "/" + md5_world + ".cfg";
  auto deadline = Clock::now() + std::chrono::seconds(30);
  int64_t position = -1;
  while (Clock::now() < deadline) {
    position = SegmentPosition(record, 0);
    if (position >= 512 * 1024) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GE(position, 512 * 1024) << terminal.Output();
  ASSERT_LT(position, kSegment) << "the first segment ended before the check could stop it";
  size_t before_check = terminal.Output().size();
  terminal.Type("u");
  ASSERT_TRUE(terminal.WaitForOutput("paused by an update check", 10000, before_check))
      << terminal.Output();
  std::string record_at_pause = ReadFileText(record);
  EXPECT_TRUE(terminal.WaitForOutput("pre-download: downloading", 30000, before_check))
      << "the next background check resumes it\n"
      << terminal.Output();
  std::string record_at_resume = ReadFileText(record);

  int status = -1;
  ASSERT_TRUE(terminal.WaitFor(120000, &status)) << terminal.Output();
  std::string output = terminal.Output();
  EXPECT_EQ(status, 0) << output;
  EXPECT_TRUE(Contains(output, "pre-download complete")) << output;
  // The offer the window's dialog makes, with its size, answered by the option.
  EXPECT_TRUE(Contains(output, "PRE-DOWNLOAD: Download the next version now")) << output;
  EXPECT_TRUE(Contains(output, "    Download size: ")) << output;
  EXPECT_TRUE(Contains(output, "  answer: CONFIRM (--predownload)")) << output;
  EXPECT_TRUE(Contains(output, "summary: the pre-download of game")) << output;
  std::string trace = ReadFileText(launcher_ + "/save/dltrace.log");
  EXPECT_TRUE(Contains(trace, "a new update check starts")) << "interrupted mid-download";

  // Every file the next release changes is stored under its md5 in the version folder, and
  // nothing else is written there but the map under its final name.
  version::VersionMap changed = ChangedFiles("next", game_ + "/version_map.txt");
  version::VersionMap patches;
  version::LoadVersionMap(mirror_ + "/next/patchs/" + kV1 + "/patch_list.txt", &patches, nullptr);
  std::set<std::string> expected = {"predownload_version_map.txt"};
  for (const auto& [name, entry] : changed) {
    auto patch = patches.find(name);
    std::string md5 = patch != patches.end() ? patch->second.md5 : entry.md5;
    expected.insert(md5);
    EXPECT_EQ(Md5(VersionFolder(kV2) + "/" + md5), md5) << name;
  }
  std::set<std::string> stored;
  for (const auto& entry : fs::recursive_directory_iterator(update_ + "/predownload"))
    if (entry.is_regular_file()) stored.insert(entry.path().filename().string());
  EXPECT_EQ(stored, expected);
  EXPECT_TRUE(changed.count(kWorld) && changed.count(kMusic) && !patches.count(kWorld));

  // The big files came in ranges, resumed after the interruption rather than fetched again.
  auto served = server_.Requests();
  std::vector<test_fixtures::ServedRequest> run(
      served.begin() + static_cast<std::ptrdiff_t>(served_before), served.end());
  LauncherRun counted;
  counted.requests = run;
  int64_t world_bytes = counted.Bytes(std::string("/next/") + kWorld);
  EXPECT_GE(world_bytes, kWorldSize);
  EXPECT_LT(world_bytes, kWorldSize + kSegment) << "resumed from its record";
  bool resumed_inside_a_segment = false;
  for (const auto& range : counted.Ranges(std::string("/next/") + kWorld)) {
    int64_t begin = std::stoll(range.substr(range.find('=') + 1));
    resumed_inside_a_segment |= begin % kSegment != 0;
  }
  EXPECT_TRUE(resumed_inside_a_segment) << "a segment went on from its record\n"
                                        << record_at_pause << "\n---\n"
                                        << record_at_resume << "\n---\n"
                                        << trace;
  std::string ranges;
  for (const auto& range : counted.Ranges(std::string("/next/") + kWorld)) ranges += " " + range;
  std::printf("pre-download: world2.bundle %lld bytes, served %lld in the ranges%s\n",
              static_cast<long long>(kWorldSize), static_cast<long long>(world_bytes),
              ranges.c_str());
  std::printf("%s\n", output.c_str());

  // Release day: the gate now serves the release from the same tree. The update fetches maps,
  // the patch list and the probe, but not one game file or patch.
  fs::copy_file(mirror_ + "/next/gate/default", mirror_ + "/get/urls",
                fs::copy_options::overwrite_existing);
  LauncherRun update = RunLauncher({"--console", "--yes", "--no-play"});
  ASSERT_EQ(update.exit_code, 0) << update.output;
  for (const auto& entry : fs::recursive_directory_iterator(v2)) {
    if (!entry.is_regular_file()) continue;
    std::string name = fs::relative(entry.path(), v2).generic_string();
    EXPECT_EQ(Md5(game_ + "/" + name), Md5(entry.path().string())) << name;
  }
  EXPECT_EQ(Md5(game_ + "/version_map.txt"), Md5(mirror_ + "/next/version_map.txt"));
  int64_t file_bytes = 0;
  for (const auto& r : update.requests) {
    if (r.path.rfind("/next/", 0) != 0) continue;
    std::string name = r.path.substr(6);
    bool document = name == "version_map.txt" || Contains(name, "patch_list.txt");
    bool probe = r.range == "bytes=0-0";
    if (!document && !probe) {
      ADD_FAILURE() << "downloaded again: " << r.path << " (" << r.bytes << " bytes)";
      file_bytes += r.bytes;
    }
  }
  EXPECT_EQ(file_bytes, 0);
  std::printf("release after the pre-download: %lld bytes of game files served\n",
              static_cast<long long>(file_bytes));
}

// ---- Killed while the release takes the stored files over ----------------------------------

// The release day's update is killed in the middle of taking a large pre-download over: every
// stored file is then either still in the pre-download folder or, whole, in the update folder,
// and the next run installs the release without fetching one game file.
TEST_F(PreDownloadTest, KilledWhileTakingTheFilesOverLeavesEachFileInOnePlace) {
  constexpr int kFiles = 8;
  constexpr int64_t kFileSize = 32 * 1048576 - 7;
  std::string v1 = MakeRelease(kV1);
  std::string v2 = DeriveRelease(v1, kV2, {}, /*exe_changes=*/false);
  std::vector<std::string> names;
  for (int i = 0; i < kFiles; ++i) {
    names.push_back("KELP_Data/StreamingAssets/stored" + std::to_string(i) + ".bundle");
    WriteRandomFile(v2 + "/" + names.back(), kFileSize, 60 + i);
  }
  AnnouncePreDownload({"--new", v1, "--new-version", kV1}, "next");
  InstallWithoutPlaying(v1);
  PublishAhead("next", v2, kV2, v1);
  LauncherRun pre = RunPreDownload();
  ASSERT_EQ(pre.exit_code, 0) << pre.output << pre.errors;

  // Release day, killed while some stored files are in the update folder and others are not.
  fs::copy_file(mirror_ + "/next/gate/default", mirror_ + "/get/urls",
                fs::copy_options::overwrite_existing);
  size_t served_before = server_.Requests().size();
  auto taken_over = [&] {
    int count = 0;
    for (const std::string& name : names) count += fs::exists(update_ + "/" + name) ? 1 : 0;
    return count;
  };
  int pid = StartLauncher({"--console", "--yes", "--no-play"});
  auto deadline = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < deadline && taken_over() == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  test_fixtures::KillProcess(pid);
  const int at_kill = taken_over();
  ASSERT_GT(at_kill, 0) << "the take-over never began\n" << ReadFileText(output_);
  EXPECT_LT(at_kill, kFiles) << "killed after the take-over had ended: nothing interrupted";
  for (const std::string& name : names) {
    const std::string md5 = Md5(v2 + "/" + name);
    const bool stored = fs::exists(VersionFolder(kV2) + "/" + md5);
    const bool staged = fs::exists(update_ + "/" + name);
    EXPECT_NE(stored, staged) << name << " must be in exactly one place";
    if (staged) {
      EXPECT_EQ(Md5(update_ + "/" + name), md5) << name << " staged whole";
    }
  }
  std::printf("killed with %d of %d stored files taken over\n", at_kill, kFiles);

  LauncherRun update = RunLauncher({"--console", "--yes", "--no-play"});
  ASSERT_EQ(update.exit_code, 0) << update.output;
  for (const std::string& name : names)
    EXPECT_EQ(Md5(game_ + "/" + name), Md5(v2 + "/" + name)) << name;
  EXPECT_EQ(Md5(game_ + "/version_map.txt"), Md5(mirror_ + "/next/version_map.txt"));
  auto served = server_.Requests();
  for (size_t i = served_before; i < served.size(); ++i) {
    const std::string& path = served[i].path;
    EXPECT_EQ(path.find("/next/KELP_Data/"), std::string::npos) << "downloaded: " << path;
  }
}

// ---- Paused by the player, stopped by an update check, started again by the player --------

TEST_F(PreDownloadTest, APausedPreDownloadStaysPausedAcrossAnUpdateCheck) {
  std::string v1 = MakeRelease(kV1);
  std::string v2 = DeriveRelease(v1, kV2, {}, /*exe_changes=*/false);
  WriteRandomFile(v2 + "/" + kMusic, kMusicSize, 42);
  AnnouncePreDownload({"--new", v1, "--new-version", kV1}, "next");
  InstallWithoutPlaying(v1);
  PublishAhead("next", v2, kV2, v1);
  Json::Value settings;
  ASSERT_TRUE(base::ReadJsonFile(launcher_ + "/save/EnvConfig.json", &settings));
  settings["predlcLimit"] = true;
  settings["predlcSpeed"] = 10000;
  ASSERT_TRUE(base::WriteJsonFile(launcher_ + "/save/EnvConfig.json", settings));

  size_t served_before = server_.Requests().size();
  test_fixtures::TerminalProcess terminal;
  output_ = scratch_.Join("terminal.txt");
  ASSERT_TRUE(terminal.Start({launcher_ + "/launcher.exe", "--console", "--predownload"}, output_));
  std::string record = VersionFolder(kV2) + "/" + Md5(v2 + "/" + kMusic) + ".cfg";
  auto deadline = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < deadline && SegmentPosition(record, 0) < 256 * 1024)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_GE(SegmentPosition(record, 0), 256 * 1024) << terminal.Output();
  terminal.Type("p");
  ASSERT_TRUE(terminal.WaitForOutput("download paused", 10000)) << terminal.Output();
  size_t before_check = terminal.Output().size();
  terminal.Type("u");
  ASSERT_TRUE(
      terminal.WaitForOutput("stopped by an update check; it stays paused", 10000, before_check))
      << terminal.Output();

  // The check ends in the idle state, whose background check leaves the paused one alone.
  std::string trace_file = launcher_ + "/save/dltrace.log";
  deadline = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < deadline &&
         !Contains(ReadFileText(trace_file), "-> idle (a pre-download is running or paused)"))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(Contains(ReadFileText(trace_file), "-> idle (a pre-download is running or paused)"))
      << terminal.Output();
  EXPECT_FALSE(Contains(terminal.Output().substr(before_check), "pre-download: downloading"))
      << "resumed although the player had paused it\n"
      << terminal.Output();

  // The player goes on: the pre-download starts again and continues from its record.
  terminal.Type("p");
  ASSERT_TRUE(terminal.WaitForOutput("pre-download: going on", 10000, before_check))
      << terminal.Output();
  int status = -1;
  ASSERT_TRUE(terminal.WaitFor(120000, &status)) << terminal.Output();
  EXPECT_EQ(status, 0) << terminal.Output();
  EXPECT_TRUE(Contains(terminal.Output(), "pre-download complete")) << terminal.Output();
  EXPECT_EQ(Md5(VersionFolder(kV2) + "/" + Md5(v2 + "/" + kMusic)), Md5(v2 + "/" + kMusic));
  auto served = server_.Requests();
  LauncherRun counted;
  counted.requests.assign(served.begin() + static_cast<std::ptrdiff_t>(served_before),
                          served.end());
  int64_t music_bytes = counted.Bytes(std::string("/next/") + kMusic);
  EXPECT_LT(music_bytes, kMusicSize + kSegment) << "continued from its record";
}

// ---- Nothing installed yet -----------------------------------------------------------------

TEST_F(PreDownloadTest, WithoutAnInstalledGameNothingIsPreDownloaded) {
  std::string v1 = MakeRelease(kV1);
  std::string v2 = DeriveRelease(v1, kV2, {kAssembly}, /*exe_changes=*/false);
  AnnouncePreDownload({"--new", v1, "--new-version", kV1}, "next");
  PublishAhead("next", v2, kV2, v1);

  LauncherRun run = RunPreDownload();
  std::printf("%s%s", run.output.c_str(), run.errors.c_str());
  EXPECT_EQ(run.exit_code, 1) << run.output << run.errors;
  EXPECT_TRUE(Contains(run.errors, "no game is installed to pre-download the next version for"))
      << run.errors;
  EXPECT_FALSE(Contains(run.output + run.errors, "PreDlc")) << run.output << run.errors;
  EXPECT_TRUE(Contains(run.output, "summary: stopped without finishing")) << run.output;
  EXPECT_FALSE(fs::exists(update_ + "/predownload")) << "nothing written for a pre-download";
  EXPECT_FALSE(fs::exists(game_)) << "nothing installed either";
  for (const auto& r : run.requests)
    EXPECT_NE(r.path.rfind("/next/", 0), 0u) << "nothing asked of the next release: " << r.path;
}

// ---- The version cases and an offer that is not there ---------------------------------------

struct VersionCase {
  const char* name;
  const char* latest;  // the release the gate serves (the installed one is v1)
  const char* next;    // the pre-download's version ("" none announced)
  const char* message;
};

void PrintTo(const VersionCase& c, std::ostream* out) {
  *out << c.name;
}

class PreDownloadVersionTest : public PreDownloadTest,
                               public ::testing::WithParamInterface<VersionCase> {};

TEST_P(PreDownloadVersionTest, EndsWithItsMessage) {
  const VersionCase& c = GetParam();
  std::string v1 = MakeRelease(kV1);
  Publish({"--new", v1, "--new-version", kV1});
  InstallWithoutPlaying(v1);
  std::string latest =
      std::string(c.latest) == kV1 ? v1 : DeriveRelease(v1, c.latest, {kReadme}, false);
  std::vector<std::string> options = {"--new", latest, "--new-version", c.latest};
  if (std::string(c.latest) != kV1)
    options.insert(options.end(), {"--old", v1, "--old-version", kV1});
  if (*c.next) {
    std::string next = std::string(c.next) == c.latest
                           ? latest
                           : DeriveRelease(v1, std::string(c.next) + "-next", {kAssembly}, false);
    PublishAhead("next", next, c.next, v1);
    AnnouncePreDownload(options, "next");
  } else {
    Publish(options);
  }

  LauncherRun run = RunPreDownload();
  std::printf("%s%s", run.output.c_str(), run.errors.c_str());
  EXPECT_EQ(run.exit_code, 1) << run.output << run.errors;
  EXPECT_TRUE(Contains(run.errors, c.message)) << run.errors;
  EXPECT_TRUE(Contains(run.output, "summary: stopped without finishing")) << run.output;
  ExpectReadable(run, {"launcher started", "pre-download: looking for the next game version"});
  EXPECT_FALSE(fs::exists(VersionFolder(c.next) + "/tmp_predownload_version_map.txt"));
  for (const auto& r : run.requests)
    EXPECT_NE(r.path.rfind("/next/KELP_Data/", 0), 0u) << "nothing fetched: " << r.path;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreDownloadVersionTest,
    ::testing::Values(
        VersionCase{"Last", kV1, kV1, "The pre-download is not newer than the installed game."},
        VersionCase{"First", kV2, kV3,
                    "A game update is pending. Install it before pre-downloading the next "
                    "version."},
        VersionCase{"Outdated", kV3, kV2,
                    "The pre-download is older than the pending game update."},
        VersionCase{"NotOffered", kV1, "", "no pre-download of a newer game version is offered"}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace flow_e2e
