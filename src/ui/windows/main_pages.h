// The pages of the main window's two tab boxes: the asset panel (nothing, install path,
// download, check) and the pre-download panel (nothing, offer, progress, finished). Each page
// loads its skin fragment, finds its controls, and is refreshed by the main window when the flow
// reports. Texts are language keys resolved by the toolkit; a key used as a format receives the
// composed value in place of its "%ls".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "frontend/pre_download_panel.h"
#include "model/launcher_events.h"
#include "ui/toolkit/box.h"
#include "ui/toolkit/controls.h"

namespace ui {

class PageHost;

namespace main_components {

// The language text of `key` with its "%ls" replaced by `value`.
std::string FormatText(std::string_view key, const std::string& value);
// "%5.2f%% (done/total)", or "%%%5.2f (done/total)" when the percent sign goes first.
std::string DownloadFigures(uint64_t done, uint64_t total, bool percent_first);
// "%d%%" of the whole percent, or "%%%d" when the percent sign goes first.
std::string WholePercent(uint64_t done, uint64_t total, bool percent_first);

class TabAsset : public VBox {
 public:
  explicit TabAsset(PageHost& host, std::string fragment = "main/tab_asset_none.xml");
  // Loads the fragment and finds the controls; false when the fragment is missing.
  bool Load();
  virtual void FindControls() {}
  virtual void ForgetControls() {}
  virtual void Refresh() {}
  // Progress figures routed here while this page is shown.
  virtual void OnStageProgress(const model::event::StageProgress& /*progress*/) {}
  virtual void OnSpeed(int64_t /*seconds*/, int64_t /*bytes_per_second*/) {}
  virtual void OnBytes(uint64_t /*total*/, uint64_t /*done*/) {}
  virtual void OnPaused(bool /*paused*/) {}

 protected:
  PageHost& host_;

 private:
  std::string fragment_;
};

// Asset page 0: nothing in progress. The window's quiet notice (PageHost::QuietNoticeKey)
// shows here as a plain line of text.
class TabAssetNone : public TabAsset {
 public:
  explicit TabAssetNone(PageHost& host) : TabAsset(host) {}
  void FindControls() override;
  void ForgetControls() override;
  void Refresh() override;

  // Inspection (tests): the notice's label, when the fragment has one.
  Label* notice() const { return notice_; }

 private:
  Label* notice_ = nullptr;
};

class TabAssetSetup : public TabAsset {
 public:
  explicit TabAssetSetup(PageHost& host) : TabAsset(host, "main/tab_asset_setup.xml") {}
  void FindControls() override;
  void ForgetControls() override;
  void Refresh() override;

 private:
  Label* title_ = nullptr;
  Label* path_ = nullptr;
  Button* set_path_ = nullptr;
};

class TabAssetDownload : public TabAsset {
 public:
  explicit TabAssetDownload(PageHost& host) : TabAsset(host, "main/tab_asset_download.xml") {}
  void FindControls() override;
  void ForgetControls() override;
  void Refresh() override;
  void OnStageProgress(const model::event::StageProgress& progress) override;
  void OnSpeed(int64_t seconds, int64_t bytes_per_second) override;
  void OnBytes(uint64_t total, uint64_t done) override;
  void OnPaused(bool paused) override;
  // A new download set begins: the figures of the last one are not its figures.
  void ForgetFigures();

  uint64_t total() const { return total_; }
  uint64_t done() const { return done_; }

 private:
  void ComposeInfo();
  void ComposeSpeed();
  void ComposeTime();

  Label* info_ = nullptr;
  Label* time_ = nullptr;
  Label* speed_label_ = nullptr;
  Progress* progress_ = nullptr;
  Button* control_ = nullptr;
  uint64_t total_ = 0;
  uint64_t done_ = 0;
  int64_t speed_ = 0;
  int64_t remaining_ = 0;
};

class TabAssetCheck : public TabAsset {
 public:
  explicit TabAssetCheck(PageHost& host) : TabAsset(host, "main/tab_asset_check.xml") {}
  void FindControls() override;
  void ForgetControls() override;
  void OnStageProgress(const model::event::StageProgress& progress) override;

 private:
  Label* label_ = nullptr;
  Progress* progress_ = nullptr;
};

// The texts the pre-download popup shows.
struct PopupTexts {
  std::string size = "(--/--)";
  std::string time = "--:--:--";
  std::string speed = "0KB/S";
  bool operator==(const PopupTexts&) const = default;
};

// The pre-download panel's pages render the panel's view (frontend::PreDownloadPanel, held by
// the window) and hand their button's clicks to the window; they decide nothing themselves.
class TabPreDlc : public VBox {
 public:
  using View = frontend::PreDownloadPanelView;
  explicit TabPreDlc(PageHost& host, std::string fragment = "main/tab_predlc_none.xml");
  bool Load();
  virtual void FindControls() {}
  virtual void ForgetControls() {}
  // The page is selected, the panel's page changed or the engine paused or went on: the view
  // shown, the button usable again.
  virtual void Refresh(const View& view) { Render(view); }
  // New figures or texts: the view shown as it is.
  virtual void Render(const View& /*view*/) {}
  // A click went through (a start or a pause): the button waits for the next notice.
  virtual void Wait() {}
  // The 500 ms upkeep while this page is shown.
  virtual void OnUpkeep(const View& /*view*/) {}
  // Another page is shown: anything this page opened goes.
  virtual void OnHidden() {}

 protected:
  PageHost& host_;

 private:
  std::string fragment_;
};

class TabPreDlcBefore : public TabPreDlc {
 public:
  explicit TabPreDlcBefore(PageHost& host) : TabPreDlc(host, "main/tab_predlc_before.xml") {}
  void FindControls() override;
  void ForgetControls() override;
  void Refresh(const View& view) override;
  void Wait() override;

 private:
  Label* info_ = nullptr;
  Button* control_ = nullptr;
};

class TabPreDlcDownload : public TabPreDlc {
 public:
  explicit TabPreDlcDownload(PageHost& host) : TabPreDlc(host, "main/tab_predlc_download.xml") {}
  void FindControls() override;
  void ForgetControls() override;
  void Refresh(const View& view) override;
  void Render(const View& view) override;
  void Wait() override;
  void OnUpkeep(const View& view) override;
  void OnHidden() override;
  // The figures shown (inspection).
  uint64_t total() const { return shown_.total; }
  uint64_t done() const { return shown_.done; }

  const PopupTexts& popup_texts() const { return popup_; }
  // The popup over the page; opening and closing it belongs to the dialogs, which hand in how.
  struct PopupHooks {
    std::function<void(const PopupTexts&)> open;
    std::function<void(const PopupTexts&)> update;
    std::function<void()> close;
  };
  void SetPopupHooks(PopupHooks hooks) { popup_hooks_ = std::move(hooks); }
  bool popup_open() const { return popup_open_; }

 private:
  void ShowTitle();
  void PushPopup();
  void OpenPopup();
  void ClosePopup();

  Label* title_ = nullptr;
  Label* info_ = nullptr;
  Progress* progress_ = nullptr;
  Button* control_ = nullptr;
  View shown_;
  int dots_ = 0;
  PopupTexts popup_;
  PopupHooks popup_hooks_;
  bool popup_open_ = false;
};

class TabPreDlcFinish : public TabPreDlc {
 public:
  explicit TabPreDlcFinish(PageHost& host) : TabPreDlc(host, "main/tab_predlc_finish.xml") {}
  void FindControls() override;
  void ForgetControls() override;
  void Render(const View& view) override;

 private:
  Label* info_ = nullptr;
};

}  // namespace main_components
}  // namespace ui
