/*
 * Builds the main window's asset and pre-download pages. Each page loads its skin fragment and
 * then looks up its named controls with dynamic_cast; any control may be missing, so every use
 * checks for null. The window then drives the page through Refresh, Render and the On* calls, and
 * the page reads its flags from PageHost. TabAssetDownload keeps the last byte, speed and time
 * figures so that Refresh can draw them again. TabPreDlcDownload keeps the last view, a dot
 * counter and the popup texts, and ForgetControls nulls each page's raw control pointers.
 */
#include "ui/windows/main_pages.h"

#include "base/text.h"
#include "frontend/units.h"
#include "ui/toolkit/toolkit.h"
#include "ui/windows/page_host.h"

namespace ui::main_components {
namespace {

// A zero total counts as complete, so an empty download shows 100 and there is no division by
// zero. For example, 512 of 2048 gives 25.0. OnBytes and Render drop done counts above total
// before they call this.
double Percent(uint64_t done, uint64_t total) {
  if (total == 0) return 100.0;
  return static_cast<double>(done) * 100.0 / static_cast<double>(total);
}

// A class change that keeps the button's size (the classes carry their own).
void SetButtonClass(Button* button, std::string_view name) {
  // A null button is accepted, so callers can pass controls that were never found.
  if (!button) return;
  const Length width = button->fixed_width();
  const Length height = button->fixed_height();
  button->SetClass(name);
  button->SetFixedWidth(width);
  button->SetFixedHeight(height);
}

}  // namespace

// Only the first "%ls" (3 characters) is replaced. A text without one comes back unchanged and the
// value is dropped. For example, "Speed %ls" with "1.20MB" gives "Speed 1.20MB".
std::string FormatText(std::string_view key, const std::string& value) {
  std::string text = Toolkit::Get().Text(key);
  size_t at = text.find("%ls");
  if (at == std::string::npos) return text;
  return text.replace(at, 3, value);
}

// Width 5 pads small percents: done 1 of total 20 gives " 5.00% (d/t)", or "% 5.00 (d/t)" when the
// percent sign goes first.
std::string DownloadFigures(uint64_t done, uint64_t total, bool percent_first) {
  const double p = Percent(done, total);
  const std::string d = frontend::FormatByteCount(done);
  const std::string t = frontend::FormatByteCount(total);
  return percent_first ? base::StringPrintf("%%%5.2f (%s/%s)", p, d.c_str(), t.c_str())
                       : base::StringPrintf("%5.2f%% (%s/%s)", p, d.c_str(), t.c_str());
}

// The cast truncates, so 99.9 shows as 99 and only a finished download shows 100.
std::string WholePercent(uint64_t done, uint64_t total, bool percent_first) {
  const int p = static_cast<int>(Percent(done, total));
  return percent_first ? base::StringPrintf("%%%d", p) : base::StringPrintf("%d%%", p);
}

// ---- Asset pages ------------------------------------------------------------------------------

TabAsset::TabAsset(PageHost& host, std::string fragment)
    : host_(host), fragment_(std::move(fragment)) {}

// FindControls runs only after a successful load, so a failed load leaves every control pointer
// null.
bool TabAsset::Load() {
  if (!LoadFragment(fragment_)) return false;
  FindControls();
  return true;
}

void TabAssetNone::FindControls() {
  notice_ = dynamic_cast<Label*>(FindByName("text_notice"));
  // The notice is drawn as soon as the label is found.
  Refresh();
}

void TabAssetNone::ForgetControls() {
  notice_ = nullptr;
}

void TabAssetNone::Refresh() {
  if (!notice_) return;
  const std::string key = host_.QuietNoticeKey();
  // An empty key clears the label; any other key is shown as a language text id.
  if (key.empty()) {
    notice_->SetText("");
  } else {
    notice_->SetTextId(key);
  }
}

void TabAssetSetup::FindControls() {
  title_ = dynamic_cast<Label*>(FindByName("text_title"));
  path_ = dynamic_cast<Label*>(FindByName("text_set_path"));
  set_path_ = dynamic_cast<Button*>(FindByName("btn_set_path"));
  if (set_path_) {
    set_path_->AttachEvent(EventType::kClick, [this](const Event&) {
      host_.InstallFromSetupPage();
      return true;
    });
  }
  Refresh();
}

void TabAssetSetup::ForgetControls() {
  title_ = nullptr;
  path_ = nullptr;
  set_path_ = nullptr;
}

void TabAssetSetup::Refresh() {
  if (title_) title_->SetTextId("STRING_SET_PATH");
  // The folder is read from the host on each Refresh, so a change shows on the next one.
  if (path_) path_->SetText(host_.GameFolder());
}

// Unlike the idle and setup pages, finding controls draws nothing here; the labels fill on Refresh
// or on the next On* call.
void TabAssetDownload::FindControls() {
  info_ = dynamic_cast<Label*>(FindByName("text_download_info"));
  time_ = dynamic_cast<Label*>(FindByName("text_download_time"));
  speed_label_ = dynamic_cast<Label*>(FindByName("text_download_speed"));
  progress_ = dynamic_cast<Progress*>(FindByName("progress"));
  control_ = dynamic_cast<Button*>(FindByName("btn_download_ctrl"));
  if (control_) {
    control_->AttachEvent(EventType::kClick, [this](const Event&) {
      // The button stays disabled until OnPaused enables it again, so a second click cannot toggle
      // the engine before it reports.
      control_->SetEnabled(false);
      host_.TogglePause();
      return true;
    });
  }
}

void TabAssetDownload::ForgetControls() {
  info_ = time_ = speed_label_ = nullptr;
  progress_ = nullptr;
  control_ = nullptr;
}

void TabAssetDownload::Refresh() {
  // Refresh resets the page to its waiting look: a blank info line (a space), an empty speed, the
  // waiting text, and the button shown again after OnStageProgress hid it.
  if (info_) info_->SetText(" ");
  if (speed_label_) speed_label_->SetText("");
  if (time_) time_->SetTextId("STRING_RESOURCE_WAITING");
  if (control_) control_->SetVisible(true);
  // The totals of the download in progress stay shown: none come while it is paused, nor after
  // a resume until its next bytes. Speed and time wait for the next sample unless paused.
  ComposeInfo();
  if (host_.EnginePaused()) {
    ComposeSpeed();
    ComposeTime();
  }
}

void TabAssetDownload::ForgetFigures() {
  // With a zero total, ComposeInfo draws nothing, so a later Refresh leaves the info line blank.
  total_ = done_ = 0;
  speed_ = remaining_ = 0;
}

void TabAssetDownload::OnBytes(uint64_t total, uint64_t done) {
  // A done count above total is ignored whole, so the stored pair and the bar keep their last
  // values.
  if (done > total) return;
  total_ = total;
  done_ = done;
  ComposeInfo();
  if (progress_) progress_->SetValue(Percent(done, total));
}

void TabAssetDownload::ComposeInfo() {
  // Nothing is drawn until a total is known. The text key depends on whether the host's flow is
  // the launcher's own update.
  if (!info_ || total_ == 0) return;
  const char* key = host_.LauncherFlow() ? "STRING_DOWNLOAD_LAUNCHER" : "STRING_DOWNLOAD_ASSET";
  info_->SetText(FormatText(key, DownloadFigures(done_, total_, host_.PercentFirst())));
}

void TabAssetDownload::ComposeSpeed() {
  if (speed_label_)
    speed_label_->SetText(FormatText("STRING_DOWNLOAD_SPEED",
                                     frontend::FormatByteCount(static_cast<uint64_t>(speed_))));
}

void TabAssetDownload::ComposeTime() {
  if (time_)
    time_->SetText(FormatText("STRING_DOWNLOAD_TIME", frontend::FormatDuration(remaining_)));
}

void TabAssetDownload::OnSpeed(int64_t seconds, int64_t bytes_per_second) {
  // Negative figures become zero, so FormatDuration and the unsigned cast in ComposeSpeed never
  // see a negative value.
  remaining_ = seconds < 0 ? 0 : seconds;
  speed_ = bytes_per_second < 0 ? 0 : bytes_per_second;
  ComposeSpeed();
  ComposeTime();
}

void TabAssetDownload::OnPaused(bool paused) {
  if (paused) {
    // When paused, the button takes its continue look and the speed line shows a fixed zero,
    // because no speed samples arrive while paused.
    SetButtonClass(control_, "btn_continue");
    if (speed_label_) speed_label_->SetText(FormatText("STRING_DOWNLOAD_SPEED", "0.00KB"));
  } else {
    SetButtonClass(control_, "btn_pause");
  }
  // This enables the button again after the click handler disabled it.
  if (control_) control_->SetEnabled(true);
}

void TabAssetDownload::OnStageProgress(const model::event::StageProgress& progress) {
  // A stage report hides the pause button, and the bar shows the stage's own percent instead of
  // the byte percent.
  if (control_) control_->SetVisible(false);
  if (progress_) progress_->SetValue(static_cast<double>(progress.percent));
}

void TabAssetCheck::FindControls() {
  label_ = dynamic_cast<Label*>(FindByName("text_check_asset"));
  progress_ = dynamic_cast<Progress*>(FindByName("progress"));
  // The label and bar start blank each time the controls are found.
  if (label_) label_->SetText("");
  if (progress_) progress_->SetValue(0);
}

void TabAssetCheck::ForgetControls() {
  label_ = nullptr;
  progress_ = nullptr;
}

void TabAssetCheck::OnStageProgress(const model::event::StageProgress& progress) {
  if (label_) {
    // The step counter, such as "(2/5)", shows only when the stage has steps; zero steps leave the
    // label empty.
    label_->SetText(progress.steps == 0
                        ? std::string()
                        : base::StringPrintf("(%d/%d)", progress.step, progress.steps));
  }
  if (progress_) progress_->SetValue(static_cast<double>(progress.percent));
}

// ---- Pre-download pages -----------------------------------------------------------------------

TabPreDlc::TabPreDlc(PageHost& host, std::string fragment)
    : host_(host), fragment_(std::move(fragment)) {}

bool TabPreDlc::Load() {
  if (!LoadFragment(fragment_)) return false;
  FindControls();
  return true;
}

void TabPreDlcBefore::FindControls() {
  info_ = dynamic_cast<Label*>(FindByName("text_info"));
  control_ = dynamic_cast<Button*>(FindByName("btn_download_ctrl"));
  if (control_) {
    control_->AttachEvent(EventType::kClick, [this](const Event&) {
      host_.ClickPreDownload();
      return false;
    });
  }
  // A click anywhere in the hint acts on the button.
  if (auto* hint = dynamic_cast<Box*>(FindByName("box_hint"))) {
    hint->AttachBubbledEvent(EventType::kClick, [this](const Event& event) {
      // The sender test stops a click on the button itself from calling ClickPreDownload twice,
      // once from the button's own handler and once bubbled up. A disabled button also makes
      // clicks on the hint do nothing.
      if (event.sender != control_ && control_ && control_->IsEnabled()) host_.ClickPreDownload();
      return true;
    });
  }
}

void TabPreDlcBefore::ForgetControls() {
  info_ = nullptr;
  control_ = nullptr;
}

void TabPreDlcBefore::Refresh(const View&) {
  // The button that Wait disabled is enabled again. Its look and text show continue or start,
  // depending on whether an earlier pre-download was left unfinished.
  if (control_) control_->SetEnabled(true);
  const bool unfinished = host_.PreDownloadUnfinished();
  SetButtonClass(control_, unfinished ? "btn_continue_predlc" : "btn_download_predlc");
  if (info_) info_->SetTextId(unfinished ? "STRING_PREDLC_CONTINUE" : "STRING_PREDLC_BEFORE");
}

void TabPreDlcBefore::Wait() {
  if (control_) control_->SetEnabled(false);
}

void TabPreDlcDownload::FindControls() {
  title_ = dynamic_cast<Label*>(FindByName("text_title"));
  info_ = dynamic_cast<Label*>(FindByName("text_info"));
  progress_ = dynamic_cast<Progress*>(FindByName("progress"));
  control_ = dynamic_cast<Button*>(FindByName("btn_download_ctrl"));
  // shown_ goes back to a default view, so the title key and the dot reset compare against it, and
  // the title starts without dots.
  shown_ = View{};
  if (title_) title_->SetText(Toolkit::Get().Text(shown_.titleKey));
  if (info_) info_->SetText("");
  if (progress_) progress_->SetValue(0);
  if (control_) {
    control_->AttachEvent(EventType::kClick, [this](const Event&) {
      host_.ClickPreDownload();
      return false;
    });
  }
  if (auto* hint = dynamic_cast<Box*>(FindByName("box_hint"))) {
    // The popup follows the pointer over the hint: it opens on enter and closes on leave, and
    // OpenPopup and ClosePopup ignore repeated calls.
    hint->AttachEvent(EventType::kMouseEnter, [this](const Event&) {
      OpenPopup();
      return true;
    });
    hint->AttachEvent(EventType::kMouseLeave, [this](const Event&) {
      ClosePopup();
      return true;
    });
    hint->AttachBubbledEvent(EventType::kClick, [this](const Event& event) {
      if (event.sender != control_ && control_ && control_->IsEnabled()) host_.ClickPreDownload();
      return true;
    });
  }
}

void TabPreDlcDownload::ForgetControls() {
  // The popup is closed first, so popup_open_ does not stay set once the controls are gone.
  ClosePopup();
  title_ = info_ = nullptr;
  progress_ = nullptr;
  control_ = nullptr;
}

void TabPreDlcDownload::Refresh(const View& view) {
  // Render runs first, then the button comes back after a Wait.
  Render(view);
  if (control_) control_->SetEnabled(true);
}

void TabPreDlcDownload::Render(const View& view) {
  // The dots start again only when the title changes: figures come more often than the upkeep.
  if (view.titleKey != shown_.titleKey) dots_ = 0;
  shown_ = view;
  ShowTitle();
  // A held view gets the continue look; otherwise the button shows the pause look.
  SetButtonClass(control_, view.held ? "btn_continue_predlc" : "btn_pause_predlc");
  // Out-of-range bytes leave the info and bar unchanged. The info line also needs a nonzero total,
  // while the bar shows 100 when the total is zero.
  if (view.hasBytes && view.done <= view.total) {
    if (info_ && view.total > 0)
      info_->SetText(WholePercent(view.done, view.total, host_.PercentFirst()));
    if (progress_) progress_->SetValue(Percent(view.done, view.total));
  }
  // The texts start from the PopupTexts placeholders and change only where the view has figures.
  // For example, a view without speed keeps "--:--:--" and "0KB/S".
  PopupTexts texts;
  if (view.hasBytes) {
    texts.size = base::StringPrintf("(%s/%s)", frontend::FormatByteCount(view.done).c_str(),
                                    frontend::FormatByteCount(view.total).c_str());
  }
  if (view.hasSpeed) {
    texts.time = frontend::FormatDuration(view.secondsLeft);
    texts.speed = frontend::FormatSpeed(static_cast<uint64_t>(view.bytesPerSecond));
  }
  // Hooks are called only when a text changed, and PushPopup does nothing while the popup is
  // closed.
  if (!(texts == popup_)) {
    popup_ = texts;
    PushPopup();
  }
}

void TabPreDlcDownload::ShowTitle() {
  // dots_ only ever holds 0 to 3, so indexing kDots stays in range.
  static constexpr const char* kDots[] = {"", ".", "..", "..."};
  if (!title_) return;
  std::string title = Toolkit::Get().Text(shown_.titleKey);
  title.append(kDots[dots_]);
  title_->SetText(std::move(title));
}

void TabPreDlcDownload::Wait() {
  if (control_) control_->SetEnabled(false);
}

void TabPreDlcDownload::OnUpkeep(const View& view) {
  // Each upkeep renders the view. Unless the view is held, it then moves the dots through 0, 1, 2,
  // 3 and back to 0, adding one dot per tick.
  Render(view);
  if (view.held) return;
  dots_ = (dots_ + 1) % 4;
  ShowTitle();
}

void TabPreDlcDownload::OnHidden() {
  ClosePopup();
}

void TabPreDlcDownload::PushPopup() {
  if (popup_open_ && popup_hooks_.update) popup_hooks_.update(popup_);
}

void TabPreDlcDownload::OpenPopup() {
  if (popup_open_) return;
  // The open flag changes even when no hook was handed in.
  popup_open_ = true;
  if (popup_hooks_.open) popup_hooks_.open(popup_);
}

void TabPreDlcDownload::ClosePopup() {
  if (!popup_open_) return;
  popup_open_ = false;
  if (popup_hooks_.close) popup_hooks_.close();
}

void TabPreDlcFinish::FindControls() {
  info_ = dynamic_cast<Label*>(FindByName("text_info"));
  // The view is not used; the page always shows the finish text.
  Render(View{});
}

void TabPreDlcFinish::ForgetControls() {
  info_ = nullptr;
}

void TabPreDlcFinish::Render(const View&) {
  if (info_) info_->SetTextId("STRING_PREDLC_FINISH");
}

}  // namespace ui::main_components
