// The windowed launcher as a player meets it: the built launcher.exe without --console on a
// private Xvfb display, against the nginx mirror of the flow tests, driven through its test
// control channel (clicks reach the controls through the window's own input path). What the
// window shows is read from its controls; what happened is read from the files, the game's
// record of its start and the launcher's process.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/json.h"
#include "launcher_sandbox.h"
#include "window_driver.h"

namespace flow_e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using test_fixtures::ControlState;
using test_fixtures::ReadFileText;
using Clock = std::chrono::steady_clock;

constexpr char kMain[] = "Launcher";
constexpr seconds kFlowLimit{90};

bool KeyIs(const ControlState& state, const std::string& key) {
  return state.found && state.key == key;
}

// The percent of "… 12.34% (…)" in the download page's info text; -1 without one.
double PercentOf(const std::string& text) {
  size_t sign = text.find('%');
  if (sign == std::string::npos) return -1;
  size_t start = text.find_last_not_of("0123456789. ", sign - 1);
  start = start == std::string::npos ? 0 : start + 1;
  return std::atof(text.substr(start, sign - start).c_str());
}

// Bytes per second of "Download speed: 2.41M/S" (units of the windows: KB, M, G); -1 without.
double SpeedOf(const std::string& text) {
  size_t colon = text.find(':');
  if (colon == std::string::npos) return -1;
  char* end = nullptr;
  double value = std::strtod(text.c_str() + colon + 1, &end);
  if (end == text.c_str() + colon + 1) return -1;
  std::string unit(end);
  if (unit.rfind("KB", 0) == 0) return value * 1024;
  if (unit.rfind("M", 0) == 0) return value * 1048576;
  if (unit.rfind("G", 0) == 0) return value * 1073741824;
  return -1;
}

// Bytes the partial downloads in the update folder hold on disk (they are written at their
// offsets into sparse files, so the allocated blocks grow with what arrived).
int64_t BytesOnDisk(const std::string& folder) {
  int64_t total = 0;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    struct stat info {};
    if (it->is_regular_file(error) && ::stat(it->path().c_str(), &info) == 0)
      total += static_cast<int64_t>(info.st_blocks) * 512;
  }
  return total;
}

class WindowedLauncherTest : public LauncherSandbox {
 protected:
  void SetUp() override {
    LauncherSandbox::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(display_.Start(scratch_.Join("xvfb.txt")))
        << "Xvfb did not start: " << ReadFileText(scratch_.Join("xvfb.txt.err"));
    channel_ = scratch_.Join("ui.sock");
  }

  void TearDown() override {
    if (pid_ > 0) test_fixtures::KillProcess(pid_);
    LauncherSandbox::TearDown();
    display_.Stop();
  }

  // The launcher's window on the private display, with its control channel.
  void StartWindowed() {
    pid_ = StartLauncher({}, {{"DISPLAY", display_.display()},
                              {"QT_QPA_PLATFORM", "xcb"},
                              {"QTWEBENGINE_DISABLE_SANDBOX", "1"},
                              {"LAUNCHER_TEST_CHANNEL", channel_}});
    ASSERT_TRUE(driver_.Connect(channel_, milliseconds(30000))) << "no control channel\n"
                                                                << ReadFileText(output_);
    ASSERT_TRUE(driver_.WaitWindow(kMain, milliseconds(30000))) << ReadFileText(output_);
  }

  ControlState WaitFor(const std::string& control,
                       const std::function<bool(const ControlState&)>& done,
                       const std::string& what, seconds limit = kFlowLimit) {
    bool met = false;
    ControlState state = driver_.WaitControl(kMain, control, done, limit, &met);
    EXPECT_TRUE(met) << what << ": " << control << " shows \"" << state.text << "\" (key "
                     << state.key << ", class " << state.skin_class << ", visible " << state.visible
                     << ", enabled " << state.enabled << ") " << state.error << "\n"
                     << ReadFileText(output_);
    return state;
  }

  void Click(const std::string& control, const std::string& window = kMain) {
    std::string error;
    ASSERT_TRUE(driver_.Click(window, control, &error))
        << window << " " << control << ": " << error;
  }

  // A window opened by a click, waited for.
  void OpenByClick(const std::string& control, const std::string& window) {
    Click(control);
    ASSERT_TRUE(driver_.WaitWindow(window, milliseconds(10000))) << window << " did not open\n"
                                                                 << driver_.Request("windows");
  }

  // Waits until the window of `window_class` is gone or hidden.
  bool WaitClosed(const std::string& window_class) {
    auto deadline = Clock::now() + seconds(10);
    while (Clock::now() < deadline) {
      Json::Value listed = driver_.Request("windows");
      bool open = false;
      for (const auto& w : listed["windows"])
        open = open || (w["class"].asString() == window_class && w["visible"].asBool());
      if (!open) return true;
      std::this_thread::sleep_for(milliseconds(20));
    }
    return false;
  }

  // The settings window opened from the main window, the game speed limit set (0: none) and
  // confirmed; the stored settings say so once it closed.
  void SetSpeedLimit(int kilobytes_per_second) {
    OpenByClick("btn_settings", "SettingForm");
    if (kilobytes_per_second > 0) {
      Click("option_limit_speed", "SettingForm");
      std::string error;
      ASSERT_TRUE(
          driver_.Type("SettingForm", "text_speed", std::to_string(kilobytes_per_second), &error))
          << error;
      ASSERT_TRUE(driver_.Key("SettingForm", "Return", "text_speed", &error)) << error;
      EXPECT_EQ(driver_.Get("SettingForm", "text_speed").text,
                std::to_string(kilobytes_per_second));
    } else {
      Click("option_nolimit_speed", "SettingForm");
    }
    EXPECT_TRUE(driver_.Shot("SettingForm", scratch_.Join("settings.png")));
    Click("btn_confirm", "SettingForm");
    ASSERT_TRUE(WaitClosed("SettingForm"));
    Json::Value env;
    ASSERT_TRUE(base::ReadJsonFile(launcher_ + "/save/EnvConfig.json", &env));
    EXPECT_EQ(env["downloadLimit"].asBool(), kilobytes_per_second > 0) << env;
    if (kilobytes_per_second > 0) {
      EXPECT_EQ(env["downloadSpeed"].asInt(), kilobytes_per_second);
    }
  }

  // Pauses the running download from its page and resumes it.
  void PauseAndResume() {
    Click("tab_assets/btn_download_ctrl");
    WaitFor(
        "tab_assets/btn_download_ctrl",
        [](const ControlState& s) {
          return s.skin_class.find("btn_continue") != std::string::npos && s.enabled;
        },
        "the control button turns into continue");
    EXPECT_EQ(driver_.Get(kMain, "btn_game").key, "STRING_DLC_PAUSED");
    EXPECT_NE(driver_.Get(kMain, "text_download_speed").text.find("0.00KB"), std::string::npos);
    double paused_at = PercentOf(driver_.Get(kMain, "text_download_info").text);
    ASSERT_GT(paused_at, 0);
    ASSERT_LT(paused_at, 100) << "the download ended before the pause";
    // A real pause: for a while nothing more arrives, where the cap alone would bring more.
    // The window is bounded and the check fails at the first growth it sees.
    int64_t on_disk = BytesOnDisk(update_);
    constexpr int64_t kSlack = 1048576;
    auto watch_end = Clock::now() + milliseconds(1500);
    while (Clock::now() < watch_end) {
      ASSERT_LE(BytesOnDisk(update_), on_disk + kSlack) << "bytes kept arriving while paused";
      std::this_thread::sleep_for(milliseconds(50));
    }
    EXPECT_EQ(PercentOf(driver_.Get(kMain, "text_download_info").text), paused_at);

    Click("tab_assets/btn_download_ctrl");
    WaitFor(
        "tab_assets/btn_download_ctrl",
        [](const ControlState& s) { return s.skin_class.find("btn_pause") != std::string::npos; },
        "the control button turns back into pause");
    EXPECT_NE(driver_.Get(kMain, "btn_game").key, "STRING_DLC_PAUSED");
    WaitFor(
        "text_download_info",
        [paused_at](const ControlState& s) { return PercentOf(s.text) > paused_at; },
        "the download goes on after the resume");
  }

  // The stand-in game's record of its start, waited for as long as a flow may take.
  Json::Value WaitForGameStart() {
    Json::Value run;
    auto deadline = Clock::now() + kFlowLimit;
    while (Clock::now() < deadline) {
      if (base::ReadJsonFile(game_ + "/game_run.json", &run)) return run;
      std::this_thread::sleep_for(milliseconds(20));
    }
    ADD_FAILURE() << "the game was not started\n" << ReadFileText(output_);
    return run;
  }

  // The player leaves: the launcher ends cleanly on a termination request.
  void ExpectCleanExit() {
    ASSERT_EQ(::kill(pid_, SIGTERM), 0);
    int status = -1;
    ASSERT_TRUE(test_fixtures::WaitProcessFor(pid_, 20000, &status)) << ReadFileText(output_);
    pid_ = -1;
    EXPECT_EQ(status, 0) << ReadFileText(output_);
  }

  test_fixtures::VirtualDisplay display_;
  test_fixtures::WindowDriver driver_;
  std::string channel_;
  int pid_ = -1;
};

// First start with nothing installed: the game button offers the install; its click downloads
// with progress, speed and time on the download page; the page's button pauses the transfers
// for real (nothing more arrives) and resumes them; the install ends and the game starts with
// the installed map while the window hides.
TEST_F(WindowedLauncherTest, FirstStartInstallsWithProgressPausesResumesAndPlays) {
  // About 4 MB/s over the big file's two ranges: the download lasts long enough to pause it.
  std::string v1 = PublishBigReleaseCapped();

  StartWindowed();
  ControlState button = WaitFor(
      "btn_game", [](const ControlState& s) { return KeyIs(s, "STRING_GET_GAME") && s.enabled; },
      "the launcher check ends with the install offer");
  EXPECT_EQ(button.text, "GET GAME");
  EXPECT_TRUE(driver_.Get(kMain, "btn_set_path").visible) << "the install path page is shown";
  EXPECT_TRUE(driver_.Shot(kMain, scratch_.Join("install.png")));
  EXPECT_FALSE(fs::exists(game_ + "/KELP.exe"));

  Click("btn_game");
  ControlState info = WaitFor(
      "text_download_info",
      [](const ControlState& s) { return s.visible && PercentOf(s.text) > 0; },
      "the download page shows progress");
  EXPECT_NE(info.text.find("Downloading game resources: "), std::string::npos) << info.text;
  WaitFor(
      "text_download_speed",
      [](const ControlState& s) { return s.text.find("Download speed: ") == 0; },
      "the speed is shown");
  // The game button says what runs and takes no click meanwhile.
  EXPECT_FALSE(driver_.Get(kMain, "btn_game").enabled);
  std::string refused;
  EXPECT_FALSE(driver_.Click(kMain, "btn_game", &refused));
  EXPECT_NE(refused.find("disabled"), std::string::npos) << refused;

  PauseAndResume();

  // Play: the install completes and the game starts; the window gets out of the way (hidden
  // to the tray, or minimised where no tray host runs, as here).
  WaitForGameStart();
  ExpectInstalled(v1);
  ExpectGameStartedWithTheInstalledMap();
  WaitFor(
      "btn_game", [](const ControlState& s) { return s.found && (!s.visible || s.minimized); },
      "the window gets out of the way once the game runs");
  ExpectCleanExit();
}

// The player's way through the dialogs and the settings: the install path dialog takes a
// folder from the chooser and installs there; while the download runs, the settings window
// lowers the speed limit and the running transfers slow down at once; a pause and a resume;
// the limit lifted; then two installed files damaged and removed, and the settings window's
// repair brings every file back.
TEST_F(WindowedLauncherTest, InstallPathDialogSettingsSpeedLimitPauseResumeAndRepair) {
  constexpr int kStartLimit = 10000;
  std::string v1 = PublishBigReleaseCapped(kStartLimit);
  const std::string chosen = scratch_.Join("games");
  const std::string game = chosen + "/Saltmarch Game";
  fs::create_directories(chosen);

  StartWindowed();
  WaitFor(
      "btn_game", [](const ControlState& s) { return KeyIs(s, "STRING_GET_GAME") && s.enabled; },
      "the launcher check ends with the install offer");

  // The install path dialog: the chooser's folder, composed with the game's folder name.
  OpenByClick("btn_set_path", "SetupPathForm");
  Click("btn_change", "SetupPathForm");
  std::string error;
  bool chosen_ok = false;
  for (int attempt = 0; attempt < 250 && !chosen_ok; ++attempt) {
    chosen_ok = driver_.Choose(chosen, &error);
    if (!chosen_ok) std::this_thread::sleep_for(milliseconds(20));
  }
  ASSERT_TRUE(chosen_ok) << error;
  bool shown = false;
  ControlState path = driver_.WaitControl(
      "SetupPathForm", "text_set_path", [&](const ControlState& s) { return s.text == game; },
      seconds(10), &shown);
  EXPECT_TRUE(shown) << path.text;
  EXPECT_TRUE(driver_.Shot("SetupPathForm", scratch_.Join("setup.png")));
  Click("btn_ok", "SetupPathForm");
  ASSERT_TRUE(WaitClosed("SetupPathForm"));
  Json::Value env;
  ASSERT_TRUE(base::ReadJsonFile(launcher_ + "/save/EnvConfig.json", &env));
  EXPECT_EQ(env["gamePath"].asString(), game);

  WaitFor(
      "text_download_info",
      [](const ControlState& s) { return s.visible && PercentOf(s.text) > 0; },
      "the install downloads with progress");
  // The settings window lowers the limit: the running transfers slow down (five transfers at
  // most, each held to a fifth of the limit).
  constexpr int kLowLimit = 300;
  SetSpeedLimit(kLowLimit);
  WaitFor(
      "text_download_speed",
      [](const ControlState& s) {
        double speed = SpeedOf(s.text);
        return speed > 0 && speed <= kLowLimit * 1024 * 1.2;
      },
      "the lower limit takes effect on the running download", seconds(30));
  PauseAndResume();
  SetSpeedLimit(0);

  // The install ends without starting the game (the dialog's install does not play).
  WaitFor(
      "btn_game", [](const ControlState& s) { return KeyIs(s, "STRING_START_GAME") && s.enabled; },
      "the install ends and the game can be started");
  ExpectInstalledIn(game, v1);
  EXPECT_FALSE(fs::exists(game + "/game_run.json")) << "the install path's install does not play";
  EXPECT_FALSE(fs::exists(game_)) << "nothing went to the default folder";

  // Repair from the settings window.
  Damage(game + "/" + kAssembly);
  fs::remove(game + "/" + kReadme);
  OpenByClick("btn_settings", "SettingForm");
  Click("btn_repair_game", "SettingForm");
  ASSERT_TRUE(WaitClosed("SettingForm")) << "repair closes the settings window";
  auto deadline = Clock::now() + kFlowLimit;
  while (Clock::now() < deadline && (Md5(game + "/" + kAssembly) != Md5(v1 + "/" + kAssembly) ||
                                     !fs::exists(game + "/" + kReadme)))
    std::this_thread::sleep_for(milliseconds(50));
  WaitFor(
      "btn_game", [](const ControlState& s) { return KeyIs(s, "STRING_START_GAME") && s.enabled; },
      "the repair ends");
  ExpectInstalledIn(game, v1);
  ExpectCleanExit();
}

// An installed game and a newer release on the mirror: with automatic update on, the window
// updates the game by itself; with it off, the button offers the update and nothing moves until
// the player clicks it.
struct AutoUpdateCase {
  const char* name;
  bool auto_update;
};

void PrintTo(const AutoUpdateCase& c, std::ostream* os) {
  *os << c.name;
}

class WindowedUpdateTest : public WindowedLauncherTest,
                           public ::testing::WithParamInterface<AutoUpdateCase> {};

TEST_P(WindowedUpdateTest, UpdateStartsByItselfOnlyWithAutomaticUpdate) {
  const AutoUpdateCase& c = GetParam();
  std::string v1 = MakeRelease(kV1);
  Publish({"--new", v1, "--new-version", kV1});
  InstallWithoutPlaying(v1);
  std::string v2 = DeriveRelease(v1, kV2, {kAssembly, kResources}, false);
  Publish({"--old", v1, "--old-version", kV1, "--new", v2, "--new-version", kV2});
  Json::Value env;
  ASSERT_TRUE(base::ReadJsonFile(launcher_ + "/save/EnvConfig.json", &env));
  env["autoUpdate"] = c.auto_update;
  ASSERT_TRUE(base::WriteJsonFile(launcher_ + "/save/EnvConfig.json", env));

  StartWindowed();
  if (!c.auto_update) {
    WaitFor(
        "btn_game",
        [](const ControlState& s) { return KeyIs(s, "STRING_UPDATE_GAME") && s.enabled; },
        "the button offers the update");
    EXPECT_EQ(Md5(game_ + "/" + kAssembly), Md5(v1 + "/" + kAssembly));
    EXPECT_FALSE(fs::exists(game_ + "/game_run.json"));
    Click("btn_game");
  }
  WaitForGameStart();
  ExpectInstalled(v2);
  ExpectGameStartedWithTheInstalledMap();
  ExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Windowed, WindowedUpdateTest,
                         ::testing::Values(AutoUpdateCase{"AutomaticUpdateOn", true},
                                           AutoUpdateCase{"AutomaticUpdateOff", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace flow_e2e
