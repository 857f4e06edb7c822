// The launcher's self-update end to end: the built launcher.exe finds a launcher update on the
// private mirror (a new launcher.exe, a web-engine file and a font), stages it, and on the
// restart question or at exit hands over to the finisher launcher_temp.exe, which puts the new
// executable in place, moves the web-engine file, installs the font into the user font folder
// ($XDG_DATA_HOME/fonts) and, after a restart, starts the new launcher. Interrupted finishers
// (killed at chosen points) always leave a launcher that starts, and the next exit finishes the
// job; a second finisher waits for the first.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "launcher_sandbox.h"

namespace flow_e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test_fixtures::ReadFileText;
using test_fixtures::WriteFileText;

constexpr char kNewVersion[] = "1.0.1";
constexpr char kWebFile[] = "cef/locales/ja.pak";
constexpr char kFont[] = "LomaN.ttf";

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// A process running one of `executables`, or -1. One pass over the processes looks for all of
// them: a finisher starts the new launcher and then ends, so a pass per file could miss the
// finisher after having missed the launcher that was not started yet.
int ProcessOf(const std::vector<std::string>& executables) {
  std::error_code ec;
  std::vector<fs::path> wanted;
  for (const auto& executable : executables) wanted.push_back(fs::weakly_canonical(executable, ec));
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code link_ec;
    const fs::path running = fs::read_symlink(entry.path() / "exe", link_ec);
    if (std::find(wanted.begin(), wanted.end(), running) != wanted.end()) return std::stoi(pid);
  }
  return -1;
}

int ProcessOf(const std::string& executable) {
  return ProcessOf(std::vector<std::string>{executable});
}

// The state letter of /proc/PID/stat: 'T' for a stopped process; 0 when it is gone.
char ProcessState(int pid) {
  std::string stat = ReadFileText("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class SelfUpdateTest : public LauncherSandbox {
 protected:
  void SetUp() override {
    LauncherSandbox::SetUp();
    if (HasFatalFailure()) return;
    fonts_ = scratch_.Join("data") + "/fonts";
    std::string v1 = MakeRelease(kV1);
    Publish({"--new", v1, "--new-version", kV1});
    InstallWithoutPlaying(v1);
    old_md5_ = Md5(launcher_ + "/launcher.exe");
    PublishLauncherUpdate();
  }

  // The mirror's launcher files become version 1.0.1: a launcher.exe that differs from the
  // running one (the built program with bytes appended, which still runs), a web-engine file
  // and a font, with the map make_version writes for them.
  void PublishLauncherUpdate() {
    std::string folder = releases_ + "/launcher-" + kNewVersion;
    fs::create_directories(folder + "/cef/locales");
    WriteFileText(folder + "/launcher.exe",
                  ReadFileText(LAUNCHER_EXE_PATH) + std::string(4096, '\x42'));
    fs::permissions(folder + "/launcher.exe", fs::perms::owner_all);
    WriteFileText(folder + "/" + kWebFile, "web engine pak 1.0.1");
    WriteFileText(folder + "/" + kFont, "font 1.0.1");
    ASSERT_EQ(test_fixtures::RunProcess({folder + "/launcher.exe", "make_version", kNewVersion},
                                        scratch_.Join("make_new_version.txt")),
              0);
    for (const std::string name : {"launcher.exe", "launcher_version_map.txt", kWebFile, kFont}) {
      fs::create_directories(fs::path(mirror_ + "/launcher/" + name).parent_path());
      fs::copy_file(folder + "/" + name, mirror_ + "/launcher/" + name,
                    fs::copy_options::overwrite_existing);
    }
    server_.ShareFolder(mirror_);
    new_md5_ = Md5(folder + "/launcher.exe");
    ASSERT_NE(new_md5_, old_md5_);
  }

  // The gate tells the launcher its update is forced.
  void ForceTheLauncherUpdate() {
    Json::Value gate, others;
    ASSERT_TRUE(base::ReadJsonFile(mirror_ + "/get/urls", &gate));
    ASSERT_TRUE(base::ParseJson(gate["Others"].asString(), &others));
    others["ForceUpdateLauncher"] = "1";
    gate["Others"] = base::ToCompactJson(others);
    ASSERT_TRUE(base::WriteJsonFile(mirror_ + "/get/urls", gate));
  }

  std::string Finisher() const { return launcher_ + "/launcher_temp.exe"; }

  // The hand-over is over: a launcher the finisher restarted has written its last line, and no
  // launcher and no finisher runs from the folder any more (a finisher's file shows under another
  // name once it has removed it, its last step). The restarted launcher's line is the event to
  // wait for: a look at the processes alone can fall between the finisher's end and the start
  // of a launcher that a slow process table scan did not reach in time.
  void WaitForTheHandOverToEnd(bool restarted = false) {
    ASSERT_TRUE(WaitUntil(
        [&] {
          if (restarted) {
            const std::string output = ReadFileText(output_);
            const size_t restart = output.find("self-update: starting ./launcher.exe");
            if (restart == std::string::npos ||
                output.find("launcher closed", restart) == std::string::npos)
              return false;
          }
          return ProcessOf({launcher_ + "/launcher.exe", Finisher()}) < 0;
        },
        std::chrono::seconds(120)))
        << ReadFileText(output_);
  }

  // Everything the update staged is in place and nothing waits any more.
  void ExpectUpdateInPlace(bool font_installed = true) {
    EXPECT_EQ(Md5(launcher_ + "/launcher.exe"), new_md5_);
    struct stat st {};
    ASSERT_EQ(::stat((launcher_ + "/launcher.exe").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    EXPECT_EQ(ReadFileText(launcher_ + "/" + kWebFile), "web engine pak 1.0.1");
    EXPECT_FALSE(fs::exists(update_ + "/" + kWebFile));
    EXPECT_FALSE(fs::exists(update_ + "/cef_update.txt"));
    EXPECT_FALSE(fs::exists(update_ + "/launcher.exe"));
    if (font_installed) {
      EXPECT_EQ(ReadFileText(fonts_ + "/" + kFont), "font 1.0.1");
      EXPECT_EQ(ReadFileText(launcher_ + "/" + kFont), "font 1.0.1");
      EXPECT_FALSE(fs::exists(update_ + "/font_update.txt"));
    }
  }

  std::string fonts_, old_md5_, new_md5_;
};

// ---- The restart question and the hand-over at exit --------------------------------------------

struct HandOverRow {
  const char* name;
  std::vector<std::string> args;
  bool forced;
  bool fonts_blocked;  // a plain file stands where the user font folder belongs
  bool restarts;       // the new launcher is started by the finisher
};

class HandOverTest : public SelfUpdateTest, public ::testing::WithParamInterface<HandOverRow> {};

TEST_P(HandOverTest, TheNewLauncherIsInPlaceAfterTheLauncherEnds) {
  const HandOverRow& row = GetParam();
  if (row.forced) ForceTheLauncherUpdate();
  if (row.fonts_blocked) {
    // The earlier start installed the launcher's fonts into the folder; a file takes its place.
    fs::remove_all(fonts_);
    WriteFileText(fonts_, "not a folder");
  }

  LauncherRun run = RunLauncher(row.args);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  WaitForTheHandOverToEnd(row.restarts);
  std::string output = ReadFileText(output_);

  EXPECT_TRUE(Contains(output, "A new version of the Launcher has been downloaded")) << output;
  ExpectUpdateInPlace(!row.fonts_blocked);
  EXPECT_FALSE(fs::exists(Finisher())) << "the finisher removes its own file";
  // The first launcher ended before the finisher touched anything.
  size_t closed = output.find("launcher closed");
  size_t replaced = output.find("self-update: launcher.exe replaced");
  ASSERT_NE(replaced, std::string::npos) << output;
  EXPECT_LT(closed, replaced) << output;
  EXPECT_TRUE(Contains(output, "self-update: 1 web-engine files moved")) << output;

  size_t restart = output.find("self-update: starting ./launcher.exe");
  EXPECT_EQ(restart != std::string::npos, row.restarts) << output;
  if (row.restarts) {
    // The game flow of the first launcher never ran: the restart ends it.
    EXPECT_FALSE(Contains(output.substr(0, replaced), "summary:")) << output;
    // The new launcher runs from the new file and finds itself current.
    std::string second = output.substr(restart);
    LauncherRun restarted;
    restarted.output = second;
    ExpectReadable(restarted, {"launcher started in",
                               std::string("the launcher ") + kNewVersion + " is checked",
                               "summary:", "launcher closed"});
    EXPECT_FALSE(Contains(second, "applying the launcher update")) << second;
    EXPECT_FALSE(Contains(second, "Reset and update?")) << second;
    // It runs with the options the player gave the first one: "--no-play" holds across the
    // restart, and "--yes" with it.
    EXPECT_TRUE(Contains(second, "the game will not be started")) << second;
    const bool confirms = std::find(row.args.begin(), row.args.end(), "--yes") != row.args.end();
    EXPECT_EQ(Contains(second, "questions confirmed"), confirms) << second;
    EXPECT_TRUE(Contains(second, "the game was not started")) << second;
    EXPECT_FALSE(GameWasStarted());
  } else {
    EXPECT_EQ(CountOf(output, "launcher started in"), 1u) << output;
    EXPECT_LT(output.find("summary:"), replaced) << output;
  }

  if (row.fonts_blocked) {
    // The list waits for the next start, which installs the font once the folder can be made.
    EXPECT_TRUE(Contains(output, "failed, kept for the next start: LomaN.ttf")) << output;
    EXPECT_TRUE(fs::exists(update_ + "/font_update.txt"));
    EXPECT_EQ(ReadFileText(update_ + "/" + kFont), "font 1.0.1");
    fs::remove(fonts_);
    LauncherRun next = RunLauncher({"--console", "--no-play"});
    EXPECT_EQ(next.exit_code, 0) << next.output;
    WaitForTheHandOverToEnd();
    ExpectUpdateInPlace(true);
    EXPECT_FALSE(Contains(next.output, "self-update:")) << "nothing was left to hand over";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HandOverTest,
    ::testing::Values(
        HandOverRow{"Confirmed", {"--console", "--yes", "--no-play"}, false, false, true},
        HandOverRow{"NoTerminalHandsOverAtExit", {"--console", "--no-play"}, false, false, false},
        HandOverRow{
            "ForcedRestartsWithoutATerminal", {"--console", "--no-play"}, true, false, true},
        HandOverRow{"FontFolderNotWritableKeepsTheList",
                    {"--console", "--yes", "--no-play"},
                    false,
                    true,
                    true}),
    [](const ::testing::TestParamInfo<HandOverRow>& info) { return info.param.name; });

// ---- A launcher update that never matches its map ----------------------------------------------

// The mirror's launcher.exe is not the one its launcher map names (say a half-published
// release): every start fetches it once, removes it again, says that the launcher update failed
// and goes on with the launcher it has.
TEST_F(SelfUpdateTest, LauncherThatNeverMatchesItsMapIsFetchedOncePerStartAndTold) {
  const std::string served = mirror_ + "/launcher/launcher.exe";
  Damage(served);
  const int64_t size = static_cast<int64_t>(fs::file_size(served));
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    LauncherRun run = RunLauncher({"--console", "--no-play"});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.Bytes("/launcher/launcher.exe"), size) << "fetched once";
    EXPECT_TRUE(Contains(
        run.output, "the launcher update failed: launcher.exe does not match the launcher map"))
        << run.output;
    EXPECT_FALSE(Contains(run.output, "is checked")) << run.output;
    EXPECT_FALSE(Contains(run.output, "self-update:")) << "nothing was staged";
    EXPECT_FALSE(fs::exists(update_ + "/launcher.exe")) << "the unverified file stayed";
    EXPECT_EQ(Md5(launcher_ + "/launcher.exe"), old_md5_);
  }
  EXPECT_TRUE(Contains(ReadFileText(launcher_ + "/save/dltrace.log"),
                       "flow: launcher update failed: launcher.exe does not match"));
}

// ---- Interrupted finishers ---------------------------------------------------------------------

struct KillRow {
  const char* point;
  bool launcher_replaced;  // the new launcher.exe was in place when the finisher died
};

class InterruptedFinisherTest : public SelfUpdateTest,
                                public ::testing::WithParamInterface<KillRow> {
 protected:
  // Runs a launcher that cancels the restart question (no terminal) and hands over at exit to
  // a finisher that stops itself at `point`; returns that finisher's pid, stopped.
  int HandOverToAFinisherStoppedAt(const std::string& point) {
    LauncherRun run = RunLauncher({"--console", "--no-play"}, {{kStopVariable, point}});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    int pid = -1;
    EXPECT_TRUE(WaitUntil(
        [&] {
          pid = ProcessOf(Finisher());
          return pid > 0 && ProcessState(pid) == 'T';
        },
        std::chrono::seconds(30)))
        << "the finisher did not reach " << point << "\n"
        << ReadFileText(output_);
    return pid;
  }

  static constexpr char kStopVariable[] = "LAUNCHER_TEST_FINISHER_STOP";
};

TEST_P(InterruptedFinisherTest, KilledFinisherLeavesALauncherThatStartsAndFinishesLater) {
  const KillRow& row = GetParam();
  int pid = HandOverToAFinisherStoppedAt(row.point);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_TRUE(WaitUntil([&] { return ProcessState(pid) == 0; }, std::chrono::seconds(10)));

  // Never no launcher, never a damaged one: the old or the new file, whole.
  EXPECT_EQ(Md5(launcher_ + "/launcher.exe"), row.launcher_replaced ? new_md5_ : old_md5_);
  // It starts, and its own exit hands the rest over again.
  LauncherRun next = RunLauncher({"--console", "--no-play"});
  EXPECT_EQ(next.exit_code, 0) << next.output;
  EXPECT_TRUE(Contains(next.output, std::string("the launcher ") + kNewVersion + " is checked"))
      << next.output;
  WaitForTheHandOverToEnd();
  ExpectUpdateInPlace();
  // What still waited after the kill (a launcher to stage again, a web-engine list) was handed
  // over at this exit, by a finisher that removed itself; a font list alone is installed at the
  // start, and the killed finisher's file then waits to be overwritten by the next hand-over.
  std::string after = ReadFileText(output_);
  bool handed_over = Contains(after, "self-update:");
  EXPECT_EQ(handed_over, !row.launcher_replaced || std::string(row.point) == "launcher-replaced")
      << after;
  EXPECT_EQ(fs::exists(Finisher()), !handed_over) << after;
}

INSTANTIATE_TEST_SUITE_P(Points, InterruptedFinisherTest,
                         ::testing::Values(KillRow{"locked", false},
                                           KillRow{"launcher-checked", false},
                                           KillRow{"launcher-replaced", true},
                                           KillRow{"web-files-moved", true},
                                           KillRow{"fonts-installed", true}),
                         [](const ::testing::TestParamInfo<KillRow>& info) {
                           std::string name = info.param.point;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// A finisher killed while it copied (the new launcher across volumes, or the closing launcher
// copying itself) leaves its temporaries behind: the next start that has the folder to itself
// removes them, and nothing else.
TEST_F(InterruptedFinisherTest, StaleTemporariesGoAtTheNextStartThatHasTheFolder) {
  int pid = HandOverToAFinisherStoppedAt("locked");
  ASSERT_GT(pid, 0);
  const std::string big(4 << 20, 'x');
  const std::vector<std::string> stale = {"launcher.exe.tmp" + std::to_string(pid) + "_0",
                                          "launcher_temp.exe.tmp4242_3",
                                          "save/EnvConfig.json.tmp4242_1"};
  const std::vector<std::string> others = {"notes.txt.tmp4242_0", "launcher.exe.tmp",
                                           "launcher.exe.tmp12_x", "launcher.exe.tmp4242_0.keep",
                                           "update/launcher.exe.tmp4242_0"};
  for (const auto& name : stale) WriteFileText(launcher_ + "/" + name, big);
  for (const auto& name : others) WriteFileText(launcher_ + "/" + name, big);

  // While the finisher holds the folder, a start ends without touching anything.
  LauncherRun busy = RunLauncher({"--console", "--no-play"});
  EXPECT_EQ(busy.exit_code, 1) << busy.output;
  for (const auto& name : stale) EXPECT_TRUE(fs::exists(launcher_ + "/" + name)) << name;

  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_TRUE(WaitUntil([&] { return ProcessState(pid) == 0; }, std::chrono::seconds(10)));
  LauncherRun next = RunLauncher({"--console", "--no-play"});
  EXPECT_EQ(next.exit_code, 0) << next.output;
  WaitForTheHandOverToEnd();
  for (const auto& name : stale) EXPECT_FALSE(fs::exists(launcher_ + "/" + name)) << name;
  for (const auto& name : others) EXPECT_TRUE(fs::exists(launcher_ + "/" + name)) << name;
  ExpectUpdateInPlace();
}

TEST_F(InterruptedFinisherTest, SecondFinisherWaitsForTheFirstAndEachListIsDoneOnce) {
  int first = HandOverToAFinisherStoppedAt("locked");
  ASSERT_GT(first, 0);
  std::string first_output = output_;

  // A second finisher on the same folder, as another exit would start it.
  std::string second_output = scratch_.Join("second_finisher.txt");
  int second = test_fixtures::SpawnProcess({Finisher(), "replace", "", "", ""}, second_output);
  ASSERT_GT(second, 0);
  ASSERT_TRUE(WaitUntil(
      [&] { return Contains(ReadFileText(second_output), "waiting for the launcher to end"); },
      std::chrono::seconds(30)))
      << ReadFileText(second_output);
  // While it waits, nothing has moved.
  EXPECT_TRUE(fs::exists(update_ + "/" + kWebFile));
  EXPECT_TRUE(fs::exists(update_ + "/cef_update.txt"));
  EXPECT_EQ(Md5(launcher_ + "/launcher.exe"), old_md5_);

  ASSERT_EQ(::kill(first, SIGCONT), 0);
  int code = -1;
  ASSERT_TRUE(test_fixtures::WaitProcessFor(second, 60000, &code));
  EXPECT_EQ(code, 0);
  WaitForTheHandOverToEnd();
  ExpectUpdateInPlace();
  std::string by_first = ReadFileText(first_output);
  std::string by_second = ReadFileText(second_output);
  EXPECT_TRUE(Contains(by_first, "self-update: 1 web-engine files moved")) << by_first;
  EXPECT_TRUE(Contains(by_first, "self-update: 1 fonts installed")) << by_first;
  EXPECT_FALSE(Contains(by_second, "web-engine files moved")) << by_second;
  EXPECT_FALSE(Contains(by_second, "fonts installed")) << by_second;
}

}  // namespace
}  // namespace flow_e2e
