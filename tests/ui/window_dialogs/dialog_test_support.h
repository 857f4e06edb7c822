// What the dialog tests share: the shipped theme with an open main window (class "Launcher") as
// the owner, clicks on named controls, and a worker thread registered as thread 1.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/framework_thread.h"
#include "ui/toolkit/window.h"
#include "ui_sandbox.h"

namespace ui::testing {

// One way a dialog is ended, for the answer tables of the dialog tests: a click on one of its
// buttons, Escape, Return, the system close command, or its owner closing.
struct DialogAct {
  enum Kind { kClick, kEscape, kReturn, kSysClose, kOwnerCloses };
  Kind kind = kClick;
  const char* button = nullptr;  // the button a kClick clicks
};

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Opens the main window of the shipped theme as the owner, in language `code`.
  void Start(const std::string& code = "en");
  // A click in the middle of the named control; false when the window has no such control.
  static bool Click(WindowImplBase& window, const std::string& name);
  // The dialog of this class open now; null when none.
  static WindowImplBase* OpenDialog(const std::string& class_name);
  // Does `act` to `dialog`, which `owner_` owns: a click must find its button shown and a key
  // must be taken.
  void Perform(WindowImplBase& dialog, const DialogAct& act);

  std::unique_ptr<TestWindow> owner_;
};

// Thread 1 with its own task loop, for calls that must come from outside thread 0.
class WorkerThread : public base::FrameworkThread {
 public:
  WorkerThread() : base::FrameworkThread("worker") {}
  ~WorkerThread() override { StopAndJoin(); }

 protected:
  void Init() override { base::RegisterCurrentThread(base::kWorkerThread, loop()); }
  void Cleanup() override { base::UnregisterThread(base::kWorkerThread); }
};

}  // namespace ui::testing
