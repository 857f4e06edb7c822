#include "ui/windows/main_form.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "base/framework_thread.h"
#include "frontend/game_button.h"
#include "frontend/pre_download.h"
#include "frontend/questions.h"
#include "model/balloon_notice.h"
#include "model/game_protocol.h"
#include "model/launcher_model.h"
#include "telemetry/reports.h"
#include "ui/dialogs/pre_dlc_form.h"
#include "ui/dialogs/pre_dlc_popup_form.h"
#include "ui/dialogs/setup_path_form.h"
#include "ui/toolkit/toolkit.h"
#include "ui/webview/web_control.h"
#include "ui/windows/setting_form.h"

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
constexpr int kPreDlcDownloadPage = static_cast<int>(frontend::PreDownloadPage::kProgress);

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
    hooks_.toggle_pause = [m] {
      base::PostTask(base::kWorkerThread, [m] { m->ToggleDownloadPause(); });
    };
  }
  if (!hooks_.to_game) {
    hooks_.to_game = [m](const platform::Message& record) { m->PostToGames(record); };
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
    // A rebuilt panel shows at once what the panel model holds.
    ShowPreDownloadPanel(true);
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
  // The menu's items and the double click act as the events they stand for, after the menu
  // has closed; nothing happens once the window is gone.
  TrayIcon::Callbacks callbacks;
  callbacks.open = ToWeakCallback([this] { OnEvent(model::event::ShowWindow{}); });
  callbacks.exit = ToWeakCallback([this] { OnEvent(model::event::ExitLauncher{}); });
  callbacks.double_click = ToWeakCallback(
      [this] { OnEvent(model::event::ShowWindow{model::event::ShowReason::kRestart}); });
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

void MainForm::OnEvent(const model::LauncherEvent& event) {
  if (closed_for_exit_) return;
  namespace ev = model::event;
  std::visit(
      [this, &event](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ev::ShowWindow>) {
          OnShow(e);
        } else if constexpr (std::is_same_v<E, ev::HideWindow>) {
          OnHide();
        } else if constexpr (std::is_same_v<E, ev::ExitLauncher>) {
          frontend::StopForExit();
          CloseForExit();
        } else if constexpr (std::is_same_v<E, ev::StateBegan>) {
          if (e.kind == model::kDownloadFilesState) ForgetDownloadFigures();
          FillTitles();
          RefreshGameButton();
          if (auto* settings =
                  dynamic_cast<SettingForm*>(Toolkit::Get().FindWindow(SettingForm::kClassName))) {
            settings->ReloadPages();
          }
        } else if constexpr (std::is_same_v<E, ev::StageProgress> ||
                             std::is_same_v<E, ev::DownloadSpeed> ||
                             std::is_same_v<E, ev::DownloadBytes> ||
                             std::is_same_v<E, ev::DownloadPaused>) {
          OnProgress(event);
        } else if constexpr (std::is_same_v<E, ev::TextsReloaded>) {
          FillTitles();
          LoadActivityPage();
          RefreshGameButton();
          if (TabPreDlc* page = predlc_page(predlc_page_shown()))
            page->Render(predlc_model_.View(FlowHoldsEngine()));
          FillLinks();
          if (tray_) tray_->RefreshTexts();
        } else if constexpr (std::is_same_v<E, ev::ActivityPageChanged>) {
          LoadActivityPage();
        } else if constexpr (std::is_same_v<E, ev::GameVersionChanged>) {
          RefreshGameButton();
        } else if constexpr (std::is_same_v<E, ev::PreDownload>) {
          OnPreDownloadNotice(e.notice);
        } else if constexpr (std::is_same_v<E, ev::PreDownloadUpkeep>) {
          OnUpkeep();
        } else if constexpr (std::is_same_v<E, ev::GameAsked>) {
          OnGameQuery(e.query);
        }
      },
      event);
}

void MainForm::OnBecameLastWindow() {
  if (!closed_for_exit_) OnLanguageCheck();
}

bool MainForm::FlowIdle() const {
  const frontend::FlowFacts now = hooks_.flow_now();
  return !frontend::IsFlowBusy(now.stateId, now.stateMode);
}

void MainForm::OnShow(const model::event::ShowWindow& show) {
  ShowWindow(true);
  BringToFront();
  // The close button lost the pointer while the window was away.
  MouseLeave();
  if (show.reason == model::event::ShowReason::kRestartAndPlay && FlowIdle()) {
    model_.RestartUpdateFlowAndPlay(show.enterGame, false);
  } else if (show.reason == model::event::ShowReason::kRestart && FlowIdle()) {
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
  auto finish = ToWeakCallback([this, to_tray] {
    if (to_tray) {
      OnEvent(model::event::HideWindow{});
    } else {
      OnEvent(model::event::ExitLauncher{});
    }
  });
  if (to_tray || (FlowIdle() && !predlc_model_.UnderWay())) {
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

void MainForm::OnProgress(const model::LauncherEvent& event) {
  const auto* stage = std::get_if<model::event::StageProgress>(&event);
  const auto* speed = std::get_if<model::event::DownloadSpeed>(&event);
  const auto* bytes = std::get_if<model::event::DownloadBytes>(&event);
  const auto* paused = std::get_if<model::event::DownloadPaused>(&event);
  const bool counted = bytes && bytes->total >= 0 && bytes->done >= 0;
  if (paused) {
    predlc_model_.OnEnginePaused(paused->paused);
    if (predlc_model_.Downloading()) {
      // The pre-download's pause: its page shows it and the game hears its new status.
      ShowPreDownloadPanel(true);
      SendToGame(frontend::GameRecordOf(
          predlc_model_.Answer(model::GameQuery::kPreDownloadStatus, FlowHoldsEngine())));
      return;
    }
  }
  // The pre-download's transfers are its panel's figures, never the asset page's.
  if ((speed && predlc_model_.OnSpeed(speed->secondsLeft, speed->bytesPerSecond)) ||
      (bytes && predlc_model_.OnBytes(bytes->total, bytes->done))) {
    ShowPreDownloadPanel(false);
    return;
  }
  if (!game_button_ || !assets_) return;
  if (paused) {
    if (paused->paused) {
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
  if (stage) {
    page->OnStageProgress(*stage);
    return;
  }
  if (asset_page_shown() != kAssetDownloadPage) return;
  if (speed) {
    held_figures_.speed = true;
    held_figures_.seconds = speed->secondsLeft;
    held_figures_.bytes_per_second = speed->bytesPerSecond;
    page->OnSpeed(speed->secondsLeft, speed->bytesPerSecond);
  }
  if (counted && bytes->done <= bytes->total) {
    held_figures_.bytes = true;
    held_figures_.total = static_cast<uint64_t>(bytes->total);
    held_figures_.done = static_cast<uint64_t>(bytes->done);
  }
  if (counted)
    page->OnBytes(static_cast<uint64_t>(bytes->total), static_cast<uint64_t>(bytes->done));
  if (paused) page->OnPaused(paused->paused);
}

void MainForm::ForgetDownloadFigures() {
  held_figures_ = HeldFigures{};
  if (auto* download =
          dynamic_cast<main_components::TabAssetDownload*>(asset_page(kAssetDownloadPage)))
    download->ForgetFigures();
}

void MainForm::OnPreDownloadNotice(model::PreDownloadNotice notice) {
  predlc_model_.OnNotice(notice);
  ShowPreDownloadPanel(true);
}

void MainForm::ShowPreDownloadPanel(bool refresh) {
  if (!predlc_) return;
  const int page = static_cast<int>(predlc_model_.page());
  if (page != predlc_->current()) {
    if (TabPreDlc* old = predlc_page(predlc_->current())) old->OnHidden();
    predlc_->SelectItem(page);
  }
  TabPreDlc* shown = predlc_page(predlc_->current());
  if (!shown) return;
  const frontend::PreDownloadPanelView view = predlc_model_.View(FlowHoldsEngine());
  if (refresh) {
    shown->Refresh(view);
  } else {
    shown->Render(view);
  }
}

void MainForm::OnUpkeep() {
  if (!predlc_) return;
  if (predlc_->current() == kPreDlcDownloadPage) {
    predlc_page(kPreDlcDownloadPage)->OnUpkeep(predlc_model_.View(FlowHoldsEngine()));
  } else if (TabPreDlc* download = predlc_page(kPreDlcDownloadPage)) {
    download->OnHidden();
  }
}

void MainForm::OnGameQuery(model::GameQuery query) {
  SendToGame(frontend::GameRecordOf(predlc_model_.Answer(query, FlowHoldsEngine())));
}

void MainForm::OnLanguageCheck() {
  if (!model_.flags().TakeLanguageChanged()) return;
  // The model reloads the skins of every open window (this one finds its controls again in
  // InitWindow), the texts and the channel file, then tells the window so for the texts set from
  // code.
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
  return frontend::GameFlowOccupiesDownloads(hooks_.flow_now().stateId);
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

void MainForm::SendToGame(const platform::Message& record) {
  hooks_.to_game(record);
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
  // The button waits for the pre-download's next notice.
  if (TabPreDlc* shown = predlc_page(predlc_page_shown())) shown->Wait();
}

void MainForm::ClickPreDownload() {
  switch (predlc_model_.Click(FlowHoldsEngine(), predlc_unfinished_)) {
    case frontend::PanelClick::kOccupied:
      ShowBox(frontend::PreDownloadOccupiedNotice());
      break;
    case frontend::PanelClick::kTogglePause:
      if (TabPreDlc* shown = predlc_page(predlc_page_shown())) shown->Wait();
      TogglePause();
      break;
    case frontend::PanelClick::kStart:
      StartPreDownload(false);
      break;
    case frontend::PanelClick::kOfferThenStart:
      // The game flow may have started while the offer was open.
      hooks_.ask_pre_download(ToWeakCallback([this](bool confirmed) {
        if (!confirmed) return;
        if (FlowHoldsEngine()) {
          ShowBox(frontend::PreDownloadOccupiedNotice());
          return;
        }
        StartPreDownload(true);
      }));
      break;
  }
}

}  // namespace ui
