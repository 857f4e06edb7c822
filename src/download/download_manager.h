// The launcher's one HTTP(S) transfer engine: queued files as ranged segment transfers over one
// libcurl multi handle (at most five at a time, mirror fail-over, resume files, md5 check of the
// whole file), blocking single requests and JSON posts, speed figures, speed limits and pause.
//
// Thread contract: Init, Tick, DownloadFile, CancelAll, TogglePause, the speed operations, the
// single requests and Shutdown run on the worker thread. From any thread: SetRunning/Stop (the
// exit order clears the running flag from thread 0; a transfer or single request in progress
// then gives up within a few tens of milliseconds), ApplySpeedLimit (applied by the worker at its
// next tick), PostJson, SendJsonNow and SendQueuedPost.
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
#include "download/resume_file.h"
#include "download/trust_store.h"
#include "platform/file.h"

namespace download {

inline constexpr int kMaxActiveTasks = 5;
inline constexpr int kRetryLimit = 3;

// (user value, code, url as passed to DownloadFile, message). Codes: 0 success, -1 no base URL or
// segment short on every mirror, -2 target not openable, -3 transfer failed, -4 md5 wrong.
using FileDoneCallback =
    std::function<void(int user, int code, const std::string& url, const std::string& message)>;
// (user value, libcurl's average download speed of the transfer in bytes per second).
using ProgressCallback = std::function<void(int user, double bytes_per_second)>;
// (user value, code, request text, found, error text). Codes: 0 answered, -2 failed.
using ProbeCallback = std::function<void(int user, int code, const std::string& request, bool found,
                                         const std::string& error)>;
// (user value, code, request text, data, length, error text); data is valid during the call
// only and always followed by a zero byte. Codes: 0 success, -1 no base URL, -2 failed.
using MemoryCallback =
    std::function<void(int user, int code, const std::string& request, const char* data,
                       size_t length, const std::string& error)>;

// What a file transfer does when the whole file arrived and its md5 is not the one asked for.
enum class WrongContent {
  // Fetch it again: kRetryLimit times from each base URL in turn.
  kRetry,
  // The base URL serves other content than the map names: fetching it there again would bring
  // the same bytes, so the next base URL is tried at once.
  kNextMirror,
};

// base empty: path; base ending in "/": base + path; otherwise base + "/" + path.
std::string JoinUrl(const std::string& base, const std::string& path);

struct DownloadTask;
class FileVerifier;

class DownloadManager {
 public:
  // The process-wide engine, created on first use (thread-safe).
  static DownloadManager& Instance();

  DownloadManager();
  ~DownloadManager();
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  // Starts the engine: base URLs and endpoints, handle pool, empty trace log, running flag set.
  // `host` must outlive the engine's use (until Shutdown).
  void Init(DownloadHost* host, const DownloadConfig& config);
  // Stops all activity and releases every handle: running cleared, everything cancelled, the
  // queued reports dropped, pool handles cleaned up. Init may be called again afterwards.
  void Shutdown();
  // The running flag. Clearing it (any thread) makes callbacks stop, Tick do nothing and an
  // in-progress transfer or single request end promptly.
  void SetRunning(bool running) { running_.store(running); }
  void Stop() { SetRunning(false); }
  bool IsRunning() const { return running_.load(); }

  // ---- Base URLs ----
  // The resource URLs become the configured list when it is not empty, else `urls`.
  void SetResourceUrls(const std::vector<std::string>& urls);
  // The active list becomes a copy of the gate or resource list (pending and retrying tasks
  // use the new list from their next start on).
  void UseGateUrls();
  void UseResourceUrls();
  const std::vector<std::string>& ActiveUrls() const { return active_urls_; }
  const std::vector<std::string>& GateUrls() const { return gate_urls_; }
  const std::vector<std::string>& ResourceUrls() const { return resource_urls_; }

  // ---- Segmented file transfers ----
  // Queues one file (`url` relative to the active base URLs). Callers pass 0 for the retry and
  // mirror. Can call `done` before it returns (no base URL, size 0, size beyond
  // version::kMaxFileSize, file already present). A
  // file whose md5 is still wrong when every try is used up is removed before `done` hears -4.
  void DownloadFile(const std::string& url, const std::string& path, const std::string& md5,
                    int64_t size, FileDoneCallback done, ProgressCallback progress, int user,
                    int first_retry = 0, int first_mirror = 0,
                    WrongContent wrong_content = WrongContent::kRetry);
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
  void CancelAll(int mode);
  // True when path + ".cfg" exists, parses, and records exactly this md5.
  bool ResumeFileMatches(const std::string& path, const std::string& md5);
  // True when this engine checked the file at `path` against `md5` in this run and the file is
  // still exactly what was checked (same file, size and modification time): whoever puts it in
  // place may rely on that check instead of reading the file again. Worker thread only.
  bool VerifiedInThisRun(const std::string& path, const std::string& md5) const;

  // Totals of the current download set; the caller sets the total and start time after
  // queuing and sends the first progress notification itself (SendProgress).
  int64_t TotalBytes() const { return total_bytes_; }
  void SetTotalBytes(int64_t bytes) { total_bytes_ = bytes; }
  int64_t DoneBytes() const { return done_bytes_; }
  // Bytes of files put in place without a transfer (taken over from the pre-download; negative
  // to take them back): they count as done, but not as received, so neither the speed figures
  // nor the reported volume include them. Sends no progress: the caller does.
  void AddPresentBytes(int64_t delta);
  uint32_t StartTime() const { return start_time_; }
  void SetStartTime(uint32_t tick) { start_time_ = tick; }
  // Reports the totals (total, done) to the host now.
  void SendProgress();
  int DownloadMode() const { return download_mode_; }
  size_t ActiveCount() const { return active_.size(); }
  size_t PendingCount() const { return pending_.size(); }
  // Retries waiting for a busy server's time.
  size_t WaitingCount() const { return waiting_.size(); }

  // ---- Speed, limits, pause ----
  void AddSpeedSample(double bytes_per_second);
  void ResetSpeedStats();
  // Re-applies the current speed-limit settings of `mode` to the running transfers when `mode`
  // is the current download mode. Any thread; takes effect at the worker's next tick.
  void ApplySpeedLimit(int mode);
  void TogglePause();
  bool IsPaused() const { return paused_; }
  void ReportDownloadSpeed(const std::string& event_name);
  void ReportDownloadStats(const std::string& code, const std::string& event_name,
                           bool only_when_moving);
  int64_t CurrentSpeed() const { return current_speed_; }
  int64_t MinimumSpeed() const { return minimum_speed_; }
  int64_t MaximumSpeed() const { return maximum_speed_; }
  int64_t LowSpeedRecord() const { return low_speed_record_; }
  const std::string& SlowestFile() const { return slowest_file_; }

  // ---- Single requests (block the calling thread) ----
  // False when the active list is empty (no callback); else true after the callback.
  bool ProbeUrl(const std::string& path, const std::string& body, ProbeCallback callback, int user);
  bool DownloadMemory(const std::string& path, const std::string& body, MemoryCallback callback,
                      int user);
  bool RequestUrl(const std::string& url, const std::string& body, MemoryCallback callback,
                  int user);
  // send_now: SendJsonNow at once; otherwise queued for SendQueuedPost.
  void PostJson(const std::string& body, const std::string& url, bool send_now);
  // Sends at most one queued report.
  void SendQueuedPost();
  // One post (or the attribution GET when `url` is the attribution URL); result dropped.
  void SendJsonNow(const std::string& body, const std::string& url);
  std::string PostResponse();
  size_t QueuedReportCount();
  // The launcher is about to end: every report from now on (any thread), and one on its way,
  // must be done within `budget_ms`, so a dead collector holds the exit no longer than that; a
  // report begun too late is dropped. Reports still go out once the running flag is cleared.
  void LimitReportsTo(int64_t budget_ms);
  // Worker thread: sends every queued report while the limit leaves time.
  void SendAllQueuedPosts();
  const std::string& TrackUrl() const { return track_url_; }
  const std::string& AttributionUrl() const { return attribution_url_; }

  // Appends one line to the trace log.
  void Trace(const std::string& line);
  const std::string& TraceLogPath() const { return trace_path_; }

  // Sets the engine's tick clock (normally taken at the start of each Tick), for tests of the
  // once-per-second rules.
  void OverrideTickTimeForTesting(uint32_t tick) { tick_time_ = tick; }

 private:
  friend struct TransferCallbacks;
  struct RegistryEntry {
    std::string md5;
    std::vector<Segment> segments;
  };

  // TLS verification (with the extra certificates), the allowed protocols, no signals: every
  // handle, posts included.
  void ApplyTransportOptions(void* easy);
  // Up to 10 redirects: transfers and single requests, not posts.
  void ApplyRedirectOptions(void* easy);
  // Joins the engine's connection, TLS session and name caches: transfers and single requests,
  // all on the worker thread; not posts, which may come from any thread.
  void ApplySharedCaches(void* easy);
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

  // Single requests.
  // What one attempt on a prepared handle gives: an answer (ends the loop), a failure (counts
  // against the mirror's retries), or a failure no retry on that mirror can mend.
  enum class Attempt { kAnswered, kFailed, kNextMirror };
  using MirrorAttempt = std::function<Attempt(void* easy)>;
  // Three attempts per active base URL in list order; false when none answered.
  bool RunMirrorLoop(const std::string& path, const std::string& body, const MirrorAttempt& attempt,
                     std::string* error);
  // Reports are not ended by the running flag (they may go out while the launcher ends) but by
  // their own time limits and the exit's bound (LimitReportsTo).
  enum class Purpose { kRequest, kReport };
  int PerformBlocking(void* easy, Purpose purpose = Purpose::kRequest);
  // Whether a report may still be (or keep being) sent under the exit's bound.
  bool ReportTimeLeft() const;
  // Returns after `ms` milliseconds, or within a few tens of milliseconds of the running flag
  // being cleared.
  void WaitWhileRunning(int64_t ms);
  // True when the engine may contact `url`: https, or anything curl takes when plain http is
  // allowed. Otherwise `error` names the address and the switch that allows it.
  bool AddressAllowed(const std::string& url, std::string* error) const;
  size_t DocumentLimit() const {
    return config_.max_document_bytes > 0 ? static_cast<size_t>(config_.max_document_bytes) : 0;
  }
  // The text of a refused oversized answer of the request on `easy`.
  std::string TooLargeText(void* easy) const;
  void SetupSingleRequest(void* easy, const std::string& url, const std::string& body,
                          int connect_ms, int total_ms);

  DownloadHost* host_ = nullptr;
  DownloadConfig config_;
  // The system bundle and the CaFile certificates, parsed once; not loaded (libcurl reads the
  // system bundle itself) when neither could be read.
  std::unique_ptr<TrustStore> trust_;
  std::string trust_pem_;  // what `trust_` was parsed from

  void* multi_ = nullptr;
  // Connections, TLS sessions and resolved names shared by every worker-thread request, so that
  // a start opens one connection per server instead of one per request. Only the worker thread
  // uses it, so it needs no lock.
  void* share_ = nullptr;
  std::atomic<bool> running_{false};
  bool paused_ = false;
  int download_mode_ = 0;
  std::atomic<unsigned> pending_limit_modes_{0};

  std::vector<std::string> gate_urls_;
  std::vector<std::string> resource_urls_;
  std::vector<std::string> active_urls_;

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
  std::string trace_path_;
  std::string track_url_;
  std::string attribution_url_;

  // TickCountUs by which every report must be done; 0 for none (each has its own time limit).
  std::atomic<uint64_t> report_deadline_us_{0};
  std::mutex post_mutex_;  // guards the post response and the queued reports
  std::string post_response_;
  std::map<std::string, std::deque<std::string>> queued_reports_;
};

}  // namespace download
