#include "ui/windows/main_pages.h"

#include "base/text.h"
#include "frontend/questions.h"
#include "frontend/units.h"
#include "ui/toolkit/toolkit.h"
#include "ui/windows/page_host.h"

namespace ui::main_components {
namespace {

double Percent(uint64_t done, uint64_t total) {
  if (total == 0) return 100.0;
  return static_cast<double>(done) * 100.0 / static_cast<double>(total);
}

// A class change that keeps the button's size (the classes carry their own).
void SetButtonClass(Button* button, std::string_view name) {
  if (!button) return;
  const Length width = button->fixed_width();
  const Length height = button->fixed_height();
  button->SetClass(name);
  button->SetFixedWidth(width);
  button->SetFixedHeight(height);
}

}  // namespace

std::string FormatText(std::string_view key, const std::string& value) {
  std::string text = Toolkit::Get().Text(key);
  size_t at = text.find("%ls");
  if (at == std::string::npos) return text;
  return text.replace(at, 3, value);
}

std::string DownloadFigures(uint64_t done, uint64_t total, bool percent_first) {
  const double p = Percent(done, total);
  const std::string d = frontend::FormatByteCount(done);
  const std::string t = frontend::FormatByteCount(total);
  return percent_first ? base::StringPrintf("%%%5.2f (%s/%s)", p, d.c_str(), t.c_str())
                       : base::StringPrintf("%5.2f%% (%s/%s)", p, d.c_str(), t.c_str());
}

std::string WholePercent(uint64_t done, uint64_t total, bool percent_first) {
  const int p = static_cast<int>(Percent(done, total));
  return percent_first ? base::StringPrintf("%%%d", p) : base::StringPrintf("%d%%", p);
}

// ---- Asset pages ------------------------------------------------------------------------------

TabAsset::TabAsset(PageHost& host, std::string fragment)
    : host_(host), fragment_(std::move(fragment)) {}

bool TabAsset::Load() {
  if (!LoadFragment(fragment_)) return false;
  FindControls();
  return true;
}

void TabAssetNone::FindControls() {
  notice_ = dynamic_cast<Label*>(FindByName("text_notice"));
  Refresh();
}

void TabAssetNone::ForgetControls() {
  notice_ = nullptr;
}

void TabAssetNone::Refresh() {
  if (!notice_) return;
  const std::string key = host_.QuietNoticeKey();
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
  if (path_) path_->SetText(host_.GameFolder());
}

void TabAssetDownload::FindControls() {
  info_ = dynamic_cast<Label*>(FindByName("text_download_info"));
  time_ = dynamic_cast<Label*>(FindByName("text_download_time"));
  speed_label_ = dynamic_cast<Label*>(FindByName("text_download_speed"));
  progress_ = dynamic_cast<Progress*>(FindByName("progress"));
  control_ = dynamic_cast<Button*>(FindByName("btn_download_ctrl"));
  if (control_) {
    control_->AttachEvent(EventType::kClick, [this](const Event&) {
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
  total_ = done_ = 0;
  speed_ = remaining_ = 0;
}

void TabAssetDownload::OnBytes(uint64_t total, uint64_t done) {
  if (done > total) return;
  total_ = total;
  done_ = done;
  ComposeInfo();
  if (progress_) progress_->SetValue(Percent(done, total));
}

void TabAssetDownload::ComposeInfo() {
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
  remaining_ = seconds < 0 ? 0 : seconds;
  speed_ = bytes_per_second < 0 ? 0 : bytes_per_second;
  ComposeSpeed();
  ComposeTime();
}

void TabAssetDownload::OnPaused(bool paused) {
  if (paused) {
    SetButtonClass(control_, "btn_continue");
    if (speed_label_) speed_label_->SetText(FormatText("STRING_DOWNLOAD_SPEED", "0.00KB"));
  } else {
    SetButtonClass(control_, "btn_pause");
  }
  if (control_) control_->SetEnabled(true);
}

void TabAssetDownload::OnStageProgress(const model::event::StageProgress& progress) {
  if (control_) control_->SetVisible(false);
  if (progress_) progress_->SetValue(static_cast<double>(progress.percent));
}

void TabAssetCheck::FindControls() {
  label_ = dynamic_cast<Label*>(FindByName("text_check_asset"));
  progress_ = dynamic_cast<Progress*>(FindByName("progress"));
  if (label_) label_->SetText("");
  if (progress_) progress_->SetValue(0);
}

void TabAssetCheck::ForgetControls() {
  label_ = nullptr;
  progress_ = nullptr;
}

void TabAssetCheck::OnStageProgress(const model::event::StageProgress& progress) {
  if (label_) {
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
      OnButton();
      return false;
    });
  }
  // A click anywhere in the hint acts on the button.
  if (auto* hint = dynamic_cast<Box*>(FindByName("box_hint"))) {
    hint->AttachBubbledEvent(EventType::kClick, [this](const Event& event) {
      if (event.sender != control_ && control_ && control_->IsEnabled()) OnButton();
      return true;
    });
  }
}

void TabPreDlcBefore::ForgetControls() {
  info_ = nullptr;
  control_ = nullptr;
}

void TabPreDlcBefore::Refresh(int64_t) {
  if (control_) control_->SetEnabled(true);
  const bool unfinished = host_.PreDownloadUnfinished();
  SetButtonClass(control_, unfinished ? "btn_continue_predlc" : "btn_download_predlc");
  if (info_) info_->SetTextId(unfinished ? "STRING_PREDLC_CONTINUE" : "STRING_PREDLC_BEFORE");
}

void TabPreDlcBefore::OnButton() {
  if (host_.FlowHoldsEngine()) {
    host_.ShowBox(frontend::PreDownloadOccupiedNotice());
    return;
  }
  if (host_.PreDownloadUnfinished()) {
    if (control_) control_->SetEnabled(false);
    host_.StartPreDownload(false);
    return;
  }
  host_.AskPreDownload([this] {
    if (host_.FlowHoldsEngine()) {
      host_.ShowBox(frontend::PreDownloadOccupiedNotice());
      return;
    }
    if (control_) control_->SetEnabled(false);
    host_.StartPreDownload(true);
  });
}

void TabPreDlcDownload::FindControls() {
  title_ = dynamic_cast<Label*>(FindByName("text_title"));
  info_ = dynamic_cast<Label*>(FindByName("text_info"));
  progress_ = dynamic_cast<Progress*>(FindByName("progress"));
  control_ = dynamic_cast<Button*>(FindByName("btn_download_ctrl"));
  title_key_ = "STRING_CHECK_ASSET";
  if (title_) title_->SetText(Toolkit::Get().Text(title_key_));
  if (info_) info_->SetText("");
  if (progress_) progress_->SetValue(0);
  if (control_) {
    control_->AttachEvent(EventType::kClick, [this](const Event&) {
      OnButton();
      return false;
    });
  }
  if (auto* hint = dynamic_cast<Box*>(FindByName("box_hint"))) {
    hint->AttachEvent(EventType::kMouseEnter, [this](const Event&) {
      OpenPopup();
      return true;
    });
    hint->AttachEvent(EventType::kMouseLeave, [this](const Event&) {
      ClosePopup();
      return true;
    });
    hint->AttachBubbledEvent(EventType::kClick, [this](const Event& event) {
      if (event.sender != control_ && control_ && control_->IsEnabled()) OnButton();
      return true;
    });
  }
}

void TabPreDlcDownload::ForgetControls() {
  ClosePopup();
  title_ = info_ = nullptr;
  progress_ = nullptr;
  control_ = nullptr;
}

bool TabPreDlcDownload::Held() const {
  return host_.FlowHoldsEngine() || host_.EnginePaused() || counter_ < 0;
}

void TabPreDlcDownload::ShowTitle() {
  dots_ = 0;
  if (Held()) {
    title_key_ = "STRING_PREDLC_PAUSE";
  } else {
    title_key_ = counter_ != 0 ? "STRING_PREDLC_DOWNLOAD" : "STRING_CHECK_ASSET";
  }
  SetButtonClass(control_, Held() ? "btn_continue_predlc" : "btn_pause_predlc");
  if (title_) title_->SetText(Toolkit::Get().Text(title_key_));
}

void TabPreDlcDownload::Refresh(int64_t value) {
  if (value == -1) {
    const std::string size = popup_.size;
    popup_ = PopupTexts{};
    popup_.size = size;
    counter_ = saved_counter_ = -1;
    PushPopup();
  } else if (value == -11) {
    if (info_ && total_ > 0 && done_ <= total_)
      info_->SetText(WholePercent(done_, total_, host_.PercentFirst()));
  } else {
    counter_ = saved_counter_ = value;
  }
  if (value != -11 && control_) control_->SetEnabled(true);
  ShowTitle();
}

void TabPreDlcDownload::OnBytes(uint64_t total, uint64_t done) {
  total_ = total;
  done_ = done;
  if (done > total) return;
  if (info_ && total > 0) info_->SetText(WholePercent(done, total, host_.PercentFirst()));
  if (progress_) progress_->SetValue(Percent(done, total));
  popup_.size = base::StringPrintf("(%s/%s)", frontend::FormatByteCount(done).c_str(),
                                   frontend::FormatByteCount(total).c_str());
  PushPopup();
}

void TabPreDlcDownload::OnSpeed(int64_t seconds, int64_t bytes_per_second) {
  remaining_ = seconds < 0 ? 0 : seconds;
  speed_ = bytes_per_second < 0 ? 0 : bytes_per_second;
  popup_.time = frontend::FormatDuration(remaining_);
  popup_.speed = frontend::FormatSpeed(static_cast<uint64_t>(speed_));
  PushPopup();
}

void TabPreDlcDownload::OnPaused(bool paused) {
  if (paused) {
    saved_counter_ = counter_;
    counter_ = -1;
    const std::string size = popup_.size;
    popup_ = PopupTexts{};
    popup_.size = size;
    PushPopup();
    ShowTitle();
    host_.SendPreDownloadStatusToGame(kStatusPaused);
  } else {
    counter_ = saved_counter_;
    ShowTitle();
    host_.SendPreDownloadStatusToGame(kStatusDownloading);
  }
  if (control_) control_->SetEnabled(true);
}

void TabPreDlcDownload::OnUpkeep() {
  if (Held()) return;
  dots_ = (dots_ + 1) % 4;
  static constexpr const char* kDots[] = {"", ".", "..", "..."};
  if (title_) {
    std::string title = Toolkit::Get().Text(title_key_);
    title.append(kDots[dots_]);
    title_->SetText(std::move(title));
  }
}

void TabPreDlcDownload::OnHidden() {
  ClosePopup();
}

int TabPreDlcDownload::Status() const {
  return Held() ? kStatusPaused : kStatusDownloading;
}

void TabPreDlcDownload::PushPopup() {
  if (popup_open_ && popup_hooks_.update) popup_hooks_.update(popup_);
}

void TabPreDlcDownload::OpenPopup() {
  if (popup_open_) return;
  popup_open_ = true;
  if (popup_hooks_.open) popup_hooks_.open(popup_);
}

void TabPreDlcDownload::ClosePopup() {
  if (!popup_open_) return;
  popup_open_ = false;
  if (popup_hooks_.close) popup_hooks_.close();
}

void TabPreDlcDownload::OnButton() {
  if (host_.FlowHoldsEngine()) {
    host_.ShowBox(frontend::PreDownloadOccupiedNotice());
    return;
  }
  if (control_) control_->SetEnabled(false);
  if (host_.PreDownloadDownloading()) {
    host_.TogglePause();
  } else {
    host_.StartPreDownload(false);
  }
}

void TabPreDlcFinish::FindControls() {
  info_ = dynamic_cast<Label*>(FindByName("text_info"));
  Refresh(0);
}

void TabPreDlcFinish::ForgetControls() {
  info_ = nullptr;
}

void TabPreDlcFinish::Refresh(int64_t) {
  if (info_) info_->SetTextId("STRING_PREDLC_FINISH");
}

}  // namespace ui::main_components
