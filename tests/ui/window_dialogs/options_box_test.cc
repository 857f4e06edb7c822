// The choice box: one radio per option in one group, the start index selected, confirm hands
// over the selection, every other way of closing chooses nothing.
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "dialog_test_support.h"
#include "ui/dialogs/options_box.h"
#include "ui/toolkit/box.h"
#include "ui/toolkit/controls.h"
#include "ui/toolkit/toolkit.h"

namespace ui {
namespace {

using testing::DialogAct;
using testing::DialogTest;
using testing::WaitFor;

// Opens a two-option choice box in radio group "shut" over owner_, and records how many choices
// arrived and the last index.
class OptionsBoxTest : public DialogTest {
 protected:
  OptionsBox* Open(int initial) {
    model::OptionsBoxRequest request;
    request.prompt_key = "STRING_SHUT_OPTION_NOTICE";
    request.option_keys = {"STRING_SHUT_OPTION_TRAYICON", "STRING_SHUT_OPTION_EXIT"};
    request.group_name = "shut";
    // The index selected when the box opens.
    request.initial_choice = initial;
    request.button_key = "STRING_CONFIRM";
    // The cases expect this only for a confirm; every other close leaves it uncalled.
    request.on_choice = [this](int choice) {
      ++choices_;
      choice_ = choice;
    };
    return OptionsBox::Show(owner_.get(), std::move(request));
  }
  int choices_ = 0;
  std::optional<int> choice_;
};

TEST_F(OptionsBoxTest, OneRadioPerOptionInOneGroupWithTheStartSelected) {
  Start("en");
  OptionsBox* box = Open(1);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Find<Label>("content")->text(), Toolkit::Get().Text("STRING_SHUT_OPTION_NOTICE"));
  auto* list = box->Find<Box>("option_vlist");
  ASSERT_NE(list, nullptr);
  // One item per option key: two keys, two radios.
  ASSERT_EQ(list->count(), 2);
  for (int i = 0; i < 2; ++i) {
    auto* radio = dynamic_cast<Option*>(list->ItemAt(i));
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->group(), "shut");
    EXPECT_EQ(radio->class_names(), "btn_radio");
    EXPECT_FALSE(radio->text().empty());
  }
  // initial_choice 1 selects the second radio.
  EXPECT_EQ(box->SelectedIndex(), 1);
  // Selecting one unselects the other.
  ASSERT_TRUE(Click(*box, "option_0"));
  EXPECT_EQ(box->SelectedIndex(), 0);
  EXPECT_FALSE(dynamic_cast<Option*>(list->ItemAt(1))->IsSelected());
  // The box is closed before teardown.
  box->Close(0);
}

TEST_F(OptionsBoxTest, ConfirmHandsOverTheSelectionAndEveryOtherCloseChoosesNothing) {
  struct Case {
    const char* name;
    int initial;
    const char* click_first;  // a radio clicked before the act; null for none
    DialogAct act;
    std::optional<int> expected;
  };
  const std::array<Case, 7> cases{{
      {"ok with the start choice", 1, nullptr, {DialogAct::kClick, "btn_ok"}, 1},
      {"ok after choosing another", 1, "option_0", {DialogAct::kClick, "btn_ok"}, 0},
      {"return", 0, "option_1", {DialogAct::kReturn}, 1},
      {"close button", 0, "option_1", {DialogAct::kClick, "btn_close"}, std::nullopt},
      {"escape", 0, nullptr, {DialogAct::kEscape}, std::nullopt},
      {"system close", 0, nullptr, {DialogAct::kSysClose}, std::nullopt},
      {"owner closes", 0, nullptr, {DialogAct::kOwnerCloses}, std::nullopt},
  }};
  // Each case runs on a fresh owner and ends with TearDown, which drains the posted tasks.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start("en");
    choices_ = 0;
    choice_.reset();
    OptionsBox* box = Open(c.initial);
    ASSERT_NE(box, nullptr);
    // A radio clicked first shows that confirm hands over the changed selection: start 1, click
    // option_0, then ok gives 0.
    if (c.click_first) {
      ASSERT_TRUE(Click(*box, c.click_first));
    }
    Perform(*box, c.act);
    EXPECT_EQ(OpenDialog("OptionsBox"), nullptr);
    // The choice is posted, so none has arrived right after closing, even for a confirm.
    EXPECT_EQ(choices_, 0);
    if (c.expected) {
      ASSERT_TRUE(WaitFor([this] { return choices_ > 0; }));
      EXPECT_EQ(choice_, c.expected);
    }
    TearDown();
    // After the drain, a confirming case has exactly one choice and every other case none, so a
    // nullopt case proves no choice was ever posted.
    EXPECT_EQ(choices_, c.expected ? 1 : 0);
  }
}

TEST_F(OptionsBoxTest, WithoutAnOwnerNothingOpens) {
  Start("en");
  owner_->Close();
  // Without an open owner, Show returns null and no box of the class is open.
  EXPECT_EQ(Open(0), nullptr);
  EXPECT_EQ(OpenDialog("OptionsBox"), nullptr);
}

}  // namespace
}  // namespace ui
