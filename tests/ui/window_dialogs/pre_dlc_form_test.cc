// The pre-download offer and the pre-download card: their texts, every way of answering the
// offer, the mirrored rows in Arabic, where the card goes, and neither without a main window.
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "base/framework_thread.h"
#include "dialog_test_support.h"
#include "frontend/questions.h"
#include "frontend/units.h"
#include "ui/dialogs/pre_dlc_form.h"
#include "ui/dialogs/pre_dlc_popup_form.h"
#include "ui/toolkit/controls.h"
#include "ui/toolkit/toolkit.h"

namespace ui {
namespace {

using testing::DialogAct;
using testing::DialogTest;
using testing::WaitFor;

// Each test opens the offer through Open, whose callback records how many answers arrived, the
// last one, whether it ran on the UI thread and whether a PreDlcForm could still be found while it
// ran; the tests then read these fields.
class PreDlcFormTest : public DialogTest {
 protected:
  // Returns whatever PreDlcForm::Show returns, null included, so a test can check both a refused
  // and an opened dialog.
  PreDlcForm* Open(frontend::PreDownloadOffer offer) {
    return PreDlcForm::Show(owner_.get(), offer, [this](bool confirmed) {
      ++answers_;
      answer_ = confirmed;
      // Both are captured at the moment of the answer: the closing test expects the callback on
      // the UI thread with the dialog already gone.
      answered_on_ui_ = base::IsCurrentThread(base::kUiThread);
      open_when_answered_ = OpenDialog(PreDlcForm::kClassName) != nullptr;
    });
  }
  // A free value of std::nullopt means the free space is unknown; the first test expects that to
  // leave the space value empty.
  static frontend::PreDownloadOffer Offer(uint64_t size, std::optional<uint64_t> free) {
    frontend::PreDownloadOffer offer;
    offer.sizeBytes = size;
    offer.freeBytes = free;
    return offer;
  }

  int answers_ = 0;
  std::optional<bool> answer_;
  bool answered_on_ui_ = false;
  // Starts true, and the closing test sets it true again for each case, so its EXPECT_FALSE passes
  // only when the callback ran and found no dialog.
  bool open_when_answered_ = true;
};

TEST_F(PreDlcFormTest, ShowsTheOfferWithItsSizeAndTheFreeSpace) {
  Start("en");
  // 3ULL << 30 is 3 GiB and 5ULL << 20 is 5 MiB; the labels are expected to read " 3.00G" and "
  // 5.00M", each with its leading space.
  PreDlcForm* form = Open(Offer(3ULL << 30, 5ULL << 20));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->parent_window(), owner_.get());
  EXPECT_EQ(form->Find<Label>("text_title")->text(), "PRE-DOWNLOAD");
  EXPECT_EQ(form->Find<Label>("text_size_title")->text(), "Download size:");
  EXPECT_EQ(form->Find<Label>("text_size_value")->text(), " 3.00G");
  EXPECT_EQ(form->Find<Label>("text_space_title")->text(), "Available disk space:");
  EXPECT_EQ(form->Find<Label>("text_space_value")->text(), " 5.00M");
  EXPECT_EQ(form->Find<Button>("btn_confirm")->text(), "CONFIRM");
  EXPECT_EQ(form->Find<Button>("btn_cancel")->text(), "CANCEL");
  // Focus starts on confirm, which matches the closing table, where Enter answers true.
  EXPECT_EQ(form->focused_control(), form->Find<Button>("btn_confirm"));
  // The first dialog is answered before the second is opened with the same fixture callback.
  form->Answer(false);

  // The system cannot tell the free space: its value stays empty.
  form = Open(Offer(1024, std::nullopt));
  ASSERT_NE(form, nullptr);
  // 1024 bytes is expected as " 1.00KB", in the same leading-space format as the figures above.
  EXPECT_EQ(form->Find<Label>("text_size_value")->text(), " 1.00KB");
  EXPECT_EQ(form->Find<Label>("text_space_value")->text(), "");
  form->Answer(false);
}

TEST_F(PreDlcFormTest, EveryWayOfClosingAnswersOnceAfterTheClose) {
  struct Case {
    const char* name;
    DialogAct act;
    bool expected;
  };
  // Only the confirm button and Enter answer true; every other way of closing answers false.
  const std::array<Case, 6> cases{{
      {"confirm button", {DialogAct::kClick, "btn_confirm"}, true},
      {"cancel button", {DialogAct::kClick, "btn_cancel"}, false},
      {"close button", {DialogAct::kClick, "btn_close"}, false},
      {"Enter", {DialogAct::kReturn}, true},
      {"Escape", {DialogAct::kEscape}, false},
      {"system close", {DialogAct::kSysClose}, false},
  }};
  Start("en");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture fields are reset for each case so that each case counts only its own answer.
    answers_ = 0;
    answer_.reset();
    open_when_answered_ = true;
    PreDlcForm* form = Open(Offer(1 << 20, 1 << 30));
    ASSERT_NE(form, nullptr);
    Perform(*form, c.act);
    // Checked right after Perform returns: an answer counted here would mean the callback ran
    // inside the act itself.
    EXPECT_EQ(answers_, 0) << "the answer is posted, never run inside the click";
    ASSERT_TRUE(WaitFor([this] { return answers_ > 0; }));
    EXPECT_EQ(answer_, c.expected);
    EXPECT_TRUE(answered_on_ui_);
    // By the time the callback runs, the dialog can no longer be found.
    EXPECT_FALSE(open_when_answered_);
    // Nothing more arrives later.
    auto flushed = std::make_shared<bool>(false);
    base::PostTask(base::kUiThread, [flushed] { *flushed = true; });
    ASSERT_TRUE(WaitFor([flushed] { return *flushed; }));
    EXPECT_EQ(answers_, 1);
  }
}

TEST_F(PreDlcFormTest, ArabicPutsEachValueLeftOfItsTitleAgainstTheRightEdge) {
  struct Case {
    const char* code;
    bool value_first;
  };
  // English keeps each title first; Arabic mirrors each row so the value sits left of its title.
  for (const Case c : {Case{"en", false}, Case{"ar", true}}) {
    SCOPED_TRACE(c.code);
    Start(c.code);
    PreDlcForm* form = Open(Offer(2ULL << 30, 7ULL << 30));
    ASSERT_NE(form, nullptr);
    // Layout runs first so that the pos() rects read below are laid out for this language.
    form->Layout();
    for (auto [row, title, value] :
         {std::array<const char*, 3>{"size_box", "text_size_title", "text_size_value"},
          std::array<const char*, 3>{"space_box", "text_space_title", "text_space_value"}}) {
      SCOPED_TRACE(row);
      const Rect& r = form->Find<HBox>(row)->pos();
      const Rect& t = form->Find<Label>(title)->pos();
      const Rect& v = form->Find<Label>(value)->pos();
      // v.x < t.x holds only for the mirrored rows.
      EXPECT_EQ(v.x < t.x, c.value_first);
      if (c.value_first) {
        EXPECT_EQ(t.right(), r.right()) << "the row is aligned right";
      } else {
        EXPECT_EQ(t.x, r.x);
      }
    }
    form->Answer(false);
    // Torn down inside the loop, so the next language's Start runs after this language's windows
    // are gone.
    TearDown();
  }
}

TEST_F(PreDlcFormTest, NothingOpensWithoutAnOpenMainWindow) {
  Start("en");
  // The owner is closed before anything is shown, so both the offer and the card must refuse and
  // return null.
  owner_->Close();
  EXPECT_EQ(Open(Offer(1, 1)), nullptr);
  EXPECT_EQ(PreDlcPopupForm::Show(owner_.get(), Rect{0, 600, 100, 100}, {}), nullptr);
  // Flushing the UI queue first means a posted answer would have arrived before answers_ is read.
  auto flushed = std::make_shared<bool>(false);
  base::PostTask(base::kUiThread, [flushed] { *flushed = true; });
  ASSERT_TRUE(WaitFor([flushed] { return *flushed; }));
  EXPECT_EQ(answers_, 0) << "a dialog that never opened never answers";
}

// ---- The card -------------------------------------------------------------------------------

TEST(PreDlcPopupPlace, RightEdgeAndBottomFiveInsideNeverOffTheScreen) {
  struct Case {
    const char* name;
    Rect owner;
    Rect panel;
    Rect expected;
  };
  // The card is 318 by 212. In the first case the owner's right edge is 100 + 1340 = 1440, so x =
  // 1440 - 318 - 5 = 1117, and with the panel top at 620, y = 620 - 212 - 5 = 403. In the second
  // case 100 - 212 - 5 is negative, so y becomes 0. In the third case 100 - 318 - 5 = -223, so x
  // becomes 0 even though the owner starts at -200.
  const SizeValue size{318, 212};
  const std::array<Case, 3> cases{{
      {"inside the window", {100, 50, 1340, 750}, {600, 620, 400, 100}, {1117, 403, 318, 212}},
      {"panel near the top", {0, 0, 1340, 750}, {600, 100, 400, 100}, {1017, 0, 318, 212}},
      {"window narrower than the card",
       {-200, 0, 300, 750},
       {0, 620, 100, 100},
       {0, 403, 318, 212}},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(PreDlcPopupForm::Place(c.owner, c.panel, size), c.expected) << c.name;
  }
}

TEST_F(PreDlcFormTest, TheCardShowsItsTextsAboveThePanelAndTakesUpdates) {
  Start("en");
  // Only the main window can own the card.
  testing::TestWindow other("msgbox", "skin.xml", "Other");
  other.SetDeleteOnClose(false);
  other.Create(nullptr, "");
  EXPECT_EQ(PreDlcPopupForm::Show(&other, Rect{0, 600, 100, 100}, {}), nullptr);
  other.Close();

  const Rect owner = owner_->ScreenRect();
  // The panel lies inside the owner's screen rect, so Place has room on both axes.
  const Rect panel{owner.x + 700, owner.y + 600, 400, 120};
  PreDlcPopupForm* card =
      PreDlcPopupForm::Show(owner_.get(), panel, {"( 1.00M/ 4.00M)", "00:01:01", " 2.00KB/S"});
  ASSERT_NE(card, nullptr);
  // FindWindow by class name finds the card while it is open; after the owner closes, it finds
  // nothing.
  EXPECT_EQ(Toolkit::Get().FindWindow(PreDlcPopupForm::kClassName), card);
  EXPECT_EQ(card->parent_window(), owner_.get());
  // The card's position is whatever Place computes from the owner, the panel and the skin's own
  // size, not a fixed 318 by 212.
  EXPECT_EQ(card->ScreenRect(), PreDlcPopupForm::Place(owner, panel, card->skin_size()));
  EXPECT_EQ(card->Find<Label>("text_dlc_size")->text(), "( 1.00M/ 4.00M)");
  EXPECT_EQ(card->Find<Label>("text_dlc_time")->text(), "00:01:01");
  EXPECT_EQ(card->Find<Label>("text_dlc_speed")->text(), " 2.00KB/S");
  // SetTexts changes the labels of the card already shown, without reopening it.
  card->SetTexts({"( 2.00M/ 4.00M)", "00:00:30", " 4.00KB/S"});
  EXPECT_EQ(card->Find<Label>("text_dlc_size")->text(), "( 2.00M/ 4.00M)");
  EXPECT_EQ(card->Find<Label>("text_dlc_speed")->text(), " 4.00KB/S");
  // The card goes with its owner.
  owner_->Close();
  EXPECT_EQ(Toolkit::Get().FindWindow(PreDlcPopupForm::kClassName), nullptr);
}

}  // namespace
}  // namespace ui
