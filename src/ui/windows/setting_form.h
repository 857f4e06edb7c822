// The settings window: three pages (general, resources, version) stacked in one scrolling list,
// a label list beside it that jumps to a page and follows the scrolling, and a copy of the
// player's settings that the pages edit. Confirm hands the copy to the model; cancel, Escape and
// the close button drop it. The buttons that act at once (find the installed game, repair,
// update the launcher or the game, legal links) do so without the copy, which they drop by
// cancelling the window first; only a found game folder is stored at once. Thread 0 only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "frontend/front_end_api.h"
#include "model/documents.h"
#include "ui/toolkit/window.h"

namespace model {
class LauncherModel;
}

namespace ui {

class VListBox;
class RichEdit;

namespace setting_components {
class TabLabel;
class TabPage;
}  // namespace setting_components

class SettingForm : public WindowImplBase {
 public:
  // How the window reaches the rest of the launcher. Unset members take the launcher's own
  // (front-end API, the system's folder chooser, worker posts, the model's link table); tests
  // replace them.
  struct Hooks {
    // The flow's state now (idle test, game flow running).
    std::function<frontend::FlowFacts()> flow_now;
    // Reads the facts (version texts) on the worker and hands them back on thread 0.
    std::function<void(std::function<void(const frontend::Facts&)>)> request_facts;
    // Opens a folder chooser: (1, path) or (0, "") to `done` on thread 0.
    std::function<void(WindowImplBase* owner, const std::string& title, const std::string& start,
                       std::function<void(int, std::string)> done)>
        choose_folder;
    // A found game folder was stored: the game version is read again and the main window told.
    std::function<void()> game_folder_stored;
    // Opens an entry of the channel's link table.
    std::function<void(const std::string& link_key)> open_link;
  };

  static constexpr char kClassName[] = "SettingForm";
  static constexpr int kPageCount = 3;

  // Thread 0: opens the window modal over `owner`, unless one is open already (that one comes
  // to the front and null is returned) or the owner is not open. `on_result` gets true for
  // confirm and false otherwise, posted to thread 0 after the window closed.
  static SettingForm* Show(WindowImplBase* owner, model::LauncherModel& model,
                           std::function<void(bool)> on_result, Hooks hooks = {});

  std::string GetSkinFolder() const override { return "setting"; }
  std::string GetSkinFile() const override { return "skin.xml"; }
  std::string GetWindowClassName() const override { return kClassName; }
  bool OnKey(int key) override;
  void OnSysCommand(uint32_t command) override;

  // The copy the pages edit, and the stored settings it started from (or last followed).
  model::EnvSettings& edited() { return edited_; }
  const model::EnvSettings& edited() const { return edited_; }
  const model::EnvSettings& stored() const { return stored_; }
  model::LauncherModel& launcher_model() { return model_; }

  // Applies the copy through the model and closes (result true).
  void Confirm();
  // Drops the copy and closes (result false).
  void Cancel();
  // Marks label `index` and, with `scroll`, moves the page list so that page `index` is at the
  // top; an index outside the pages is ignored.
  void SelectLabel(int index, bool scroll);
  int current_label() const { return current_; }
  // The flow changed (a state began): fields the player has not edited follow the stored settings,
  // and every page shows the copy and the flow's state again. Edits made so far stay.
  void ReloadPages();

  // Page actions.
  bool FlowIdle() const;
  // A game-flow step before entering the game (states 1 to 6 in mode 1) runs.
  bool GameFlowRunning() const;
  void FindGame();
  // A folder chosen to find the game in; true when it holds the game and became the game folder.
  bool TakeGameFolder(const std::string& chosen);
  void RepairGame();
  void UpdateLauncher();
  void UpdateGame();
  void OpenLink(const std::string& link_key);
  // The version texts: the last known, and a fresh read on the worker that refreshes the page.
  const std::string& launcher_version() const { return launcher_version_; }
  const std::string& game_version() const { return game_version_; }
  void RequestVersions();
  // The speed fields, whose focus the Escape and Enter keys only take away.
  bool IsSpeedField(const Control* control) const;

  // Inspection (tests, screenshots).
  setting_components::TabPage* page(int index) const;
  setting_components::TabLabel* label(int index) const;
  VListBox* pages() const { return pages_; }

 protected:
  void InitWindow() override;
  void OnClose(int code) override;

 private:
  SettingForm(model::LauncherModel& model, Hooks hooks, std::function<void(bool)> on_result);
  void OnPagesScrolled();
  // The game runs and could be brought forward: the window cancels and the main window hides.
  bool HandOverToRunningGame();
  // A speed field being typed in keeps its text until it is left: leave it now.
  void LeaveSpeedField();

  model::LauncherModel& model_;
  Hooks hooks_;
  std::function<void(bool)> on_result_;
  model::EnvSettings stored_;
  model::EnvSettings edited_;
  VListBox* labels_ = nullptr;
  VListBox* pages_ = nullptr;
  int current_ = 0;
  // The scroll position a label's glide is heading for (-1: none).
  int glide_target_ = -1;
  bool confirmed_ = false;
  std::string launcher_version_;
  std::string game_version_;
};

}  // namespace ui
