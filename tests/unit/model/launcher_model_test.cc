/*
 * Drives LauncherModel through the ModelTest fixture in a temporary launcher folder. It covers
 * writing and repairing the settings documents under save/, loading server, channel and language
 * resources, tracking versions, switching flow states, and relaying events and message boxes to a
 * fake main window. Work posted to thread 0 or to the worker runs only when a test calls RunUi or
 * RunWorker, so each test checks state both before and after those calls. Tests that attach a
 * FakeMainWindow detach it before it goes out of scope.
 */
#include "model/launcher_model.h"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "model/model_download_host.h"
#include "model/model_fixture.h"

namespace model {
namespace {

// Records a non-fatal failure naming the path if the file cannot be read. It still returns `root`,
// so later field reads give default values instead of crashing.
Json::Value ReadJson(const std::string& path) {
  Json::Value root;
  EXPECT_TRUE(base::ReadJsonFile(path, &root)) << path;
  return root;
}

// ---- Start-up and documents ------------------------------------------------------------------

TEST_F(ModelTest, FirstStartWritesDefaultDocuments) {
  // Forces a Korean locale so the first-run language depends on the environment, not the machine.
  // The Startup below must find no settings and write the defaults.
  ScopedEnv locale("LC_ALL", "ko_KR.UTF-8");
  model_->Startup();

  EXPECT_TRUE(model_->flags().firstRun());
  EXPECT_TRUE(model_->flags().firstRunClosePrompt());
  // With no game beside the launcher, the default game folder is a fixed subfolder of the launcher
  // folder.
  const std::string game = dir_.string() + "/Saltmarch Game";
  EXPECT_EQ(model_->DefaultGameFolder(), game);

  Json::Value env = ReadJson(Path("save/EnvConfig.json"));
  // Korean is stored as chosen from the locale but the launcher starts in Japanese.
  EXPECT_EQ(env["languageType"].asInt(), 3);
  EXPECT_EQ(env["gamePath"].asString(), game);
  EXPECT_TRUE(env["autoUpdate"].asBool());
  EXPECT_FALSE(env["closeToHide"].asBool());
  EXPECT_EQ(env["downloadSpeed"].asInt(), 4096);
  EXPECT_EQ(env["predlcSpeed"].asInt(), 4096);
  // The default settings hold exactly nine members and the log holds five. Adding a default member
  // changes these counts.
  EXPECT_EQ(env.size(), 9u);
  EXPECT_EQ(model_->settings().languageType, 2);
  EXPECT_EQ(model_->settings().languageCode, "ja");

  Json::Value log = ReadJson(Path("save/Log.json"));
  EXPECT_TRUE(log["firstInstall"].asBool());
  EXPECT_EQ(log["downloadSize"].asUInt64(), 0u);
  EXPECT_EQ(log["downloadVersion"].asString(), "");
  EXPECT_EQ(log.size(), 5u);

  // Start-up also fills the configuration. The alias checked maps the underscore form of a
  // resource name to the spaced form.
  EXPECT_EQ(model_->config().channelTag(), "JP");
  EXPECT_EQ(model_->config().imageLanguageTag(), "ja");
  EXPECT_EQ(model_->config().fileNameAliases().size(), 2u);
  EXPECT_EQ(model_->config().fileNameAliases().at("KELP_Data/Resources/unity_default_resources"),
            "KELP_Data/Resources/unity default resources");
}

// A KELP.exe in the launcher folder makes that folder the game folder, both in memory and in the
// saved settings.
TEST_F(ModelTest, FirstStartBesideTheGameUsesTheLauncherFolder) {
  Write("KELP.exe", "game");
  model_->Startup();
  EXPECT_EQ(model_->GameFolder(), dir_.string());
  EXPECT_EQ(ReadJson(Path("save/EnvConfig.json"))["gamePath"].asString(), dir_.string());
}

// Rows: 25 and -1 are kept as stored, with code "en". Override "ko" gives 2/"ja", as the Korean
// locale does. "KO" does not match, so 11 stays, with code "th". Text cut mid-member counts as a
// first run and is rewritten with 0.
TEST_F(ModelTest, StoredSettingsAreKeptAndCorruptOnesReplaced) {
  struct Case {
    const char* env_config;
    const char* override_code;
    bool first_run;
    int language_type;
    const char* language_code;
  };
  // Every readable row names "/g", which must become the game folder.
  const std::array<Case, 5> cases = {{
      {R"({"languageType": 25, "gamePath": "/g"})", "", false, 25, "en"},
      {R"({"languageType": -1, "gamePath": "/g"})", "", false, -1, "en"},
      {R"({"languageType": 11, "gamePath": "/g"})", "ko", false, 2, "ja"},
      {R"({"languageType": 11, "gamePath": "/g"})", "KO", false, 11, "th"},
      {R"({"languageType": 11, "gamePath": )", "", true, 0, "en"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env_config);
    // The C locale keeps the locale from choosing a language, so only the file and the override
    // decide.
    ScopedEnv locale("LC_ALL", "C");
    Write("save/EnvConfig.json", c.env_config);
    // Each file on its own, without the copy of the last good settings an earlier row left.
    std::filesystem::remove(Path("save/EnvConfig.json.bak"));
    LauncherModel model(dir_.string());
    // Set before Startup so that Startup's language choice sees it. An empty code sets no
    // override.
    model.config().SetLanguageOverride(c.override_code);
    model.Startup();
    EXPECT_EQ(model.flags().firstRun(), c.first_run);
    EXPECT_EQ(model.settings().languageType, c.language_type);
    EXPECT_EQ(model.settings().languageCode, c.language_code);
    if (c.first_run) {
      EXPECT_EQ(ReadJson(Path("save/EnvConfig.json"))["languageType"].asInt(), 0);
    } else {
      // Byte for byte the same: a readable file is not saved again, even when the override changed
      // the language in memory.
      EXPECT_EQ(Read("save/EnvConfig.json"), c.env_config);  // not rewritten
      EXPECT_EQ(model.GameFolder(), "/g");
    }
  }
}

// The player's settings cut short or overwritten with garbage: the last good copy (written with
// every save) takes their place, the damaged file is kept aside, and the game folder that holds
// the installed game stays the game folder, so nothing is downloaded again elsewhere.
TEST_F(ModelTest, DamagedSettingsKeepTheGameFolder) {
  // The folder with version_map.txt counts as holding the game. The folder with only readme.txt
  // does not.
  const std::string game = Path("games/Saltmarch");
  const std::string elsewhere = Path("games/empty");
  // The good document differs from the defaults (languageType 5, autoUpdate false), so the rows
  // can tell whether its other settings came back.
  auto settings = [](const std::string& folder, int language) {
    Json::Value root;
    root["gamePath"] = folder;
    root["languageType"] = language;
    root["autoUpdate"] = false;
    return base::ToStyledJson(root);
  };
  // Cut after the game folder's member (members are stored sorted: "gamePath" comes before
  // "languageType").
  auto cut_short = [](const std::string& text) {
    // If "languageType" is absent, find gives npos and the whole text is kept.
    return text.substr(0, text.find("languageType"));
  };
  // The good and cut forms name the game folder. The garbage form names no folder that can be
  // read.
  const std::string good = settings(game, 5);
  const std::string cut = cut_short(good);
  const std::string garbage("\x01\xff{\"gamePath\": \x7f", 14);
  struct Row {
    const char* name;
    std::optional<std::string> main;
    std::optional<std::string> backup;
    std::string folder;  // the game folder afterwards
    bool first_run;
    bool settings_back;  // the other settings of `good` are back
    bool main_aside;
    bool backup_aside;
  };
  const std::string fresh = dir_.string() + "/Saltmarch Game";
  // The rows show the rules: a file that is readable but empty is not set aside, yet the folder
  // still comes from the backup. A missing main file is a first run even when the backup supplies
  // the folder. A named folder is taken only if it holds the game, otherwise the fresh default is
  // used.
  const std::array<Row, 8> rows = {{
      {"cut in half, backup good", cut, good, game, false, true, true, false},
      {"garbage, backup good", garbage, good, game, false, true, true, false},
      {"cut in half, no backup: the cut text still names the game",
       cut,
       {},
       game,
       true,
       false,
       true,
       false},
      {"readable but empty, the backup names the game", "{}", good, game, false, false, false,
       false},
      {"both damaged and naming nothing", garbage, garbage, fresh, true, false, true, true},
      {"removed, the backup names the game", {}, good, game, true, false, false, false},
      {"good settings get their backup", good, {}, game, false, true, false, false},
      {"a named folder without a game is not taken",
       cut_short(settings(elsewhere, 5)),
       {},
       fresh,
       true,
       false,
       true,
       false},
  }};
  // Both folders are created once for all rows and stay in place while save/ is rebuilt.
  Write("games/Saltmarch/version_map.txt", "{}");
  Write("games/empty/readme.txt", "no game here");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts with no save folder, so aside copies and backups from an earlier row cannot
    // satisfy its checks.
    std::filesystem::remove_all(Path("save"));
    if (row.main) Write("save/EnvConfig.json", *row.main);
    if (row.backup) Write("save/EnvConfig.json.bak", *row.backup);
    ScopedEnv locale("LC_ALL", "C");
    LauncherModel model(dir_.string());
    model.Startup();

    EXPECT_EQ(model.GameFolder(), row.folder);
    EXPECT_EQ(model.flags().firstRun(), row.first_run);
    // Either the good document's 5 and false come back, or the defaults 0 and true apply.
    EXPECT_EQ(model.settings().languageType, row.settings_back ? 5 : 0);
    EXPECT_EQ(model.settings().autoUpdate, !row.settings_back);
    // The first aside copy of a damaged main file is named .damaged-1 and keeps the damaged text
    // unchanged.
    EXPECT_EQ(Exists("save/EnvConfig.json.damaged-1"), row.main_aside);
    if (row.main_aside) {
      EXPECT_EQ(Read("save/EnvConfig.json.damaged-1"), *row.main);
    }
    EXPECT_EQ(Exists("save/EnvConfig.json.bak.damaged-1"), row.backup_aside);
    // What is stored now is readable, names that folder, and has its copy.
    EXPECT_EQ(ReadJson(Path("save/EnvConfig.json"))["gamePath"].asString(), row.folder);
    // Whatever happened, the main file and its backup end up with the same content.
    EXPECT_EQ(Read("save/EnvConfig.json.bak"), Read("save/EnvConfig.json"));
  }
}

// A single gate URL string becomes a one-element list, and the CA file name stays relative in the
// configuration.
TEST_F(ModelTest, ServerExtraConfigAndGameId) {
  Write("save/setting.json", R"({"GateURLs": "https://127.0.0.1:9/", "CaFile": "ca.pem"})");
  Write("save/extra_config.txt", R"({"install_package_type": "steam"})");
  // The game folder's own save/gid.txt supplies the game id while the launcher folder has none.
  Write("save/EnvConfig.json", R"({"gamePath": ")" + Path("game") + R"("})");
  Write("game/save/gid.txt", "game-side");
  model_->Startup();
  EXPECT_EQ(model_->config().server().gateUrls, std::vector<std::string>{"https://127.0.0.1:9/"});
  EXPECT_EQ(model_->config().server().caFile, "ca.pem");
  // The engine's configuration: the certificates beside the launcher, plain http refused.
  download::DownloadConfig engine = MakeDownloadConfig(model_->config().server(), "/opt/launcher");
  // MakeDownloadConfig resolves the CA file against the folder it is given. Plain http stays
  // refused unless setting.json enables it.
  EXPECT_EQ(engine.ca_file, "/opt/launcher/ca.pem");
  EXPECT_FALSE(engine.allow_http);
  // Reloading a setting.json that holds only AllowHttp turns plain http on.
  Write("save/setting.json", R"({"AllowHttp": true})");
  model_->LoadServerConfig();
  EXPECT_TRUE(MakeDownloadConfig(model_->config().server(), "/opt/launcher").allow_http);
  EXPECT_EQ(model_->config().installPackageType(), "steam");
  EXPECT_EQ(model_->config().gameId(), "game-side");

  // Once the launcher folder has its own gid.txt, LoadGameId prefers it to the game's.
  Write("save/gid.txt", "launcher-side");
  model_->LoadGameId();
  EXPECT_EQ(model_->config().gameId(), "launcher-side");
}

// With no package file, loading fails. The plain file loads, and then the file suffixed with the
// channel tag takes precedence.
TEST_F(ModelTest, ChannelConfigFromTheResourcePackage) {
  EXPECT_FALSE(model_->LoadChannelConfig());
  Write("resources/themes/default/common_config.json",
        R"({"Privacy": {"en": "https://plain.invalid/"}})");
  ASSERT_TRUE(model_->LoadChannelConfig());
  EXPECT_EQ(model_->config().channel().linkTable.at("Privacy"), "https://plain.invalid/");
  // The channel's own file wins over the plain one.
  Write("resources/themes/default/common_config_CHANNEL_JP.json",
        R"({"Privacy": {"en": "https://jp.invalid/"}})");
  ASSERT_TRUE(model_->LoadChannelConfig());
  EXPECT_EQ(model_->config().channel().linkTable.at("Privacy"), "https://jp.invalid/");
  // A broken channel file makes loading fail and leaves the table loaded earlier in place.
  Write("resources/themes/default/common_config_CHANNEL_JP.json", "{broken");
  EXPECT_FALSE(model_->LoadChannelConfig());
  EXPECT_EQ(model_->config().channel().linkTable.at("Privacy"), "https://jp.invalid/");
}

// Only StartResources runs, with no Startup, and the texts come out in "en".
TEST_F(ModelTest, ChannelOverridesReachTheLanguageTexts) {
  Write("resources/lang/en.ini", "STRING_GAME_TITLE=Saltmarch\nOnline\nSTRING_NOTICE=NOTICE\n");
  // The JSON "\\n" reaches the override as backslash-n, which becomes a newline like a file text.
  // The entry with a numeric key is skipped.
  Write("resources/themes/default/common_config_CHANNEL_JP.json",
        R"({"OverwriteStrings": [{"key": "STRING_GAME_TITLE", "value": "SALTMARCH\\nJP"},
                                 {"key": "STRING_NOT_IN_FILE", "value": "never shown"},
                                 {"key": 5, "value": "not a key"}]})");
  model_->StartResources();
  EXPECT_EQ(texts_.code(), "en");
  // The override is converted like a file text; a key the file lacks still shows nothing.
  EXPECT_EQ(texts_.Text("STRING_GAME_TITLE"), "SALTMARCH\nJP");
  EXPECT_EQ(texts_.Text("STRING_NOTICE"), "NOTICE");
  // An override cannot add a key the language file lacks.
  EXPECT_EQ(texts_.Text("STRING_NOT_IN_FILE"), "");
}

TEST_F(ModelTest, LiveLanguageReload) {
  // Points the config home into the test folder, so any desktop entries land there.
  ScopedEnv config_home("XDG_CONFIG_HOME", Path("xdg").c_str());
  std::vector<std::string> skin_reloads;
  LauncherModel::Services services;
  // Records each language code the skins are rebuilt for.
  services.skinReloader = [&](const std::string& code) { skin_reloads.push_back(code); };
  RebuildModel(std::move(services));
  FakeMainWindow window;
  model_->SetMainWindow(&window);
  Write("resources/lang/en.ini", "STRING_CONFIRM=CONFIRM\n");
  Write("resources/lang/ja.ini", "STRING_CONFIRM=\xE7\xA2\xBA\xE8\xAA\x8D\n");
  Write("resources/themes/default/common_config.json",
        R"({"Titles": {"en": {"title_main": "Saltmarch"}, "ja": {"title_main": "JA"}}})");
  model_->StartResources();
  RunUi();
  // Drops the start-up events so only the reloads' events are checked.
  window.events.clear();

  // The language already loaded: nothing reloads, nothing is sent.
  model_->ReloadLanguage("en");
  // Reloading the language already loaded does nothing: no skin rebuild and no events.
  RunUi();
  EXPECT_TRUE(skin_reloads.empty());
  EXPECT_TRUE(window.events.empty());

  // languageType 2 maps to "ja", and ApplySettings updates languageCode before the reload uses it.
  EnvSettings edited = model_->settings();
  edited.languageType = 2;
  model_->ApplySettings(edited);
  model_->ReloadLanguage(model_->settings().languageCode);
  RunUi();
  // The skins are rebuilt for the language about to be loaded.
  EXPECT_EQ(skin_reloads, std::vector<std::string>{"ja"});
  EXPECT_EQ(texts_.code(), "ja");
  EXPECT_EQ(texts_.Text("STRING_CONFIRM"), "\xE7\xA2\xBA\xE8\xAA\x8D");
  EXPECT_EQ(model_->config().channel().titleTable.at("title_main"), "JA");
  EXPECT_TRUE(window.Received<event::TextsReloaded>());

  // A language without a file leaves empty texts; without a channel file no 2225 is sent.
  std::filesystem::remove(Path("resources/themes/default/common_config.json"));
  // Without the common config file, the reload below must still replace the texts.
  window.events.clear();
  // No de.ini exists, so the texts become empty. Without a channel file, TextsReloaded is not
  // posted.
  model_->ReloadLanguage("de");
  RunUi();
  EXPECT_EQ(texts_.size(), 0u);
  EXPECT_EQ(texts_.Text("STRING_CONFIRM"), "");
  EXPECT_FALSE(window.Received<event::TextsReloaded>());
  model_->SetMainWindow(nullptr);
}

// Counts how often the resource package is opened. StartResources opens it once.
TEST_F(ModelTest, ReloadResourcesAfterThePackageWasReplaced) {
  int opened = 0;
  LauncherModel::Services services;
  services.packageOpener = [&] { ++opened; };
  RebuildModel(std::move(services));
  FakeMainWindow window;
  model_->SetMainWindow(&window);
  Write("resources/lang/en.ini", "STRING_CONFIRM=old\n");
  Write("resources/themes/default/common_config.json", "{}");
  model_->StartResources();
  RunUi();
  EXPECT_EQ(opened, 1);
  opened = 0;
  window.events.clear();
  Write("resources/lang/en.ini", "STRING_CONFIRM=new\n");
  // Marks the package as replaced. ReloadResources must clear the mark before calling back.
  model_->flags().SetResourcePackageChanged(1);
  bool done = false;
  model_->ReloadResources([&] {
    done = true;
    // In order: the package, the texts and the state are renewed before the caller goes on.
    EXPECT_EQ(texts_.Text("STRING_CONFIRM"), "new");
    EXPECT_EQ(model_->flags().resourcePackageChanged(), 0);
  });
  // ReloadResources only posts. The callback and the reload wait for RunUi.
  EXPECT_FALSE(done);  // posted to thread 0
  RunUi();
  EXPECT_TRUE(done);
  // The package is opened exactly once more for the reload.
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(window.Received<event::TextsReloaded>());
  model_->SetMainWindow(nullptr);
}

// Startup runs first so a settings document exists to be saved over.
TEST_F(ModelTest, ApplySettingsSavesAndReports) {
  ScopedEnv config_home("XDG_CONFIG_HOME", Path("xdg").c_str());
  model_->Startup();
  struct Report {
    std::string autostart, close;
    int32_t game, predownload;
  };
  std::vector<Report> reports;
  LauncherModel::TelemetryHooks hooks;
  // Hook arguments: the autostart change, the close-behaviour change, the game download limit and
  // the pre-download limit.
  hooks.settings_change = [&](const std::string& a, const std::string& c, int32_t g, int32_t p) {
    reports.push_back({a, c, g, p});
  };
  model_->SetTelemetryHooks(hooks);

  EnvSettings edited = model_->settings();
  edited.autoUpdate = false;
  model_->ApplySettings(edited);
  EXPECT_FALSE(ReadJson(Path("save/EnvConfig.json"))["autoUpdate"].asBool());
  ASSERT_EQ(reports.size(), 1u);
  // Fields that did not change report as empty strings. With no download limit, the game limit
  // reports 0.
  EXPECT_EQ(reports[0].autostart, "");
  EXPECT_EQ(reports[0].close, "");
  EXPECT_EQ(reports[0].game, 0);

  // With the limit on, the game field reports the speed, 300. languageType 6 maps to "fr" and
  // marks the language as changed.
  edited.downloadLimit = true;
  edited.downloadSpeed = 300;
  edited.closeToHide = true;
  edited.languageType = 6;
  edited.automaticStart = true;
  model_->ApplySettings(edited);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].autostart, "1");
  EXPECT_EQ(reports[1].close, "1");
  EXPECT_EQ(reports[1].game, 300);
  EXPECT_EQ(reports[1].predownload, 0);
  EXPECT_TRUE(model_->flags().languageChanged());
  EXPECT_EQ(model_->settings().languageCode, "fr");
  EXPECT_TRUE(model_->settings().automaticStart);
  EXPECT_TRUE(Exists("xdg/autostart/KVALauncher.desktop"));

  // No difference: nothing saved, nothing reported.
  model_->ApplySettings(edited);
  // Applying the same settings again neither saves nor reports.
  EXPECT_EQ(reports.size(), 2u);

  edited.automaticStart = false;
  edited.closeToHide = false;
  model_->ApplySettings(edited);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[2].autostart, "0");
  // Turning autostart off reports "0" and removes the desktop entry. Turning close-to-hide off
  // reports "2", not "0".
  EXPECT_EQ(reports[2].close, "2");
  EXPECT_FALSE(Exists("xdg/autostart/KVALauncher.desktop"));
  EXPECT_FALSE(ReadJson(Path("save/EnvConfig.json"))["automaticStart"].asBool());
}

// ---- Versions --------------------------------------------------------------------------------

TEST(DisplayGameVersionTest, Forms) {
  // A version maps either to a display form or to std::nullopt when it is rejected.
  struct Case {
    const char* version;
    std::optional<std::string> display;
  };
  // In every accepted form, the last two parts appear in reverse order: "_7_9" ends in ".9.7". An
  // empty version gives an empty form. A version that is not three underscore parts, or starts
  // with a non-digit, is rejected.
  const std::array<Case, 9> cases = {{
      {"1020304_7_9", "1.2.3.4.9.7"},
      {"10077_2_5", "1.0.77.5.2"},
      {"10000_1_2", "0.100.0.2.1"},
      {"99_3_4", "0.0.99.4.3"},
      {"1000000_0_0", "100.0.0.0.0"},
      {"", ""},
      {"abc", std::nullopt},
      {"1_2", std::nullopt},
      {"x1_2_3", std::nullopt},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(LauncherModel::DisplayGameVersion(c.version), c.display) << c.version;
  }
}

// The settings point the game folder at game/, where version_map.txt holds the game version under
// "md5".
TEST_F(ModelTest, WorkerStartLoadsVersionsAndFolders) {
  Write("save/EnvConfig.json", R"({"gamePath": ")" + Path("game") + R"("})");
  Write("launcher_version_map.txt", R"({"list": {}, "version": "1.2.3"})");
  Write("game/version_map.txt", R"({"version": {"md5": "10077_2_5"}})");
  Write("update/predownload/10078_1_1/predownload_version_map.txt", "{}");
  Write("update/predownload/10079_1_1/x", "");
  // A plain file in the pre-download folder is not listed. A version folder is listed even without
  // its map.
  Write("update/predownload/stray-file", "");
  model_->Startup();
  // Cleared before InitWorker so the next check shows that InitWorker sets it again.
  model_->launcherUpdate().SetPromptPending(false);
  model_->InitWorker();

  EXPECT_TRUE(model_->launcherUpdate().promptPending());
  EXPECT_EQ(model_->versions().localLauncherVersion(), "1.2.3");
  EXPECT_EQ(model_->versions().localGameVersion(), "10077_2_5");
  EXPECT_EQ(model_->versions().latestGameVersion(), "10077_2_5");
  EXPECT_EQ(model_->versions().displayGameVersion(), "1.0.77.5.2");
  // Only directories are listed, in name order. The latest game version equals the local one when
  // nothing newer is known.
  EXPECT_EQ(model_->versions().preDownloadFolders(),
            (std::vector<std::string>{"10078_1_1", "10079_1_1"}));
  // InitWorker fills twelve version variables, and ShutdownWorker empties them.
  EXPECT_EQ(model_->VersionVariables().size(), 12u);
  EXPECT_TRUE(model_->VersionVariables().count("_update_predownload_version_"));

  // A version that is not three parts leaves the display form as it was.
  Write("game/version_map.txt", R"({"version": "abc"})");
  model_->LoadGameVersion();
  EXPECT_EQ(model_->versions().localGameVersion(), "abc");
  // A rejected version is stored as the local version, but the display form keeps its previous
  // value.
  EXPECT_EQ(model_->versions().displayGameVersion(), "1.0.77.5.2");

  model_->ShutdownWorker();
  EXPECT_TRUE(model_->VersionVariables().empty());
}

// With no version maps, the launcher version defaults to "1.0.0" and the game version and its
// display form are empty.
TEST_F(ModelTest, MissingMapsGiveDefaultVersions) {
  model_->Startup();
  model_->LoadLauncherVersion();
  model_->LoadGameVersion();
  EXPECT_EQ(model_->versions().localLauncherVersion(), "1.0.0");
  EXPECT_EQ(model_->versions().localGameVersion(), "");
  EXPECT_EQ(model_->versions().displayGameVersion(), "");
}

// ---- State slots -----------------------------------------------------------------------------

class FakeState : public State {
 public:
  // Logs every Enter, Tick and Exit, and its own deletion, into a log shared across instances, so
  // a test can read the order in which the model drives states.
  FakeState(int id, int32_t mode_value, std::string name, std::vector<std::string>* log)
      : State(mode_value), id_(id), name_(std::move(name)), log_(log) {}
  // Logging in the destructor shows when the model deletes a state it replaced or refused.
  ~FakeState() override { log_->push_back("delete " + name_); }
  int Id() const override { return id_; }
  void Enter(State* previous) override {
    log_->push_back("enter " + name_ + " after " + NameOf(previous));
  }
  void Tick() override { log_->push_back("tick " + name_); }
  void Exit(State* next) override { log_->push_back("exit " + name_ + " for " + NameOf(next)); }

 private:
  // Reading the name shows the previous state is still alive during Enter.
  static std::string NameOf(State* state) {
    // Every state in these tests is a FakeState, so the cast holds. A null pointer is logged as
    // "none".
    return state ? static_cast<FakeState*>(state)->name_ : "none";
  }
  int id_;
  std::string name_;
  std::vector<std::string>* log_;
};

// Each row gives the current and next state by id and mode, the log expected from the switch,
// which of A or B stays current, and the one trace line.
TEST_F(ModelTest, SetStateRule) {
  struct Case {
    int current_id, current_mode;  // id 0: no current state
    int next_id, next_mode;        // id 0: no next state
    std::vector<std::string> log;
    const char* current_after;
    const char* trace;  // the trace line of the switch ("" none)
  };
  // Same id and same mode class (zero or non-zero): the new state is deleted and the current one
  // kept. Otherwise the current state exits first, the new one enters while the current one is
  // still alive, and only then is the old one deleted. Mode 0 traces as [launcher], any other mode
  // as [game].
  const std::array<Case, 7> cases = {{
      {0, 0, 1, 0, {"enter B after none"}, "B", "flow: none -> PrepareState[launcher] (test)"},
      {1,
       0,
       1,
       0,
       {"delete B"},
       "A",
       "flow: PrepareState[launcher] kept, PrepareState[launcher] dropped (test)"},
      // Modes compare as zero / non-zero.
      {1,
       1,
       1,
       5,
       {"delete B"},
       "A",
       "flow: PrepareState[game] kept, PrepareState[game] dropped (test)"},
      {1,
       0,
       1,
       1,
       {"exit A for B", "enter B after A", "delete A"},
       "B",
       "flow: PrepareState[launcher] -> PrepareState[game] (test)"},
      {1,
       1,
       2,
       1,
       {"exit A for B", "enter B after A", "delete A"},
       "B",
       "flow: PrepareState[game] -> RequestRemoteState[game] (test)"},
      {7,
       1,
       0,
       0,
       {"exit A for none", "delete A"},
       "none",
       "flow: EnterGameState[game] -> none (test)"},
      {0, 0, 0, 0, {}, "none", ""},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.current_id << "/" << c.current_mode << " -> " << c.next_id
                                    << "/" << c.next_mode);
    std::vector<std::string> log;
    std::vector<std::string> trace;
    LauncherModel model(dir_.string());
    model.SetFlowTraceSink([&trace](const std::string& line) { trace.push_back(line); });
    if (c.current_id)
      model.SetState(std::make_unique<FakeState>(c.current_id, c.current_mode, "A", &log),
                     "set up");
    // Clears the set-up's enter and trace so only the tested switch is compared.
    log.clear();
    trace.clear();
    model.SetState(
        c.next_id ? std::make_unique<FakeState>(c.next_id, c.next_mode, "B", &log) : nullptr,
        "test");
    EXPECT_EQ(log, c.log);
    // An empty expected trace means no line at all, as when both states are null.
    EXPECT_EQ(trace, *c.trace ? std::vector<std::string>{c.trace} : std::vector<std::string>{});
    State* current = model.CurrentState();
    if (current) {
      log.clear();
      current->Tick();
      EXPECT_EQ(log, std::vector<std::string>{std::string("tick ") + c.current_after});
    } else {
      EXPECT_STREQ(c.current_after, "none");
    }
    // Clears the state before the next row's model is built.
    model.SetState(nullptr, "clean up");
  }
}

// Prepare states are named P0, P1, P2 in order of creation, so the log shows which instance was
// kept.
TEST_F(ModelTest, FlowRequestsRunOnTheWorker) {
  std::vector<std::string> log;
  int created = 0;
  model_->SetPrepareStateFactory([&](int32_t mode) {
    return std::make_unique<FakeState>(1, mode, "P" + std::to_string(created++), &log);
  });
  model_->SetPreDownloadFactory([&] { return std::make_unique<FakeState>(9, 1, "D", &log); });

  // The first tick with no state creates a mode-0 prepare state, enters it and ticks it in the
  // same call.
  model_->TickStates();  // the first tick starts the launcher flow
  EXPECT_EQ(log, (std::vector<std::string>{"enter P0 after none", "tick P0"}));
  log.clear();

  model_->config().editServer().disableAutoEnterGame = true;
  // The auto-enter flag changes at once on the calling thread. The state switch waits for the
  // worker.
  model_->RestartUpdateFlowAndPlay(true, true);
  EXPECT_FALSE(model_->flags().autoEnterGame());
  EXPECT_TRUE(log.empty());  // posted, not run on the calling thread
  RunWorker();
  EXPECT_EQ(model_->CurrentState()->mode, 1);
  // A second request of the same kind and mode creates P2, which the worker drops as a duplicate
  // of P1.
  model_->RestartUpdateFlowAndPlay(true, false);
  EXPECT_TRUE(model_->flags().autoEnterGame());
  RunWorker();  // same kind and mode: ignored
  EXPECT_EQ(log, (std::vector<std::string>{"exit P0 for P1", "enter P1 after P0", "delete P0",
                                           "delete P2"}));
  log.clear();

  // The pre-download starts beside a resting flow (a working step refuses it).
  model_->SetState(nullptr, "the flow rests");
  log.clear();
  // The second start is ignored, so only one pre-download state, D, enters.
  model_->StartPreDownload();
  model_->StartPreDownload();
  RunWorker();
  EXPECT_EQ(log, (std::vector<std::string>{"enter D after none"}));
  log.clear();
  // Stopping is posted: the state remains until the worker runs.
  model_->StopPreDownload(false, "test");
  EXPECT_NE(model_->PreDownloadState(), nullptr);
  RunWorker();
  EXPECT_EQ(log, (std::vector<std::string>{"exit D for none", "delete D"}));
  EXPECT_EQ(model_->PreDownloadState(), nullptr);
  log.clear();

  // Restarts the flow with a mode-0 prepare state in place of the mode-1 one.
  model_->RestartUpdateFlow();
  RunWorker();
  EXPECT_EQ(model_->CurrentState()->mode, 0);
  // Shutting the worker down leaves no current state.
  model_->ShutdownWorker();
  EXPECT_EQ(model_->CurrentState(), nullptr);
}

// A pre-download request reaches the worker after the front end's test: one that arrives while
// the flow's working steps hold the downloads is refused there with the "occupied" notice, and
// nothing starts or remains (the player's pause and request are as they were before it).
TEST_F(ModelTest, PreDownloadRequestRefusedWhileTheFlowHoldsTheDownloads) {
  // Each row sets the flow's current state and mode, then asks for a pre-download either as the
  // player or as an idle resumption.
  struct Case {
    int current_id;  // kNoState: no current state
    int32_t mode;
    bool player;  // the player's request (the button), or the idle state's resumption
    bool refused;
  };
  // Refused while the flow is in the prepare, remote-request, version-check, download or apply
  // steps, in either mode. Allowed with no state and in the patch-request, enter-game, exception
  // or pre-download states.
  const std::array<Case, 12> cases = {{
      {kNoState, 1, true, false},
      {kPrepareState, 1, true, true},
      {kRequestRemoteState, 1, true, true},
      {kCheckVersionState, 0, true, true},
      {kRequestPatchState, 1, true, false},
      {kDownloadFilesState, 1, true, true},
      {kDownloadFilesState, 0, false, true},
      {kApplyUpdateState, 1, true, true},
      {kEnterGameState, 1, true, false},
      {kEnterGameState, 1, false, false},
      {kExceptionState, 1, true, false},
      {kPreDownloadState, 1, true, false},
  }};
  FakeMainWindow window;
  model_->SetMainWindow(&window);
  std::vector<std::string> log;
  model_->SetPreDownloadFactory([&] { return std::make_unique<FakeState>(9, 1, "D", &log); });
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << StateName(c.current_id) << "[" << c.mode << "] player " << c.player);
    model_->SetState(c.current_id == kNoState
                         ? nullptr
                         : std::make_unique<FakeState>(c.current_id, c.mode, "A", &log),
                     "test");
    // Sets paused and not requested, so any change made by a player's request is visible
    // afterwards.
    model_->preDownload().SetPausedByUser(true);
    model_->preDownload().SetRequested(false);
    const uint64_t refusals = model_->preDownload().refusals();
    window.boxes.clear();
    log.clear();

    // RequestPreDownload is the player's button, and StartPreDownload is the idle state's
    // resumption.
    if (c.player)
      model_->RequestPreDownload();
    else
      model_->StartPreDownload();
    EXPECT_TRUE(log.empty()) << "posted to the worker";
    RunWorker();
    RunUi();
    // A refusal increases the counter by exactly one and starts no pre-download state.
    EXPECT_EQ(model_->PreDownloadState() != nullptr, !c.refused);
    EXPECT_EQ(model_->preDownload().refusals() - refusals, c.refused ? 1u : 0u);
    if (c.refused) {
      EXPECT_TRUE(log.empty());
      ASSERT_EQ(window.boxes.size(), 1u);
      EXPECT_EQ(window.boxes[0].title_key, "STRING_ERROR_NOTICE");
      EXPECT_EQ(window.boxes[0].content_key, "STRING_ERROR_DLC_OCCUPIED");
      EXPECT_EQ(window.boxes[0].cancel_key, "");
      // Answering the notice and running the worker closes the box before the next row.
      window.boxes[0].on_result(true);
      RunWorker();
    } else {
      EXPECT_EQ(log, std::vector<std::string>{"enter D after none"});
      EXPECT_TRUE(window.boxes.empty());
    }
    // Only an accepted player request clears the pause and sets the request. A resumption or a
    // refusal leaves both as they were.
    const bool changed = !c.refused && c.player;
    EXPECT_EQ(model_->preDownload().pausedByUser(), !changed);
    EXPECT_EQ(model_->preDownload().requested(), changed);
    model_->StopPreDownload(true, "clean up");
    model_->SetState(nullptr, "clean up");
  }
  model_->SetMainWindow(nullptr);
}

// ---- Front-end requests ----------------------------------------------------------------------

TEST_F(ModelTest, MainWindowMessagesAndBoxes) {
  // With no window attached, posted events are dropped, not kept for later.
  model_->PostEvent(event::StateBegan{});
  RunUi();  // no window yet: dropped

  FakeMainWindow window;
  model_->SetMainWindow(&window);
  model_->PostEvent(event::StageProgress{40});
  bool answered = false;
  bool answer = false;
  // An empty cancel key gives a box with a confirm button only. The box counts as open as soon as
  // it is requested.
  model_->ShowMessageBox("STRING_UPDATE_NOTICE", "STRING_UPDATE_LAUNCHER", "", "STRING_CONFIRM",
                         [&](bool confirmed) {
                           answered = true;
                           answer = confirmed;
                         });
  EXPECT_TRUE(model_->boxes().open());
  RunUi();
  ASSERT_EQ(window.events.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<event::StageProgress>(window.events[0]));
  EXPECT_EQ(std::get<event::StageProgress>(window.events[0]).percent, 40);
  ASSERT_EQ(window.boxes.size(), 1u);
  EXPECT_EQ(window.boxes[0].cancel_key, "");
  window.boxes[0].on_result(true);
  EXPECT_TRUE(answered && answer);
  // The answer callback runs when the box answers. The box counts as closed only after the worker
  // has run the answer's tasks.
  EXPECT_TRUE(model_->boxes().open()) << "open until the worker has taken the answer's tasks";
  RunWorker();
  EXPECT_FALSE(model_->boxes().open());
  EXPECT_TRUE(model_->boxes().shownSinceStart());
  RunUi();
  EXPECT_TRUE(window.Received<event::StateBegan>());  // the game button refreshes after a box

  // A box opened before the worker took the previous answer stays counted as open.
  model_->ShowMessageBox("T", "A", "", "STRING_CONFIRM", nullptr);
  RunUi();
  window.boxes.back().on_result(true);
  // Opened after the first box's answer but before the worker has taken it, so the count of open
  // boxes stays above zero.
  model_->ShowMessageBox("T", "B", "", "STRING_CONFIRM", nullptr);
  RunWorker();
  // The first answer's tasks ran, but the second box still counts as open.
  EXPECT_TRUE(model_->boxes().open());
  RunUi();
  window.boxes.back().on_result(true);
  RunWorker();
  EXPECT_FALSE(model_->boxes().open());

  // With no window, a box answers false even when it has a cancel key, and it closes once both
  // threads have run.
  model_->SetMainWindow(nullptr);
  answered = false;
  answer = true;
  model_->ShowMessageBox("T", "C", "STRING_CANCEL", "STRING_CONFIRM", [&](bool confirmed) {
    answered = true;
    answer = confirmed;
  });
  RunUi();
  RunWorker();
  EXPECT_TRUE(answered);
  EXPECT_FALSE(answer);
  EXPECT_FALSE(model_->boxes().open());
}

// Replacements are made in the original text. Every occurrence of a placeholder changes, but text
// that a replacement inserts is not replaced again, so "{p1}/x" stays as it is.
TEST(TextReplacementTest, ReplacesEveryPlaceholderOnce) {
  EXPECT_EQ(ApplyTextReplacements("You do not have {p2} on {p1}; {p2}!",
                                  {{"{p2}", " 4.00G"}, {"{p1}", "{p1}/x"}}),
            "You do not have  4.00G on {p1}/x;  4.00G!");
  // A replacement with an empty placeholder changes nothing.
  EXPECT_EQ(ApplyTextReplacements("Need %ls.", {{"%ls", " 4.00G"}, {"", "x"}}), "Need  4.00G.");
}

}  // namespace
}  // namespace model
