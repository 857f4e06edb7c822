/*
 * Runs the settings dialog with two copies of the settings. stored_ is the model's settings as
 * last read, and edited_ is the working copy that the pages change and Confirm hands to
 * ApplySettings. InitWindow builds three label and page pairs in two list boxes and keeps the
 * selected label in step with the page scroll. While an animated jump runs, a glide target stops
 * scroll events from changing the selection. The constructor fills any missing hooks with calls on
 * the model, so tests can replace them. Each way of closing delivers on_result once, on the UI
 * thread, with whether Confirm was used.
 */
#include "ui/windows/setting_form.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "base/framework_thread.h"
#include "frontend/game_button.h"
#include "frontend/settings_actions.h"
#include "model/launcher_model.h"
#include "resources/language_table.h"
#include "telemetry/reports.h"
#include "ui/dialogs/dialog_result.h"
#include "ui/dialogs/msg_box.h"
#include "ui/toolkit/folder_chooser.h"
#include "ui/toolkit/rich_edit.h"
#include "ui/toolkit/toolkit.h"
#include "ui/windows/setting_pages.h"

namespace ui {
namespace {

using setting_components::TabLabel;
using setting_components::TabPage;

// The order is by page index: 0 normal, 1 resource, 2 version. The page(1) and page(2) calls below
// rely on this order.
constexpr const char* kLabelKeys[SettingForm::kPageCount] = {
    "STRING_TAB_NORMAL", "STRING_TAB_RESOURCE", "STRING_TAB_VERSION"};
// The labels' own names, so that a script can jump to a page as a player does.
constexpr const char* kLabelNames[SettingForm::kPageCount] = {"tab_normal", "tab_resource",
                                                              "tab_version"};

// The fields of `edited` that still hold what `before` stored take what `now` stores: a change
// made elsewhere shows, an edit of the player stays.
void FollowStored(const model::EnvSettings& before, const model::EnvSettings& now,
                  model::EnvSettings* edited) {
  // field is a pointer to member, so one lambda covers every field type. For example, if before
  // and edited both hold false and now holds true, edited takes true; an edit the player made
  // stays.
  auto follow = [&](auto field) {
    if (edited->*field == before.*field) edited->*field = now.*field;
  };
  follow(&model::EnvSettings::languageType);
  follow(&model::EnvSettings::gamePath);
  follow(&model::EnvSettings::closeToHide);
  follow(&model::EnvSettings::autoUpdate);
  follow(&model::EnvSettings::downloadLimit);
  follow(&model::EnvSettings::downloadSpeed);
  follow(&model::EnvSettings::predlcLimit);
  follow(&model::EnvSettings::predlcSpeed);
  follow(&model::EnvSettings::automaticStart);
  // languageCode is worked out again from the final languageType, so the two always match.
  edited->languageCode = std::string(resources::LanguageCode(edited->languageType));
}

// Without its final separators ("/" stays).
std::string WithoutFinalSeparator(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

SettingForm::SettingForm(model::LauncherModel& model, Hooks hooks,
                         std::function<void(bool)> on_result)
    : model_(model), hooks_(std::move(hooks)), on_result_(std::move(on_result)) {
  // The default hooks capture the model pointer rather than the form.
  model::LauncherModel* m = &model_;
  if (!hooks_.flow_now) hooks_.flow_now = [m] { return frontend::ReadFlowFactsNow(*m); };
  if (!hooks_.request_facts) {
    hooks_.request_facts = [m](std::function<void(const frontend::Facts&)> done) {
      frontend::RequestFacts(*m, std::move(done));
    };
  }
  if (!hooks_.choose_folder) hooks_.choose_folder = &ChooseFolder;
  if (!hooks_.game_folder_stored) {
    hooks_.game_folder_stored = [m] {
      // The game version is loaded on the worker thread, and then StateBegan is posted.
      base::PostTask(base::kWorkerThread, [m] {
        m->LoadGameVersion();
        m->PostEvent(model::event::StateBegan{});
      });
    };
  }
  if (!hooks_.open_link) hooks_.open_link = [m](const std::string& key) { m->OpenLink(key, true); };
  stored_ = model_.SettingsSnapshot();
  // Both copies start from one snapshot, so edited_ differs only by the player's edits.
  edited_ = stored_;
}

SettingForm* SettingForm::Show(WindowImplBase* owner, model::LauncherModel& model,
                               std::function<void(bool)> on_result, Hooks hooks) {
  // Only one settings window opens at a time. An open one is brought to the front and null is
  // returned, as also happens when the owner is missing or closed.
  if (WindowImplBase* open = Toolkit::Get().FindWindow(kClassName)) {
    open->BringToFront();
    return nullptr;
  }
  if (!owner || !owner->IsOpen()) return nullptr;
  auto* form = new SettingForm(model, std::move(hooks), std::move(on_result));
  form->Create(owner, "", kStyleDialog);
  form->CenterWindow();
  form->ShowModal();
  return form;
}

// ---- Building ---------------------------------------------------------------------------------

void SettingForm::InitWindow() {
  // Runs again when a language reload rebuilds the window: the copy survives, the pages are new.
  labels_ = Find<VListBox>("setting_btns");
  pages_ = Find<VListBox>("setting_pages");
  if (labels_ && pages_) {
    std::unique_ptr<TabPage> pages[kPageCount] = {
        std::make_unique<setting_components::TabPageNormal>(*this),
        std::make_unique<setting_components::TabPageResource>(*this),
        std::make_unique<setting_components::TabPageVersion>(*this)};
    for (int i = 0; i < kPageCount; ++i) {
      auto label = std::make_unique<TabLabel>(kLabelKeys[i]);
      TabLabel* shown = label.get();
      // The label is added before Load and named after it. Both button-down and click select its
      // page and start a scroll.
      labels_->AddAt(std::move(label), i);
      shown->Load();
      shown->SetName(kLabelNames[i]);
      for (EventType type : {EventType::kButtonDown, EventType::kClick}) {
        shown->AttachEvent(type, [this, i](const Event&) {
          SelectLabel(i, true);
          return false;
        });
      }
      // The raw pointer is taken before the unique_ptr moves into the list, so Init runs on the
      // page the list now holds.
      TabPage* page = pages[i].get();
      pages_->AddAt(std::move(pages[i]), i);
      page->Init();
    }
    pages_->AttachEvent(EventType::kScrollChange, [this](const Event&) {
      OnPagesScrolled();
      return true;
    });
    // The form starts on the first page without animation; a glide_target_ of -1 means no glide is
    // running.
    current_ = 0;
    glide_target_ = -1;
    for (int i = 0; i < kPageCount; ++i) label(i)->Selected(i == 0);
    pages_->SetScrollPos(0);
  }
  for (const char* name : {"btn_cancel", "btn_close"}) {
    if (auto* button = Find<Button>(name)) {
      button->AttachEvent(EventType::kClick, [this](const Event&) {
        Cancel();
        return false;
      });
    }
  }
  if (auto* confirm = Find<Button>("btn_confirm")) {
    confirm->AttachEvent(EventType::kClick, [this](const Event&) {
      Confirm();
      return false;
    });
  }
  // ReloadPages runs last, so the newly built pages draw the followed copy.
  ReloadPages();
}

TabPage* SettingForm::page(int index) const {
  // A missing list or an index out of range gives null, and so does an item that is not a TabPage.
  if (!pages_ || index < 0 || index >= pages_->count()) return nullptr;
  return dynamic_cast<TabPage*>(pages_->ItemAt(index));
}

TabLabel* SettingForm::label(int index) const {
  if (!labels_ || index < 0 || index >= labels_->count()) return nullptr;
  return dynamic_cast<TabLabel*>(labels_->ItemAt(index));
}

// ---- Labels and pages -------------------------------------------------------------------------

void SettingForm::SelectLabel(int index, bool scroll) {
  if (index < 0 || index >= kPageCount) return;
  for (int i = 0; i < kPageCount; ++i) {
    if (TabLabel* l = label(i)) l->Selected(i == index);
  }
  current_ = index;
  if (scroll && pages_) {
    // Layout runs first so that ItemTop reads current positions. The top is clamped into the
    // scroll range; for example, a top of 900 with a range of 600 scrolls to 600.
    Layout();
    const int target = std::clamp(pages_->ItemTop(index).value_or(0), 0, pages_->scroll_range());
    // The glide passes the pages above the target: its steps leave the chosen label marked.
    glide_target_ = target == pages_->scroll_pos() ? -1 : target;
    pages_->AnimateScrollTo(target);
  }
}

void SettingForm::OnPagesScrolled() {
  if (!pages_) return;
  const int position = pages_->scroll_pos();
  // During a glide, scroll events only check for arrival at the target, and normal tracking
  // resumes after it.
  if (glide_target_ >= 0) {
    if (position == glide_target_) glide_target_ = -1;
    return;
  }
  int found = 0;
  // The current page is the last one whose top is at or above the position. For example, tops 0,
  // 400 and 800 with position 500 give page 1.
  for (int i = 0; i < kPageCount; ++i) {
    std::optional<int> top = pages_->ItemTop(i);
    if (top && *top <= position) found = i;
  }
  // The last page cannot reach the top of the view when it is shorter than the view: the
  // bottom of the list shows it as the current one.
  if (pages_->scroll_range() > 0 && position >= pages_->scroll_range()) found = kPageCount - 1;
  // Passing false means a selection made by scrolling does not start another glide.
  if (found != current_) SelectLabel(found, false);
}

void SettingForm::ReloadPages() {
  model::EnvSettings now = model_.SettingsSnapshot();
  // The copy takes up changes made since the last snapshot before the pages redraw.
  FollowStored(stored_, now, &edited_);
  stored_ = now;
  for (int i = 0; i < kPageCount; ++i) {
    if (TabPage* p = page(i)) p->Refresh();
  }
  RequestVersions();
}

void SettingForm::RequestVersions() {
  hooks_.request_facts(ToWeakCallback([this](const frontend::Facts& facts) {
    launcher_version_ = facts.launcherVersion;
    game_version_ = facts.installedGameVersion;
    // Only the version page (index 2) is refreshed when the facts arrive.
    if (TabPage* p = page(2)) p->Refresh();
  }));
}

// ---- Closing ----------------------------------------------------------------------------------

bool SettingForm::IsSpeedField(const Control* control) const {
  // Only rich edits with one of the two speed-field names count.
  return control && dynamic_cast<const RichEdit*>(control) &&
         (control->name() == "text_speed" || control->name() == "predlc_text_speed");
}

void SettingForm::LeaveSpeedField() {
  if (IsSpeedField(focused_control())) SetFocusControl(nullptr);
}

void SettingForm::Confirm() {
  if (!IsOpen()) return;
  // Clearing focus makes the speed field leave, which stores its value before edited_ is applied.
  LeaveSpeedField();
  model_.ApplySettings(edited_);
  confirmed_ = true;
  Close(1);
}

void SettingForm::Cancel() {
  if (!IsOpen()) return;
  confirmed_ = false;
  Close(0);
}

bool SettingForm::OnKey(int key) {
  if (key != kKeyEscape && key != kKeyReturn) return false;
  if (IsSpeedField(focused_control())) {
    // The field keeps the window open: Enter stores its value, Escape only leaves it (which
    // stores it as well, as leaving a field always does).
    LeaveSpeedField();
    return true;
  }
  if (key == kKeyEscape) {
    Cancel();
  } else {
    Confirm();
  }
  return true;
}

void SettingForm::OnSysCommand(uint32_t command) {
  if (command == kSysCommandClose) Cancel();
}

void SettingForm::OnClose(int) {
  // on_result_ is moved out and cleared, so it runs at most once per form.
  auto on_result = std::move(on_result_);
  on_result_ = nullptr;
  if (!on_result) return;
  bool confirmed = confirmed_;
  DeliverOn(base::kUiThread, [on_result, confirmed] { on_result(confirmed); });
}

// ---- Actions ----------------------------------------------------------------------------------

bool SettingForm::FlowIdle() const {
  const frontend::FlowFacts now = hooks_.flow_now();
  return !frontend::IsFlowBusy(now.stateId, now.stateMode);
}

bool SettingForm::GameFlowRunning() const {
  const frontend::FlowFacts now = hooks_.flow_now();
  // The game flow counts as running when the mode is 1 and the state lies from kPrepareState to
  // kApplyUpdateState inclusive.
  return now.stateMode == 1 && now.stateId >= model::kPrepareState &&
         now.stateId <= model::kApplyUpdateState;
}

void SettingForm::FindGame() {
  auto taken = ToWeakCallback([this](int result, std::string path) {
    // The folder is taken only when the chooser returned 1 and the form is still open.
    if (result == 1 && IsOpen()) TakeGameFolder(path);
  });
  hooks_.choose_folder(this, Toolkit::Get().Text("STRING_SELECT_PATH"), model_.GameFolder(), taken);
}

bool SettingForm::TakeGameFolder(const std::string& chosen) {
  const std::string folder = WithoutFinalSeparator(chosen);
  // An empty path, or one without the game executable, shows an error box and keeps the old
  // folder.
  if (folder.empty() || !model_.GameExeExists(folder)) {
    model::MessageBoxRequest box;
    box.title_key = "STRING_ERROR_NOTICE";
    box.content_key = "STRING_ERROR_INVALID_GAME_PATH";
    box.confirm_key = "STRING_CONFIRM";
    MsgBox::Show(this, std::move(box));
    return false;
  }
  model_.SetGameFolder(folder);
  // Stored at once: the copy and what it started from both hold it, so confirm or cancel
  // leave it as it is.
  edited_.gamePath = folder;
  stored_.gamePath = folder;
  if (TabPage* p = page(1)) p->Refresh();
  hooks_.game_folder_stored();
  telemetry::ReportUiClick("setting_button", "game_path");
  return true;
}

bool SettingForm::HandOverToRunningGame() {
  // When the model hands over to a running game, the dialog closes and the repair or update does
  // not start.
  if (!frontend::HandOverToRunningGame(model_)) return false;
  Cancel();
  return true;
}

void SettingForm::RepairGame() {
  if (HandOverToRunningGame()) return;
  Cancel();
  frontend::RepairGame(model_);
}

void SettingForm::UpdateLauncher() {
  // Cancel closes the dialog without applying edited_, so unconfirmed edits are dropped before the
  // update starts.
  Cancel();
  frontend::UpdateLauncherNow(model_);
}

void SettingForm::UpdateGame() {
  if (HandOverToRunningGame()) return;
  Cancel();
  frontend::UpdateGameNow(model_);
}

void SettingForm::OpenLink(const std::string& link_key) {
  hooks_.open_link(link_key);
}

}  // namespace ui
