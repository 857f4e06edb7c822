// The launcher's main window: titles, version, the asset and pre-download panels, the game
// button, the community links, and the hub of the window messages the flow, the download engine
// and the game send. The game button follows the front-end API's rules (frontend/), the same the
// console follows. It owns the activity page's web view and the tray icon. Thread 0 only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "frontend/front_end_api.h"
#include "frontend/pre_download_panel.h"
#include "model/main_window.h"
#include "platform/platform.h"
#include "ui/toolkit/window.h"
#include "ui/tray/tray_icon.h"
#include "ui/webview/activity_view.h"
#include "ui/windows/main_pages.h"
#include "ui/windows/page_host.h"

namespace model {
class LauncherModel;
}

namespace ui {

class MainForm : public WindowImplBase, public PageHost {
 public:
  // How the window reaches the rest of the launcher. Unset members take the launcher's own
  // (front-end API, worker posts, the model's boxes); tests replace them.
  struct Hooks {
    // Reads the facts on the worker and hands them back on thread 0.
    std::function<void(std::function<void(const frontend::Facts&)>)> request_facts;
    // The flow's facts that need no worker.
    std::function<frontend::FlowFacts()> flow_now;
    // A game-button action (a click or an automatic start).
    std::function<frontend::ClickResult(frontend::ButtonAction, bool enter_game)> click;
    std::function<void()> toggle_pause;
    // A record to the running game (made by model/game_protocol.h).
    std::function<void(const platform::Message&)> to_game;
    std::function<void(model::MessageBoxRequest)> show_box;
    // Asks where to install (the install path dialog); `done` gets true when the player chose
    // to install. Never runs `done` when no dialog could open.
    std::function<void(std::function<void(bool)> done)> ask_install_folder;
    // Offers the pre-download (the pre-download dialog); `done` gets true to start it.
    std::function<void(std::function<void(bool)> done)> ask_pre_download;
    // A link of the activity page that asked for a new window (opened only for http and https).
    std::function<void(const std::string& url)> open_link;
    // A line of the run's trace (save/dltrace.log), such as an address the web view refused.
    std::function<void(const std::string& line)> trace;
    // Builds the skin's "CefControl" elements (the web view, or its empty stand-in).
    std::function<std::unique_ptr<Control>(std::string_view kind)> web_control;
    // Runs once the window has closed for the exit (ends the user-interface loop).
    std::function<void()> closed;
  };

  static constexpr char kClassName[] = "Launcher";
  static constexpr int kAssetPages = 4;
  static constexpr int kPreDlcPages = 4;

  explicit MainForm(model::LauncherModel& model, Hooks hooks = {});
  ~MainForm() override;

  std::string GetSkinFolder() const override { return "main"; }
  std::string GetSkinFile() const override { return "skin.xml"; }
  std::string GetWindowClassName() const override { return kClassName; }

  // What the flow, the download engine and the launcher's services tell the window.
  void OnEvent(const model::LauncherEvent& event);
  void OnBecameLastWindow() override;
  void OnSysCommand(uint32_t command) override;

  // The close button and the system close: hide to the tray, ask, or exit.
  void RequestClose();
  // Ends the launcher's window: pages and links emptied, unregistered, the loop ends.
  void CloseForExit();
  // The game button and the asset panel from facts read on the worker.
  void ApplyFacts(const frontend::Facts& facts);
  // The game button refresh: asks for facts, then ApplyFacts.
  void RefreshGameButton();
  // The settings window (btn_settings), modal over this one.
  void OpenSettings();
  // Loads the activity page at the address the model knows now (nothing before the gate
  // answered, unless setting.json names a page).
  void LoadActivityPage();
  // A balloon notice record from another process (the copy-data record of `data_id`); true when
  // the tray icon showed it. Other data ids, short records and a missing tray show nothing.
  bool OnCopyData(uint64_t data_id, const std::string& payload);

  // Inspection (tests, screenshots).
  main_components::TabAsset* asset_page(int index) const;
  main_components::TabPreDlc* predlc_page(int index) const;
  int asset_page_shown() const;
  int predlc_page_shown() const;
  bool closed_for_exit() const { return closed_for_exit_; }
  // The activity page's view (null when the skin has none or the engine is off).
  WebControl* web_view() const { return activity_.view(); }
  // Null where no tray host runs.
  TrayIcon* tray() const { return tray_.get(); }

  // PageHost.
  bool FlowHoldsEngine() const override;
  bool LauncherFlow() const override;
  bool EnginePaused() const override { return predlc_model_.EnginePaused(); }
  bool PercentFirst() const override;
  std::string GameFolder() const override;
  bool PreDownloadUnfinished() const override { return predlc_unfinished_; }
  std::string QuietNoticeKey() const override { return quiet_notice_key_; }
  void TogglePause() override;
  void ShowBox(model::MessageBoxRequest request) override;
  void InstallFromSetupPage() override;
  void ClickPreDownload() override;

 protected:
  void InitWindow() override;
  void OnClose(int code) override;
  std::unique_ptr<Control> CreateControl(std::string_view kind) override;

 private:
  bool FlowIdle() const;
  // Automatic update on, no error shown, no message box open, the game not running.
  bool AutoUpdateCouldStart() const;
  void FillTitles();
  void FillLinks();
  void OnGameButton();
  void OnLink(const std::string& link_key);
  void OnShow(const model::event::ShowWindow& show);
  void OnHide();
  void OnProgress(const model::LauncherEvent& event);
  // A new download set of the flow begins: the last one's figures go.
  void ForgetDownloadFigures();
  void OnPreDownloadNotice(model::PreDownloadNotice notice);
  // The panel's page selected and shown as the panel model has it (`refresh`: its button usable
  // again, after a notice or a pause).
  void ShowPreDownloadPanel(bool refresh);
  void StartPreDownload(bool report);
  void OnUpkeep();
  void OnGameQuery(model::GameQuery query);
  void SendToGame(const platform::Message& record);
  void OnLanguageCheck();
  void EmptyPanels();
  // A notice that asks nothing of the player: a balloon over the tray icon when there is one,
  // and a line on the idle page.
  void ShowQuietNotice(const std::string& key);
  // How the pre-download download page opens, fills and closes its card.
  main_components::TabPreDlcDownload::PopupHooks PopupHooks();
  void SetUpTray();

  model::LauncherModel& model_;
  Hooks hooks_;

  Label* title_ = nullptr;
  Label* version_ = nullptr;
  Label* title_main_ = nullptr;
  Label* title_sub_ = nullptr;
  Button* game_button_ = nullptr;
  TabBox* assets_ = nullptr;
  TabBox* predlc_ = nullptr;
  HBox* links_ = nullptr;
  ActivityView activity_;
  // Made once; a language reload rebuilds the window around it and refreshes its texts.
  std::unique_ptr<TrayIcon> tray_;

  // The game button's key before a pause showed "paused".
  std::string saved_key_;
  // The last totals and speed of the flow's download set, for the download page a language
  // reload builds anew: a paused download sends none until it goes on.
  struct HeldFigures {
    bool bytes = false;
    uint64_t total = 0;
    uint64_t done = 0;
    bool speed = false;
    int64_t seconds = 0;
    int64_t bytes_per_second = 0;
  };
  HeldFigures held_figures_;
  // The pre-download panel's page, figures and the engine's pause; it outlives the widgets a
  // language reload rebuilds.
  frontend::PreDownloadPanel predlc_model_{&model_};
  bool predlc_unfinished_ = false;
  // The facts serial of the last automatic start: one start per flow moment.
  uint64_t auto_start_serial_ = UINT64_MAX;
  // The quiet notice shown (a language key; empty: none), and the launcher update failures told
  // so far: each is told once, over the tray icon and on the idle page, never in a box.
  std::string quiet_notice_key_;
  uint64_t launcher_failures_told_ = 0;
  bool closed_for_exit_ = false;
};

}  // namespace ui
