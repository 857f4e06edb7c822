/*
 * Tests the launcher model's repair, disk-space checks and game process handling on the per-test
 * sandbox of ModelTest. The repair tests replace the prepare state factory with a recorder, so
 * restarting the flow only logs the requested mode. The disk-space test runs both checks over a
 * table of free-space answers and inspects the boxes sent to a fake window. The game tests cover
 * argument building, the instance lock, the game-window channel and a real launch of a shell
 * script written as the game executable. Posted tasks run only when the test calls RunWorker or
 * RunUi.
 */
#include <array>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "model/game_protocol.h"
#include "model/launcher_model.h"
#include "model/model_fixture.h"
#include "platform/platform.h"

namespace model {
namespace {

// ---- Repair ----------------------------------------------------------------------------------

class RepairTest : public ModelTest {
 protected:
  // Startup runs after EnvConfig.json points gamePath at the sandbox "game" folder, so the model
  // works on that folder.
  void SetUp() override {
    ModelTest::SetUp();
    Write("save/EnvConfig.json", R"({"gamePath": ")" + Path("game") + R"("})");
    model_->Startup();
    // The factory returns nullptr, so no prepare state is built; only the mode number asked for is
    // recorded.
    model_->SetPrepareStateFactory([this](int32_t mode) {
      requested_modes_.push_back(mode);
      return nullptr;
    });
    // Both the spaced and the underscored resource names are written, so the test can show that
    // only the exact spaced name is removed; the blob gives the per-user cache folder some
    // content.
    for (const char* name :
         {"game/KELP_Data/Resources/unity default resources",
          "game/KELP_Data/Resources/unity_default_resources",
          "game/KELP_Data/Plugins/x86_64/VuplexWebViewChromium/Vuplex WebView.vuplex",
          "game/version_map.txt", "game/KELP.exe", "profile/.vexpc/cache/blob"}) {
      Write(name, "x");
    }
  }
  std::vector<int32_t> requested_modes_;
};

// The per-user cache lives in the home folder, which stands for the Windows user profile.
TEST_F(RepairTest, DeletesRebuiltFilesAndRestartsTheGameFlow) {
  // HOME points at the sandbox profile, so the ".vexpc" cache that Repair removes is the test's
  // own; the old value comes back when profile leaves scope.
  ScopedEnv profile("HOME", Path("profile").c_str());
  // Auto-enter is switched on first, so the test can see Repair clear it.
  model_->flags().SetAutoEnterGame(true);
  model_->Repair();

  EXPECT_FALSE(Exists("game/KELP_Data/Resources/unity default resources"));
  EXPECT_FALSE(Exists("game/KELP_Data/Plugins/x86_64/VuplexWebViewChromium/Vuplex WebView.vuplex"));
  EXPECT_FALSE(Exists("game/version_map.txt"));
  EXPECT_FALSE(Exists("profile/.vexpc"));
  // Only the real (spaced) names go; everything else stays.
  EXPECT_TRUE(Exists("game/KELP_Data/Resources/unity_default_resources"));
  EXPECT_TRUE(Exists("game/KELP.exe"));
  EXPECT_TRUE(Exists("profile"));

  // The deletions are already done when Repair returns, but the mode request is checked only after
  // RunWorker has run the posted tasks: exactly one request, for mode 1.
  EXPECT_FALSE(model_->flags().autoEnterGame());
  RunWorker();
  EXPECT_EQ(requested_modes_, std::vector<int32_t>{1});
}

TEST_F(RepairTest, WithoutAHomeFolderTheCacheStays) {
  // With HOME unset no cache folder is found, so the blob stays, while the game files are still
  // removed and the flow still restarts.
  ScopedEnv home("HOME", nullptr);
  // The Windows variable means nothing here.
  ScopedEnv profile("USERPROFILE", Path("profile").c_str());
  model_->Repair();
  EXPECT_FALSE(Exists("game/version_map.txt"));
  EXPECT_TRUE(Exists("profile/.vexpc/cache/blob"));
  RunWorker();
  EXPECT_EQ(requested_modes_, std::vector<int32_t>{1});
}

// ---- Disk space ------------------------------------------------------------------------------

TEST_F(ModelTest, DiskSpaceChecks) {
  // 4 GiB is 4294967296 bytes; the cases step around it, with kFourGiB passing and kFourGiB - 1
  // failing.
  constexpr uint64_t kFourGiB = 4294967296ull;
  // The configured game path names a subfolder that never exists; the ".keep" file makes its
  // parent "game" exist, and the free-space query is expected to be asked about that parent.
  Write("save/EnvConfig.json", R"({"gamePath": ")" + Path("game/Saltmarch Game") + R"("})");
  Write("game/.keep", "");  // the game folder itself does not exist yet
  model_->Startup();
  FakeMainWindow window;
  model_->SetMainWindow(&window);

  struct Case {
    std::optional<uint64_t> game_free, launcher_free;
    bool download;
    bool result;
    std::vector<std::string> boxes;  // content keys
    const char* p1;                  // folder named by the last box, if any
  };
  const std::string game = Path("game");
  const std::string launcher = dir_.string();
  // The fifth row, traced: the game query fails, which shows the INVALID notice, then launcher
  // space 0 is below 4 GiB, which shows the question naming the launcher folder, and the check
  // returns false.
  const std::array<Case, 7> cases = {{
      {kFourGiB, kFourGiB, true, true, {}, ""},
      {kFourGiB - 1, kFourGiB, true, false, {"STRING_ERROR_NEED_DISKSPACE_R"}, "game"},
      {kFourGiB, 1, true, false, {"STRING_ERROR_NEED_DISKSPACE_R"}, "launcher"},
      {std::nullopt, kFourGiB, true, true, {"STRING_ERROR_INVALID_DISKSPACE"}, ""},
      {std::nullopt,
       0,
       true,
       false,
       {"STRING_ERROR_INVALID_DISKSPACE", "STRING_ERROR_NEED_DISKSPACE_R"},
       "launcher"},
      {kFourGiB - 1, kFourGiB, false, false, {"STRING_ERROR_NEED_DISKSPACE"}, ""},
      {kFourGiB, kFourGiB, false, true, {}, ""},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << (c.game_free ? *c.game_free : 0) << " / "
                 << (c.launcher_free ? *c.launcher_free : 0) << " download " << c.download);
    std::vector<std::string> queried;
    // The fake answers by path: the game folder gets game_free and any other path gets
    // launcher_free; every path asked is recorded.
    model_->SetFreeSpaceQuery([&](const std::string& path) -> std::optional<uint64_t> {
      queried.push_back(path);
      return path == game ? c.game_free : c.launcher_free;
    });
    window.boxes.clear();
    std::vector<bool> answers;
    bool result = c.download
                      ? model_->CheckDiskSpaceForDownload([&](bool ok) { answers.push_back(ok); })
                      : model_->CheckDiskSpaceForInstall([&](bool ok) { answers.push_back(ok); });
    // RunUi runs whatever the check posted to the front end before the boxes are counted.
    RunUi();
    EXPECT_EQ(result, c.result);
    // The launcher folder is asked only when the game folder passed.
    EXPECT_EQ(queried.front(), game);
    // A game answer below 4 GiB stops after one query; an unknown or large enough answer goes on
    // to the launcher folder, making two.
    EXPECT_EQ(queried.size(), (c.game_free && *c.game_free < kFourGiB) ? 1u : 2u);

    ASSERT_EQ(window.boxes.size(), c.boxes.size());
    for (size_t i = 0; i < c.boxes.size(); ++i) {
      const MessageBoxRequest& box = window.boxes[i];
      EXPECT_EQ(box.title_key, "STRING_ERROR_NOTICE");
      EXPECT_EQ(box.content_key, c.boxes[i]);
      if (c.boxes[i] == "STRING_ERROR_NEED_DISKSPACE_R") {
        EXPECT_EQ(box.cancel_key, "STRING_CANCEL");
        EXPECT_EQ(box.confirm_key, "STRING_DOWNLOAD_CONTINUE");
        // For the game case the box names the configured game path, not the parent that was
        // queried; p2 is the needed size, formatted with a leading space as " 4.00G".
        std::string folder = std::string(c.p1) == "game" ? Path("game/Saltmarch Game") : launcher;
        EXPECT_EQ(ApplyTextReplacements("{p2} on {p1}", box.content_replacements),
                  " 4.00G on " + folder);
      } else {
        EXPECT_EQ(box.cancel_key, "");
        EXPECT_EQ(box.confirm_key, "STRING_CONFIRM");
      }
      if (c.boxes[i] == "STRING_ERROR_NEED_DISKSPACE") {
        // The install notice fills its "%ls" placeholder with the size alone.
        EXPECT_EQ(ApplyTextReplacements("Need %ls", box.content_replacements), "Need  4.00G");
      }
    }
    // The question carries the caller's callback; the notice does not.
    for (MessageBoxRequest& box : window.boxes) box.on_result(true);
    // The callback gets exactly one answer when the check returned false, for the install notice
    // too, and none when it returned true.
    EXPECT_EQ(answers.size(), c.result ? 0u : 1u);
  }
}

// ---- Game process ----------------------------------------------------------------------------

TEST(GameArgumentsTest, VersionGateAndEmptyArgument) {
  struct Case {
    const char* argument;
    const char* version;
    const char* platform;
    std::vector<std::string> argv;
  };
  // The argument always comes right after the executable, with an empty one becoming "empty"; the
  // platform and "0|1" follow only when the version passes the gate. "10076_1_1", "9_1_1",
  // two-part "10077_1" and non-numeric "x_1_1" give two entries, while "10077_1_1" and an empty
  // version give four.
  const std::array<Case, 7> cases = {{
      {"abc", "10076_1_1", "win", {"/g/KELP.exe", "abc"}},
      {"abc", "10077_1_1", "win", {"/g/KELP.exe", "abc", "win", "0|1"}},
      {"abc", "", "win", {"/g/KELP.exe", "abc", "win", "0|1"}},
      {"", "", "linux", {"/g/KELP.exe", "empty", "linux", "0|1"}},
      {"", "9_1_1", "win", {"/g/KELP.exe", "empty"}},
      {"abc", "10077_1", "win", {"/g/KELP.exe", "abc"}},
      {"abc", "x_1_1", "win", {"/g/KELP.exe", "abc"}},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(LauncherModel::GameArguments("/g/KELP.exe", c.argument, c.version, c.platform, 0),
              c.argv)
        << c.version << " " << c.argument;
  }
}

class GameTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    Write("save/EnvConfig.json", R"({"gamePath": ")" + Path("game") + R"("})");
    model_->Startup();
  }
};

TEST_F(GameTest, InstanceLockDecidesTheFreeSlot) {
  std::vector<int> free_slots;
  EXPECT_FALSE(model_->IsGameRunning());
  // With no instance lock held, no game runs: the count is 0 and slot 0 is listed as free.
  EXPECT_EQ(model_->CountFreeGameSlots(&free_slots), 0);
  EXPECT_EQ(free_slots, std::vector<int>{0});

  // The test takes the lock itself in its private runtime folder and holds it to the end; now the
  // count is 1 and no slot is listed.
  auto game_lock = platform::TryTakeNamedLock(kGameInstanceLockName);
  ASSERT_NE(game_lock, nullptr);
  free_slots.clear();
  EXPECT_TRUE(model_->IsGameRunning());
  EXPECT_EQ(model_->CountFreeGameSlots(&free_slots), 1);
  EXPECT_TRUE(free_slots.empty());
}

TEST_F(GameTest, RegisteredGamesGetTheRecords) {
  std::map<int, bool> open = {{3, true}, {4, true}, {5, false}};
  std::vector<std::pair<int, uint32_t>> sent;
  // Sending fails on a closed connection and records the connection and message id on an open one.
  // The second callback reports whether a connection is open, and open[] treats any unknown
  // connection as closed.
  model_->SetGameChannel(
      [&](int connection, const platform::Message& m) {
        if (!open[connection]) return false;
        sent.emplace_back(connection, m.message);
        return true;
      },
      [&](int connection) { return open[connection]; });

  // With no registered window, activating fails and the status reaches nobody.
  EXPECT_FALSE(model_->ActivateGameWindow());
  model_->SendPreDownloadStatus(3);
  RunWorker();
  EXPECT_TRUE(sent.empty());

  model_->RegisterGameWindow(3);
  // Registering the closed window 5 is skipped, and registering 3 twice keeps one entry, in
  // first-registration order.
  model_->RegisterGameWindow(5);  // already closed: not listed
  model_->RegisterGameWindow(4);
  model_->RegisterGameWindow(3);
  EXPECT_EQ(model_->GameWindows(), (std::vector<int>{3, 4}));

  open[3] = false;
  // Window 3 is closed before the send, so only 4 receives the record; the 3 passed in is the
  // value the record carries.
  model_->SendPreDownloadStatus(3);
  EXPECT_TRUE(sent.empty());  // sent from the worker
  RunWorker();
  EXPECT_EQ(sent, (std::vector<std::pair<int, uint32_t>>{
                      {4, game_protocol::PreDownloadStatusRecord(3).message}}));

  sent.clear();
  // Activation is sent at once, without running the worker, and only to open window 4; once 4
  // closes it returns false.
  EXPECT_TRUE(model_->ActivateGameWindow());
  EXPECT_EQ(sent,
            (std::vector<std::pair<int, uint32_t>>{{4, game_protocol::ActivateRecord().message}}));
  open[4] = false;
  EXPECT_FALSE(model_->ActivateGameWindow());
}

// The game is a real process: a script that records its arguments and working folder.
TEST_F(GameTest, LaunchStartsTheGameInItsFolder) {
  // The script writes its working folder and arguments to started.tmp and then renames it, so
  // started.txt only ever appears complete.
  Write("game/KELP.exe",
        "#!/bin/sh\npwd > started.tmp\nfor a in \"$@\"; do echo \"$a\" >> "
        "started.tmp; done\nmv started.tmp started.txt\n");
  // The launcher's gid.txt and TransToGame are expected to move into the game's save folder,
  // replacing the older gid there, and the old log goes because SetDeleteLogTxt is on.
  Write("game/save/log.txt", "old log");
  Write("save/gid.txt", "gid-1");
  Write("save/TransToGame", "{\"k\": 1}");
  Write("game/save/gid.txt", "older gid");
  std::vector<std::string> events;
  LauncherModel::TelemetryHooks hooks;
  hooks.launcher_event = [&](const std::string& print, const std::string&, const std::string&,
                             const std::string&, const std::string& step, bool at_once) {
    events.push_back(print + "/" + step + (at_once ? "/now" : "/queued"));
  };
  model_->SetTelemetryHooks(hooks);
  model_->gate().SetDeleteLogTxt(true);
  // Version 10077_1_1 passes the argument gate and the platform override gives "linux", so the
  // script receives the argument, "linux" and "0|1".
  model_->versions().SetLocalGameVersion("10077_1_1");
  model_->config().SetPlatformOverride("linux");

  // Slot 1 is refused before anything happens: no telemetry event is sent.
  model_->LaunchGame("", 1);  // only slot 0 exists
  EXPECT_TRUE(events.empty());
  model_->LaunchGame("d41d8cd98f00b204e9800998ecf8427e", 0);

  EXPECT_EQ(events, std::vector<std::string>{"rungame/pre_install/queued"});
  EXPECT_FALSE(Exists("game/save/log.txt"));
  EXPECT_FALSE(Exists("save/gid.txt"));
  EXPECT_FALSE(Exists("save/TransToGame"));
  EXPECT_EQ(Read("game/save/gid.txt"), "gid-1");
  EXPECT_EQ(Read("game/save/TransToGame"), "{\"k\": 1}");

  // The loop waits up to 500 times 10 ms, five seconds, for the process to finish writing.
  for (int i = 0; i < 500 && !Exists("game/started.txt"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The expected folder is the canonical game path, with any links in the temp path resolved.
  EXPECT_EQ(Read("game/started.txt"), std::filesystem::canonical(Path("game")).string() +
                                          "\nd41d8cd98f00b204e9800998ecf8427e\nlinux\n0|1\n");
  EXPECT_TRUE(model_->GameExeExists());
  // The save folder has no KELP.exe, while the configured game folder does.
  EXPECT_FALSE(model_->GameExeExists(Path("save")));
}

}  // namespace
}  // namespace model
