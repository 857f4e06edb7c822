// The launcher's file transfer engine: queued files as ranged segment transfers over one libcurl
// multi handle (at most five at a time, mirror fail-over, resume files, md5 check of the whole
// file), speed figures, speed limits and pause. One object, made and owned by whoever runs the
// worker; it sets up its handles through the shared Transport and writes to the TraceLog.
//
// Thread contract: Init, Tick, DownloadFile, CancelAll, TogglePause, the speed operations and
// Shutdown run on the worker thread. From any thread: ApplySpeedLimit (applied by the worker at
// its next tick); the running flag is the Transport's.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/tick.h"
#include "download/download_host.h"
#include "download/file_transfers.h"
#include "download/resume_file.h"
#include "download/trace_log.h"
#include "download/transport.h"
#include "platform/file.h"

namespace download {

inline constexpr int kMaxActiveTasks = 5;
struct DownloadTask;
class FileVerifier;

class DownloadManager : public FileTransfers {
 public:
  // `transport` and `trace` must outlive the engine.
  DownloadManager(Transport& transport, TraceLog& trace);
  ~DownloadManager() override;
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  // Starts the engine on an initialised transport: handle pool, empty trace log in the host's
  // save folder. `host` must outlive the engine's use (until Shutdown).
  void Init(DownloadHost* host);
  // Stops all activity and releases every handle: everything cancelled, pool handles cleaned
  // up. Init may be called again afterwards. Before the transport's Shutdown.
  void Shutdown();
  // The transport's running flag: cleared, callbacks stop, Tick does nothing and a transfer in
  // progress ends promptly.
  bool IsRunning() const { return transport_.IsRunning(); }

  // ---- Segmented file transfers ----
  void DownloadFile(const std::string& url, const std::string& path, const std::string& md5,
                    int64_t size, FileDoneCallback done, ProgressCallback progress, int user,
                    WrongContent wrong_content = WrongContent::kRetry) override;
  // One short pass of the transfer loop: collects finished transfers, starts pending ones,
  // moves data, verifies finished files in slices. Returns within a few milliseconds.
  void Tick();
  // Worker thread: whether Tick has anything to move (transfers active, pending or waiting for
  // a busy server, files being verified). A paused set keeps its open transfers, so it counts
  // as work.
  bool HasWork();
  // Cancels every task without callback (retries waiting for a busy server included), forgets
  // the outstanding segments (resume files stay),
  // clears pause and the totals, and sets the download mode (0 game, 1 pre-download).
  void CancelAll(int mode) override;
  bool ResumeFileMatches(const std::string& path, const std::string& md5) override;
  // Whoever puts a file checked in this run in place may rely on that check instead of reading
  // the file again.
  bool VerifiedInThisRun(const std::string& path, const std::string& md5) const override;

  // Totals of the current download set; the caller sets the total and start time after
  // queuing and sends the first progress notification itself (SendProgress).
  int64_t TotalBytes() const override { return total_bytes_; }
  void SetTotalBytes(int64_t bytes) override { total_bytes_ = bytes; }
  int64_t DoneBytes() const override { return done_bytes_; }
  // Bytes of files put in place without a transfer (taken over from the pre-download; negative
  // to take them back): they count as done, but not as received, so neither the speed figures
  // nor the reported volume include them. Sends no progress: the caller does.
  void AddPresentBytes(int64_t delta) override;
  uint32_t StartTime() const { return start_time_; }
  void SetStartTime(uint32_t tick) override { start_time_ = tick; }
  // Reports the totals (total, done) to the host now.
  void SendProgress();
  int DownloadMode() const { return download_mode_; }
  size_t ActiveCount() const { return active_.size(); }
  size_t PendingCount() const { return pending_.size(); }
  // Retries waiting for a busy server's time.
  size_t WaitingCount() const { return waiting_.size(); }

  // ---- Speed, limits, pause ----
  void AddSpeedSample(double bytes_per_second) override;
  void ResetSpeedStats() override;
  // Re-applies the current speed-limit settings of `mode` to the running transfers when `mode`
  // is the current download mode. Any thread; takes effect at the worker's next tick.
  void ApplySpeedLimit(int mode);
  // Pauses or continues the download set; the reports of the moment are the caller's
  // (telemetry::ReportDownloadPause).
  void TogglePause();
  bool IsPaused() const { return paused_; }
  int64_t CurrentSpeed() const { return current_speed_; }
  int64_t MinimumSpeed() const { return minimum_speed_; }
  int64_t MaximumSpeed() const { return maximum_speed_; }
  int64_t LowSpeedRecord() const { return low_speed_record_; }
  const std::string& SlowestFile() const { return slowest_file_; }
  // Bytes done at the last speed sample: the volume the download reports count.
  int64_t DoneAtLastSample() const { return done_at_last_sample_; }

  void Trace(const std::string& line) { trace_.Trace(line); }
  const std::string& TraceLogPath() const { return trace_.Path(); }

  // Sets the engine's tick clock (normally taken at the start of each Tick), for tests of the
  // once-per-second rules.
  void OverrideTickTimeForTesting(uint32_t tick) { tick_time_ = tick; }

 private:
  friend struct TransferCallbacks;
  struct RegistryEntry {
    std::string md5;
    std::vector<Segment> segments;
  };

  const std::vector<std::string>& ActiveUrls() const { return transport_.Mirrors().ActiveUrls(); }
  // Queues one file, continuing its retry and mirror count (a whole-file retry).
  void QueueFile(const std::string& url, const std::string& path, const std::string& md5,
                 int64_t size, FileDoneCallback done, ProgressCallback progress, int user,
                 int first_retry, int first_mirror, WrongContent wrong_content);
  void FillPool();
  void* TakePoolHandle();
  // Closes the task's file and returns its handle to the pool; no callback.
  void DetachTask(DownloadTask* task);
  bool StartTask(DownloadTask* task, std::string* error);
  void StartPending();
  // Lets libcurl move data, then cancels what a whole-file switch made superfluous.
  void Perform();
  void CollectFinished();
  void HandleFinished(void* easy, int result);
  void CheckSegment(DownloadTask* task);
  void VerifyFinishedFiles();
  // answer: -1 segment short, 0 other segments outstanding, 1 file good, -2 md5 wrong.
  void AfterSegmentCheck(DownloadTask* task, int answer);
  void RetryWholeFile(DownloadTask* task);
  // Counts a failed attempt; false when the mirrors are exhausted.
  bool CountFailure(DownloadTask* task);
  // Queues the next attempt of a task whose attempt failed: after a busy answer (`status` 503
  // or 429) it waits in the waiting list for its time, so that no tick is held; otherwise it
  // goes to the end of the pending list.
  void QueueRetry(DownloadTask* task, long status, int64_t retry_after_seconds);
  // Moves the waiting retries whose time has come to the pending list.
  void WakeWaiting();
  void FinishTask(DownloadTask* task, int code, const std::string& message, bool callback);
  void AddDoneBytes(int64_t delta, bool set_reported);
  void MaybeSendProgress();
  void SaveResume(DownloadTask* task);
  // Gives the running transfers the current cap of the download mode. A transfer that a lower
  // cap would stall (see NeedsNewAttempt) ends its attempt and continues from its position in a
  // new one.
  void ApplyPendingLimits();
  static bool NeedsNewAttempt(const DownloadTask* task, int64_t cap);
  // libcurl's receive buffer for a transfer held to `cap` bytes per second (0: none).
  static long ReceiveBufferFor(int64_t cap);
  int64_t SpeedCap(int mode);

  // Segment transfer callbacks (libcurl).
  // One header line of the answer; false ends the attempt before any body byte is taken.
  bool OnHeader(DownloadTask* task, std::string_view line);
  // At the end of a final answer's headers: a ranged request is taken only as a 206 whose
  // Content-Range is the range asked for; a 200 means the server ignores ranges.
  bool AcceptAnswer(DownloadTask* task);
  // The 200 answer on `task` carries the whole file: the task becomes the file's one whole-file
  // transfer (from byte 0), unless another task of the file already did, which supersedes it.
  bool SwitchToWholeFile(DownloadTask* task);
  // Cancels the other segments of the files that switched to a whole-file transfer and drops
  // their resume records (outside libcurl's callbacks).
  void ApplyWholeFileSwitches();
  size_t OnData(DownloadTask* task, const char* data, size_t bytes);
  // Writes the received bytes still held by the task; false (the bytes lost, the position back
  // at the last byte written) when the write fails.
  bool WriteReceived(DownloadTask* task);
  void OnProgress(DownloadTask* task);

  DownloadHost* host_ = nullptr;
  Transport& transport_;
  TraceLog& trace_;

  void* multi_ = nullptr;
  bool paused_ = false;
  int download_mode_ = 0;
  std::atomic<unsigned> pending_limit_modes_{0};

  std::deque<DownloadTask*> pending_;
  std::deque<DownloadTask*> waiting_;  // retries after a busy answer, until their time
  std::list<DownloadTask*> active_;
  std::deque<void*> pool_;
  std::vector<void*> all_pool_handles_;
  std::unique_ptr<FileVerifier> verifier_;
  std::map<std::string, RegistryEntry> registry_;
  // Files whose md5 check passed in this run, with what the file was while it was hashed.
  struct VerifiedFile {
    std::string md5;
    platform::FileStamp stamp;
  };
  std::map<std::string, VerifiedFile> verified_;
  std::vector<std::string> whole_file_switches_;  // paths, until ApplyWholeFileSwitches

  int64_t total_bytes_ = 0;
  int64_t done_bytes_ = 0;
  int64_t current_speed_ = 0;
  int64_t minimum_speed_ = 100000000000;
  int64_t maximum_speed_ = 0;
  int64_t done_at_last_sample_ = 0;
  std::string slowest_file_;
  std::string current_file_;
  base::TickMark last_progress_time_;
  std::deque<double> samples_;
  base::TickMark last_speed_time_;
  int64_t low_speed_record_ = 0;
  uint32_t last_good_speed_time_ = 0;
  uint32_t tick_time_ = 0;
  uint32_t url_stamp_ = 0;  // the "?t=" value of the transfers started in this tick
  uint32_t start_time_ = 0;
};

}  // namespace download
