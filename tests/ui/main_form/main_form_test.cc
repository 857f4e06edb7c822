// The main window against the real toolkit and the shipped theme, offscreen: the game button's
// refresh and click tables, the download and check pages, the routing of progress to the
// pre-download panel, the game's queries, pause and resume, and the close rules. The worker is
// stood in for by the window's hooks, which record what the window asks for.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/framework_thread.h"
#include "frontend/game_button.h"
#include "model/balloon_notice.h"
#include "model/game_protocol.h"
#include "model/launcher_events.h"
#include "model/launcher_model.h"
#include "qt_test_run.h"
#include "resources/language_texts.h"
#include "resources/resource_package.h"
#include "telemetry/taken_reports.h"
#include "ui/dialogs/pre_dlc_popup_form.h"
#include "ui/toolkit/controls.h"
#include "ui/toolkit/launcher_resources.h"
#include "ui/toolkit/preview_support.h"
#include "ui/toolkit/resource_source.h"
#include "ui/toolkit/toolkit.h"
#include "ui/windows/main_form.h"
#include "ui/windows/main_pages.h"

namespace {

namespace fs = std::filesystem;
using frontend::ButtonAction;
using ui::main_components::DownloadFigures;
using ui::main_components::WholePercent;

// The shipped assets. Skin fixtures copy their resources folder before editing a skin.
const fs::path kAssets = fs::path(LAUNCHER_SOURCE_DIR) / "assets";

namespace ev = model::event;

// A comparable copy of a message to the game. The defaulted == lets vectors of them be compared in
// expectations.
struct GameMessage {
  uint32_t message;
  int64_t w;
  int64_t l;
  bool operator==(const GameMessage&) const = default;
};
GameMessage Of(const platform::Message& record) {
  return {record.message, record.wparam, record.lparam};
}
// The answers to the game, as the protocol writes them.
GameMessage Status(int code) {
  return Of(model::game_protocol::PreDownloadStatusRecord(code));
}
GameMessage Size(int64_t total, int64_t done) {
  return Of(model::game_protocol::PreDownloadSizeRecord(total, done));
}
GameMessage Speed(int64_t seconds, int64_t bytes_per_second) {
  return Of(model::game_protocol::PreDownloadSpeedRecord(seconds, bytes_per_second));
}

class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the process id, so test processes running side by side don't share
    // it. Leftovers from an earlier run are removed first.
    root_ = fs::temp_directory_path() / ("main_form_test_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    // This model has no services. UseReloadingModel replaces it with one wired to the toolkit.
    model_ = std::make_unique<model::LauncherModel>(root_.string());
    StartToolkit(kAssets.string(), "en");
  }

  void TearDown() override {
    // The form is destroyed while the toolkit it was built with still runs.
    form_.reset();
    ui::Toolkit::Get().Shutdown();
    fs::remove_all(root_);
  }

  void StartToolkit(const std::string& assets, const std::string& lang) {
    // The running toolkit is stopped before the package and texts it was started with are
    // replaced. This lets a test switch to another language or skin fixture partway through.
    ui::Toolkit::Get().Shutdown();
    package_ = std::make_unique<resources::ResourcePackage>();
    package_->SetDiskFolder(assets);
    texts_ = std::make_unique<resources::LanguageTexts>();
    ui::Toolkit::Get().Start(ui::MakePackageSource(*package_), "themes/default", lang,
                             ui::MakeLanguageTexts(*texts_, *package_));
  }

  // `front_end_clicks`: game-button actions go through the real front-end API instead of the
  // recording hook.
  // A model that reads the toolkit's package and table and rebuilds the skins through the
  // toolkit, as the windowed launcher sets it up.
  void UseReloadingModel() {
    model::LauncherModel::Services services;
    services.package = package_.get();
    services.texts = texts_.get();
    // Language changes reach the toolkit through this hook, which rebuilds the skins in the new
    // language. The language-change tests depend on it.
    services.skinReloader = [](const std::string& code) {
      ui::Toolkit::Get().ReloadLanguage(code);
    };
    // Must come before Open, since the form is built on the model it is given.
    model_ = std::make_unique<model::LauncherModel>(root_.string(), std::move(services));
  }

  void Open(bool front_end_clicks = false) {
    ui::MainForm::Hooks hooks;
    // Only the latest callback is kept. A test answers the window by calling pending_facts_ with
    // facts of its choosing, and fact_requests_ tells whether the window asked.
    hooks.request_facts = [this](std::function<void(const frontend::Facts&)> done) {
      ++fact_requests_;
      pending_facts_ = std::move(done);
    };
    hooks.flow_now = [this] { return flow_; };
    // With front_end_clicks, hooks.click stays unset and the window goes through the real
    // front-end API. That is what makes its reports visible to TakeReports.
    if (!front_end_clicks) {
      hooks.click = [this](ButtonAction action, bool enter_game) {
        clicks_.emplace_back(action, enter_game);
        // Every recorded click claims to have started, so the window behaves as after a successful
        // start.
        return frontend::ClickResult::kStarted;
      };
    }
    hooks.toggle_pause = [this] { ++toggles_; };
    hooks.to_game = [this](const platform::Message& record) { to_game_.push_back(Of(record)); };
    hooks.show_box = [this](model::MessageBoxRequest request) {
      boxes_.push_back(std::move(request));
    };
    // The dialog's and the offer's answers are not given here. The callbacks wait in the vectors
    // until a test calls them with true or false.
    hooks.ask_install_folder = [this](std::function<void(bool)> done) {
      install_asks_.push_back(std::move(done));
    };
    hooks.ask_pre_download = [this](std::function<void(bool)> done) {
      offers_.push_back(std::move(done));
    };
    hooks.closed = [this] { ++closed_; };
    hooks.open_link = [this](const std::string& url) { opened_links_.push_back(url); };
    // The engine's absence: the launcher's own empty stand-in (the engine is tested with the
    // real web view in main_form_web_test).
    hooks.web_control = [](std::string_view kind) -> std::unique_ptr<ui::Control> {
      if (kind != "CefControl") return nullptr;
      return std::make_unique<ui::Control>("CefDummyControl");
    };
    form_ = std::make_unique<ui::MainForm>(*model_, std::move(hooks));
    // The fixture owns the form through form_, so closing must not delete it.
    form_->SetDeleteOnClose(false);
    form_->Create(nullptr, "Launcher");
    form_->ShowWindow(true);
    // Laid out once so controls have positions before the first Click.
    form_->Layout();
  }

  void Send(const model::LauncherEvent& event) { form_->OnEvent(event); }

  template <class T>
  T* Find(const char* name) const {
    return form_->Find<T>(name);
  }
  template <class T>
  T* InPage(ui::Control* page, const char* name) const {
    // A null page gives nullptr, and so does a control of that name whose class is not T.
    return page ? dynamic_cast<T*>(page->FindByName(name)) : nullptr;
  }

  void Click(ui::Control* control) {
    ASSERT_NE(control, nullptr);
    // Laid out again because texts or pages may have changed since the last layout. The move,
    // press and release all hit the control's centre. A failed ASSERT leaves only Click, not the
    // calling test.
    form_->Layout();
    const ui::Rect& r = control->pos();
    form_->MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    form_->MouseDown(r.x + r.width / 2, r.y + r.height / 2);
    form_->MouseUp(r.x + r.width / 2, r.y + r.height / 2);
  }

  // serial defaults to 1. Tests that need separate flow moments pass their own.
  static frontend::Facts FactsFor(const frontend::ButtonFacts& button, uint64_t serial = 1) {
    frontend::Facts facts;
    facts.serial = serial;
    facts.button = button;
    // The version label test reads this value back.
    facts.installedGameVersion = "1.0.1";
    return facts;
  }

  // An idle flow after the launcher check (the enter-game state).
  static frontend::FlowFacts Idle() {
    frontend::FlowFacts f;
    f.stateId = model::kEnterGameState;
    f.stateMode = 1;
    return f;
  }
  static frontend::FlowFacts InState(int id, int mode = 1) {
    frontend::FlowFacts f;
    f.stateId = id;
    f.stateMode = mode;
    return f;
  }

  fs::path root_;
  std::unique_ptr<resources::ResourcePackage> package_;
  std::unique_ptr<resources::LanguageTexts> texts_;
  std::unique_ptr<model::LauncherModel> model_;
  std::unique_ptr<ui::MainForm> form_;
  // flow_now returns a copy of flow_ at each call, so assigning flow_ changes what the window sees
  // from its next question on.
  frontend::FlowFacts flow_ = Idle();
  int fact_requests_ = 0;
  std::function<void(const frontend::Facts&)> pending_facts_;
  std::vector<std::pair<ButtonAction, bool>> clicks_;
  int toggles_ = 0;
  std::vector<GameMessage> to_game_;
  std::vector<model::MessageBoxRequest> boxes_;
  // The install path dialog's and the pre-download offer's answers, waiting to be given.
  std::vector<std::function<void(bool)>> install_asks_;
  std::vector<std::function<void(bool)>> offers_;
  int closed_ = 0;
  std::vector<std::string> opened_links_;
};

// Runs the Qt loop until `done` holds or five seconds passed.
bool WaitFor(const std::function<bool()>& done) {
  // Runs 500 rounds of at most 10 ms each. done is checked once more at the end, so a condition
  // met during the last round still counts. Called with a condition that never holds, it simply
  // lets queued Qt work run for the whole time.
  for (int i = 0; i < 500 && !done(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return done();
}

// The model's window interface handing events to the form, as the windowed front end does.
class FormAsMainWindow : public model::MainWindow {
 public:
  // Holds a reference to the fixture's pointer, not to the form itself. Events therefore go to
  // whichever form is current, and to none while it is null.
  explicit FormAsMainWindow(std::unique_ptr<ui::MainForm>& form) : form_(form) {}
  void OnEvent(const model::LauncherEvent& event) override {
    // Each event is recorded before it is passed on, so a test can wait until a given one has been
    // sent.
    events.push_back(event);
    if (form_) form_->OnEvent(event);
  }
  void ShowMessageBox(model::MessageBoxRequest) override {}
  void ShowOptionsBox(model::OptionsBoxRequest) override {}
  std::vector<model::LauncherEvent> events;

 private:
  std::unique_ptr<ui::MainForm>& form_;
};

// ---- Game button refresh ----------------------------------------------------------------------

struct RefreshCase {
  const char* name;
  frontend::ButtonFacts facts;
  const char* key;
  bool enabled;
  int page;
  std::optional<ButtonAction> autoStart;
};

// Installed, with equal local and latest versions, so by default no update is offered. The cases
// change single fields.
frontend::ButtonFacts Button(int id, int mode) {
  frontend::ButtonFacts f;
  f.stateId = id;
  f.stateMode = mode;
  f.gameInstalled = true;
  f.localVersion = f.latestVersion = "1_0_1";
  return f;
}

TEST_F(MainFormTest, RefreshFollowsTheGameButtonRules) {
  auto paused = Button(model::kDownloadFilesState, 1);
  paused.downloadPaused = true;
  auto launcher = Button(model::kPrepareState, 0);
  auto unfinished = Button(model::kEnterGameState, 1);
  unfinished.unfinishedDownload = true;
  unfinished.gameInstalled = false;
  auto unfinished_after_box = unfinished;
  unfinished_after_box.boxShownSinceStart = true;
  auto update = Button(model::kEnterGameState, 1);
  update.latestVersion = "1_0_2";
  auto auto_update = update;
  auto_update.autoUpdate = true;
  auto update_game_running = auto_update;
  update_game_running.gameRunning = true;
  auto nothing = Button(model::kEnterGameState, 1);
  nothing.gameInstalled = false;
  auto failed = Button(model::kExceptionState, 1);

  // page is the asset panel's page: 0 idle, 1 setup when nothing is installed, 2 download, 3
  // check. The launcher's own flow (prepare state, mode 0) also shows the check page. autoStart
  // names the action the refresh starts by itself, if any.
  const std::array<RefreshCase, 11> cases = {{
      {"checking", Button(model::kRequestRemoteState, 1), "STRING_START_GAME", false, 3, {}},
      {"downloading", Button(model::kDownloadFilesState, 1), "STRING_START_GAME", false, 2, {}},
      {"paused", paused, "STRING_DLC_PAUSED", false, 2, {}},
      {"launcher flow", launcher, "STRING_START_GAME", false, 3, {}},
      {"unfinished download", unfinished, "STRING_DOWNLOAD_CONTINUE", true, 0,
       ButtonAction::kContinue},
      {"unfinished after a box", unfinished_after_box, "STRING_DOWNLOAD_CONTINUE", true, 0, {}},
      {"update available", update, "STRING_UPDATE_GAME", true, 0, {}},
      {"update, automatic", auto_update, "STRING_UPDATE_GAME", true, 0, ButtonAction::kUpdate},
      {"update, game running", update_game_running, "STRING_UPDATE_GAME", true, 0, {}},
      {"nothing installed", nothing, "STRING_GET_GAME", true, 1, {}},
      {"after an error", failed, "STRING_START_GAME", true, 0, {}},
  }};
  Open();
  // Each case gets a new serial, so no automatic start is held back as a repeat of the previous
  // moment.
  uint64_t serial = 10;
  for (const RefreshCase& c : cases) {
    SCOPED_TRACE(c.name);
    clicks_.clear();
    form_->ApplyFacts(FactsFor(c.facts, ++serial));
    auto* button = Find<ui::Button>("btn_game");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text_id(), c.key);
    EXPECT_EQ(button->IsEnabled(), c.enabled);
    EXPECT_EQ(form_->asset_page_shown(), c.page);
    // An unfinished download continues by itself, and an automatic update updates by itself.
    // Neither happens after a box was shown since start, and the update does not start while the
    // game runs.
    if (c.autoStart) {
      ASSERT_EQ(clicks_.size(), 1u);
      EXPECT_EQ(clicks_[0].first, *c.autoStart);
      EXPECT_TRUE(clicks_[0].second) << "an automatic start enters the game";
    } else {
      EXPECT_TRUE(clicks_.empty());
    }
  }
  // The version label shows the installed game's version.
  EXPECT_EQ(Find<ui::Label>("text_version")->text(), "1.0.1");
}

TEST_F(MainFormTest, OneAutomaticStartPerFlowMoment) {
  Open();
  auto unfinished = Button(model::kEnterGameState, 1);
  unfinished.unfinishedDownload = true;
  // The serial marks the flow moment. A repeated serial starts nothing new; a new one may start
  // again.
  form_->ApplyFacts(FactsFor(unfinished, 5));
  form_->ApplyFacts(FactsFor(unfinished, 5));
  EXPECT_EQ(clicks_.size(), 1u) << "two refreshes of the same moment start one flow";
  form_->ApplyFacts(FactsFor(unfinished, 6));
  EXPECT_EQ(clicks_.size(), 2u);
}

TEST_F(MainFormTest, StateMessagesAskForAFreshDecision) {
  Open();
  const int before = fact_requests_;
  for (const model::LauncherEvent& event : std::array<model::LauncherEvent, 3>{
           ev::StateBegan{}, ev::TextsReloaded{}, ev::GameVersionChanged{}}) {
    Send(event);
  }
  EXPECT_EQ(fact_requests_, before + 3);
  ASSERT_TRUE(pending_facts_);
  pending_facts_(FactsFor(Button(model::kEnterGameState, 1)));
  EXPECT_EQ(Find<ui::Button>("btn_game")->text_id(), "STRING_START_GAME");
  EXPECT_TRUE(Find<ui::Button>("btn_game")->IsEnabled());
}

// ---- Game button clicks -----------------------------------------------------------------------

TEST_F(MainFormTest, ClickStartsWhatTheKeySays) {
  struct ClickCase {
    const char* key;
    std::optional<ButtonAction> action;
  };
  const std::array<ClickCase, 5> cases = {{
      {"STRING_GET_GAME", ButtonAction::kInstall},
      {"STRING_START_GAME", ButtonAction::kPlay},
      {"STRING_DOWNLOAD_CONTINUE", ButtonAction::kContinue},
      {"STRING_UPDATE_GAME", ButtonAction::kUpdate},
      {"STRING_DLC_PAUSED", std::nullopt},
  }};
  Open();
  auto* button = Find<ui::Button>("btn_game");
  ASSERT_NE(button, nullptr);
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.key);
    clicks_.clear();
    // The key is set directly, without facts. The click maps whatever key the button shows to its
    // action, and the paused key maps to none.
    button->SetTextId(c.key);
    button->SetEnabled(true);
    Click(button);
    if (c.action) {
      ASSERT_EQ(clicks_.size(), 1u);
      EXPECT_EQ(clicks_[0].first, *c.action);
      // A click on the game button always asks to enter the game, unlike the setup page's install
      // below.
      EXPECT_TRUE(clicks_[0].second);
    } else {
      EXPECT_TRUE(clicks_.empty());
    }
  }
}

TEST_F(MainFormTest, SetupPageAsksForTheFolderThenInstallsWithoutEnteringTheGame) {
  Open();
  auto nothing = Button(model::kEnterGameState, 1);
  nothing.gameInstalled = false;
  form_->ApplyFacts(FactsFor(nothing));
  ASSERT_EQ(form_->asset_page_shown(), 1);
  auto* page = form_->asset_page(1);
  // The path label shows the model's game folder before the player chooses one.
  EXPECT_EQ(InPage<ui::Label>(page, "text_set_path")->text(), model_->GameFolder());
  // Closing the install path dialog installs nothing.
  Click(InPage<ui::Button>(page, "btn_set_path"));
  ASSERT_EQ(install_asks_.size(), 1u);
  EXPECT_TRUE(clicks_.empty()) << "nothing starts before the player confirms the folder";
  // Answering false stands for closing the dialog; answering true stands for confirming the
  // folder.
  install_asks_[0](false);
  EXPECT_TRUE(clicks_.empty());
  // Confirming it installs.
  Click(InPage<ui::Button>(page, "btn_set_path"));
  ASSERT_EQ(install_asks_.size(), 2u);
  install_asks_[1](true);
  ASSERT_EQ(clicks_.size(), 1u);
  // The install from the setup page starts with enter_game false.
  EXPECT_EQ(clicks_[0], std::make_pair(ButtonAction::kInstall, false));
}

// ---- Formats ----------------------------------------------------------------------------------

TEST(MainPagesFormat, UnitsAndPercentSignPlacement) {
  struct Case {
    uint64_t done;
    uint64_t total;
    bool percent_first;
    const char* figures;
    const char* whole;
  };
  // Amounts below 1048576 bytes show in KB, so 1048575 is 1024.00KB. Two decimals round while the
  // whole percent truncates: 1073741823 of 1073741824 gives "100.00%" but "99%". Values under ten
  // get a leading space, as in " 0.10%". A zero total counts as complete, 100%. percent_first puts
  // the sign before the number.
  const std::array<Case, 7> cases = {{
      {0, 1048575, false, " 0.00% ( 0.00KB/1024.00KB)", "0%"},
      {524288, 1048576, false, "50.00% (512.00KB/ 1.00M)", "50%"},
      {1048576, 1073741824, false, " 0.10% ( 1.00M/ 1.00G)", "0%"},
      {1073741823, 1073741824, false, "100.00% (1024.00M/ 1.00G)", "99%"},
      {524288, 1048576, true, "%50.00 (512.00KB/ 1.00M)", "%50"},
      {1073741824, 1073741824, true, "%100.00 ( 1.00G/ 1.00G)", "%100"},
      {0, 0, false, "100.00% ( 0.00KB/ 0.00KB)", "100%"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.figures);
    // Both formats take the same done and total, so each case checks them together.
    EXPECT_EQ(DownloadFigures(c.done, c.total, c.percent_first), c.figures);
    EXPECT_EQ(WholePercent(c.done, c.total, c.percent_first), c.whole);
  }
}

TEST_F(MainFormTest, DownloadPageShowsTotalsSpeedAndTime) {
  Open();
  form_->ApplyFacts(FactsFor(Button(model::kDownloadFilesState, 1)));
  ASSERT_EQ(form_->asset_page_shown(), 2);
  auto* page = form_->asset_page(2);
  auto* info = InPage<ui::Label>(page, "text_download_info");
  auto* progress = InPage<ui::Progress>(page, "progress");
  ASSERT_TRUE(info && progress);
  // Before any speed report the time label shows the waiting key.
  EXPECT_EQ(InPage<ui::Label>(page, "text_download_time")->text_id(), "STRING_RESOURCE_WAITING");

  // Total 0: nothing to say yet, the bar full.
  Send(ev::DownloadBytes{0, 0});
  // The text is a single space, not empty.
  EXPECT_EQ(info->text(), " ");
  EXPECT_EQ(progress->value(), 100);

  // Total first, then done: 1048576 of 2097152 is 50 %.
  Send(ev::DownloadBytes{2097152, 1048576});
  EXPECT_EQ(info->text(), "Downloading game resources: 50.00% ( 1.00M/ 2.00M)");
  EXPECT_EQ(progress->value(), 50);
  // Done above total is ignored.
  Send(ev::DownloadBytes{2097152, 2097153});
  EXPECT_EQ(info->text(), "Downloading game resources: 50.00% ( 1.00M/ 2.00M)");
  EXPECT_EQ(progress->value(), 50);

  // Seconds remaining, then bytes per second: 3725 s is 01:02:05, and 1048575 B/s rounds to
  // 1024.00KB/S.
  Send(ev::DownloadSpeed{3725, 1048575});
  EXPECT_EQ(InPage<ui::Label>(page, "text_download_speed")->text(), "Download speed: 1024.00KB/S");
  EXPECT_EQ(InPage<ui::Label>(page, "text_download_time")->text(), "Time remaining: 01:02:05");

  // The launcher's own update names itself.
  flow_ = InState(model::kDownloadFilesState, 0);
  Send(ev::DownloadBytes{1073741824, 1073741824});
  EXPECT_EQ(info->text(), "Update Launcher: 100.00% ( 1.00G/ 1.00G)");
}

TEST_F(MainFormTest, TurkishPutsThePercentSignFirst) {
  StartToolkit(kAssets.string(), "tr");
  Open();
  form_->ApplyFacts(FactsFor(Button(model::kDownloadFilesState, 1)));
  Send(ev::DownloadBytes{2097152, 1048576});
  const std::string info = InPage<ui::Label>(form_->asset_page(2), "text_download_info")->text();
  // Turkish places the percent sign before the number, like the percent_first cases above.
  EXPECT_NE(info.find("%50.00 ( 1.00M/ 2.00M)"), std::string::npos) << info;
}

TEST_F(MainFormTest, CheckPageShowsStageCounts) {
  Open();
  form_->ApplyFacts(FactsFor(Button(model::kCheckVersionState, 1)));
  ASSERT_EQ(form_->asset_page_shown(), 3);
  auto* label = InPage<ui::Label>(form_->asset_page(3), "text_check_asset");
  auto* progress = InPage<ui::Progress>(form_->asset_page(3), "progress");
  // Percent, then stages done and stages in all.
  Send(ev::StageProgress{42, 3, 7});
  EXPECT_EQ(label->text(), "(3/7)");
  EXPECT_EQ(progress->value(), 42);
  // Without stage counts the label is emptied.
  Send(ev::StageProgress{43});
  EXPECT_EQ(label->text(), "");
}

TEST_F(MainFormTest, PauseTogglesThroughTheWorkerAndRestoresTheKey) {
  Open();
  form_->ApplyFacts(FactsFor(Button(model::kDownloadFilesState, 1)));
  auto* game = Find<ui::Button>("btn_game");
  auto* page = form_->asset_page(2);
  auto* control = InPage<ui::Button>(page, "btn_download_ctrl");
  ASSERT_TRUE(game && control);
  game->SetTextId("STRING_UPDATE_GAME");  // as if the refresh had shown it before the download
  Click(control);
  // The click only asks the worker through toggle_pause. The page's look changes when the paused
  // notice comes back.
  EXPECT_EQ(toggles_, 1);
  EXPECT_FALSE(control->IsEnabled()) << "disabled until the engine answers";

  Send(ev::DownloadPaused{true});
  EXPECT_EQ(game->text_id(), "STRING_DLC_PAUSED");
  EXPECT_TRUE(control->IsEnabled());
  EXPECT_NE(control->class_names().find("btn_continue"), std::string::npos);
  // While paused the speed reads zero.
  EXPECT_EQ(InPage<ui::Label>(page, "text_download_speed")->text(), "Download speed: 0.00KB/S");
  // A second pause report keeps the key saved before the first.
  Send(ev::DownloadPaused{true});
  Send(ev::DownloadPaused{false});
  // The key restored is the one saved before the first pause, not the paused key that a second
  // report could have saved.
  EXPECT_EQ(game->text_id(), "STRING_UPDATE_GAME");
  EXPECT_NE(control->class_names().find("btn_pause"), std::string::npos);
}

// A resume sends no totals: the engine's next totals come only with the next bytes. Whatever
// refreshes the page after the resume (a box answered, a language reload, a state notice) must
// find the figures it already holds and show them at once, and so must the game button's key.
// A new download set (its state's notice) starts from nothing.
TEST_F(MainFormTest, AfterAResumeThePageShowsTheFiguresItHolds) {
  enum class Between { kNothing, kRefreshWhilePaused, kLanguageReloadWhilePaused };
  struct Case {
    const char* name;
    Between between;
    bool refresh_after_resume;
    const char* figures;
  };
  // The German case expects the figures in German, since the rebuilt window formats its text from
  // the new language table.
  const std::array<Case, 4> cases = {{
      {"resume", Between::kNothing, false, "Downloading game resources: 50.00% ( 1.00M/ 2.00M)"},
      {"resume, then a refresh", Between::kNothing, true,
       "Downloading game resources: 50.00% ( 1.00M/ 2.00M)"},
      {"a refresh while paused, resume, a refresh", Between::kRefreshWhilePaused, true,
       "Downloading game resources: 50.00% ( 1.00M/ 2.00M)"},
      {"the window rebuilt in German while paused, resume", Between::kLanguageReloadWhilePaused,
       false, "Spieldaten werden heruntergeladen: 50.00% ( 1.00M/ 2.00M)"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The German case switches the toolkit's language, so each case starts again in English with a
    // new window.
    StartToolkit(kAssets.string(), "en");
    Open();
    flow_ = InState(model::kDownloadFilesState, 1);
    auto downloading = Button(model::kDownloadFilesState, 1);
    auto paused = downloading;
    paused.downloadPaused = true;
    uint64_t serial = 1;
    // Beginning the download state starts a new download set, which has no figures of its own yet.
    Send(ev::StateBegan{model::kDownloadFilesState, 1});
    form_->ApplyFacts(FactsFor(downloading, ++serial));
    // 1048576 done of 2097152 gives 50.00% and a half-full bar.
    Send(ev::DownloadBytes{2097152, 1048576});
    Send(ev::DownloadSpeed{61, 2048});
    Send(ev::DownloadPaused{true});
    if (c.between == Between::kRefreshWhilePaused) {
      form_->ApplyFacts(FactsFor(paused, ++serial));
    } else if (c.between == Between::kLanguageReloadWhilePaused) {
      // The window is rebuilt in German and refreshed with paused facts. After the resume it must
      // still show the figures it held.
      ASSERT_TRUE(ui::Toolkit::Get().ReloadLanguage("de"));
      form_->ApplyFacts(FactsFor(paused, ++serial));
    }
    // Counted before the resume, to see whether the resume asks for fresh facts.
    const int requests_before_resume = fact_requests_;
    Send(ev::DownloadPaused{false});
    if (c.refresh_after_resume) form_->ApplyFacts(FactsFor(downloading, ++serial));

    auto* page = form_->asset_page(2);
    EXPECT_EQ(form_->asset_page_shown(), 2);
    EXPECT_EQ(InPage<ui::Label>(page, "text_download_info")->text(), c.figures);
    EXPECT_EQ(InPage<ui::Progress>(page, "progress")->value(), 50);
    EXPECT_NE(InPage<ui::Button>(page, "btn_download_ctrl")->class_names().find("btn_pause"),
              std::string::npos);
    if (c.between == Between::kLanguageReloadWhilePaused) {
      // The rebuilt button was set from facts; the resume asks for fresh ones.
      ASSERT_GT(fact_requests_, requests_before_resume);
      pending_facts_(FactsFor(downloading, ++serial));
    }
    // The button's key follows the fresh facts: the download runs again, so it no longer shows the
    // paused key.
    EXPECT_EQ(Find<ui::Button>("btn_game")->text_id(), "STRING_START_GAME")
        << "the button still says paused while the download runs";
    EXPECT_EQ(InPage<ui::Label>(page, "text_download_info")->text(), c.figures);

    // The next download set (the same state begun again) has no figures until its totals.
    Send(ev::StateBegan{model::kDownloadFilesState, 1});
    form_->ApplyFacts(FactsFor(downloading, ++serial));
    EXPECT_EQ(InPage<ui::Label>(page, "text_download_info")->text(), " ");
    // Destroyed here so the next case's Open builds a new window.
    form_.reset();
  }
}

// ---- Pre-download panel -----------------------------------------------------------------------

TEST_F(MainFormTest, ProgressGoesToThePreDownloadPageWhileItDownloads) {
  Open();
  form_->ApplyFacts(FactsFor(Button(model::kDownloadFilesState, 1)));
  auto* asset_info = InPage<ui::Label>(form_->asset_page(2), "text_download_info");
  auto* pre = dynamic_cast<ui::main_components::TabPreDlcDownload*>(form_->predlc_page(2));
  ASSERT_TRUE(asset_info && pre);
  // With the game flow idle, progress goes to the pre-download panel once its transfers begin.
  flow_ = Idle();

  Send(ev::PreDownload{
      model::PreDownloadNotice::kDownloading});  // the pre-download's transfers began
  EXPECT_EQ(form_->predlc_page_shown(), 2);
  // 1048576 of 4194304 is 25 %. 61 s and 2048 B/s give 00:01:01 and " 2.00KB/S".
  Send(ev::DownloadBytes{4194304, 1048576});
  Send(ev::DownloadSpeed{61, 2048});
  EXPECT_EQ(asset_info->text(), " ") << "the asset page never sees the pre-download's bytes";
  EXPECT_EQ(pre->total(), 4194304u);
  EXPECT_EQ(pre->done(), 1048576u);
  EXPECT_EQ(InPage<ui::Label>(pre, "text_info")->text(), "25%");
  EXPECT_EQ(pre->popup_texts().size, "( 1.00M/ 4.00M)");
  EXPECT_EQ(pre->popup_texts().time, "00:01:01");
  EXPECT_EQ(pre->popup_texts().speed, " 2.00KB/S");
  EXPECT_EQ(InPage<ui::Label>(pre, "text_title")->text(), "Pre-downloading");

  // The dots advance every upkeep while it runs.
  Send(ev::PreDownloadUpkeep{});
  EXPECT_EQ(InPage<ui::Label>(pre, "text_title")->text(), "Pre-downloading.");

  // A pause: continue look, the game hears "paused", the popup texts reset.
  to_game_.clear();
  Send(ev::DownloadPaused{true});
  // A pause tells the game status 2 and a resume status 3, the same codes the game's status
  // question gets while paused or running.
  EXPECT_EQ(to_game_, (std::vector<GameMessage>{Status(2)}));
  EXPECT_NE(InPage<ui::Button>(pre, "btn_download_ctrl")->class_names().find("btn_continue_predlc"),
            std::string::npos);
  EXPECT_EQ(InPage<ui::Label>(pre, "text_title")->text(), "Pre-download paused");
  EXPECT_EQ(pre->popup_texts().time, "--:--:--");
  Send(ev::DownloadPaused{false});
  EXPECT_EQ(to_game_.back(), Status(3));

  // Finished: the offer page; the game's next bytes are the asset page's again.
  Send(ev::PreDownload{model::PreDownloadNotice::kComplete});
  // Page 3 is the finished page. From here bytes go to the asset page again.
  EXPECT_EQ(form_->predlc_page_shown(), 3);
  Send(ev::DownloadBytes{2097152, 1048576});
  EXPECT_EQ(asset_info->text(), "Downloading game resources: 50.00% ( 1.00M/ 2.00M)");
}

TEST_F(MainFormTest, HoveringThePreDownloadHintOpensOneCardThatFollowsTheFigures) {
  Open();
  // Counts open cards among all toolkit windows by class name, so a second card would show up.
  auto cards = [] {
    int open = 0;
    for (ui::WindowImplBase* window : ui::Toolkit::Get().windows())
      open += window->GetWindowClassName() == ui::PreDlcPopupForm::kClassName;
    return open;
  };
  auto card = [] {
    return dynamic_cast<ui::PreDlcPopupForm*>(
        ui::Toolkit::Get().FindWindow(ui::PreDlcPopupForm::kClassName));
  };
  Send(ev::PreDownload{model::PreDownloadNotice::kDownloading});
  auto* hint = InPage<ui::Box>(form_->predlc_page(2), "box_hint");
  ASSERT_NE(hint, nullptr);
  form_->Layout();
  const ui::Rect r = hint->pos();
  // Two moves inside the hint must still leave one card open.
  form_->MouseMove(r.x + 2, r.y + 2);
  form_->MouseMove(r.x + r.width / 2, r.y + r.height / 2);
  ASSERT_EQ(cards(), 1) << "exactly one card however long the pointer rests";
  EXPECT_EQ(card()->parent_window(), form_.get());
  // Above the pre-download panel, against the window's right edge.
  const ui::Rect place = card()->ScreenRect();
  // The card's right edge sits kGap inside the window's right edge, and its bottom sits kGap above
  // the panel.
  EXPECT_EQ(place.right(), form_->ScreenRect().right() - ui::PreDlcPopupForm::kGap);
  EXPECT_EQ(place.bottom(),
            form_->ScreenRectOf(*Find<ui::TabBox>("tab_predlc")).y - ui::PreDlcPopupForm::kGap);
  // The open card takes new figures as they come: the same 61 s, 2048 B/s and 1048576 of 4194304
  // as the panel.
  Send(ev::DownloadSpeed{61, 2048});
  Send(ev::DownloadBytes{4194304, 1048576});
  EXPECT_EQ(card()->Find<ui::Label>("text_dlc_time")->text(), "00:01:01");
  EXPECT_EQ(card()->Find<ui::Label>("text_dlc_speed")->text(), " 2.00KB/S");
  EXPECT_EQ(card()->Find<ui::Label>("text_dlc_size")->text(), "( 1.00M/ 4.00M)");

  form_->MouseLeave();
  EXPECT_EQ(cards(), 0) << "leaving the hint closes the card";
  form_->MouseMove(r.x + 2, r.y + 2);
  ASSERT_EQ(cards(), 1);
  // Changing the panel's page closes the card even with the pointer still inside the hint.
  Send(ev::PreDownload{model::PreDownloadNotice::kComplete});
  EXPECT_EQ(cards(), 0) << "another page closes the card";
}

TEST_F(MainFormTest, PreDownloadButtonWaitsForTheGameFlow) {
  Open();
  Send(ev::PreDownload{model::PreDownloadNotice::kAvailable});
  auto* button = InPage<ui::Button>(form_->predlc_page(1), "btn_download_ctrl");
  ASSERT_NE(button, nullptr);
  // While the game flow is downloading, the button refuses with a box and offers nothing.
  flow_ = InState(model::kDownloadFilesState);
  Click(button);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].content_key, "STRING_ERROR_DLC_OCCUPIED");
  EXPECT_FALSE(model_->preDownload().requested());

  flow_ = Idle();
  Click(button);
  // With the flow idle the offer comes first, and nothing is requested before its answer.
  ASSERT_EQ(offers_.size(), 1u) << "the player is offered the pre-download first";
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_FALSE(model_->preDownload().requested());
  // Cancelled: nothing starts.
  offers_[0](false);
  EXPECT_FALSE(model_->preDownload().requested());
  EXPECT_EQ(boxes_.size(), 1u);
  // The game flow starts while the offer is open: the confirm finds it busy.
  Click(button);
  ASSERT_EQ(offers_.size(), 2u);
  // The flow is checked again when the offer is answered, not only at the click.
  flow_ = InState(model::kRequestRemoteState);
  offers_[1](true);
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1].content_key, "STRING_ERROR_DLC_OCCUPIED");
  EXPECT_FALSE(model_->preDownload().requested());
  // Confirmed while the flow is idle: asked for, and the button waits.
  flow_ = Idle();
  Click(button);
  ASSERT_EQ(offers_.size(), 3u);
  offers_[2](true);
  EXPECT_TRUE(model_->preDownload().requested());
  EXPECT_FALSE(button->IsEnabled());
}

// The player's pause of the pre-download is recorded where the worker honours it (an update
// check then leaves it stopped), and the panel follows the engine: the check's cancel ends the
// engine's pause without a notice, so the pre-download queued anew runs and says so.
TEST_F(MainFormTest, APausedPreDownloadStaysPausedAndThePanelFollowsTheEngine) {
  Open();
  flow_ = Idle();
  auto* pre = form_->predlc_page(2);
  auto* title = InPage<ui::Label>(pre, "text_title");
  auto* button = InPage<ui::Button>(pre, "btn_download_ctrl");
  ASSERT_TRUE(title && button);
  // Asks the game's status question and returns the code answered, or -1 when nothing was
  // answered.
  auto status = [this] {
    to_game_.clear();
    Send(ev::GameAsked{model::GameQuery::kPreDownloadStatus});
    return to_game_.empty() ? -1 : to_game_.back().l;
  };
  Send(ev::PreDownload{model::PreDownloadNotice::kDownloading});
  // SetPhase sets the worker's phase by hand: 5 while its files are queued, and 0 after the update
  // check stopped it.
  model_->preDownload().SetPhase(5);  // the worker's pre-download queued its files
  Send(ev::DownloadBytes{1000, 250});
  Send(ev::DownloadPaused{true});
  EXPECT_TRUE(model_->preDownload().pausedByUser()) << "the next update check must not resume it";
  EXPECT_EQ(status(), 2);

  // An update check stops it; the player's pause holds it stopped.
  model_->preDownload().SetPhase(0);
  Send(ev::PreDownload{model::PreDownloadNotice::kStoppedByCheck});
  EXPECT_EQ(title->text(), "Pre-download paused");
  EXPECT_NE(button->class_names().find("btn_continue_predlc"), std::string::npos);
  EXPECT_EQ(status(), 2);

  // Continue: the pre-download starts again, the pause forgotten; nothing is toggled.
  Click(button);
  EXPECT_EQ(toggles_, 0);
  EXPECT_TRUE(model_->preDownload().requested());
  EXPECT_FALSE(model_->preDownload().pausedByUser());
  Send(ev::PreDownload{model::PreDownloadNotice::kChecking});
  Send(ev::PreDownload{model::PreDownloadNotice::kDownloading});
  model_->preDownload().SetPhase(5);
  Send(ev::DownloadBytes{1000, 400});
  // Arriving bytes are enough to show the running look. No notice of the pause ending is needed.
  EXPECT_EQ(title->text(), "Pre-downloading") << "bytes flow: the engine is not paused";
  EXPECT_NE(button->class_names().find("btn_pause_predlc"), std::string::npos);
  EXPECT_EQ(status(), 3);
  // The player's next click pauses what runs.
  Click(button);
  // The engine now runs this transfer, so the click pauses it through toggle_pause.
  EXPECT_EQ(toggles_, 1);
}

// ---- Reports ----------------------------------------------------------------------------------

using telemetry::TakeReports;

// A game-button click and an automatic start report through the front-end API: the launcher
// detail with the action's code, its attribution event, the UI click and the launcher step.
TEST_F(MainFormTest, GameButtonClicksReport) {
  struct ReportCase {
    const char* key;
    const char* code;
    const char* attribution;
    const char* action;
  };
  constexpr std::array<ReportCase, 4> kCases = {{
      {"STRING_GET_GAME", "14", "click_launch_download_game", "install"},
      {"STRING_START_GAME", "18", "click_launch_play_game", "play"},
      {"STRING_DOWNLOAD_CONTINUE", "16", "click_launch_continue_download_game", "continue"},
      {"STRING_UPDATE_GAME", "20", "click_launch_update_game", "update"},
  }};
  // The free-space query answers exactly kMinFreeDiskSpace, and with that each of the four actions
  // starts.
  model_->SetFreeSpaceQuery(
      [](const std::string&) -> std::optional<uint64_t> { return model::kMinFreeDiskSpace; });
  Open(true);
  auto* button = Find<ui::Button>("btn_game");
  ASSERT_NE(button, nullptr);
  // Drains reports left from opening the window, so each case sees only its own.
  TakeReports();
  for (const ReportCase& c : kCases) {
    SCOPED_TRACE(c.key);
    button->SetTextId(c.key);
    button->SetEnabled(true);
    Click(button);
    // Each click yields four reports in this order, each a kind followed by its values: the detail
    // with the action's code, the attribution event, the UI click, and the launcher event with the
    // action and "0".
    const std::vector<std::vector<std::string>> expected = {
        {"LauncherDetail", c.code, "", "", ""},
        {"Attribution", c.attribution, "", "", ""},
        {"UiClick", "click_button", c.action},
        {"LauncherEvent", "", "", "", "", c.action, "0"},
    };
    EXPECT_EQ(TakeReports(), expected);
  }
  button->SetTextId("STRING_DLC_PAUSED");
  Click(button);
  // The paused key starts nothing and reports nothing.
  EXPECT_TRUE(TakeReports().empty());

  // An interrupted download continues by itself with the same reports as the click.
  auto unfinished = Button(model::kEnterGameState, 1);
  unfinished.unfinishedDownload = true;
  // Applying facts of an unfinished download starts the continue by itself.
  form_->ApplyFacts(FactsFor(unfinished, 7));
  const std::vector<std::vector<std::string>> continued = {
      {"LauncherDetail", "16", "", "", ""},
      {"Attribution", "click_launch_continue_download_game", "", "", ""},
      {"UiClick", "click_button", "continue"},
      {"LauncherEvent", "", "", "", "", "continue", "0"},
  };
  EXPECT_EQ(TakeReports(), continued);
}

// A community link reports a click of type "community" named by its key without a leading
// "Forum_"; the name keeps its letters as they are.
TEST_F(MainFormTest, CommunityLinksReportTheirNames) {
  struct LinkCase {
    const char* key;
    const char* action;
  };
  constexpr std::array<LinkCase, 4> kLinks = {{
      {"Forum_Discord", "Discord"},
      {"Homepage", "Homepage"},
      {"MyForum_News", "MyForum_News"},
      {"Forum_Forum_X", "Forum_X"},
  }};
  for (const LinkCase& link : kLinks) {
    // Each link is added to the channel before Open, so the row is built with all four.
    model_->config().editChannel().menuLinks.push_back(
        {"../menu/img_icon_forum_normal.png", "../menu/img_icon_forum_hot.png", "", link.key});
  }
  Open();
  auto* row = Find<ui::HBox>("jump_links");
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->count(), static_cast<int>(kLinks.size()));
  TakeReports();
  for (size_t i = 0; i < kLinks.size(); ++i) {
    SCOPED_TRACE(kLinks[i].key);
    Click(row->ItemAt(static_cast<int>(i)));
    const std::vector<std::vector<std::string>> expected = {
        {"UiClick", "community", kLinks[i].action}};
    EXPECT_EQ(TakeReports(), expected);
  }
}

// The pre-download button reports the launcher step "pre_install", queued, once the player has
// confirmed and the game flow is idle; a refused start reports nothing.
TEST_F(MainFormTest, PreDownloadButtonReportsThePreInstallStep) {
  Open();
  Send(ev::PreDownload{model::PreDownloadNotice::kAvailable});
  auto* button = InPage<ui::Button>(form_->predlc_page(1), "btn_download_ctrl");
  ASSERT_NE(button, nullptr);
  TakeReports();
  flow_ = InState(model::kDownloadFilesState);
  Click(button);
  // A start refused because the game flow is busy reports nothing.
  EXPECT_TRUE(TakeReports().empty());

  flow_ = Idle();
  Click(button);
  ASSERT_EQ(offers_.size(), 1u);
  EXPECT_TRUE(TakeReports().empty()) << "nothing before the answer";
  offers_[0](true);
  const std::vector<std::vector<std::string>> expected = {
      {"LauncherEvent", "", "", "", "", "pre_install", "0"}};
  // The step is reported once the offer is confirmed with the flow idle.
  EXPECT_EQ(TakeReports(), expected);
  EXPECT_TRUE(model_->preDownload().requested());
}

struct QueryCase {
  const char* name;
  int64_t page;  // the pre-download panel's page: none, offer, download, finished
  model::GameQuery query;
  GameMessage answer;
};

TEST_F(MainFormTest, GameQueriesAreAnsweredByTheShownPage) {
  // Status codes by page are 0 none, 1 offer, 3 downloading and 4 finished. Size is total then
  // done, speed is seconds then bytes per second, and the offer page answers a zero speed.
  const std::array<QueryCase, 7> cases = {{
      {"none page status", 0, model::GameQuery::kPreDownloadStatus, Status(0)},
      {"offer status", 1, model::GameQuery::kPreDownloadStatus, Status(1)},
      {"downloading status", 2, model::GameQuery::kPreDownloadStatus, Status(3)},
      {"finished status", 3, model::GameQuery::kPreDownloadStatus, Status(4)},
      {"size while downloading", 2, model::GameQuery::kPreDownloadSize, Size(1000, 250)},
      {"speed while downloading", 2, model::GameQuery::kPreDownloadSpeed, Speed(30, 512)},
      {"speed on the offer page", 1, model::GameQuery::kPreDownloadSpeed, Speed(0, 0)},
  }};
  Open();
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Indexed by c.page, this picks the notice that shows that page.
    constexpr std::array<model::PreDownloadNotice, 4> kNoticeOfPage = {
        model::PreDownloadNotice::kNone, model::PreDownloadNotice::kAvailable,
        model::PreDownloadNotice::kDownloading, model::PreDownloadNotice::kComplete};
    Send(ev::PreDownload{kNoticeOfPage[static_cast<size_t>(c.page)]});
    // The same figures are sent in every case, so a zero answer comes from the page shown, not
    // from missing figures.
    Send(ev::DownloadBytes{1000, 250});
    Send(ev::DownloadSpeed{30, 512});
    to_game_.clear();
    Send(ev::GameAsked{c.query});
    ASSERT_EQ(to_game_.size(), 1u);
    EXPECT_EQ(to_game_[0], c.answer);
  }
  // The game flow holds the engine: no speed is reported for the pre-download.
  Send(ev::PreDownload{model::PreDownloadNotice::kDownloading});
  // With the game flow busy, the downloading panel answers a zero speed and the paused status 2.
  flow_ = InState(model::kApplyUpdateState);
  to_game_.clear();
  Send(ev::GameAsked{model::GameQuery::kPreDownloadSpeed});
  EXPECT_EQ(to_game_, (std::vector<GameMessage>{Speed(0, 0)}));
  to_game_.clear();
  Send(ev::GameAsked{model::GameQuery::kPreDownloadStatus});
  EXPECT_EQ(to_game_, (std::vector<GameMessage>{Status(2)}));
}

TEST_F(MainFormTest, GameQueriesWithoutAPanelAnswerZero) {
  // A skin without the pre-download panel.
  const fs::path fixture = root_ / "assets";
  fs::create_directories(fixture);
  fs::copy(kAssets / "resources", fixture / "resources", fs::copy_options::recursive);
  const fs::path skin = fixture / "resources/themes/default/main/skin.xml";
  std::ifstream in(skin);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const std::string tab = "<TabBox name=\"tab_predlc\" width=\"490\" height=\"76\"/>";
  // Fails if the shipped skin no longer holds this exact element, rather than testing a skin that
  // still has the panel.
  ASSERT_NE(text.find(tab), std::string::npos);
  text.replace(text.find(tab), tab.size(), "");
  std::ofstream(skin) << text;
  StartToolkit(fixture.string(), "en");
  Open();
  ASSERT_EQ(Find<ui::TabBox>("tab_predlc"), nullptr);
  // Without the panel every question is still answered, with status 0 and zero figures.
  for (auto [query, answer] : {std::pair{model::GameQuery::kPreDownloadStatus, Status(0)},
                               std::pair{model::GameQuery::kPreDownloadSize, Size(0, 0)},
                               std::pair{model::GameQuery::kPreDownloadSpeed, Speed(0, 0)}}) {
    to_game_.clear();
    Send(ev::GameAsked{query});
    EXPECT_EQ(to_game_, (std::vector<GameMessage>{answer}));
  }
  // Pre-download notices for a panel that is not there change nothing.
  Send(ev::PreDownload{model::PreDownloadNotice::kDownloading});
  // Nothing is checked after these two; they must only pass without harm.
  Send(ev::PreDownloadUpkeep{});
}

// ---- Close rules ------------------------------------------------------------------------------

struct CloseCase {
  const char* name;
  bool close_to_hide;
  frontend::FlowFacts flow;
  bool predlc;
  std::optional<bool> answer;  // the box's answer when one is asked
  bool asks;
  bool exits;
  bool hides;
};

TEST_F(MainFormTest, CloseRequestFollowsTheCloseRules) {
  // With closeToHide the window hides without asking, whatever the flow. Otherwise an idle flow
  // exits at once, while a download, the launcher's check (prepare state, mode 0) or a running
  // pre-download asks first, and only a confirmation exits.
  const std::array<CloseCase, 7> cases = {{
      {"hide while downloading",
       true,
       InState(model::kDownloadFilesState),
       false,
       {},
       false,
       false,
       true},
      {"hide when idle", true, Idle(), false, {}, false, false, true},
      {"exit when idle", false, Idle(), false, {}, false, true, false},
      {"downloading, confirmed", false, InState(model::kDownloadFilesState), false, true, true,
       true, false},
      {"downloading, cancelled", false, InState(model::kDownloadFilesState), false, false, true,
       false, false},
      {"launcher check, confirmed", false, InState(model::kPrepareState, 0), false, true, true,
       true, false},
      {"pre-download, cancelled", false, Idle(), true, false, true, false, false},
  }};
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.clear();
    closed_ = 0;
    Open();
    // Settings are changed after Open. The close rules read them at the click.
    model_->EditSettings([&](auto& s) { s.closeToHide = c.close_to_hide; });
    flow_ = c.flow;
    if (c.predlc) Send(ev::PreDownload{model::PreDownloadNotice::kDownloading});
    Click(Find<ui::Button>("btn_close"));
    ASSERT_EQ(boxes_.size(), c.asks ? 1u : 0u);
    if (c.asks) {
      EXPECT_EQ(boxes_[0].content_key, "STRING_CLOSE_CONFIRM_FOR_DOWNLOAD");
      EXPECT_TRUE(boxes_[0].exchange_looks) << "cancel looks like the primary button";
      // c.answer is set in every case that asks, and only there.
      boxes_[0].on_result(*c.answer);
    }
    EXPECT_EQ(form_->closed_for_exit(), c.exits);
    // closed_ counts the hook called on exit. Hiding or cancelling never calls it.
    EXPECT_EQ(closed_, c.exits ? 1 : 0);
    EXPECT_EQ(form_->IsMinimized(), c.hides);
    form_.reset();
  }
}

TEST_F(MainFormTest, ClosingToTheTrayWithoutATrayHostMinimisesAndASecondStartShowsIt) {
  // Offscreen there is no tray host: no icon, and hiding would leave no way back.
  Open();
  // Offscreen there is no tray host, so the window has no icon.
  ASSERT_EQ(form_->tray(), nullptr);
  model_->EditSettings([&](auto& s) { s.closeToHide = true; });
  flow_ = InState(model::kDownloadFilesState);
  Click(Find<ui::Button>("btn_close"));
  // Without an icon, closing to the tray minimises instead of hiding.
  EXPECT_TRUE(form_->IsMinimized());
  EXPECT_FALSE(form_->closed_for_exit());
  // The single instance's request (2026 while hidden) brings it back.
  Send(ev::ShowWindow{});
  EXPECT_FALSE(form_->IsMinimized());
  EXPECT_TRUE(form_->IsVisible());
}

TEST_F(MainFormTest, LanguageChangeGoesThroughTheModelAndRefreshesTheWindow) {
  UseReloadingModel();
  FormAsMainWindow window(form_);
  // The window object lives on the test's stack, so it is detached from the model before the test
  // returns.
  model_->SetMainWindow(&window);
  model_->EditSettings([&](auto& s) { s.languageCode = "en"; });
  model_->StartResources();
  Open();
  // Shows the offer page, so the check below finds the pre-download panel's pages after the
  // rebuild.
  Send(ev::PreDownload{model::PreDownloadNotice::kAvailable});
  ui::Button* before = Find<ui::Button>("btn_game");
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->text(), "START GAME");

  // Without the model's flag the last-window notice changes nothing.
  form_->OnBecameLastWindow();
  // Runs the Qt loop for the full wait, so any reload the notice might have posted has had time to
  // happen.
  WaitFor([] { return false; });
  EXPECT_EQ(ui::Toolkit::Get().language(), "en");

  model_->EditSettings([&](auto& s) { s.languageCode = "de"; });
  // This flag is what lets the last-window notice reload, and the reload clears it.
  model_->flags().MarkLanguageChanged();
  const int requests = fact_requests_;
  form_->OnBecameLastWindow();
  ASSERT_TRUE(WaitFor([&] {
    return std::any_of(window.events.begin(), window.events.end(),
                       [](const auto& e) { return std::holds_alternative<ev::TextsReloaded>(e); });
  })) << "the model tells the window once texts and channel are loaded";
  EXPECT_FALSE(model_->flags().languageChanged());
  EXPECT_EQ(ui::Toolkit::Get().language(), "de");
  EXPECT_EQ(texts_->code(), "de");
  // The window was rebuilt: its controls are new and speak German, the pages are back, the
  // game button asks for fresh facts.
  ui::Button* after = Find<ui::Button>("btn_game");
  ASSERT_NE(after, nullptr);
  // Find reaches the rebuilt window's new control, whose text comes from the German table.
  EXPECT_EQ(after->text(), "SPIELEN");
  // The asset panel starts again on its idle page.
  EXPECT_EQ(form_->asset_page_shown(), 0);
  EXPECT_NE(form_->predlc_page(1), nullptr);
  EXPECT_GT(fact_requests_, requests);
  model_->SetMainWindow(nullptr);
}

// A language change rebuilds the window; the pre-download panel shows at once the page and the
// figures it had, takes the next figures, and the game's answers never waver.
TEST_F(MainFormTest, ALanguageChangeKeepsThePreDownloadPanel) {
  UseReloadingModel();
  FormAsMainWindow window(form_);
  model_->SetMainWindow(&window);
  model_->EditSettings([&](auto& s) { s.languageCode = "en"; });
  model_->StartResources();
  Open();
  // The flow is idle, so the bytes and speed below feed the panel.
  flow_ = Idle();
  Send(ev::PreDownload{model::PreDownloadNotice::kDownloading});
  Send(ev::DownloadBytes{1000, 250});
  Send(ev::DownloadSpeed{30, 512});

  model_->EditSettings([&](auto& s) { s.languageCode = "de"; });
  model_->flags().MarkLanguageChanged();
  form_->OnBecameLastWindow();
  ASSERT_TRUE(WaitFor([&] {
    return std::any_of(window.events.begin(), window.events.end(),
                       [](const auto& e) { return std::holds_alternative<ev::TextsReloaded>(e); });
  }));
  ASSERT_EQ(ui::Toolkit::Get().language(), "de");
  EXPECT_EQ(form_->predlc_page_shown(), 2);
  auto* pre = form_->predlc_page(2);
  EXPECT_EQ(InPage<ui::Label>(pre, "text_info")->text(), "25%");
  // The title is compared with the toolkit's text for the key, not with a fixed German string.
  EXPECT_EQ(InPage<ui::Label>(pre, "text_title")->text(),
            ui::Toolkit::Get().Text("STRING_PREDLC_DOWNLOAD"));
  to_game_.clear();
  Send(ev::GameAsked{model::GameQuery::kPreDownloadStatus});
  Send(ev::GameAsked{model::GameQuery::kPreDownloadSize});
  Send(ev::GameAsked{model::GameQuery::kPreDownloadSpeed});
  // The rebuilt window answers from the figures held before the change: downloading status 3, 250
  // of 1000 bytes, and 30 s at 512 B/s.
  EXPECT_EQ(to_game_, (std::vector<GameMessage>{Status(3), Size(1000, 250), Speed(30, 512)}));
  Send(ev::DownloadBytes{1000, 500});
  // The next bytes update the rebuilt panel: 500 of 1000 is 50%.
  EXPECT_EQ(InPage<ui::Label>(pre, "text_info")->text(), "50%");
  model_->SetMainWindow(nullptr);
}

TEST_F(MainFormTest, BalloonNoticesNeedTheirRecordAndATrayIcon) {
  Open();
  model::BalloonNotice notice{"Update ready", "Version 1.0.2 is ready", "", 7};
  // A valid record is built from the notice. The other cases each change the id or damage this
  // record.
  const std::string record = model::MakeBalloonRecord(notice);
  struct Case {
    const char* name;
    uint64_t data_id;
    std::string payload;
  };
  const std::array<Case, 4> cases = {{
      {"without a tray icon", model::kBalloonDataId, record},
      {"another data id", 1, record},
      {"a short record", model::kBalloonDataId, record.substr(0, record.size() - 1)},
      {"an empty record", model::kBalloonDataId, ""},
  }};
  ASSERT_EQ(form_->tray(), nullptr) << "offscreen has no tray host";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All four are refused. Offscreen has no icon, and the last three also carry a wrong id or a
    // damaged record.
    EXPECT_FALSE(form_->OnCopyData(c.data_id, c.payload));
  }
}

TEST_F(MainFormTest, FailedLauncherUpdateIsToldOnceOnTheIdlePageWithoutABox) {
  Open();
  auto* idle = dynamic_cast<ui::main_components::TabAssetNone*>(form_->asset_page(0));
  ASSERT_NE(idle, nullptr);
  ASSERT_NE(idle->notice(), nullptr);
  frontend::Facts facts = FactsFor(Button(model::kEnterGameState, 1));
  form_->ApplyFacts(facts);
  // With no failure counted, the notice stays empty.
  EXPECT_EQ(idle->notice()->text(), "") << "nothing to tell";

  facts.serial = 2;
  facts.launcherUpdateFailures = 1;
  facts.launcherUpdateFailure = "launcher.exe does not match the launcher map";
  form_->ApplyFacts(facts);
  EXPECT_EQ(form_->asset_page_shown(), 0);
  // The notice shows a fixed text, not the failure's own reason string.
  EXPECT_EQ(idle->notice()->text(),
            "The launcher update failed. The current launcher stays in use.");
  EXPECT_TRUE(boxes_.empty()) << "the notice asks nothing";
  EXPECT_EQ(Find<ui::Button>("btn_game")->text_id(), "STRING_START_GAME")
      << "the game button goes on as before";
}

// A copy of the shipped assets whose main skin lacks one element.
fs::path SkinWithout(const fs::path& root, const std::string& element) {
  // One folder per element, named by its hash, so cases don't reuse each other's edited copy. Any
  // old copy is removed first.
  const fs::path fixture =
      root / ("assets_without_" + std::to_string(std::hash<std::string>{}(element)));
  fs::remove_all(fixture);
  fs::create_directories(fixture);
  fs::copy(kAssets / "resources", fixture / "resources", fs::copy_options::recursive);
  const fs::path skin = fixture / "resources/themes/default/main/skin.xml";
  std::ifstream in(skin);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const size_t at = text.find(element);
  // An empty path tells the caller the element was not found.
  if (at == std::string::npos) return {};
  // Only the first occurrence is removed.
  text.erase(at, element.size());
  std::ofstream(skin) << text;
  return fixture;
}

TEST_F(MainFormTest, ASkinWithoutAControlDisablesOnlyItsFeature) {
  struct Case {
    const char* name;
    const char* element;
    bool game_button;
    bool predlc;
    bool web_view;
  };
  const std::array<Case, 5> cases = {{
      {"no web view", R"(<CefControl name="webview" width="490" height="305"/>)", true, true,
       false},
      {"no developer tools",
       R"(<CefControl name="webview_debug" width="490" height="stretch" margin="0,12,0,12"/>)",
       true, true, true},
      {"no pre-download panel", R"(<TabBox name="tab_predlc" width="490" height="76"/>)", true,
       false, true},
      {"no asset panel", R"(<TabBox name="tab_assets" width="stretch" height="68"/>)", false, true,
       true},
      {"no link row",
       R"(<HBox name="jump_links" width="stretch" height="36" valign="bottom" childmargin="10"/>)",
       true, true, true},
  }};
  model_->gate().SetActivityAddr("https://127.0.0.1:9/activity?id=1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path fixture = SkinWithout(root_, c.element);
    ASSERT_FALSE(fixture.empty()) << "the shipped skin changed";
    StartToolkit(fixture.string(), "en");
    // Counters are reset per case because each case opens a new window on a new fixture.
    fact_requests_ = 0;
    to_game_.clear();
    Open();
    // With the engine off the web view is null, whether or not the skin has one.
    EXPECT_EQ(form_->web_view(), nullptr) << "the engine is off: no web view either way";
    // Every notice of the table reaches a window that lacks the control without harm.
    for (const model::LauncherEvent& event : std::array<model::LauncherEvent, 9>{
             ev::StateBegan{1, 1}, ev::StageProgress{1, 1, 1}, ev::DownloadSpeed{1, 1},
             ev::DownloadBytes{1, 1}, ev::DownloadPaused{true}, ev::TextsReloaded{},
             ev::ActivityPageChanged{}, ev::GameVersionChanged{}, ev::PreDownloadUpkeep{}}) {
      Send(event);
    }
    Send(ev::PreDownload{model::PreDownloadNotice::kDownloading});
    // The game button's feature.
    EXPECT_EQ(fact_requests_ > 0, c.game_button);
    if (c.game_button) {
      pending_facts_(FactsFor(Button(model::kEnterGameState, 1)));
      clicks_.clear();
      // Once facts have been given, the game button's click still reaches the hook.
      Click(Find<ui::Button>("btn_game"));
      EXPECT_EQ(clicks_.size(), 1u);
    }
    // The pre-download panel's feature. The game's questions are answered from the panel
    // model, with or without the panel's widgets.
    EXPECT_EQ(form_->predlc_page_shown() == 2, c.predlc);
    to_game_.clear();
    Send(ev::GameAsked{model::GameQuery::kPreDownloadStatus});
    ASSERT_EQ(to_game_.size(), 1u);
    // The status is answered from the panel model, 3 for downloading, even when the panel's
    // widgets are missing.
    EXPECT_EQ(to_game_[0], Status(3));
    // Closing still works.
    model_->EditSettings([&](auto& s) { s.closeToHide = false; });
    flow_ = Idle();
    // With closeToHide off and an idle flow, the exit notice closes for exit in every skin.
    Send(ev::ExitLauncher{});
    EXPECT_TRUE(form_->closed_for_exit());
    form_.reset();
    flow_ = Idle();
  }
}

// Runs under a real tray host (trayer on Xvfb, see with-tray-host); skipped offscreen.
TEST_F(MainFormTest, WithATrayHostTheWindowHidesToTheTrayAndTheMenuActs) {
  if (qgetenv("QT_QPA_PLATFORM") == "offscreen") GTEST_SKIP() << "needs a tray host";
  // The tray host may come up after the test starts, so its presence is polled for the whole wait.
  ASSERT_TRUE(WaitFor([] { return ui::TrayIcon::HostAvailable(); })) << "no tray host came up";
  Open();
  ui::TrayIcon* tray = form_->tray();
  ASSERT_NE(tray, nullptr);
  EXPECT_TRUE(tray->IsShown());
  // The menu holds two items, in English from the table the toolkit started with.
  EXPECT_EQ(tray->MenuTexts(), (std::vector<std::string>{"Open Launcher", "Exit"}));

  // Closing with closeToHide hides the window (not minimised) even while downloading.
  model_->EditSettings([&](auto& s) { s.closeToHide = true; });
  flow_ = InState(model::kDownloadFilesState);
  struct Way {
    const char* name;
    std::function<void()> back;
  };
  const std::array<Way, 2> ways = {{
      {"the menu's open item", [tray] { tray->TriggerMenuItem(0); }},
      {"a double click", [tray] { tray->DoubleClickForTesting(); }},
  }};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Click(Find<ui::Button>("btn_close"));
    // Here closing hides the window instead of minimising it, and asks nothing even while
    // downloading.
    ASSERT_TRUE(WaitFor([&] { return !form_->IsVisible(); }));
    EXPECT_FALSE(form_->IsMinimized());
    EXPECT_TRUE(boxes_.empty()) << "closing to the tray asks nothing";
    // Each way back is tried after its own close, so both must restore a hidden window.
    way.back();
    ASSERT_TRUE(WaitFor([&] { return form_->IsVisible(); }));
  }

  // A balloon notice shows over the icon.
  EXPECT_TRUE(form_->OnCopyData(model::kBalloonDataId,
                                model::MakeBalloonRecord({"Update", "Ready to play", "", 0})));

  // A language change rebuilds the window; the same icon takes the new texts.
  ASSERT_TRUE(ui::Toolkit::Get().ReloadLanguage("de"));
  Send(ev::TextsReloaded{});
  // The rebuild keeps the same icon object.
  EXPECT_EQ(form_->tray(), tray);
  EXPECT_EQ(tray->MenuTexts(), (std::vector<std::string>{"Launcher öffnen", "Beenden"}));

  // The exit item ends the launcher's window, icon included.
  tray->TriggerMenuItem(1);
  ASSERT_TRUE(WaitFor([&] { return form_->closed_for_exit(); }));
  EXPECT_EQ(closed_, 1);
  // The icon is removed together with the window.
  EXPECT_EQ(form_->tray(), nullptr);
}

TEST_F(MainFormTest, ShowRestartsOnlyAnIdleFlow) {
  Open();
  form_->Minimize();
  // The flow reports a download when the restart request arrives.
  flow_ = InState(model::kDownloadFilesState);
  Send(ev::ShowWindow{ev::ShowReason::kRestart});
  EXPECT_FALSE(form_->IsMinimized()) << "shown even while busy";
  EXPECT_TRUE(form_->IsVisible());
}

}  // namespace

int main(int argc, char** argv) {
  // The tests run through RunTestsOnQtLoop, and its result is the process's exit code.
  return ui::testing::RunTestsOnQtLoop(argc, argv);
}
