// The message box: texts by key and plain, one or two buttons and the focus, every way of
// answering, exchanged looks, the answer on the thread that asked, and no hang once the owner
// is gone.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <optional>
#include <thread>

#include "base/framework_thread.h"
#include "dialog_test_support.h"
#include "ui/dialogs/msg_box.h"
#include "ui/toolkit/controls.h"
#include "ui/toolkit/host_widget.h"
#include "ui/toolkit/toolkit.h"

namespace ui {
namespace {

using testing::DialogAct;
using testing::DialogTest;
using testing::WaitFor;

// Opens a message box over owner_ and records every answer: how many arrived, the last value, and
// whether it ran on the UI thread. Together these let tests prove an answer comes once and only
// after the box closed.
class MsgBoxTest : public DialogTest {
 protected:
  // Opens a box with these buttons and records its answer.
  MsgBox* Open(std::string cancel, std::string confirm, bool exchange = false) {
    model::MessageBoxRequest request;
    request.title_key = "STRING_ERROR_NOTICE";
    request.content_key = "STRING_ERROR_NEED_DISKSPACE";
    // Every "%ls" in the content text is replaced by " 4.00G", the leading space included.
    request.content_replacements = {{"%ls", " 4.00G"}};
    // An empty cancel key gives a box whose btn_no is hidden, as the one-button cases below
    // expect.
    request.cancel_key = std::move(cancel);
    request.confirm_key = std::move(confirm);
    request.exchange_looks = exchange;
    // Counting and recording the thread here lets tests check that the answer arrives once, and on
    // the UI thread.
    request.on_result = [this](bool confirmed) {
      ++answers_;
      answer_ = confirmed;
      answered_on_ui_ = base::IsCurrentThread(base::kUiThread);
    };
    return MsgBox::Show(owner_.get(), std::move(request));
  }

  int answers_ = 0;
  std::optional<bool> answer_;
  bool answered_on_ui_ = false;
};

TEST_F(MsgBoxTest, ShowsTextsByKeyWithReplacementsAndHidesAnEmptyDetail) {
  Start("en");
  MsgBox* box = Open("STRING_CANCEL", "STRING_CONFIRM");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Find<Label>("title")->text(), "NOTICE");
  EXPECT_EQ(box->Find<Label>("content")->text(), "Not enough disk space.  4.00G needed.");
  // The request sets no detail, so the detail label is hidden.
  EXPECT_FALSE(box->Find<Label>("detail")->IsVisible());
  EXPECT_EQ(box->Find<Button>("btn_yes")->text(), "CONFIRM");
  EXPECT_EQ(box->Find<Button>("btn_no")->text(), "CANCEL");
  EXPECT_EQ(box->parent_window(), owner_.get());
  // The language changes while the box is open: the rebuilt box shows the new texts.
  ASSERT_TRUE(Toolkit::Get().ReloadLanguage("de"));
  EXPECT_EQ(box->Find<Label>("content")->text(),
            model::ApplyTextReplacements(Toolkit::Get().Text("STRING_ERROR_NEED_DISKSPACE"),
                                         {{"%ls", " 4.00G"}}));
  EXPECT_NE(box->Find<Label>("content")->text(), "Not enough disk space.  4.00G needed.");
  // Answering ends the box before teardown.
  box->Answer(true);
}

TEST_F(MsgBoxTest, PlainTextsAndTheDetailShowAsGiven) {
  Start("en");
  // With the second member of each pair false, the texts come out as written instead of being
  // looked up.
  MsgBox::Setup setup;
  setup.title = {"Plain title", false};
  setup.content = {"Fifty {n} files", false};
  // Replacements apply to plain text too: "Fifty {n} files" becomes "Fifty 5 files".
  setup.content_replacements = {{"{n}", "5"}};
  setup.detail = {"error 7: no route", false};
  setup.confirm = "Go";
  setup.buttons_are_keys = false;
  MsgBox* box = MsgBox::Show(owner_.get(), setup, nullptr);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Find<Label>("title")->text(), "Plain title");
  EXPECT_EQ(box->Find<Label>("content")->text(), "Fifty 5 files");
  EXPECT_TRUE(box->Find<Label>("detail")->IsVisible());
  EXPECT_EQ(box->Find<Label>("detail")->text(), "error 7: no route");
  EXPECT_EQ(box->Find<Button>("btn_yes")->text(), "Go");
  box->Answer(true);
}

TEST_F(MsgBoxTest, EveryWayOfAnsweringGivesItsResultOnceAfterTheBoxClosed) {
  struct Case {
    const char* name;
    const char* cancel;
    DialogAct act;
    bool expected;
    bool no_shown;
    const char* focused;
  };
  const std::array<Case, 9> cases{{
      {"confirm", "STRING_CANCEL", {DialogAct::kClick, "btn_yes"}, true, true, "btn_yes"},
      {"cancel", "STRING_CANCEL", {DialogAct::kClick, "btn_no"}, false, true, "btn_yes"},
      {"close button", "STRING_CANCEL", {DialogAct::kClick, "btn_close"}, false, true, "btn_yes"},
      {"escape", "STRING_CANCEL", {DialogAct::kEscape}, false, true, "btn_yes"},
      {"system close", "STRING_CANCEL", {DialogAct::kSysClose}, false, true, "btn_yes"},
      {"return on the focused confirm",
       "STRING_CANCEL",
       {DialogAct::kReturn},
       true,
       true,
       "btn_yes"},
      {"one button: confirm", "", {DialogAct::kClick, "btn_yes"}, true, false, "btn_yes"},
      {"one button: escape", "", {DialogAct::kEscape}, false, false, "btn_yes"},
      {"owner closes", "STRING_CANCEL", {DialogAct::kOwnerCloses}, false, true, "btn_yes"},
  }};
  // Each case starts a fresh owner, resets the counters, and ends with TearDown, so the next Start
  // begins from a shut-down toolkit.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start("en");
    answers_ = 0;
    answer_.reset();
    MsgBox* box = Open(c.cancel, "STRING_CONFIRM");
    ASSERT_NE(box, nullptr);
    box->Layout();
    EXPECT_TRUE(box->Find<Button>("btn_yes")->IsVisible());
    // btn_no shows only when a cancel key was given; the one-button cases pass an empty key and
    // expect it hidden.
    EXPECT_EQ(box->Find<Button>("btn_no")->IsVisible(), c.no_shown);
    ASSERT_NE(box->focused_control(), nullptr);
    // Focus starts on confirm in every case, which is why Return answers true.
    EXPECT_EQ(box->focused_control()->name(), c.focused);
    // The owner is disabled while the box is open.
    EXPECT_FALSE(owner_->host()->isEnabled());
    Perform(*box, c.act);
    // Posted: nothing has run while the box was closing.
    EXPECT_EQ(answers_, 0);
    EXPECT_EQ(OpenDialog("MsgBox"), nullptr);
    ASSERT_TRUE(WaitFor([this] { return answers_ > 0; }));
    EXPECT_EQ(answer_, c.expected);
    EXPECT_TRUE(answered_on_ui_);
    // When the owner itself closed, its enabled state is not checked.
    if (c.act.kind != DialogAct::kOwnerCloses) {
      EXPECT_TRUE(owner_->host()->isEnabled());
    }
    // TearDown drains the posted tasks, so a count still at 1 afterwards shows that no second
    // answer was queued.
    TearDown();
    EXPECT_EQ(answers_, 1);
  }
}

TEST_F(MsgBoxTest, ExchangedLooksSwapEveryStateImageAndTextColour) {
  Start("en");
  MsgBox* plain = Open("STRING_CANCEL", "STRING_CONFIRM", false);
  ASSERT_NE(plain, nullptr);
  std::array<std::string, 4> yes_images, no_images, yes_colours, no_colours;
  const std::array<ControlState, 4> states{ControlState::kNormal, ControlState::kHot,
                                           ControlState::kPushed, ControlState::kDisabled};
  // Records the four state images and text colours of both buttons of the plain box.
  for (size_t i = 0; i < states.size(); ++i) {
    yes_images[i] = plain->Find<Button>("btn_yes")->state_image(states[i]);
    no_images[i] = plain->Find<Button>("btn_no")->state_image(states[i]);
    yes_colours[i] = plain->Find<Button>("btn_yes")->state_text_color(states[i]);
    no_colours[i] = plain->Find<Button>("btn_no")->state_text_color(states[i]);
  }
  plain->Answer(false);
  MsgBox* swapped = Open("STRING_CANCEL", "STRING_CONFIRM", true);
  ASSERT_NE(swapped, nullptr);
  for (size_t i = 0; i < states.size(); ++i) {
    SCOPED_TRACE(i);
    // The swap is only visible if the two buttons differ in each state.
    EXPECT_NE(yes_images[i], no_images[i]);
    EXPECT_EQ(swapped->Find<Button>("btn_yes")->state_image(states[i]), no_images[i]);
    EXPECT_EQ(swapped->Find<Button>("btn_no")->state_image(states[i]), yes_images[i]);
    EXPECT_EQ(swapped->Find<Button>("btn_yes")->state_text_color(states[i]), no_colours[i]);
    EXPECT_EQ(swapped->Find<Button>("btn_no")->state_text_color(states[i]), yes_colours[i]);
  }
  // A language reload rebuilds the box from its skin and exchanges again, once.
  ASSERT_TRUE(Toolkit::Get().ReloadLanguage("ja"));
  // After the reload, btn_no still carries the confirm look. The rebuilt box is exchanged exactly
  // once, not left plain and not swapped back.
  EXPECT_EQ(swapped->Find<Button>("btn_no")->state_image(ControlState::kNormal), yes_images[0]);
  swapped->Answer(false);
}

TEST_F(MsgBoxTest, WithoutAnOpenOwnerNothingOpensAndTheAnswerIsFalse) {
  Start("en");
  owner_->Close();
  // With the owner closed, Show returns null and still answers false through the callback.
  EXPECT_EQ(Open("STRING_CANCEL", "STRING_CONFIRM"), nullptr);
  EXPECT_EQ(OpenDialog("MsgBox"), nullptr);
  ASSERT_TRUE(WaitFor([this] { return answers_ > 0; }));
  EXPECT_EQ(answer_, false);
}

TEST_F(MsgBoxTest, AnOwnerDeletedUnderTheBoxClosesItWithFalse) {
  Start("en");
  ASSERT_NE(Open("STRING_CANCEL", "STRING_CONFIRM"), nullptr);
  // Deleting the owner while the box is open closes the box and answers false.
  owner_.reset();
  EXPECT_EQ(OpenDialog("MsgBox"), nullptr);
  ASSERT_TRUE(WaitFor([this] { return answers_ > 0; }));
  EXPECT_EQ(answer_, false);
}

// A box asked for on the worker: it opens on thread 0 over the main window, and the answer runs
// on the worker. Then the same once the main window is gone: false, on the worker, at once.
TEST_F(MsgBoxTest, ShowMessageBoxFromTheWorkerAnswersOnTheWorker) {
  Start("en");
  testing::WorkerThread worker;
  ASSERT_TRUE(worker.Start());
  // Atomics, because the answer is written on the worker and read on the UI thread.
  struct Answer {
    std::atomic<int> count{0};
    std::atomic<bool> value{false};
    std::atomic<bool> on_worker{false};
  };
  // The box goes over the window the asker names; thread 0 looks at it when the box opens.
  auto ask = [this](std::shared_ptr<Answer> answer) {
    base::PostTask(base::kWorkerThread, [this, answer] {
      model::MessageBoxRequest request;
      request.title_key = "STRING_NOTICE";
      request.content_key = "STRING_CLOSE_CONFIRM_FOR_DOWNLOAD";
      request.cancel_key = "STRING_CANCEL";
      request.confirm_key = "STRING_CONFIRM";
      request.on_result = [answer](bool confirmed) {
        answer->value = confirmed;
        answer->on_worker = base::IsCurrentThread(base::kWorkerThread);
        ++answer->count;
      };
      ShowMessageBox([this] { return owner_.get(); }, std::move(request));
    });
  };
  auto first = std::make_shared<Answer>();
  ask(first);
  ASSERT_TRUE(WaitFor([] { return OpenDialog("MsgBox") != nullptr; }));
  // The window of class "MsgBox" is taken to be a MsgBox.
  auto* box = static_cast<MsgBox*>(OpenDialog("MsgBox"));
  EXPECT_EQ(box->parent_window(), owner_.get());
  EXPECT_EQ(box->Find<Label>("content")->text(),
            Toolkit::Get().Text("STRING_CLOSE_CONFIRM_FOR_DOWNLOAD"));
  ASSERT_TRUE(Click(*box, "btn_yes"));
  ASSERT_TRUE(WaitFor([&] { return first->count > 0; }));
  EXPECT_TRUE(first->value);
  EXPECT_TRUE(first->on_worker);

  owner_->Close();
  auto second = std::make_shared<Answer>();
  // value starts true, so false afterwards proves that the callback wrote it.
  second->value = true;
  ask(second);
  ASSERT_TRUE(WaitFor([&] { return second->count > 0; }));
  EXPECT_FALSE(second->value);
  EXPECT_TRUE(second->on_worker);
  EXPECT_EQ(OpenDialog("MsgBox"), nullptr);
  // Once the worker is joined, no further answer can run on it, so counts of 1 are final.
  worker.StopAndJoin();
  EXPECT_EQ(first->count, 1);
  EXPECT_EQ(second->count, 1);
}

}  // namespace
}  // namespace ui
