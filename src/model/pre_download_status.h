// The pre-download's status as the front ends read it: the offer's size, whether the player asked
// for it or paused it, the phase of the pre-download state, and the counts of finished background
// checks and of refused requests.
//
// Threads: atomics, any thread. The worker's pre-download state publishes its phase and the
// size; the front ends record the player's request and pause on thread 0.
#pragma once

#include <atomic>
#include <cstdint>

namespace model {

class PreDownloadStatus {
 public:
  // Bytes the offered pre-download needs.
  uint64_t totalSize() const { return totalSize_; }
  void SetTotalSize(uint64_t bytes) { totalSize_ = bytes; }

  // The player asked for the pre-download (it starts again after an interruption).
  bool requested() const { return requested_; }
  void SetRequested(bool requested) { requested_ = requested; }

  // The player paused the running pre-download.
  bool pausedByUser() const { return pausedByUser_; }
  void SetPausedByUser(bool paused) { pausedByUser_ = paused; }

  // The player's own request: the pause is forgotten and the pre-download asked for. Returns
  // the previous pause and request, for UndoRequest when the worker refuses.
  struct Previous {
    bool paused = false;
    bool requested = false;
  };
  Previous Request() { return {pausedByUser_.exchange(false), requested_.exchange(true)}; }
  void UndoRequest(Previous previous) {
    pausedByUser_ = previous.paused;
    requested_ = previous.requested;
  }

  // The phase of the pre-download in the second slot (0 idle or none, kDownloading), so that a
  // front end can tell on thread 0 what its pause key acts on.
  static constexpr int32_t kDownloading = 5;
  int32_t phase() const { return phase_; }
  void SetPhase(int32_t phase) { phase_ = phase; }
  // The engine paused or resumed while the pre-download downloads: that is the player's pause
  // (it stays across an update check). Any other phase leaves the mark alone.
  void RecordPlayerPause(bool paused) {
    if (phase_ == kDownloading) pausedByUser_ = paused;
  }

  // Background checks the idle state has finished: the latest game version and the offer are
  // known once one has.
  uint64_t checksDone() const { return checksDone_; }
  void MarkChecked() { ++checksDone_; }

  // Requests the worker refused because the game flow held the downloads.
  uint64_t refusals() const { return refusals_; }
  void CountRefusal() { ++refusals_; }

 private:
  std::atomic<uint64_t> totalSize_{0};
  std::atomic<bool> requested_{false};
  std::atomic<bool> pausedByUser_{false};
  std::atomic<int32_t> phase_{0};
  std::atomic<uint64_t> checksDone_{0};
  std::atomic<uint64_t> refusals_{0};
};

}  // namespace model
