// The settings window against the real toolkit, the shipped theme and a sandbox model, offscreen:
// the copy it edits (applied on confirm, dropped by every way of cancelling, the settings file
// untouched then), the speed fields, the label list that follows the pages, finding the game,
// repair and the update buttons, the links, the reload while the flow moves, its texts, and its
// way in from the main window with the language switch when it closes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dialog_test_support.h"
#include "model/game_protocol.h"
#include "model/launcher_events.h"
#include "model/launcher_model.h"
#include "model/state.h"
#include "platform/platform.h"
#include "resources/language_table.h"
#include "resources/language_texts.h"
#include "resources/resource_package.h"
#include "telemetry/reports.h"
#include "ui/toolkit/box.h"
#include "ui/toolkit/combo.h"
#include "ui/toolkit/controls.h"
#include "ui/toolkit/rich_edit.h"
#include "ui/toolkit/toolkit.h"
#include "ui/windows/main_form.h"
#include "ui/windows/setting_form.h"
#include "ui/windows/setting_pages.h"

namespace ui {
namespace {

namespace fs = std::filesystem;
using testing::WaitFor;

// Written by hand, not by the launcher: a rewrite would show in the bytes.
constexpr char kEnvConfig[] =
    "{ \"languageType\": 0, \"closeToHide\": false, \"autoUpdate\": true,\n"
    "  \"downloadLimit\": false, \"downloadSpeed\": 4096, \"predlcLimit\": false,\n"
    "  \"predlcSpeed\": 2048, \"automaticStart\": false, \"gamePath\": \"GAME\" }\n";

// Reads the whole file as bytes, so a rewrite that changes only spacing or order still shows as a
// difference.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Creates the parent folders first, so it can write into folders that do not exist yet.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Keeps the recorded telemetry reports of one kind, in the order they were recorded.
std::vector<telemetry::RecordedReport> ReportsOf(const std::string& kind) {
  std::vector<telemetry::RecordedReport> found;
  for (auto& report : telemetry::RecordedReports()) {
    if (report.kind == kind) found.push_back(report);
  }
  return found;
}

// Each test gets its own folder holding a launcher, a game and a home, a settings file written by
// hand, a fresh model with its own language table, a running worker thread and the main window in
// English; TearDown undoes these in reverse order.
class SettingFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test name keep the folders of parallel runs and of different tests
    // apart.
    root_ = fs::temp_directory_path() /
            ("setting_form_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "launcher/save");
    fs::create_directories(root_ / "home");
    // HOME is moved into the test folder and XDG_CONFIG_HOME is cleared, so the config folder
    // falls back to HOME/.config and the autostart entry lands under root_; both variables are
    // saved first so TearDown can put them back.
    SaveEnv("HOME");
    SaveEnv("XDG_CONFIG_HOME");
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    game_ = root_ / "game";
    // KELP.exe is what makes a folder count as the game's; version_map.txt is the file the repair
    // test expects to be removed.
    WriteBytes(game_ / "KELP.exe", "game");
    WriteBytes(game_ / "version_map.txt", "map");
    std::string config = kEnvConfig;
    // The "GAME" marker in the hand-written settings becomes this test's game folder.
    config.replace(config.find("GAME"), 4, game_.string());
    WriteBytes(EnvConfigPath(), config);

    // A language table of this test's own: a shared one would keep the language an earlier test
    // switched to, and the model reloads nothing for a language its table already holds.
    model::LauncherModel::Services services;
    services.texts = &texts_;
    // As the windowed launcher sets it up: the model's language reload rebuilds the windows.
    services.skinReloader = [](const std::string& code) { Toolkit::Get().ReloadLanguage(code); };
    model_ =
        std::make_unique<model::LauncherModel>((root_ / "launcher").string(), std::move(services));
    // Loads the settings file written above; the tests compare against these values.
    ASSERT_TRUE(model_->LoadEnvConfig());
    // Each flow the model starts is recorded by its mode and given a null state, under the mutex
    // because Modes reads the list from the test thread while the factory may append from
    // elsewhere.
    model_->SetPrepareStateFactory([this](int32_t mode) {
      std::lock_guard<std::mutex> lock(mutex_);
      modes_.push_back(mode);
      return std::unique_ptr<model::State>();
    });
    model::LauncherModel::TelemetryHooks hooks;
    // Routes settings changes to the telemetry recorder, so a confirm that changes something
    // leaves a SettingsChange report.
    hooks.settings_change = &telemetry::ReportSettingsChange;
    model_->SetTelemetryHooks(hooks);
    // Anything recorded during setup is cleared, so each test counts only its own reports.
    telemetry::ClearRecordedReports();
    ASSERT_TRUE(worker_.Start());
    // The flow starts idle after entering the game, in mode 1, the state in which
    // ButtonsThatNeedAnIdleFlowWaitForIt finds every settings button enabled.
    flow_.stateId = model::kEnterGameState;
    flow_.stateMode = 1;
    // These are the versions the version page shows, delivered through request_facts.
    facts_.launcherVersion = "1.0.3";
    facts_.installedGameVersion = "1.2.7";
    StartMain("en");
  }

  // Windows close and the UI queue drains before the toolkit shuts down, and the worker is joined
  // before model_ is reset; the environment and the folder are restored and removed last.
  void TearDown() override {
    if (main_) main_->Close();
    main_.reset();
    auto flushed = std::make_shared<bool>(false);
    base::PostTask(base::kUiThread, [flushed] { *flushed = true; });
    EXPECT_TRUE(WaitFor([flushed] { return *flushed; }));
    Toolkit::Get().Shutdown();
    worker_.StopAndJoin();
    model_.reset();
    for (auto& [name, value] : saved_env_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    fs::remove_all(root_);
  }

  // An unset variable is saved as nullopt, so TearDown unsets it instead of setting it to an empty
  // value.
  void SaveEnv(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    saved_env_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }

  // The main window as the launcher shows it, with the worker's facts stood in for.
  void StartMain(const std::string& code) {
    testing::StartShippedTheme(code);
    MainForm::Hooks hooks;
    // Counts requests without answering them; the automatic-updates test reads the count to tell
    // whether the game button was refreshed.
    hooks.request_facts = [this](std::function<void(const frontend::Facts&)>) {
      ++main_refreshes_;
    };
    hooks.flow_now = [this] { return flow_; };
    // Main-window clicks and message boxes do nothing here; the tests drive the settings window
    // directly.
    hooks.click = [](frontend::ButtonAction, bool) { return frontend::ClickResult::kIgnored; };
    hooks.show_box = [](model::MessageBoxRequest) {};
    main_ = std::make_unique<MainForm>(*model_, std::move(hooks));
    // main_ owns the window, so closing it must leave the object to the unique_ptr.
    main_->SetDeleteOnClose(false);
    main_->Create(nullptr, "Launcher");
    main_->ShowWindow(true);
    main_->Layout();
  }

  // request_facts answers synchronously with facts_, and choose_folder records its title and start
  // folder and answers 1 with choice_, so a test sets choice_ before clicking.
  SettingForm::Hooks Hooks() {
    SettingForm::Hooks hooks;
    hooks.flow_now = [this] { return flow_; };
    hooks.request_facts = [this](std::function<void(const frontend::Facts&)> done) {
      done(facts_);
    };
    hooks.choose_folder = [this](WindowImplBase*, const std::string& title,
                                 const std::string& start,
                                 std::function<void(int, std::string)> done) {
      chooser_calls_.push_back({title, start});
      done(1, choice_);
    };
    hooks.game_folder_stored = [this] { ++folders_stored_; };
    hooks.open_link = [this](const std::string& key) { links_.push_back(key); };
    return hooks;
  }

  SettingForm* Open() {
    // Reset so that each wait sees the answer of this window, not that of one opened earlier.
    result_.reset();
    SettingForm* form = SettingForm::Show(
        main_.get(), *model_, [this](bool ok) { result_ = ok; }, Hooks());
    if (form) form->Layout();
    return form;
  }

  // FindWindow may return a box that is already closed; only an open one counts.
  static WindowImplBase* OpenBox() {
    WindowImplBase* box = Toolkit::Get().FindWindow("MsgBox");
    return box && box->IsOpen() ? box : nullptr;
  }
  static SettingForm* OpenForm() {
    return dynamic_cast<SettingForm*>(Toolkit::Get().FindWindow(SettingForm::kClassName));
  }

  // Scrolls the page list until the control is inside its view, then clicks its middle.
  static bool ClickIn(SettingForm& form, Control* control) {
    if (!control) return false;
    form.Layout();
    VListBox* pages = form.pages();
    const Rect& view = pages->pos();
    // A control above or below the view is scrolled until its top sits 8 px below the view's top.
    // With the view at y 100 and the control at y 500, the scroll grows by 392 and the control
    // moves to 108.
    if (control->pos().y < view.y || control->pos().bottom() > view.bottom()) {
      pages->SetScrollPos(pages->scroll_pos() + control->pos().y - view.y - 8);
      form.Layout();
    }
    const Rect& r = control->pos();
    if (r.y < view.y && view.Contains(r.x, r.y)) return false;
    // The press lands in the middle of the control, after a move, as a real pointer would do it.
    const int x = r.x + r.width / 2;
    const int y = r.y + r.height / 2;
    form.MouseMove(x, y);
    form.MouseDown(x, y);
    form.MouseUp(x, y);
    return true;
  }
  static bool Click(SettingForm& form, const char* name) {
    return ClickIn(form, form.FindControl(name));
  }

  // Types into a speed field as the player does: focus, text, then the field's own rules.
  static RichEdit* Type(SettingForm& form, const char* name, const std::string& text) {
    auto* field = form.Find<RichEdit>(name);
    if (!field) return nullptr;
    // Focus comes first, so leaving the field afterwards makes it store its value.
    form.SetFocusControl(field);
    field->TypedText(text);
    return field;
  }

  // Every setting the general page has, changed.
  void EditEverything(SettingForm& form) {
    ASSERT_TRUE(Click(form, "checkbox_start"));
    ASSERT_TRUE(Click(form, "option_trayicon"));
    ASSERT_TRUE(Click(form, "option_off"));
    ASSERT_TRUE(Click(form, "option_limit_speed"));
    // 20000 is above the cap and is shown as 10240; focus is then cleared so that the value is
    // stored into the copy.
    ASSERT_NE(Type(form, "text_speed", "20000"), nullptr);
    form.SetFocusControl(nullptr);
    ASSERT_TRUE(Click(form, "predlc_option_limit_speed"));
    // 50 is below the field's minimum; the confirm test expects it to be stored as 100.
    ASSERT_NE(Type(form, "predlc_text_speed", "50"), nullptr);
    form.SetFocusControl(nullptr);
    auto* languages = form.Find<Combo>("combo_set_language");
    ASSERT_NE(languages, nullptr);
    for (int i = 0; i < languages->count(); ++i) {
      // Item data "10" is the language the confirm test expects to come out as code "tr".
      if (languages->ItemData(i) == "10") languages->SelectItem(i, true);
    }
  }

  // The settings file the model loaded; the tests compare its bytes before and after.
  fs::path EnvConfigPath() const { return root_ / "launcher/save/EnvConfig.json"; }
  // The autostart entry is expected here, under the moved HOME.
  fs::path AutostartEntry() const { return root_ / "home/.config/autostart/KVALauncher.desktop"; }
  // Returns a copy taken under the mutex, so the factory can keep appending while the test
  // compares.
  std::vector<int32_t> Modes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return modes_;
  }

  fs::path root_;
  fs::path game_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
  resources::LanguageTexts texts_;
  std::unique_ptr<model::LauncherModel> model_;
  testing::WorkerThread worker_;
  std::unique_ptr<MainForm> main_;
  frontend::FlowFacts flow_;
  frontend::Facts facts_;
  std::string choice_;
  std::vector<std::pair<std::string, std::string>> chooser_calls_;
  int folders_stored_ = 0;
  int main_refreshes_ = 0;
  std::vector<std::string> links_;
  std::optional<bool> result_;
  // Guards modes_, which the prepare-state factory appends to.
  std::mutex mutex_;
  std::vector<int32_t> modes_;
};

// ---- The copy ---------------------------------------------------------------------------------

TEST_F(SettingFormTest, EveryWayOfCancellingDropsTheCopyAndLeavesTheFileAsItWas) {
  struct Way {
    const char* name;
    std::function<void(SettingForm&)> cancel;
  };
  // Four ways out of the window, each tried on a window holding every edit from EditEverything.
  const std::array<Way, 4> ways{{
      {"cancel button", [](SettingForm& f) { ASSERT_TRUE(Click(f, "btn_cancel")); }},
      {"close button", [](SettingForm& f) { ASSERT_TRUE(Click(f, "btn_close")); }},
      {"Escape", [](SettingForm& f) { EXPECT_TRUE(f.OnKey(WindowImplBase::kKeyEscape)); }},
      {"system close", [](SettingForm& f) { f.OnSysCommand(kSysCommandClose); }},
  }};
  const std::string before = ReadBytes(EnvConfigPath());
  const model::EnvSettings settings_before = model_->SettingsSnapshot();
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    SettingForm* form = Open();
    ASSERT_NE(form, nullptr);
    EditEverything(*form);
    // The copy really differs, so an unchanged file afterwards shows that the edits were dropped.
    EXPECT_NE(form->edited(), settings_before);
    way.cancel(*form);
    ASSERT_TRUE(WaitFor([this] { return result_.has_value(); }));
    EXPECT_FALSE(*result_);
    EXPECT_EQ(OpenForm(), nullptr);
    // Cancelling leaves the file's bytes, the model's settings, the language flag, the autostart
    // entry and the reports all as they were.
    EXPECT_EQ(ReadBytes(EnvConfigPath()), before);
    EXPECT_EQ(model_->SettingsSnapshot(), settings_before);
    EXPECT_FALSE(model_->flags().languageChanged());
    EXPECT_FALSE(fs::exists(AutostartEntry()));
    EXPECT_TRUE(ReportsOf("SettingsChange").empty());
  }
}

TEST_F(SettingFormTest, ConfirmAppliesTheCopyThroughTheModel) {
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  EditEverything(*form);
  // Nothing is stored before the confirm.
  EXPECT_EQ(model_->settings().languageType, 0);
  ASSERT_TRUE(Click(*form, "btn_confirm"));
  ASSERT_TRUE(WaitFor([this] { return result_.has_value(); }));
  EXPECT_TRUE(*result_);

  const model::EnvSettings now = model_->SettingsSnapshot();
  // Language item 10 gives code "tr"; the typed 20000 was capped to 10240, and 50 was raised to
  // 100 when each field lost focus.
  EXPECT_EQ(now.languageType, 10);
  EXPECT_EQ(now.languageCode, "tr");
  EXPECT_TRUE(now.automaticStart);
  EXPECT_TRUE(now.closeToHide);
  EXPECT_FALSE(now.autoUpdate);
  EXPECT_TRUE(now.downloadLimit);
  EXPECT_EQ(now.downloadSpeed, 10240);
  EXPECT_TRUE(now.predlcLimit);
  EXPECT_EQ(now.predlcSpeed, 100);
  EXPECT_EQ(now.gamePath, game_.string());
  // The main window switched the language once the settings window was gone.
  ASSERT_TRUE(WaitFor([] { return Toolkit::Get().language() == "tr"; }));

  // What a fresh start reads back (the code is derived from the index at start).
  model::LauncherModel reread((root_ / "launcher").string());
  // A second model reads the same file back.
  ASSERT_TRUE(reread.LoadEnvConfig());
  reread.EditSettings([&](auto& s) {
    s.languageCode = std::string(resources::LanguageCode(reread.settings().languageType));
  });
  EXPECT_EQ(reread.settings(), now);

  // The autostart entry exists because automaticStart was turned on.
  ASSERT_TRUE(fs::exists(AutostartEntry()));
  auto reports = ReportsOf("SettingsChange");
  ASSERT_EQ(reports.size(), 1u);
  // The four values are autostart, close choice, download speed and pre-download speed. The
  // autostart test shows that an unchanged close choice is empty and a speed without a limit is
  // "0".
  EXPECT_EQ(reports[0].values, (std::vector<std::string>{"1", "1", "10240", "100"}));
}

TEST_F(SettingFormTest, ConfirmWithoutChangesWritesNothingAndReportsNothing) {
  const std::string before = ReadBytes(EnvConfigPath());
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  // Chosen and chosen back: the copy equals the stored settings again.
  ASSERT_TRUE(Click(*form, "option_trayicon"));
  ASSERT_TRUE(Click(*form, "option_exit"));
  // With no field focused, Enter confirms the window.
  EXPECT_TRUE(form->OnKey(WindowImplBase::kKeyReturn));
  ASSERT_TRUE(WaitFor([this] { return result_.has_value(); }));
  EXPECT_TRUE(*result_);
  // The copy equals the stored settings, so the file is not rewritten, not even with the same
  // content.
  EXPECT_EQ(ReadBytes(EnvConfigPath()), before);
  EXPECT_TRUE(ReportsOf("SettingsChange").empty());
}

TEST_F(SettingFormTest, AutostartIsWrittenOnAndRemovedOff) {
  // The file starts with automaticStart false, so the first pass turns it on and the second turns
  // it back off.
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "on" : "off");
    SettingForm* form = Open();
    ASSERT_NE(form, nullptr);
    auto* start = form->Find<CheckBox>("checkbox_start");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->IsSelected(), !on);
    ASSERT_TRUE(Click(*form, "checkbox_start"));
    ASSERT_TRUE(Click(*form, "btn_confirm"));
    ASSERT_TRUE(WaitFor([this] { return result_.has_value(); }));
    EXPECT_EQ(model_->settings().automaticStart, on);
    EXPECT_EQ(fs::exists(AutostartEntry()), on);
    auto reports = ReportsOf("SettingsChange");
    ASSERT_FALSE(reports.empty());
    // Only the autostart changed: no close value, no limits.
    EXPECT_EQ(reports.back().values, (std::vector<std::string>{on ? "1" : "0", "", "0", "0"}));
  }
}

// Autostart that cannot be written stays off, and the window shows it off the next time.
TEST_F(SettingFormTest, AutostartThatCannotBeWrittenStaysOff) {
  // A regular file at home/.config blocks creating the autostart folder below it.
  WriteBytes(root_ / "home/.config", "a file where the folder would go");
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(Click(*form, "checkbox_start"));
  ASSERT_TRUE(Click(*form, "btn_confirm"));
  ASSERT_TRUE(WaitFor([this] { return result_.has_value(); }));
  // The failed write leaves the setting off, and the report records "0" rather than the player's
  // choice.
  EXPECT_FALSE(model_->settings().automaticStart);
  auto reports = ReportsOf("SettingsChange");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].values[0], "0");

  // A second window reads the setting back and shows the box unticked.
  form = Open();
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(form->Find<CheckBox>("checkbox_start")->IsSelected());
  // Cancel closes the second window before the test ends.
  form->Cancel();
  ASSERT_TRUE(WaitFor([this] { return result_.has_value(); }));
}

// ---- Speed fields -----------------------------------------------------------------------------

TEST_F(SettingFormTest, SpeedFieldsCapWhileTypingAndClampWhenLeft) {
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  auto* field = form->Find<RichEdit>("text_speed");
  ASSERT_NE(field, nullptr);
  EXPECT_FALSE(field->IsEnabled()) << "no limit: the field is off";
  // 4096 is the download speed from the hand-written settings.
  EXPECT_EQ(field->text(), "4096");
  ASSERT_TRUE(Click(*form, "option_limit_speed"));
  EXPECT_TRUE(field->IsEnabled());
  EXPECT_TRUE(form->edited().downloadLimit);

  Type(*form, "text_speed", "20000");
  EXPECT_EQ(field->text(), "10240") << "capped at once";
  EXPECT_EQ(form->edited().downloadSpeed, 4096) << "stored only when left";
  // Escape in the field only takes the focus away; the window stays.
  EXPECT_TRUE(form->OnKey(WindowImplBase::kKeyEscape));
  EXPECT_TRUE(form->IsOpen());
  EXPECT_EQ(form->focused_control(), nullptr);
  EXPECT_EQ(form->edited().downloadSpeed, 10240);

  // Enter in the field stores its value and keeps the window open.
  Type(*form, "text_speed", "");
  EXPECT_TRUE(form->OnKey(WindowImplBase::kKeyReturn));
  EXPECT_TRUE(form->IsOpen());
  // An empty entry is raised to 100.
  EXPECT_EQ(field->text(), "100");
  EXPECT_EQ(form->edited().downloadSpeed, 100);

  // The field's own Enter stores as well.
  Type(*form, "text_speed", "7000");
  // PressedReturn is the field's own path, and it stores 7000 just as Enter on the window does.
  field->PressedReturn();
  EXPECT_EQ(form->edited().downloadSpeed, 7000);

  // The pre-download row is its own.
  auto* predlc = form->Find<RichEdit>("predlc_text_speed");
  ASSERT_NE(predlc, nullptr);
  EXPECT_EQ(predlc->text(), "2048");
  EXPECT_FALSE(predlc->IsEnabled());
  ASSERT_TRUE(Click(*form, "predlc_option_limit_speed"));
  // Twenty digits, more than a 64-bit integer holds, still end as the cap of 10240.
  Type(*form, "predlc_text_speed", "99999999999999999999");
  EXPECT_EQ(predlc->text(), "10240");
  form->SetFocusControl(nullptr);
  EXPECT_EQ(form->edited().predlcSpeed, 10240);
  // Storing the pre-download field leaves the download speed at 7000.
  EXPECT_EQ(form->edited().downloadSpeed, 7000);

  // No limit again: the field goes off, the speed stays for a later limit.
  ASSERT_TRUE(Click(*form, "option_nolimit_speed"));
  EXPECT_FALSE(field->IsEnabled());
  EXPECT_FALSE(form->edited().downloadLimit);

  // A field still being typed in when confirm is clicked counts as left.
  ASSERT_TRUE(Click(*form, "option_limit_speed"));
  // 30 is typed and left focused; the confirm stores it, raised to the minimum of 100.
  Type(*form, "text_speed", "30");
  ASSERT_TRUE(Click(*form, "btn_confirm"));
  ASSERT_TRUE(WaitFor([this] { return result_.has_value(); }));
  EXPECT_EQ(model_->settings().downloadSpeed, 100);
  EXPECT_TRUE(model_->settings().downloadLimit);
  EXPECT_EQ(model_->settings().predlcSpeed, 10240);
}

// ---- Labels and pages -------------------------------------------------------------------------

TEST_F(SettingFormTest, LabelsJumpToTheirPageAndFollowTheScrolling) {
  // The three labels follow three pages that sit in one scrolling list.
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  VListBox* pages = form->pages();
  ASSERT_NE(pages, nullptr);
  // The pages must be taller than the view, or scrolling could not move the mark.
  ASSERT_GT(pages->scroll_range(), 0);
  // The selected state of every label, in page order.
  auto selected = [form] {
    std::vector<bool> marks;
    for (int i = 0; i < SettingForm::kPageCount; ++i) marks.push_back(form->label(i)->IsSelected());
    return marks;
  };
  EXPECT_EQ(form->current_label(), 0);
  EXPECT_EQ(selected(), (std::vector<bool>{true, false, false}));

  // A click on the version label: marked at once, the list glides to the page (or as far as it
  // goes when the page is shorter than the view).
  ASSERT_TRUE(ClickIn(*form, form->label(2)));
  EXPECT_EQ(selected(), (std::vector<bool>{false, false, true}));
  // The list scrolls no further than scroll_range, so a page whose top lies beyond the range stops
  // at the range.
  const int target = std::min(*pages->ItemTop(2), pages->scroll_range());
  ASSERT_TRUE(WaitFor([&] { return pages->scroll_pos() == target; }));
  EXPECT_EQ(form->current_label(), 2);

  // Scrolling by hand moves the mark.
  struct Case {
    int position;
    int label;
  };
  // Boundaries around the second page's top: one pixel above it still marks the first label, its
  // exact top marks the second, and the end of the range marks the third even if the third page's
  // top is never reached.
  const std::array<Case, 5> cases{{
      {0, 0},
      {*pages->ItemTop(1) - 1, 0},
      {*pages->ItemTop(1), 1},
      {*pages->ItemTop(1) + 5, 1},
      {pages->scroll_range(), 2},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    pages->SetScrollPos(c.position);
    EXPECT_EQ(form->current_label(), c.label);
    std::vector<bool> want(SettingForm::kPageCount, false);
    want[c.label] = true;
    EXPECT_EQ(selected(), want);
  }
  // Indices outside the pages change nothing.
  form->SelectLabel(3, true);
  form->SelectLabel(-1, true);
  EXPECT_EQ(form->current_label(), 2);
}

TEST_F(SettingFormTest, ShowsItsTextsVersionsAndLanguages) {
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  const std::array<const char*, 3> keys{"STRING_TAB_NORMAL", "STRING_TAB_RESOURCE",
                                        "STRING_TAB_VERSION"};
  const std::array<const char*, 3> names{"tab_normal", "tab_resource", "tab_version"};
  for (int i = 0; i < 3; ++i) {
    // Each label is the control of its tab name, and its inner tab_name label shows the tab's
    // text.
    EXPECT_EQ(form->FindControl(names[i]), form->label(i));
    auto* name = dynamic_cast<Label*>(form->label(i)->FindByName("tab_name"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), Toolkit::Get().Text(keys[i]));
  }
  // "1.0.3" and "1.2.7" come from facts_, set in SetUp and delivered through request_facts.
  EXPECT_EQ(form->Find<Label>("label_launcher_version")->text(), "Current version: 1.0.3");
  EXPECT_EQ(form->Find<Label>("label_game_version")->text(), "Current version: 1.2.7");
  EXPECT_EQ(form->Find<Label>("text_game_path")->text(), game_.string());

  struct Tip {
    const char* control;
    const char* key;
  };
  // Each tip's text comes from its key, and none may be empty.
  for (const Tip& tip : {Tip{"speed_tip", "STRING_DOWNLOAD_LIMIT_TIP"},
                         Tip{"predlc_speed_tip", "STRING_PREDLC_LIMIT_TIP"},
                         Tip{"local_tip", "STRING_RESOURCE_LOCAL_TIP"},
                         Tip{"repair_tip", "STRING_RESOURCE_REPAIR_TIP"}}) {
    SCOPED_TRACE(tip.control);
    Control* control = form->FindControl(tip.control);
    ASSERT_NE(control, nullptr);
    EXPECT_FALSE(control->tooltip().empty());
    EXPECT_EQ(control->tooltip(), Toolkit::Get().Text(tip.key));
  }

  auto* languages = form->Find<Combo>("combo_set_language");
  ASSERT_NE(languages, nullptr);
  // Sixteen languages, listed in the order of kLanguageOrder; each item's data is its table index,
  // and its text is that entry's name in the current language.
  ASSERT_EQ(languages->count(), 16);
  const auto& table = resources::LanguageTable();
  for (int i = 0; i < 16; ++i) {
    const int index = setting_components::kLanguageOrder[i];
    EXPECT_EQ(languages->ItemData(i), std::to_string(index));
    EXPECT_EQ(languages->ItemText(i), Toolkit::Get().Text(table[index].name_key));
  }
  EXPECT_EQ(languages->current(), 0) << "English, the stored language";
}

// ---- Actions ----------------------------------------------------------------------------------

TEST_F(SettingFormTest, FindGameTakesOnlyAFolderWithTheGame) {
  struct Case {
    const char* name;
    const char* chosen;  // inside the test folder
    const char* make;    // "exe": KELP.exe in it, "dir": KELP.exe a folder, "": nothing
    bool taken;
  };
  // Only a folder holding a regular file named KELP.exe is taken; a trailing separator is accepted
  // and dropped.
  const std::array<Case, 5> cases{{
      {"the game's folder", "found", "exe", true},
      {"with a final separator", "found2/", "exe", true},
      {"a folder without the game", "empty", "", false},
      {"a folder that does not exist", "missing", nullptr, false},
      {"KELP.exe is a folder", "odd", "dir", false},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = root_ / c.chosen;
    // A null make leaves the folder uncreated, for the missing case.
    if (c.make) fs::create_directories(folder);
    if (c.make && std::string(c.make) == "exe") WriteBytes(folder / "KELP.exe", "game");
    if (c.make && std::string(c.make) == "dir") fs::create_directories(folder / "KELP.exe");
    // Baselines for this case: the file, the game folder, the store count, the reports and the
    // chooser calls.
    const std::string before = ReadBytes(EnvConfigPath());
    const std::string game_before = model_->GameFolder();
    const int stored_before = folders_stored_;
    telemetry::ClearRecordedReports();
    chooser_calls_.clear();

    SettingForm* form = Open();
    ASSERT_NE(form, nullptr);
    // The chosen path keeps the case's trailing separator, so "found2/" is offered as a path
    // ending in '/'.
    choice_ = folder.string() + (std::string(c.chosen).back() == '/' ? "/" : "");
    ASSERT_TRUE(Click(*form, "btn_find_game"));
    ASSERT_EQ(chooser_calls_.size(), 1u);
    EXPECT_EQ(chooser_calls_[0].first, Toolkit::Get().Text("STRING_SELECT_PATH"));
    // The chooser opens at the current game folder.
    EXPECT_EQ(chooser_calls_[0].second, game_before);
    // lexically_normal keeps a final '/', so it is cut off below: root_/found2/ becomes
    // root_/found2.
    const std::string expected = fs::path(folder.string()).lexically_normal().string();
    const std::string want =
        expected.back() == '/' ? expected.substr(0, expected.size() - 1) : expected;
    if (c.taken) {
      EXPECT_EQ(OpenBox(), nullptr);
      EXPECT_EQ(model_->GameFolder(), want);
      EXPECT_EQ(form->edited().gamePath, want);
      EXPECT_EQ(form->Find<Label>("text_game_path")->text(), want);
      // The file holds the folder followed by a closing quote, so it was written out at once and
      // without a trailing separator.
      EXPECT_NE(ReadBytes(EnvConfigPath()).find(want + "\""), std::string::npos);
      EXPECT_EQ(folders_stored_, stored_before + 1);
      auto clicks = ReportsOf("UiClick");
      ASSERT_EQ(clicks.size(), 1u);
      // A single click report names the settings button and game_path.
      EXPECT_EQ(clicks[0].values, (std::vector<std::string>{"setting_button", "game_path"}));
      // Stored at once: a cancel afterwards keeps it.
      form->Cancel();
      ASSERT_TRUE(WaitFor([this] { return result_.has_value(); }));
      EXPECT_EQ(model_->GameFolder(), want);
    } else {
      WindowImplBase* box = OpenBox();
      ASSERT_NE(box, nullptr);
      // The error box is owned by the settings window.
      EXPECT_EQ(box->parent_window(), form);
      EXPECT_EQ(box->Find<Label>("title")->text(), Toolkit::Get().Text("STRING_ERROR_NOTICE"));
      EXPECT_EQ(box->Find<Label>("content")->text(),
                Toolkit::Get().Text("STRING_ERROR_INVALID_GAME_PATH"));
      EXPECT_EQ(box->Find<Button>("btn_yes")->text(), Toolkit::Get().Text("STRING_CONFIRM"));
      // A refused folder leaves the file, the model, the store count and the reports untouched.
      EXPECT_EQ(ReadBytes(EnvConfigPath()), before);
      EXPECT_EQ(model_->GameFolder(), game_before);
      EXPECT_EQ(folders_stored_, stored_before);
      EXPECT_TRUE(ReportsOf("UiClick").empty());
      form->Cancel();
      ASSERT_TRUE(WaitFor([this] { return result_.has_value(); }));
      EXPECT_EQ(OpenBox(), nullptr) << "closed with its owner";
    }
  }
}

// Repair runs from a window holding every edit, to show that those edits are dropped.
TEST_F(SettingFormTest, RepairCancelsRemovesTheRebuiltFilesAndRestartsTheGameFlow) {
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  EditEverything(*form);
  const std::string before = ReadBytes(EnvConfigPath());
  ASSERT_TRUE(Click(*form, "btn_repair_game"));
  ASSERT_TRUE(WaitFor([this] { return result_.has_value(); }));
  EXPECT_FALSE(*result_) << "the window cancels: the copy is dropped";
  EXPECT_EQ(ReadBytes(EnvConfigPath()), before);
  // Repair removes version_map.txt and leaves KELP.exe in place.
  EXPECT_FALSE(fs::exists(game_ / "version_map.txt"));
  EXPECT_TRUE(fs::exists(game_ / "KELP.exe"));
  // The game flow restarts in mode 1, and the model will not enter the game on its own afterwards.
  ASSERT_TRUE(WaitFor([this] { return !Modes().empty(); }));
  EXPECT_EQ(Modes(), std::vector<int32_t>{1});
  EXPECT_FALSE(model_->flags().autoEnterGame());
  auto clicks = ReportsOf("UiClick");
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].values, (std::vector<std::string>{"setting_button", "click_repair"}));
}

// The model's window side, recording what is posted to the main window.
class RecordingMainWindow : public model::MainWindow {
 public:
  void OnEvent(const model::LauncherEvent& event) override { events.push_back(event); }
  // Answers each message box with false at once, whenever it carries a result callback.
  void ShowMessageBox(model::MessageBoxRequest request) override {
    if (request.on_result) request.on_result(false);
  }
  void ShowOptionsBox(model::OptionsBoxRequest) override {}
  std::vector<model::LauncherEvent> events;
};

TEST_F(SettingFormTest, WhileTheGameRunsRepairAndUpdateOnlyBringItForward) {
  // The game: its instance lock held, its window registered over the launcher's channel.
  fs::create_directories(root_ / "runtime");
  ::chmod((root_ / "runtime").c_str(), 0700);
  // XDG_RUNTIME_DIR moves to a 0700 folder inside the test folder; the old value is saved for
  // TearDown.
  SaveEnv("XDG_RUNTIME_DIR");
  ::setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
  // With this lock held, the model reports the game as running.
  auto game_lock = platform::TryTakeNamedLock(model::kGameInstanceLockName);
  ASSERT_NE(game_lock, nullptr);
  ASSERT_TRUE(model_->IsGameRunning());
  std::vector<uint32_t> to_game;
  // Records each message sent to the game and accepts every send; the second hook answers true for
  // any window.
  model_->SetGameChannel(
      [&to_game](int, const platform::Message& record) {
        to_game.push_back(record.message);
        return true;
      },
      [](int) { return true; });
  // Window 7 is registered as the game's window.
  model_->RegisterGameWindow(7);
  RecordingMainWindow window;
  model_->SetMainWindow(&window);

  for (const char* button : {"btn_repair_game", "btn_game_update"}) {
    SCOPED_TRACE(button);
    to_game.clear();
    window.events.clear();
    telemetry::ClearRecordedReports();
    SettingForm* form = Open();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(Click(*form, button));
    ASSERT_TRUE(WaitFor([this] { return result_.has_value(); }));
    EXPECT_FALSE(*result_);
    // Exactly one activate record goes to the game, and the launcher's window is asked to hide.
    EXPECT_EQ(to_game, std::vector<uint32_t>{model::game_protocol::ActivateRecord().message});
    ASSERT_TRUE(WaitFor([&window] { return !window.events.empty(); }));
    ASSERT_EQ(window.events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<model::event::HideWindow>(window.events[0]));
    EXPECT_TRUE(fs::exists(game_ / "version_map.txt")) << "nothing repaired";
    EXPECT_TRUE(telemetry::RecordedReports().empty());
  }
  // Detached before the local RecordingMainWindow goes out of scope.
  model_->SetMainWindow(nullptr);
  // Posted tasks that would reach the flow have run by now: none was sent.
  auto flushed = std::make_shared<std::atomic<bool>>(false);
  // A marker on the worker thread: once it has run, flow starts queued ahead of it have run too,
  // and none recorded a mode.
  base::PostTask(base::kWorkerThread, [flushed] { *flushed = true; });
  ASSERT_TRUE(WaitFor([flushed] { return flushed->load(); }));
  EXPECT_TRUE(Modes().empty());
}

TEST_F(SettingFormTest, UpdateButtonsCancelReportAndRestartTheirFlow) {
  struct Case {
    const char* button;
    int32_t mode;
    const char* step;
    const char* event;
    bool enter_game;
  };
  // The launcher update restarts mode 0 and does not enter the game afterwards; the game update
  // restarts mode 1 and does. Each leaves one LauncherDetail report with its step and one
  // Attribution report with its event.
  const std::array<Case, 2> cases{{
      {"btn_launcher_update", 0, "21", "click_launch_update_launcher", false},
      {"btn_game_update", 1, "20", "click_launch_update_game", true},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    {
      // modes_ is cleared under the mutex, because the factory appends under it.
      std::lock_guard<std::mutex> lock(mutex_);
      modes_.clear();
    }
    telemetry::ClearRecordedReports();
    SettingForm* form = Open();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(Click(*form, c.button));
    ASSERT_TRUE(WaitFor([this] { return result_.has_value(); }));
    EXPECT_FALSE(*result_);
    ASSERT_TRUE(WaitFor([this] { return !Modes().empty(); }));
    EXPECT_EQ(Modes(), std::vector<int32_t>{c.mode});
    EXPECT_EQ(model_->flags().autoEnterGame(), c.enter_game);
    auto details = ReportsOf("LauncherDetail");
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0].values[0], c.step);
    auto events = ReportsOf("Attribution");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].values[0], c.event);
  }
}

TEST_F(SettingFormTest, ButtonsThatNeedAnIdleFlowWaitForIt) {
  struct Case {
    const char* name;
    int state;
    int mode;
    bool find;
    bool idle;
  };
  // find says whether btn_find_game is enabled, and idle whether the repair and update buttons
  // are. Finding the game is off only while the game downloads or is checked; the others also need
  // an idle flow, either after entering the game or parked on an error.
  const std::array<Case, 5> cases{{
      {"idle after entering the game", model::kEnterGameState, 1, true, true},
      {"game download", model::kDownloadFilesState, 1, false, false},
      {"game check", model::kPrepareState, 1, false, false},
      {"launcher check", model::kCheckVersionState, 0, true, false},
      {"error parked", model::kExceptionState, 1, true, true},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    flow_.stateId = c.state;
    flow_.stateMode = c.mode;
    SettingForm* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Find<Button>("btn_find_game")->IsEnabled(), c.find);
    for (const char* name : {"btn_repair_game", "btn_launcher_update", "btn_game_update"}) {
      EXPECT_EQ(form->Find<Button>(name)->IsEnabled(), c.idle) << name;
    }
    form->Cancel();
    ASSERT_TRUE(WaitFor([this] { return result_.has_value(); }));
  }
  // Opening and cancelling in every one of these states started no flow.
  EXPECT_TRUE(Modes().empty());
}

TEST_F(SettingFormTest, LegalLinksOpenTheirLinkTableEntries) {
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(Click(*form, "btn_agreement"));
  ASSERT_TRUE(Click(*form, "btn_privacy"));
  // Each legal button hands its link key to open_link, and the window stays open.
  EXPECT_EQ(links_, (std::vector<std::string>{"Service", "Privacy"}));
  EXPECT_TRUE(form->IsOpen());
}

// ---- The flow moves while the window is open ---------------------------------------------------

TEST_F(SettingFormTest, AStateChangeReloadsThePagesAndKeepsThePlayersEdits) {
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->Find<Button>("btn_repair_game")->IsEnabled());
  // The player's edits: the close choice, and a speed field still being typed in.
  ASSERT_TRUE(Click(*form, "option_trayicon"));
  ASSERT_TRUE(Click(*form, "option_limit_speed"));
  RichEdit* field = Type(*form, "text_speed", "300");

  // Meanwhile the game folder is set elsewhere and the game flow starts downloading.
  const fs::path other = root_ / "other";
  WriteBytes(other / "KELP.exe", "game");
  // The game folder is changed in the model behind the open window.
  model_->SetGameFolder(other.string());
  flow_.stateId = model::kDownloadFilesState;
  // The main window passes the new state on to the open settings window, which reloads its pages.
  main_->OnEvent(model::event::StateBegan{model::kDownloadFilesState, 1});

  EXPECT_FALSE(form->Find<Button>("btn_repair_game")->IsEnabled());
  EXPECT_FALSE(form->Find<Button>("btn_find_game")->IsEnabled());
  EXPECT_FALSE(form->Find<Button>("btn_game_update")->IsEnabled());
  EXPECT_EQ(form->Find<Label>("text_game_path")->text(), other.string());
  EXPECT_TRUE(form->Find<Option>("option_trayicon")->IsSelected());
  EXPECT_TRUE(form->Find<Option>("option_limit_speed")->IsSelected());
  // The typed text and its focus both survive the reload.
  EXPECT_EQ(field->text(), "300");
  EXPECT_EQ(form->focused_control(), field);

  ASSERT_TRUE(Click(*form, "btn_confirm"));
  ASSERT_TRUE(WaitFor([this] { return result_.has_value(); }));
  // The folder set meanwhile stays: the copy followed it instead of putting the old one back.
  EXPECT_EQ(model_->settings().gamePath, other.string());
  EXPECT_TRUE(model_->settings().closeToHide);
  EXPECT_TRUE(model_->settings().downloadLimit);
  // The field still focused at the confirm counts as left, so 300 is stored.
  EXPECT_EQ(model_->settings().downloadSpeed, 300);
}

// ---- From the main window ----------------------------------------------------------------------

TEST_F(SettingFormTest, HidingTheMainWindowCancelsTheSettings) {
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  EditEverything(*form);
  const std::string before = ReadBytes(EnvConfigPath());
  // Hiding the main window closes the settings as a cancel, so the edits never reach the file.
  main_->OnEvent(model::event::HideWindow{});
  ASSERT_TRUE(WaitFor([this] { return result_.has_value(); }));
  EXPECT_FALSE(*result_);
  EXPECT_EQ(OpenForm(), nullptr);
  EXPECT_EQ(ReadBytes(EnvConfigPath()), before);
}

// Turning automatic updates on refreshes the game button, which may start a waiting update;
// a confirm that leaves them as they were does not.
TEST_F(SettingFormTest, ConfirmingAutomaticUpdatesOnRefreshesTheGameButton) {
  struct Case {
    bool before;
    const char* choice;
    bool refresh;
  };
  // Only turning updates on from off refreshes the button; choosing off, or on when it already
  // was, does not.
  const std::array<Case, 3> cases{{
      {false, "option_on", true},
      {false, "option_off", false},
      {true, "option_on", false},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    // Set directly in the model as this case's starting value.
    model_->EditSettings([&](auto& s) { s.autoUpdate = c.before; });
    main_->Find<Button>("btn_settings");
    Control* button = main_->FindControl("btn_settings");
    ASSERT_NE(button, nullptr);
    main_->Layout();
    // The settings button is clicked in its middle, as a player opens the window.
    const int x = button->pos().x + button->pos().width / 2;
    const int y = button->pos().y + button->pos().height / 2;
    main_->MouseMove(x, y);
    main_->MouseDown(x, y);
    main_->MouseUp(x, y);
    SettingForm* form = OpenForm();
    ASSERT_NE(form, nullptr);
    form->Layout();
    ASSERT_TRUE(Click(*form, c.choice));
    // Counted just before the confirm, so that only a refresh the confirm causes shows.
    const int refreshes = main_refreshes_;
    form->Confirm();
    // Flushing the UI queue lets a posted refresh and the window's close run before the checks.
    auto flushed = std::make_shared<bool>(false);
    base::PostTask(base::kUiThread, [flushed] { *flushed = true; });
    ASSERT_TRUE(WaitFor([flushed] { return *flushed; }));
    EXPECT_EQ(OpenForm(), nullptr);
    EXPECT_EQ(main_refreshes_ > refreshes, c.refresh);
  }
}

TEST_F(SettingFormTest, OpensFromTheMainWindowAndSwitchesTheLanguageWhenClosed) {
  ASSERT_TRUE(main_->FindControl("btn_settings") != nullptr);
  main_->Layout();
  Control* button = main_->FindControl("btn_settings");
  const int x = button->pos().x + button->pos().width / 2;
  const int y = button->pos().y + button->pos().height / 2;
  main_->MouseMove(x, y);
  main_->MouseDown(x, y);
  main_->MouseUp(x, y);
  SettingForm* form = OpenForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->parent_window(), main_.get());
  // A second click brings the open one forward instead of opening another.
  main_->MouseDown(x, y);
  main_->MouseUp(x, y);
  // Counts the windows of class SettingForm; the second click must not have added one.
  int open = 0;
  for (WindowImplBase* w : Toolkit::Get().windows())
    open += w->GetWindowClassName() == "SettingForm";
  EXPECT_EQ(open, 1);

  auto* languages = form->Find<Combo>("combo_set_language");
  ASSERT_NE(languages, nullptr);
  for (int i = 0; i < languages->count(); ++i) {
    if (languages->ItemData(i) == "15") languages->SelectItem(i, true);  // German
  }
  EXPECT_EQ(Toolkit::Get().language(), "en") << "nothing switches while the window is open";
  form->Confirm();
  // The switch to "de" comes only after the window is gone.
  ASSERT_TRUE(WaitFor([] { return Toolkit::Get().language() == "de"; }));
  EXPECT_EQ(model_->settings().languageCode, "de");
  EXPECT_FALSE(model_->flags().languageChanged()) << "the main window took the change";
}

}  // namespace
}  // namespace ui
