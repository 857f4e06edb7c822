/*
 * Keeps the pre-download panel's state for as long as the front end lives. Notices set the status
 * and the page, the engine's byte and speed figures are stored only when they belong to the
 * pre-download, and pause notices are tracked and passed on to the model. View, Click and Answer
 * combine that stored state with the caller's game_flow_busy, so the window, its button and the
 * game's queries all judge from the same fields. GameRecordOf wraps an Answer in the game
 * protocol's record.
 */
#include "frontend/pre_download_panel.h"

#include "model/game_protocol.h"
#include "model/launcher_model.h"

namespace frontend {
namespace {

// The pre-download's phase in which its files are queued.
constexpr int kPreDownloadDownloading = 5;

// Checking, downloading and stopped by a check share the progress page; none and unknown show no
// page.
PreDownloadPage PageOf(PreDownloadStatus status) {
  switch (status) {
    case PreDownloadStatus::kAvailable:
      return PreDownloadPage::kOffer;
    case PreDownloadStatus::kChecking:
    case PreDownloadStatus::kDownloading:
    case PreDownloadStatus::kPausedByCheck:
      return PreDownloadPage::kProgress;
    case PreDownloadStatus::kComplete:
      return PreDownloadPage::kFinished;
    case PreDownloadStatus::kNone:
    case PreDownloadStatus::kUnknown:
      break;
  }
  return PreDownloadPage::kNone;
}

}  // namespace

void PreDownloadPanel::OnNotice(model::PreDownloadNotice notice) {
  notice_ = StatusOfNotice(notice);
  // The page is derived from the status on every notice, so a kNone notice clears the page, while
  // the stored byte figures stay.
  page_ = PageOf(notice_);
  if (notice_ == PreDownloadStatus::kPausedByCheck || notice_ == PreDownloadStatus::kDownloading) {
    // The check's cancel, and the cancel that queues the pre-download's files, end any pause of
    // the engine without a notice; the speed of the transfers before is not theirs.
    enginePaused_ = false;
    hasSpeed_ = false;
  }
}

bool PreDownloadPanel::FiguresAreItsOwn() const {
  // The worker queues the files before its notice reaches thread 0: the engine's first totals
  // may come first.
  return Downloading() || (model_ && model_->preDownload().phase() == kPreDownloadDownloading);
}

bool PreDownloadPanel::OnBytes(int64_t total, int64_t done) {
  if (!FiguresAreItsOwn()) return false;
  // Negative counts, or done beyond total, are dropped and the earlier figures stay; true is still
  // returned, so the flow's page never shows them. For example, total 100 with done 120 is
  // ignored.
  if (total >= 0 && done >= 0 && done <= total) {
    hasBytes_ = true;
    total_ = static_cast<uint64_t>(total);
    done_ = static_cast<uint64_t>(done);
  }
  return true;
}

bool PreDownloadPanel::OnSpeed(int64_t seconds_left, int64_t bytes_per_second) {
  if (!FiguresAreItsOwn()) return false;
  hasSpeed_ = true;
  // Negative samples are clamped to 0.
  secondsLeft_ = seconds_left < 0 ? 0 : seconds_left;
  bytesPerSecond_ = bytes_per_second < 0 ? 0 : bytes_per_second;
  return true;
}

void PreDownloadPanel::OnEnginePaused(bool paused) {
  enginePaused_ = paused;
  // A paused transfer has no speed; the next sample after it goes on brings one.
  if (paused && Downloading()) hasSpeed_ = false;
  // Forwarded on every pause notice, whichever download the engine runs.
  if (model_) RecordPauseNotice(*model_, paused);
}

PreDownloadPanelView PreDownloadPanel::View(bool game_flow_busy) const {
  PreDownloadPanelView view;
  view.page = page_;
  view.downloading = Downloading();
  // Held wins the title over downloading: downloading with the engine paused gives
  // "STRING_PREDLC_PAUSE", and checking while not held gives "STRING_CHECK_ASSET".
  view.held = game_flow_busy || enginePaused_ || notice_ == PreDownloadStatus::kPausedByCheck;
  view.titleKey = view.held          ? "STRING_PREDLC_PAUSE"
                  : view.downloading ? "STRING_PREDLC_DOWNLOAD"
                                     : "STRING_CHECK_ASSET";
  view.hasBytes = hasBytes_;
  view.total = total_;
  view.done = done_;
  // A stored speed is hidden while the panel is held.
  view.hasSpeed = hasSpeed_ && !view.held;
  view.secondsLeft = secondsLeft_;
  view.bytesPerSecond = bytesPerSecond_;
  return view;
}

PanelClick PreDownloadPanel::Click(bool game_flow_busy, bool unfinished) const {
  // The busy test comes first, so a click on the offer page is refused too.
  if (game_flow_busy) return PanelClick::kOccupied;
  if (page_ == PreDownloadPage::kOffer)
    return unfinished ? PanelClick::kStart : PanelClick::kOfferThenStart;
  // Outside the offer page, only queued transfers toggle; checking or stopped by a check gives
  // kStart.
  return Downloading() ? PanelClick::kTogglePause : PanelClick::kStart;
}

GameReply PreDownloadPanel::Answer(model::GameQuery query, bool game_flow_busy) const {
  switch (query) {
    case model::GameQuery::kPreDownloadStatus:
      return {query, 0, PreDownloadGameStatus(notice_, enginePaused_, game_flow_busy)};
    case model::GameQuery::kPreDownloadSize: {
      // Size figures are reported only on the progress page; the finished page answers 0 and 0.
      const bool shown = page_ == PreDownloadPage::kProgress;
      return {query, shown ? static_cast<int64_t>(total_) : 0,
              shown ? static_cast<int64_t>(done_) : 0};
    }
    case model::GameQuery::kPreDownloadSpeed: {
      // Speed is 0 and 0 unless the transfers actually move.
      const bool moving = Downloading() && !game_flow_busy && !enginePaused_;
      return {query, moving ? secondsLeft_ : 0, moving ? bytesPerSecond_ : 0};
    }
  }
  // An out-of-range query gets a default reply: a status query with 0 and 0.
  return {};
}

platform::Message GameRecordOf(const GameReply& reply) {
  switch (reply.query) {
    case model::GameQuery::kPreDownloadSize:
      return model::game_protocol::PreDownloadSizeRecord(reply.first, reply.second);
    case model::GameQuery::kPreDownloadSpeed:
      return model::game_protocol::PreDownloadSpeedRecord(reply.first, reply.second);
    case model::GameQuery::kPreDownloadStatus:
      break;
  }
  // The status record takes only `second`; an out-of-range query also ends here.
  return model::game_protocol::PreDownloadStatusRecord(static_cast<int>(reply.second));
}

}  // namespace frontend
