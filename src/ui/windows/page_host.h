// What the main window's pages need from their owner: where the flow stands, the engine's pause,
// the language's percent rule, and the actions a page starts. MainForm implements it; tests may
// stand in for it. All calls on thread 0.
#pragma once

#include <cstdint>
#include <string>

#include "model/main_window.h"

namespace ui {

class PageHost {
 public:
  virtual ~PageHost() = default;
  // The main flow is in one of the steps that hold the download engine (prepare, remote map,
  // version check, download, apply): a pre-download cannot start or resume then.
  virtual bool FlowHoldsEngine() const = 0;
  // The current state is a launcher-flow state (its download is the launcher's own update).
  virtual bool LauncherFlow() const = 0;
  // The download engine is paused (as its last notice said, or until a cancel ended the pause).
  virtual bool EnginePaused() const = 0;
  // The percent sign goes before the number (Turkish).
  virtual bool PercentFirst() const = 0;
  virtual std::string GameFolder() const = 0;
  // A pre-download was begun and not finished for the announced version.
  virtual bool PreDownloadUnfinished() const = 0;
  // The language key of the window's quiet notice (a launcher update that failed), shown on the
  // idle page; empty when there is none.
  virtual std::string QuietNoticeKey() const { return {}; }

  // The engine's pause/resume toggle, posted to the worker.
  virtual void TogglePause() = 0;
  virtual void ShowBox(model::MessageBoxRequest request) = 0;
  // The install page's confirm: a first install into the game folder, without entering the game.
  virtual void InstallFromSetupPage() = 0;
  // The pre-download panel's button (either page): what it does is the panel's decision.
  virtual void ClickPreDownload() = 0;
};

}  // namespace ui
