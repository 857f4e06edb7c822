// The pre-download panel as both front ends show it: which page it is on, the figures of its
// transfers, whether the engine is paused, what its buttons do, and what the running game is told
// when it asks. It lives as long as the front end, not as long as its widgets: a window rebuilt
// for another language renders the same page and figures at once, and the game's answers never
// depend on what a widget happens to show. Thread 0 only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "frontend/pre_download.h"
#include "model/launcher_events.h"
#include "platform/platform.h"

namespace model {
class LauncherModel;
}

namespace frontend {

// The panel's pages, in the order of the window's tab box.
enum class PreDownloadPage { kNone = 0, kOffer = 1, kProgress = 2, kFinished = 3 };

struct PreDownloadPanelView {
  PreDownloadPage page = PreDownloadPage::kNone;
  // The progress page: the files are queued (not just looked for).
  bool downloading = false;
  // Paused, stopped by an update check, or waiting for the game flow to free the engine: the
  // page shows its continue look and its title says "paused".
  bool held = false;
  std::string_view titleKey = "STRING_CHECK_ASSET";
  // The transfers' figures; absent until the engine told them.
  bool hasBytes = false;
  uint64_t total = 0;
  uint64_t done = 0;
  // The speed figures; absent until the next sample after a pause or a stop.
  bool hasSpeed = false;
  int64_t secondsLeft = 0;
  int64_t bytesPerSecond = 0;
};

// What a click on the panel's button (either page) does.
enum class PanelClick {
  kOccupied,        // the game flow holds the downloads: the "occupied" notice, nothing else
  kTogglePause,     // the pre-download's transfers run or are paused: pause or continue them
  kStart,           // start (or continue) the pre-download without asking
  kOfferThenStart,  // not begun yet: offer it first; a confirm starts it and reports the request
};

// The answer to one of the game's questions: the question it answers and its two values (status:
// 0 and the status; size: total and done bytes; speed: seconds left and bytes per second).
struct GameReply {
  model::GameQuery query = model::GameQuery::kPreDownloadStatus;
  int64_t first = 0;
  int64_t second = 0;
};
// The game protocol's record that carries `reply`.
platform::Message GameRecordOf(const GameReply& reply);

class PreDownloadPanel {
 public:
  // `model` (null in tests of the rules alone) receives the player's pause while the
  // pre-download downloads, where the worker honours it at the next update check.
  explicit PreDownloadPanel(model::LauncherModel* model = nullptr) : model_(model) {}

  void OnNotice(model::PreDownloadNotice notice);
  // The engine's figures; true when they are the pre-download's (its files are queued), so the
  // flow's own download page must not show them.
  bool OnBytes(int64_t total, int64_t done);
  bool OnSpeed(int64_t seconds_left, int64_t bytes_per_second);
  // The engine paused or went on (for whichever download it runs).
  void OnEnginePaused(bool paused);

  PreDownloadPanelView View(bool game_flow_busy) const;
  PreDownloadPage page() const { return page_; }
  // The pre-download's transfers are queued (the engine's figures are its own).
  bool Downloading() const { return notice_ == PreDownloadStatus::kDownloading; }
  // A pre-download is under way or stopped by a check (closing the launcher asks first).
  bool UnderWay() const { return page_ == PreDownloadPage::kProgress; }
  // The engine is paused, as its last notice said; a cancel of every transfer (an update check
  // stopping the pre-download, the pre-download's files queued anew) ends a pause silently.
  bool EnginePaused() const { return enginePaused_; }

  // The button of the offer page (`unfinished`: a pre-download of the announced version was
  // begun) or of the progress page.
  PanelClick Click(bool game_flow_busy, bool unfinished) const;
  // The game's question answered (status 0 none, 1 available, 2 paused or blocked,
  // 3 downloading, 4 finished; size total and done; speed seconds left and bytes per second).
  GameReply Answer(model::GameQuery query, bool game_flow_busy) const;

 private:
  // The engine's figures belong to the pre-download: its notice said so, or the worker has
  // queued its files already.
  bool FiguresAreItsOwn() const;

  model::LauncherModel* model_ = nullptr;
  PreDownloadStatus notice_ = PreDownloadStatus::kNone;
  PreDownloadPage page_ = PreDownloadPage::kNone;
  bool enginePaused_ = false;
  bool hasBytes_ = false;
  uint64_t total_ = 0;
  uint64_t done_ = 0;
  bool hasSpeed_ = false;
  int64_t secondsLeft_ = 0;
  int64_t bytesPerSecond_ = 0;
};

}  // namespace frontend
