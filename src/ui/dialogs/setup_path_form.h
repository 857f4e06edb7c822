// The install path dialog: where the game goes, the space it needs and the space there is, a
// button to choose another folder, and the install button.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "frontend/install_path.h"
#include "ui/toolkit/window.h"

namespace model {
class LauncherModel;
}

namespace ui {

class SetupPathForm : public WindowImplBase {
 public:
  struct Setup {
    // The game folder setting now.
    std::string game_folder;
    std::string launcher_folder;
    std::string default_game_folder;
    // Stores a newly chosen game folder (the settings, then the main window refreshes).
    std::function<void(const std::string& folder)> store;
  };
  // Opens a folder chooser: (1, path) or (0, "") to `done` on thread 0.
  using FolderChooser =
      std::function<void(WindowImplBase* owner, const std::string& title, const std::string& start,
                         std::function<void(int, std::string)> done)>;

  // Thread 0: opens the dialog modal over `owner`; `on_result` gets true for install and false
  // for close, posted to thread 0 after the dialog closed. Without an open owner nothing opens.
  static SetupPathForm* Show(WindowImplBase* owner, Setup setup,
                             std::function<void(bool)> on_result);
  // The same for the model's game folder: a chosen folder is stored with SetGameFolder, the game
  // version read again on the worker and the main window told (a state-began event).
  static SetupPathForm* Show(WindowImplBase* owner, model::LauncherModel& model,
                             std::function<void(bool)> on_result);

  std::string GetSkinFolder() const override { return "setup"; }
  std::string GetSkinFile() const override { return "skin.xml"; }
  std::string GetWindowClassName() const override { return "SetupPathForm"; }
  bool OnKey(int key) override;
  void OnSysCommand(uint32_t command) override;

  // The chooser `btn_change` opens (the system's by default).
  void SetFolderChooser(FolderChooser chooser) { chooser_ = std::move(chooser); }
  // A folder picked in the chooser: checked, and when usable shown and stored. An unusable one
  // gets its message box and changes nothing. True when it was taken.
  bool TakeChosenFolder(const std::string& chosen);
  // The game folder the dialog shows now.
  const std::string& folder() const { return folder_; }
  uint64_t free_bytes() const { return free_bytes_; }
  void Confirm();

 protected:
  void InitWindow() override;
  void OnClose(int code) override;

 private:
  SetupPathForm(Setup setup, std::function<void(bool)> on_result);
  // Shows `folder` with the space figures; false (and a message box) when it is unusable.
  bool Fill(const std::string& folder, frontend::InstallPathCheck* check);
  void ShowProblem(frontend::InstallPathProblem problem);

  Setup setup_;
  std::function<void(bool)> on_result_;
  FolderChooser chooser_;
  std::string folder_;
  uint64_t free_bytes_ = 0;
  bool confirmed_ = false;
};

}  // namespace ui
