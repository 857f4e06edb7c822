#include "ui/windows/main_form.h"

#include <utility>

#include "base/framework_thread.h"
#include "download/download_manager.h"
#include "frontend/game_button.h"
#include "frontend/pre_download.h"
#include "frontend/questions.h"
#include "model/balloon_notice.h"
#include "model/launcher_model.h"
#include "model/window_messages.h"
#include "telemetry/reports.h"
#include "ui/dialogs/pre_dlc_form.h"
#include "ui/dialogs/pre_dlc_popup_form.h"
#include "ui/dialogs/setup_path_form.h"
#include "ui/toolkit/toolkit.h"
#include "ui/webview/web_control.h"
#include "ui/windows/setting_form.h"
#include "version/patch_apply.h"

namespace ui {
namespace {

using main_components::TabAsset;
using main_components::TabAssetCheck;
using main_components::TabAssetDownload;
using main_components::TabAssetNone;
using main_components::TabAssetSetup;
using main_components::TabPreDlc;
using main_components::TabPreDlcBefore;
using main_components::TabPreDlcDownload;
using main_components::TabPreDlcFinish;

constexpr int kAssetDownloadPage = static_cast<int>(frontend::AssetPage::kDownload);
constexpr int kPreDlcDownloadPage = 2;
// The value a language change hands to the shown pre-download page: recompose texts only.
constexpr int64_t kRecomposeOnly = -11;

}  // namespace

MainForm::MainForm(model::LauncherModel& model, Hooks hooks)
    : model_(model), hooks_(std::move(hooks)) {
  model::LauncherModel* m = &model_;
  if (!hooks_.request_facts) {
    hooks_.request_facts = [m](std::function<void(const frontend::Facts&)> done) {
      frontend::RequestFacts(*m, std::move(done));
    };
  }
  if (!hooks_.flow_now) hooks_.flow_now = [m] { return frontend::ReadFlowFactsNow(*m); };
  if (!hooks_.click) {
    hooks_.click = [m](frontend::ButtonAction action, bool enter_game) {
      return frontend::ClickGameButton(*m, action, enter_game);
    };
  }
  if (!hooks_.toggle_pause) {
    hooks_.toggle_pause = [] {
      base::PostTask(base::kWorkerThread,
                     [] { download::DownloadManager::Instance().TogglePause(); });
    };
  }
  if (!hooks_.to_game) {
    hooks_.to_game = [m](uint32_t message, int64_t w, int64_t l) {
      m->PostToGameWindows(message, w, l);
    };
  }
  if (!hooks_.show_box) {
    hooks_.show_box = [m](model::MessageBoxRequest request) {
      m->ShowMessageBox(std::move(request));
    };
  }
  if (!hooks_.ask_install_folder) {
    hooks_.ask_install_folder = [this](std::function<void(bool)> done) {
      SetupPathForm::Show(this, model_, std::move(done));
    };
  }
  if (!hooks_.ask_pre_download) {
    hooks_.ask_pre_download = [this](std::function<void(bool)> done) {
      PreDlcForm::Show(this, model_, std::move(done));
    };
  }
  // The model opens only http and https addresses, in the player's browser.
  if (!hooks_.open_link)
    hooks_.open_link = [m](const std::string& url) { m->OpenLink(url, false); };
  if (!hooks_.web_control) hooks_.web_control = MakeWebControl;
  if (!hooks_.trace) hooks_.trace = [m](const std::string& line) { m->TraceFromAnyThread(line); };
}

MainForm::~MainForm() = default;

// ---- Initialisation ---------------------------------------------------------------------------

void MainForm::InitWindow() {
  // Runs again after a language reload rebuilt the tree: everything is looked up anew.
  if (auto* close = Find<Button>("btn_close")) {
    close->AttachEvent(EventType::kClick, [this](const Event&) {
      RequestClose();
      return false;
    });
  }
  if (auto* settings = Find<Button>("btn_settings")) {
    settings->AttachEvent(EventType::kClick, [this](const Event&) {
      OpenSettings();
      return false;
    });
  }
  title_ = Find<Label>("wnd_title");
  version_ = Find<Label>("text_version");
  title_main_ = Find<Label>("text_title_main");
  title_sub_ = Find<Label>("text_title_sub");
  FillTitles();

  // The poster carousel and the news tabs are built from the model's lists when a skin carries
  // their containers; the shipped skin has none and the lists are never filled.

  game_button_ = Find<Button>("btn_game");
  assets_ = Find<TabBox>("tab_assets");
  if (game_button_ && assets_) {
    saved_key_.clear();
    std::unique_ptr<TabAsset> pages[kAssetPages] = {
        std::make_unique<TabAssetNone>(*this), std::make_unique<TabAssetSetup>(*this),
        std::make_unique<TabAssetDownload>(*this), std::make_unique<TabAssetCheck>(*this)};
    for (int i = 0; i < kAssetPages; ++i) {
      TabAsset* page = pages[i].get();
      assets_->AddAt(std::move(pages[i]), i);
      page->Load();
    }
    // A rebuilt download page starts with the figures the old one showed.
    if (TabAsset* download = asset_page(kAssetDownloadPage)) {
      if (held_figures_.bytes) download->OnBytes(held_figures_.total, held_figures_.done);
      if (held_figures_.speed)
        download->OnSpeed(held_figures_.seconds, held_figures_.bytes_per_second);
    }
    game_button_->AttachEvent(EventType::kClick, [this](const Event&) {
      OnGameButton();
      return false;
    });
    game_button_->SetTextId("STRING_START_GAME");
    game_button_->SetEnabled(false);
    assets_->SelectItem(0);
  }

  predlc_ = Find<TabBox>("tab_predlc");
  if (predlc_) {
    std::unique_ptr<TabPreDlc> pages[kPreDlcPages] = {
        std::make_unique<TabPreDlc>(*this), std::make_unique<TabPreDlcBefore>(*this),
        std::make_unique<TabPreDlcDownload>(*this), std::make_unique<TabPreDlcFinish>(*this)};
    for (int i = 0; i < kPreDlcPages; ++i) {
      TabPreDlc* page = pages[i].get();
      predlc_->AddAt(std::move(pages[i]), i);
      page->Load();
    }
    if (auto* download = dynamic_cast<TabPreDlcDownload*>(predlc_page(kPreDlcDownloadPage)))
      download->SetPopupHooks(PopupHooks());
    predlc_->SelectItem(0);
  }

  // The activity page: hidden until its first load ends; links that want a new window go to
  // the player's browser. The developer tools show only for a page named in setting.json. The
  // gate's address and setting.json's alike must be https (http with AllowHttp).
  activity_.Setup(*this, !model_.config().server().activityUrl.empty(),
                  ToWeakCallback([this](const std::string& url) { hooks_.open_link(url); }),
                  model_.config().server().allowHttp,
                  ToWeakCallback([this](const std::string& line) { hooks_.trace(line); }));
  LoadActivityPage();

  links_ = Find<HBox>("jump_links");
  FillLinks();
  SetUpTray();
  RefreshGameButton();
}

std::unique_ptr<Control> MainForm::CreateControl(std::string_view kind) {
  return hooks_.web_control(kind);
}

void MainForm::LoadActivityPage() {
  // The gate's address arrives on the worker; the model hands over a copy under its lock.
  activity_.Load(ActivityPageAddress(model_.config().server().activityUrl,
                                     model_.gate().activityAddr(), model_.settings().languageCode));
}

void MainForm::SetUpTray() {
  if (tray_) {
    // A language reload rebuilt the window; the icon stays, its menu takes the new texts.
    tray_->RefreshTexts();
    return;
  }
  // The menu's items and the double click act as the messages they stand for, after the menu
  // has closed; nothing happens once the window is gone.
  TrayIcon::Callbacks callbacks;
  callbacks.open = ToWeakCallback([this] { SendMessage(model::kMsgShowWindow); });
  callbacks.exit = ToWeakCallback([this] { SendMessage(model::kMsgExit); });
  callbacks.double_click = ToWeakCallback([this] { SendMessage(model::kMsgShowWindow, 2); });
  tray_ = TrayIcon::Create(std::move(callbacks));
}

void MainForm::FillTitles() {
  if (title_) title_->SetTextId("STRING_GAME_TITLE");
  auto entry = [this](const char* key) {
    auto it = model_.config().channel().titleTable.find(key);
    return it == model_.config().channel().titleTable.end() ? std::string() : it->second;
  };
  if (title_main_) title_main_->SetText(entry("title_main"));
  if (title_sub_) title_sub_->SetText(entry("title_sub"));
}

void MainForm::FillLinks() {
  if (!links_) return;
  links_->RemoveAll();
  for (const model::MenuLinkEntry& link : model_.config().channel().menuLinks) {
    auto button = std::make_unique<Button>();
    button->SetFixedWidth(Length::Auto());
    button->SetFixedHeight(Length::Auto());
    button->SetBkImage(link.normalImage);
    button->SetStateImage(ControlState::kHot, link.hotImage);
    if (!link.tooltip.empty()) button->SetToolTipId(link.tooltip);
    button->SetUserData(link.linkKey);
    const std::string key = link.linkKey;
    button->AttachEvent(EventType::kClick, [this, key](const Event&) {
      OnLink(key);
      return false;
    });
    links_->Add(std::move(button));
  }
}

void MainForm::OnLink(const std::string& link_key) {
  // Only http and https links of the link table open (the model refuses anything else).
  model_.OpenLink(link_key, true);
  constexpr std::string_view kForum = "Forum_";
  std::string action = link_key;
  if (action.rfind(kForum, 0) == 0) action = action.substr(kForum.size());
  telemetry::ReportUiClick("community", action);
}

// ---- Game button ------------------------------------------------------------------------------

void MainForm::RefreshGameButton() {
  if (!game_button_ || !assets_) return;
  hooks_.request_facts(ToWeakCallback([this](const frontend::Facts& facts) { ApplyFacts(facts); }));
}

void MainForm::ApplyFacts(const frontend::Facts& facts) {
  predlc_unfinished_ = facts.preDownloadUnfinished;
  if (facts.launcherUpdateFailures > launcher_failures_told_) {
    // The launcher goes on as it is; the player is told, and nothing waits for an answer.
    launcher_failures_told_ = facts.launcherUpdateFailures;
    ShowQuietNotice("STRING_ERROR_LAUNCHER_UPDATE");
  }
  if (version_) version_->SetText(facts.installedGameVersion);
  if (!game_button_ || !assets_) return;
  const frontend::GameButtonView view = facts.Button();
  game_button_->SetTextId(std::string(view.textKey));
  game_button_->SetEnabled(view.enabled);
  const int page = static_cast<int>(view.page);
  assets_->SelectItem(page);
  if (TabAsset* shown = asset_page(page)) shown->Refresh();
  if (view.autoStart != frontend::ButtonAction::kNone && facts.serial != auto_start_serial_) {
    // One automatic start per flow moment: a second refresh before the restart reached the
    // worker reads the same facts again.
    auto_start_serial_ = facts.serial;
    hooks_.click(view.autoStart, true);
  }
}

bool MainForm::AutoUpdateCouldStart() const {
  return model_.settings().autoUpdate && !model_.boxes().errorShown() && !model_.boxes().open() &&
         !model_.IsGameRunning();
}

void MainForm::OpenSettings() {
  // A confirm that turned automatic updates on starts a waiting update through the refresh.
  const bool could_before = AutoUpdateCouldStart();
  SettingForm::Show(this, model_, ToWeakCallback([this, could_before](bool confirmed) {
                      if (confirmed && !could_before && AutoUpdateCouldStart()) {
                        RefreshGameButton();
                      }
                    }));
}

void MainForm::OnGameButton() {
  if (!game_button_) return;
  const frontend::ClickRule* rule = frontend::ClickRuleForKey(game_button_->text_id());
  if (!rule) return;  // "paused": nothing to start
  hooks_.click(rule->action, true);
}

// ---- Messages ---------------------------------------------------------------------------------

intptr_t MainForm::HandleMessage(uint32_t message, uintptr_t wparam, intptr_t lparam,
                                 bool& handled) {
  handled = true;
  const auto w = static_cast<int64_t>(wparam);
  const auto l = static_cast<int64_t>(lparam);
  if (closed_for_exit_) return 0;
  switch (message) {
    case model::kMsgShowWindow:
      OnShow(w, l);
      break;
    case model::kMsgHideWindow:
      OnHide();
      break;
    case model::kMsgExit:
      version::SetPatchCancel(true);
      CloseForExit();
      break;
    case model::kMsgStateBegan:
      if (w == model::kDownloadFilesState) ForgetDownloadFigures();
      FillTitles();
      RefreshGameButton();
      if (auto* settings =
              dynamic_cast<SettingForm*>(Toolkit::Get().FindWindow(SettingForm::kClassName))) {
        settings->ReloadPages();
      }
      break;
    case model::kMsgProgress:
    case model::kMsgSpeed:
    case model::kMsgBytes:
    case model::kMsgPaused:
      OnProgress(message, w, l);
      break;
    case model::kMsgReloadTexts:
      FillTitles();
      LoadActivityPage();
      RefreshGameButton();
      if (TabPreDlc* page = predlc_page(predlc_page_shown())) page->Refresh(kRecomposeOnly);
      FillLinks();
      if (tray_) tray_->RefreshTexts();
      break;
    case model::kMsgRefreshPage:
      LoadActivityPage();
      break;
    case model::kMsgGameVersionChanged:
      RefreshGameButton();
      break;
    case model::kMsgPreDownloadStatus:
      OnPreDownloadPage(w, l);
      break;
    case model::kMsgPreDownloadUpkeep:
      OnUpkeep();
      break;
    case model::kMsgRegisterGameWindow:
      // Connection numbers are ints: a wider handle would alias another game's connection.
      if (l >= 0 && l <= INT32_MAX) model_.RegisterGameWindow(static_cast<int>(l));
      break;
    case model::kMsgGamePreDownloadStatusQuery:
    case model::kMsgGamePreDownloadSizeQuery:
    case model::kMsgGamePreDownloadSpeedQuery:
      OnGameQuery(message);
      break;
    case model::kMsgGameEcho:
      SendToGame(model::kMsgGameEcho, w, l);
      break;
    case kMsgLastWindow:
      OnLanguageCheck();
      break;
    default:
      handled = false;
      break;
  }
  return 0;
}

bool MainForm::FlowIdle() const {
  const frontend::FlowFacts now = hooks_.flow_now();
  return !frontend::IsFlowBusy(now.stateId, now.stateMode);
}

void MainForm::OnShow(int64_t wparam, int64_t lparam) {
  ShowWindow(true);
  BringToFront();
  // The close button lost the pointer while the window was away.
  MouseLeave();
  if (wparam == 1 && FlowIdle()) {
    model_.RestartUpdateFlowAndPlay(lparam == 1, false);
  } else if (wparam == 2 && FlowIdle()) {
    model_.RestartUpdateFlow();
  }
}

void MainForm::OnHide() {
  if (WindowImplBase* settings = Toolkit::Get().FindWindow("SettingForm"))
    settings->OnSysCommand(kSysCommandClose);
  // Without a tray icon to come back from, the window goes to the task bar instead of nowhere.
  if (tray_ && tray_->IsShown()) {
    ShowWindow(false);
  } else {
    Minimize();
  }
}

void MainForm::OnSysCommand(uint32_t command) {
  if (command == kSysCommandClose) {
    RequestClose();
    return;
  }
  WindowImplBase::OnSysCommand(command);
}

void MainForm::RequestClose() {
  const bool to_tray = model_.settings().closeToHide;
  auto finish = ToWeakCallback(
      [this, to_tray] { SendMessage(to_tray ? model::kMsgHideWindow : model::kMsgExit); });
  if (to_tray || (FlowIdle() && !predlc_exists_)) {
    finish();
    return;
  }
  model::MessageBoxRequest box = frontend::CloseWhileBusyQuestion();
  box.on_result = [finish](bool confirmed) {
    if (confirmed) finish();
  };
  ShowBox(std::move(box));
}

void MainForm::ShowQuietNotice(const std::string& key) {
  quiet_notice_key_ = key;
  if (tray_ && tray_->IsShown())
    tray_->ShowBalloon(Toolkit::Get().Text("STRING_UPDATE_NOTICE"), Toolkit::Get().Text(key));
  if (TabAsset* idle = asset_page(0)) idle->Refresh();
}

void MainForm::EmptyPanels() {
  if (assets_) assets_->RemoveAll();
  if (predlc_) predlc_->RemoveAll();
  if (links_) links_->RemoveAll();
  game_button_ = nullptr;
}

void MainForm::CloseForExit() {
  if (closed_for_exit_) return;
  closed_for_exit_ = true;
  if (TabPreDlc* page = predlc_page(kPreDlcDownloadPage)) page->OnHidden();
  EmptyPanels();
  tray_.reset();
  Close(0);
}

void MainForm::OnClose(int) {
  closed_for_exit_ = true;
  if (hooks_.closed) hooks_.closed();
}

// ---- Progress routing -------------------------------------------------------------------------

void MainForm::OnProgress(uint32_t message, int64_t wparam, int64_t lparam) {
  if (message == model::kMsgPaused) engine_paused_ = lparam == 1;
  if (message != model::kMsgProgress && predlc_downloading_) {
    // The pre-download's transfers: its download page takes them when it is shown.
    if (predlc_page_shown() != kPreDlcDownloadPage) return;
    TabPreDlc* page = predlc_page(kPreDlcDownloadPage);
    if (message == model::kMsgSpeed) page->OnSpeed(wparam, lparam);
    if (message == model::kMsgBytes && wparam >= 0 && lparam >= 0)
      page->OnBytes(static_cast<uint64_t>(wparam), static_cast<uint64_t>(lparam));
    if (message == model::kMsgPaused) page->OnPaused(lparam == 1);
    return;
  }
  if (!game_button_ || !assets_) return;
  if (message == model::kMsgPaused) {
    if (lparam == 1) {
      if (game_button_->text_id() != "STRING_DLC_PAUSED") saved_key_ = game_button_->text_id();
      game_button_->SetTextId("STRING_DLC_PAUSED");
    } else if (!saved_key_.empty()) {
      game_button_->SetTextId(saved_key_);
    } else {
      // The button was made while paused (a language reload): fresh facts say what it shows.
      RefreshGameButton();
    }
  }
  TabAsset* page = asset_page(asset_page_shown());
  if (!page) return;
  if (message == model::kMsgProgress) {
    page->OnStageProgress(wparam, lparam);
    return;
  }
  if (asset_page_shown() != kAssetDownloadPage) return;
  if (message == model::kMsgSpeed) {
    held_figures_.speed = true;
    held_figures_.seconds = wparam;
    held_figures_.bytes_per_second = lparam;
    page->OnSpeed(wparam, lparam);
  }
  if (message == model::kMsgBytes && wparam >= 0 && lparam >= 0 && lparam <= wparam) {
    held_figures_.bytes = true;
    held_figures_.total = static_cast<uint64_t>(wparam);
    held_figures_.done = static_cast<uint64_t>(lparam);
  }
  if (message == model::kMsgBytes && wparam >= 0 && lparam >= 0)
    page->OnBytes(static_cast<uint64_t>(wparam), static_cast<uint64_t>(lparam));
  if (message == model::kMsgPaused) page->OnPaused(lparam == 1);
}

void MainForm::ForgetDownloadFigures() {
  held_figures_ = HeldFigures{};
  if (auto* download =
          dynamic_cast<main_components::TabAssetDownload*>(asset_page(kAssetDownloadPage)))
    download->ForgetFigures();
}

void MainForm::OnPreDownloadPage(int64_t page, int64_t value) {
  if (page >= 0 && page < kPreDlcPages) {
    // Page 2 with a positive value is the download phase; page 2 with 0 the checks before it.
    predlc_exists_ = page == kPreDlcDownloadPage;
    predlc_downloading_ = page == kPreDlcDownloadPage && value > 0;
  } else if (value < 0) {
    predlc_downloading_ = false;
  }
  if (!predlc_) return;
  if (page >= 0 && page < kPreDlcPages) {
    if (page != predlc_->current()) {
      if (TabPreDlc* old = predlc_page(predlc_->current())) old->OnHidden();
    }
    predlc_->SelectItem(static_cast<int>(page));
  }
  if (TabPreDlc* shown = predlc_page(predlc_->current())) shown->Refresh(value);
}

void MainForm::OnUpkeep() {
  if (!predlc_) return;
  if (predlc_->current() == kPreDlcDownloadPage) {
    predlc_page(kPreDlcDownloadPage)->OnUpkeep();
  } else if (TabPreDlc* download = predlc_page(kPreDlcDownloadPage)) {
    download->OnHidden();
  }
}

void MainForm::OnGameQuery(uint32_t message) {
  TabPreDlc* page = predlc_page(predlc_page_shown());
  switch (message) {
    case model::kMsgGamePreDownloadStatusQuery:
      SendToGame(model::kMsgGamePreDownloadStatus, 0, page ? page->Status() : 0);
      break;
    case model::kMsgGamePreDownloadSizeQuery:
      SendToGame(model::kMsgGamePreDownloadSize, page ? static_cast<int64_t>(page->total()) : 0,
                 page ? static_cast<int64_t>(page->done()) : 0);
      break;
    case model::kMsgGamePreDownloadSpeedQuery: {
      const bool answers = page && !FlowHoldsEngine() && !engine_paused_ && predlc_downloading_ &&
                           page->Status() == main_components::kStatusDownloading;
      SendToGame(model::kMsgGamePreDownloadSpeed, answers ? page->remaining() : 0,
                 answers ? page->speed() : 0);
      break;
    }
    default:
      break;
  }
}

void MainForm::OnLanguageCheck() {
  if (!model_.flags().TakeLanguageChanged()) return;
  // The model reloads the skins of every open window (this one finds its controls again in
  // InitWindow), the texts and the channel file, then sends 2225 for the texts set from code.
  PostTask(base::kUiThread, [this] { model_.ReloadLanguage(model_.settings().languageCode); });
}

bool MainForm::OnCopyData(uint64_t data_id, const std::string& payload) {
  if (data_id != model::kBalloonDataId || closed_for_exit_) return false;
  const std::optional<model::BalloonNotice> notice = model::ParseBalloonNotice(payload);
  if (!notice || !tray_) return false;
  // The sender's window and sound file are its own: the notice shows over the tray icon only.
  return tray_->ShowBalloon(notice->title, notice->text);
}

// ---- The pre-download card ----------------------------------------------------------------------

TabPreDlcDownload::PopupHooks MainForm::PopupHooks() {
  auto card = [] {
    return dynamic_cast<PreDlcPopupForm*>(Toolkit::Get().FindWindow(PreDlcPopupForm::kClassName));
  };
  auto texts = [](const main_components::PopupTexts& t) {
    return PreDlcPopupForm::Texts{t.size, t.time, t.speed};
  };
  TabPreDlcDownload::PopupHooks hooks;
  hooks.open = [this, card, texts](const main_components::PopupTexts& shown) {
    if (card()) return;
    // Placed above the pre-download panel, against the window's right edge.
    const Rect panel = predlc_ ? ScreenRectOf(*predlc_) : ScreenRect();
    PreDlcPopupForm::Show(this, panel, texts(shown));
  };
  hooks.update = [card, texts](const main_components::PopupTexts& shown) {
    if (PreDlcPopupForm* open = card()) open->SetTexts(texts(shown));
  };
  hooks.close = [card] {
    if (PreDlcPopupForm* open = card()) open->Close(0);
  };
  return hooks;
}

// ---- Pages ------------------------------------------------------------------------------------

TabAsset* MainForm::asset_page(int index) const {
  if (!assets_ || index < 0 || index >= assets_->count()) return nullptr;
  return dynamic_cast<TabAsset*>(assets_->ItemAt(index));
}

TabPreDlc* MainForm::predlc_page(int index) const {
  if (!predlc_ || index < 0 || index >= predlc_->count()) return nullptr;
  return dynamic_cast<TabPreDlc*>(predlc_->ItemAt(index));
}

int MainForm::asset_page_shown() const {
  return assets_ ? assets_->current() : -1;
}

int MainForm::predlc_page_shown() const {
  return predlc_ && predlc_->count() > 0 ? predlc_->current() : -1;
}

// ---- PageHost ---------------------------------------------------------------------------------

bool MainForm::FlowHoldsEngine() const {
  const frontend::FlowFacts now = hooks_.flow_now();
  return (now.stateId >= model::kPrepareState && now.stateId <= model::kCheckVersionState) ||
         now.stateId == model::kDownloadFilesState || now.stateId == model::kApplyUpdateState;
}

bool MainForm::LauncherFlow() const {
  const frontend::FlowFacts now = hooks_.flow_now();
  return now.stateId >= 0 && now.stateMode == 0;
}

bool MainForm::PercentFirst() const {
  return Toolkit::Get().language() == "tr";
}

std::string MainForm::GameFolder() const {
  return model_.GameFolder();
}

void MainForm::TogglePause() {
  hooks_.toggle_pause();
}

void MainForm::SendToGame(uint32_t message, int64_t wparam, int64_t lparam) {
  hooks_.to_game(message, wparam, lparam);
}

void MainForm::ShowBox(model::MessageBoxRequest request) {
  hooks_.show_box(std::move(request));
}

void MainForm::InstallFromSetupPage() {
  // The player confirms (or changes and confirms) the folder in the install path dialog; the
  // install then goes through the front-end API like the game button's, with the game not
  // entered at the end.
  hooks_.ask_install_folder(ToWeakCallback([this](bool confirmed) {
    if (confirmed) hooks_.click(frontend::ButtonAction::kInstall, false);
  }));
}

void MainForm::StartPreDownload(bool report) {
  frontend::StartPreDownload(model_, report);
}

void MainForm::AskPreDownload(std::function<void()> confirmed) {
  hooks_.ask_pre_download(ToWeakCallback([confirmed](bool ok) {
    if (ok && confirmed) confirmed();
  }));
}

}  // namespace ui
