/*
 * Implements the shared dialog fixture. Start brings up the shipped theme and shows the owner
 * window. Tests open dialogs over it and end them through Perform or Click. TearDown closes the
 * owner, drains the pending UI tasks and shuts the toolkit down, so each test, or each case that
 * calls TearDown and Start in a loop, begins from nothing.
 */
#include "dialog_test_support.h"

#include <memory>

#include "ui/toolkit/toolkit.h"

namespace ui::testing {

void DialogTest::SetUp() {}

void DialogTest::TearDown() {
  // owner_ can already be null because a test may reset it, so it is closed only when present.
  if (owner_) owner_->Close();
  owner_.reset();
  // Let the posted deletions and answers of closed dialogs run before the next test: a task
  // posted now runs after them.
  auto flushed = std::make_shared<bool>(false);
  // The flag is shared, not captured by reference, so the task and the wait each hold their own
  // copy of the pointer.
  base::PostTask(base::kUiThread, [flushed] { *flushed = true; });
  EXPECT_TRUE(WaitFor([flushed] { return *flushed; }));
  // Shutdown comes after the flush, so the queued deletions and answers run while the toolkit is
  // still up.
  Toolkit::Get().Shutdown();
}

void DialogTest::Start(const std::string& code) {
  StartShippedTheme(code);
  owner_ = OpenWindow("main", "skin.xml", "Launcher");
  owner_->ShowWindow(true);
}

bool DialogTest::Click(WindowImplBase& window, const std::string& name) {
  // Layout first, so that pos() holds the current geometry of a freshly built or rebuilt window.
  window.Layout();
  Control* control = window.FindControl(name);
  // A hidden control counts as unclickable; in the one-button box, for example, btn_no is present
  // but not shown.
  if (!control || !control->IsShown()) return false;
  // Integer centre: a control at x 10 with width 81 is clicked at x 50.
  int x = control->pos().x + control->pos().width / 2;
  int y = control->pos().y + control->pos().height / 2;
  window.MouseMove(x, y);
  window.MouseDown(x, y);
  window.MouseUp(x, y);
  return true;
}

WindowImplBase* DialogTest::OpenDialog(const std::string& class_name) {
  WindowImplBase* window = Toolkit::Get().FindWindow(class_name);
  // A window found by class that is no longer open counts as none, so callers can tell whether a
  // dialog is still up.
  return window && window->IsOpen() ? window : nullptr;
}

void DialogTest::Perform(WindowImplBase& dialog, const DialogAct& act) {
  switch (act.kind) {
    case DialogAct::kClick:
      EXPECT_TRUE(Click(dialog, act.button)) << act.button;
      break;
    case DialogAct::kEscape:
      // OnKey reports whether the key was taken; Escape and Return that the dialog ignores fail
      // the expectation.
      EXPECT_TRUE(dialog.OnKey(WindowImplBase::kKeyEscape));
      break;
    case DialogAct::kReturn:
      EXPECT_TRUE(dialog.OnKey(WindowImplBase::kKeyReturn));
      break;
    case DialogAct::kSysClose:
      // The system close command gives back nothing to check, unlike the keys.
      dialog.OnSysCommand(kSysCommandClose);
      break;
    case DialogAct::kOwnerCloses:
      // Closing the owner is left to end the dialog; the tests then check that it is gone and what
      // it answered.
      owner_->Close();
      break;
  }
}

}  // namespace ui::testing
