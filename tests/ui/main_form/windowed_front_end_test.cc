// The windowed front end asks through the real dialogs, offscreen: the model's message and
// choice boxes open as MsgBox and OptionsBox over the main window and answer as the console's
// do (posted, false or nothing once the window is gone); the install page's button opens the
// install path dialog and the pre-download offer its dialog, each starting what it asked for
// only on confirm.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/framework_thread.h"
#include "frontend/install_path.h"
#include "model/launcher_events.h"
#include "model/launcher_model.h"
#include "platform/platform.h"
#include "qt_test_run.h"
#include "resources/language_texts.h"
#include "resources/resource_package.h"
#include "ui/dialogs/msg_box.h"
#include "ui/dialogs/pre_dlc_form.h"
#include "ui/dialogs/setup_path_form.h"
#include "ui/toolkit/controls.h"
#include "ui/toolkit/launcher_resources.h"
#include "ui/toolkit/resource_source.h"
#include "ui/toolkit/toolkit.h"
#include "ui/windows/windowed_front_end.h"

namespace {

namespace fs = std::filesystem;
using frontend::ButtonAction;

// Pumps Qt events in slices of up to 20 ms until done() holds, and returns false once more than
// timeout_ms has passed with it still false; done() is checked before the clock, so a condition
// that is already true returns true at once.
bool WaitFor(const std::function<bool()>& done, int timeout_ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

// Every task posted to thread 0 so far has run.
void Flush() {
  // The flag is shared rather than on the stack, because the posted task keeps its own copy: if
  // WaitFor gives up and Flush returns, the task can still run later without touching a dead
  // local.
  auto flushed = std::make_shared<bool>(false);
  base::PostTask(base::kUiThread, [flushed] { *flushed = true; });
  // A failed ASSERT here only returns from Flush; the calling test goes on, and gtest reports the
  // failure.
  ASSERT_TRUE(WaitFor([flushed] { return *flushed; }));
}

// A dialog can still be known to the toolkit after it closes, so only an open one counts; the
// tests read nullptr as "no box on screen".
ui::WindowImplBase* OpenDialog(const std::string& class_name) {
  ui::WindowImplBase* window = ui::Toolkit::Get().FindWindow(class_name);
  return window && window->IsOpen() ? window : nullptr;
}

// Layout runs first so that pos() holds real coordinates; then a full move, press and release
// lands on the control's centre, e.g. a rect at x 10 with width 80 is clicked at x 50.
void Click(ui::WindowImplBase& window, ui::Control* control) {
  ASSERT_NE(control, nullptr);
  window.Layout();
  const ui::Rect& r = control->pos();
  window.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
  window.MouseDown(r.x + r.width / 2, r.y + r.height / 2);
  window.MouseUp(r.x + r.width / 2, r.y + r.height / 2);
}

class WindowedFrontEndTest : public ::testing::Test {
 protected:
  // The folder is named after the process id and cleared first, so a leftover from an earlier run
  // does not leak into the model. The package and texts live in members because the toolkit is
  // started from references to them; they must outlive it until TearDown shuts it down.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("windowed_front_end_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    model_ = std::make_unique<model::LauncherModel>(root_.string());
    package_ = std::make_unique<resources::ResourcePackage>();
    package_->SetDiskFolder((fs::path(LAUNCHER_SOURCE_DIR) / "assets").string());
    texts_ = std::make_unique<resources::LanguageTexts>();
    ui::Toolkit::Get().Start(ui::MakePackageSource(*package_), "themes/default", "en",
                             ui::MakeLanguageTexts(*texts_, *package_));
    // Only the hooks the tests rely on are set; flow_now always reports the idle state
    // kEnterGameState with mode 1.
    ui::MainForm::Hooks hooks;
    // The worker is stood in for; the dialogs are the real ones.
    hooks.request_facts = [](std::function<void(const frontend::Facts&)>) {};
    hooks.flow_now = [] {
      frontend::FlowFacts idle;
      idle.stateId = model::kEnterGameState;
      idle.stateMode = 1;
      return idle;
    };
    // Each click is recorded in order with its enter_game flag and always reports kStarted, so the
    // tests see exactly what a dialog asked to start.
    hooks.click = [this](ButtonAction action, bool enter_game) {
      clicks_.emplace_back(action, enter_game);
      return frontend::ClickResult::kStarted;
    };
    // The end callback only counts its calls; the close test expects exactly one.
    front_end_ = std::make_unique<ui::WindowedFrontEnd>(
        *model_, [this] { ++loop_ends_; }, std::move(hooks));
    front_end_->Show();
  }

  // The front end goes first, then Flush runs any task it posted (such as a box's answer) while
  // the test's members still exist; only after that is the toolkit shut down and the folder
  // removed.
  void TearDown() override {
    front_end_.reset();
    Flush();
    ui::Toolkit::Get().Shutdown();
    fs::remove_all(root_);
  }

  // Not checked for null: every test relies on the main window that Show() created in SetUp.
  ui::MainForm& form() { return *front_end_->form(); }

  fs::path root_;
  std::unique_ptr<model::LauncherModel> model_;
  std::unique_ptr<resources::ResourcePackage> package_;
  std::unique_ptr<resources::LanguageTexts> texts_;
  std::unique_ptr<ui::WindowedFrontEnd> front_end_;
  std::vector<std::pair<ButtonAction, bool>> clicks_;
  int loop_ends_ = 0;
};

TEST_F(WindowedFrontEndTest, BoxesOpenOverTheMainWindowAndAnswerAfterTheyClose) {
  std::optional<bool> answer;
  model::MessageBoxRequest request;
  request.title_key = "STRING_NOTICE";
  request.content_key = "STRING_CLOSE_CONFIRM_FOR_DOWNLOAD";
  request.confirm_key = "STRING_CONFIRM";
  request.cancel_key = "STRING_CANCEL";
  request.on_result = [&answer](bool confirmed) { answer = confirmed; };
  front_end_->ShowMessageBox(request);
  auto* box = dynamic_cast<ui::MsgBox*>(OpenDialog("MsgBox"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->parent_window(), &form());
  EXPECT_EQ(box->Find<ui::Label>("content")->text(),
            "Exiting the Launcher will interrupt your download. Proceed?");
  Click(*box, box->Find<ui::Button>("btn_yes"));
  // The click has closed the box but the answer is posted, so the optional is still empty at this
  // point; WaitFor then lets the posted task run.
  EXPECT_FALSE(answer) << "posted, after the close";
  ASSERT_TRUE(WaitFor([&] { return answer.has_value(); }));
  EXPECT_TRUE(*answer);
  EXPECT_EQ(OpenDialog("MsgBox"), nullptr);

  std::optional<int> choice;
  model::OptionsBoxRequest options;
  options.prompt_key = "STRING_SHUT_OPTION_NOTICE";
  options.option_keys = {"STRING_SHUT_OPTION_TRAYICON", "STRING_SHUT_OPTION_EXIT"};
  // The test presses OK without changing the selection, so on_choice receives the initial index,
  // 1.
  options.initial_choice = 1;
  options.button_key = "STRING_CONFIRM";
  options.on_choice = [&choice](int index) { choice = index; };
  front_end_->ShowOptionsBox(options);
  auto* chooser = OpenDialog("OptionsBox");
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(chooser->parent_window(), &form());
  Click(*chooser, chooser->Find<ui::Button>("btn_ok"));
  ASSERT_TRUE(WaitFor([&] { return choice.has_value(); }));
  EXPECT_EQ(*choice, 1);
}

// The pre-download's version refusals carry a language key as their error text: the box shows
// its text, and the window's launcher reports it as readable English, as the console does.
TEST_F(WindowedFrontEndTest, ARefusalsLanguageKeyIsShownAndReportedAsItsText) {
  // A known language key becomes its English text; any other string, as checked next, comes back
  // unchanged.
  const std::string english = "The pre-download is not newer than the installed game.";
  EXPECT_EQ(model_->ReadableErrorText("STRING_ERROR_DLC_LAST"), english);
  EXPECT_EQ(model_->ReadableErrorText("PreDlc check failed:-3"), "PreDlc check failed:-3");
  model::MessageBoxRequest request;
  request.title_key = "STRING_ERROR_NOTICE";
  request.content_key = "STRING_ERROR_UPDATE";
  request.confirm_key = "STRING_CONFIRM";
  // The detail carries the raw key; the box's "detail" label must show the translated text, not
  // the key.
  request.detail = "STRING_ERROR_DLC_LAST";
  front_end_->ShowMessageBox(request);
  auto* box = dynamic_cast<ui::MsgBox*>(OpenDialog("MsgBox"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Find<ui::Label>("detail")->text(), english);
  Click(*box, box->Find<ui::Button>("btn_yes"));
  // Closing is driven by events, so the test waits for the box to disappear instead of checking at
  // once.
  ASSERT_TRUE(WaitFor([] { return OpenDialog("MsgBox") == nullptr; }));
}

TEST_F(WindowedFrontEndTest, ClosingTheLauncherAnswersOpenBoxesAndLaterOnesFalse) {
  std::vector<bool> answers;
  model::MessageBoxRequest request;
  request.title_key = "STRING_NOTICE";
  request.content_key = "STRING_CLOSE_CONFIRM_FOR_DOWNLOAD";
  request.confirm_key = "STRING_CONFIRM";
  request.on_result = [&answers](bool confirmed) { answers.push_back(confirmed); };
  front_end_->ShowMessageBox(request);
  ASSERT_NE(OpenDialog("MsgBox"), nullptr);
  // This options request is not shown before the close; it is only used after it.
  bool chosen = false;
  model::OptionsBoxRequest options;
  options.option_keys = {"STRING_SHUT_OPTION_TRAYICON"};
  options.on_choice = [&chosen](int) { chosen = true; };

  front_end_->Close(0);
  // Checked before any waiting: Close calls the end callback during the call itself, while the
  // open box's false answer arrives later by a posted task.
  EXPECT_EQ(loop_ends_, 1);
  ASSERT_TRUE(WaitFor([&] { return answers.size() == 1; }));
  EXPECT_FALSE(answers[0]);
  // Asked after the close: nothing opens, the answer is false all the same.
  front_end_->ShowMessageBox(request);
  front_end_->ShowOptionsBox(options);
  EXPECT_EQ(OpenDialog("MsgBox"), nullptr);
  EXPECT_EQ(OpenDialog("OptionsBox"), nullptr);
  ASSERT_TRUE(WaitFor([&] { return answers.size() == 2; }));
  EXPECT_FALSE(answers[1]);
  // Any posted on_choice would have run by now, so a false here means none was posted.
  Flush();
  EXPECT_FALSE(chosen) << "a choice nobody made is never reported";
}

TEST_F(WindowedFrontEndTest, TheInstallPageAsksForTheFolderInTheInstallPathDialog) {
  frontend::ButtonFacts nothing;
  nothing.stateId = model::kEnterGameState;
  nothing.stateMode = 1;
  frontend::Facts facts;
  facts.serial = 1;
  facts.button = nothing;
  // Button facts for the idle state, applied with serial 1, make the window show asset page 1, the
  // install page.
  form().ApplyFacts(facts);
  ASSERT_EQ(form().asset_page_shown(), 1);
  // The setting as the launcher's start leaves it on a first start.
  model_->SetGameFolder(model_->DefaultGameFolder());
  auto* set_path = dynamic_cast<ui::Button*>(form().asset_page(1)->FindByName("btn_set_path"));

  // Closed: nothing is installed.
  Click(form(), set_path);
  auto* dialog = OpenDialog("SetupPathForm");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->parent_window(), &form());
  EXPECT_EQ(dialog->Find<ui::Label>("text_set_path")->text(), model_->GameFolder());
  Click(*dialog, dialog->Find<ui::Button>("btn_close"));
  // Flush gives a posted click the chance to arrive before the test checks that none did.
  Flush();
  EXPECT_TRUE(clicks_.empty());

  // Confirmed: the install starts, without entering the game.
  auto free = platform::FreeDiskSpace(root_.string());
  // FreeDiskSpace may return nothing; then, or below kInstallNeedBytes, the test stops here, since
  // the dialog would refuse to confirm.
  if (!free || *free < frontend::kInstallNeedBytes)
    GTEST_SKIP() << "the temporary folder has less than 4 GiB free; the dialog would refuse";
  Click(form(), set_path);
  dialog = OpenDialog("SetupPathForm");
  ASSERT_NE(dialog, nullptr);
  Click(*dialog, dialog->Find<ui::Button>("btn_ok"));
  ASSERT_TRUE(WaitFor([&] { return !clicks_.empty(); }));
  // One install click, with enter_game false.
  EXPECT_EQ(clicks_, (std::vector<std::pair<ButtonAction, bool>>{{ButtonAction::kInstall, false}}));
}

TEST_F(WindowedFrontEndTest, ThePreDownloadButtonOffersItInThePreDownloadDialog) {
  // 5ULL << 20 is 5,242,880 bytes, which the dialog shows as " 5.00M", leading space included.
  model_->preDownload().SetTotalSize(5ULL << 20);
  front_end_->OnEvent(model::event::PreDownload{model::PreDownloadNotice::kAvailable});
  auto* button = dynamic_cast<ui::Button*>(form().predlc_page(1)->FindByName("btn_download_ctrl"));

  Click(form(), button);
  auto* offer = OpenDialog(ui::PreDlcForm::kClassName);
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(offer->parent_window(), &form());
  EXPECT_EQ(offer->Find<ui::Label>("text_size_value")->text(), " 5.00M");
  Click(*offer, offer->Find<ui::Button>("btn_cancel"));
  // As with the install dialog, Flush lets a start posted by cancel arrive before the test checks
  // that nothing was requested.
  Flush();
  EXPECT_FALSE(model_->preDownload().requested()) << "cancel starts nothing";

  Click(form(), button);
  offer = OpenDialog(ui::PreDlcForm::kClassName);
  ASSERT_NE(offer, nullptr);
  Click(*offer, offer->Find<ui::Button>("btn_confirm"));
  ASSERT_TRUE(WaitFor([&] { return model_->preDownload().requested(); }));
  // After the confirm the page's button is disabled.
  EXPECT_FALSE(button->IsEnabled()) << "the button waits for the pre-download's notice";
}

}  // namespace

// No before_app step: the runner only sets the platform, creates the application and registers
// thread 0.
int main(int argc, char** argv) {
  return ui::testing::RunTestsOnQtLoop(argc, argv);
}
