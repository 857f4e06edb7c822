/*
 * Runs segmented, resumable file transfers over one libcurl multi handle and a pool of reused easy
 * handles. QueueFile turns a file into one task per unfinished byte range and records those ranges
 * in a resume file. Tick then moves tasks between pending_, waiting_ (a busy server's delay) and
 * active_ as it starts, collects and retries them. When a file's last segment arrives, the file
 * goes to the verifier: a matching MD5 finishes it through its done callback, and a wrong one
 * deletes it and queues it again from scratch. Failures are counted per base URL, and done_bytes_
 * feeds the host's progress.
 */
#include "download/download_manager.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "base/file_io.h"
#include "base/text.h"
#include "base/tick.h"
#include "download/busy_retry.h"
#include "download/download_task.h"
#include "download/file_verifier.h"
#include "version/file_utils.h"
#include "version/md5_text.h"
#include "version/version_map.h"

namespace download {

namespace {

// libcurl's smallest receive buffer.
constexpr long kSmallestReceiveBuffer = 1024;
// libcurl reads up to about this many buffers in one pass over a transfer before it checks the
// transfer's speed cap again.
constexpr int64_t kReadsPerPass = 100;
// Easy handles are made five at a time, only when the pool is empty; all_pool_handles_ keeps every
// one of them until Shutdown.
constexpr int kPoolBatch = 5;
// A tick moves data for at most this long, and gives up earlier after a few idle waits: the
// worker must get back to the flow states within a few tens of milliseconds.
constexpr uint64_t kTickBudgetUs = 20000;
// Three one-millisecond polls that see no socket event end a tick early, so a quiet tick waits
// only about three milliseconds beyond its transfers.
constexpr int kIdleWaitMs = 1;
constexpr int kMaxIdleWaits = 3;

// multi_ is stored untyped; this restores its libcurl type.
CURLM* Multi(void* m) {
  return static_cast<CURLM*>(m);
}

// The error_code overload makes an unreadable path count as absent instead of throwing.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

void RemoveFile(const std::string& path) {
  version::RemoveFileIfPresent(path);
}

std::string Pos(int64_t v) {
  return std::to_string(v);
}

}  // namespace

// The libcurl callbacks of pool handles, with the engine's private access.
struct TransferCallbacks {
  // Returning fewer bytes than were given makes libcurl end the transfer with a write error, which
  // is what happens to a handle whose task was detached.
  static size_t Write(char* data, size_t size, size_t count, void* user) {
    auto* task = static_cast<DownloadTask*>(user);
    if (!task || !task->owner) return 0;
    return task->owner->OnData(task, data, size * count);
  }
  // A detached handle's headers are swallowed so the transfer can run out; OnHeader refusing a
  // header ends the transfer.
  static size_t Header(char* data, size_t size, size_t count, void* user) {
    auto* task = static_cast<DownloadTask*>(user);
    const size_t bytes = size * count;
    if (!task || !task->owner) return bytes;
    return task->owner->OnHeader(task, std::string_view(data, bytes)) ? bytes : 0;
  }
  // A nonzero return makes libcurl abort the transfer, so stopping the engine ends every running
  // transfer at its next progress call.
  static int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* task = static_cast<DownloadTask*>(user);
    if (!task || !task->owner) return 0;
    if (!task->owner->IsRunning()) return 1;  // end the transfer at once
    task->owner->OnProgress(task);
    return 0;
  }
};

DownloadManager::DownloadManager(Transport& transport, TraceLog& trace)
    : transport_(transport), trace_(trace), verifier_(std::make_unique<FileVerifier>()) {}

// Shutdown releases the tasks, the easy handles and the multi handle, in that order.
DownloadManager::~DownloadManager() {
  Shutdown();
}

// Calling Init again first shuts everything down, so all queued and running tasks are dropped
// without callbacks.
void DownloadManager::Init(DownloadHost* host) {
  if (multi_) Shutdown();
  host_ = host;
  multi_ = curl_multi_init();
  // Lets transfers to one host share a single HTTP/2 connection as separate streams.
  curl_multi_setopt(Multi(multi_), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);

  total_bytes_ = 0;
  done_bytes_ = 0;
  paused_ = false;
  download_mode_ = 0;
  tick_time_ = 0;
  FillPool();

  trace_.Open(base::JoinPath(host_ ? host_->SaveFolder() : std::string(), "dltrace.log"));
}

// Tasks are cancelled first, which removes their handles from the multi handle; only then are the
// easy handles cleaned up, and the multi handle last.
void DownloadManager::Shutdown() {
  CancelAll(0);
  verified_.clear();
  for (void* easy : all_pool_handles_) curl_easy_cleanup(static_cast<CURL*>(easy));
  all_pool_handles_.clear();
  pool_.clear();
  if (multi_) curl_multi_cleanup(Multi(multi_));
  multi_ = nullptr;
}

void DownloadManager::FillPool() {
  for (int i = 0; i < kPoolBatch; ++i) {
    CURL* easy = curl_easy_init();
    if (!easy) break;
    transport_.ApplyTransportOptions(easy);
    transport_.ApplyRedirectOptions(easy);
    transport_.ApplySharedCaches(easy);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2_0);
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &TransferCallbacks::Write);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &TransferCallbacks::Header);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(transport_.Config().timeouts.transfer_connect_ms));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(transport_.Config().timeouts.transfer_total_ms));
    // The transfer-info callback is called only when the progress meter is on.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &TransferCallbacks::Progress);
    all_pool_handles_.push_back(easy);
    pool_.push_back(easy);
  }
}

// Returns null only when no new easy handle could be made; handles come back through DetachTask
// and are never freed before Shutdown.
void* DownloadManager::TakePoolHandle() {
  if (pool_.empty()) FillPool();
  if (pool_.empty()) return nullptr;
  void* easy = pool_.front();
  pool_.pop_front();
  return easy;
}

// Safe on a task that never started (easy is null), which is why StartTask can call it first on
// every attempt.
void DownloadManager::DetachTask(DownloadTask* task) {
  WriteReceived(task);
  std::vector<char>().swap(task->unwritten);  // only running transfers hold write memory
  task->file.Close();
  task->active = false;
  if (!task->easy) return;
  CURL* easy = task->easy;
  task->easy = nullptr;
  // After this no callback of the handle can reach the task, even one libcurl still delivers
  // from a paused transfer's buffer.
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, nullptr);
  // A handle held by the engine's pause is let go before removal, so it goes back to the pool
  // unpaused.
  if (paused_) curl_easy_pause(easy, CURLPAUSE_CONT);
  curl_multi_remove_handle(Multi(multi_), easy);
  pool_.push_back(easy);
}

// A new file starts at the first base URL with no failures counted.
void DownloadManager::DownloadFile(const std::string& url, const std::string& path,
                                   const std::string& md5, int64_t size, FileDoneCallback done,
                                   ProgressCallback progress, int user,
                                   WrongContent wrong_content) {
  QueueFile(url, path, md5, size, std::move(done), std::move(progress), user, 0, 0, wrong_content);
}

// Reports -1 when there are no base URLs and -2 when the size is beyond the limit or an empty file
// cannot be made. Otherwise it creates tasks, or finishes at once when the file is already there.
void DownloadManager::QueueFile(const std::string& url, const std::string& path,
                                const std::string& md5, int64_t size, FileDoneCallback done,
                                ProgressCallback progress, int user, int first_retry,
                                int first_mirror, WrongContent wrong_content) {
  if (ActiveUrls().empty()) {
    if (done) done(user, -1, url, "DownloadFile URL is empty");
    return;
  }
  if (size > version::kMaxFileSize) {
    if (done) done(user, -2, url, "file size " + Pos(size) + " is beyond 1 TiB");
    return;
  }
  // A zero-size file is only created when missing; an existing file at the path is accepted
  // whatever it holds.
  if (size <= 0) {
    version::CreateParentFolders(path);
    platform::File empty;
    int system_error = 0;
    if (!FileExists(path) && !empty.OpenReadWrite(path, &system_error)) {
      if (done)
        done(user, -2, url,
             base::StringPrintf("open:(%s) failed,errno:%d,%s", path.c_str(), system_error,
                                platform::FileErrorText(system_error).c_str()));
      return;
    }
    if (done) done(user, 0, url, "");
    return;
  }
  // Any segment record left for this path is dropped, so only this call's segments are tracked.
  registry_.erase(path);

  // Tasks are plain heap objects owned by whichever queue holds them; FinishTask, CancelAll,
  // ApplyWholeFileSwitches and the superseded case delete them.
  auto make_task = [&](const Segment& s) {
    auto* task = new DownloadTask;
    task->owner = this;
    task->url = url;
    task->path = path;
    task->md5 = md5;
    task->index = s.index;
    task->position = s.begin;
    task->end = s.end;
    task->size = size;
    task->done = done;
    task->progress = progress;
    task->user = user;
    task->retry = first_retry;
    task->mirror = first_mirror;
    task->wrong_content = wrong_content;
    task->last_flush = base::TickCount();
    pending_.push_back(task);
  };

  // Without an MD5 the whole file is one inclusive range, 0 to size-1, with no resume record and
  // no checksum when it finishes.
  if (md5.empty()) {
    make_task({0, 0, size - 1});
    return;
  }
  std::vector<Segment> segments = LoadResumeFile(path, md5, size);
  if (!segments.empty()) {
    // Example: size 1000 with ranges 0-99 and 500-599 still missing gives remaining 200, so 800
    // bytes are credited as done.
    int64_t remaining = 0;
    for (const Segment& s : segments) remaining += s.end - s.begin + 1;
    registry_[path] = {md5, segments};
    for (const Segment& s : segments) make_task(s);
    AddDoneBytes(size - remaining, true);
    return;
  }
  // A full, matching file already on disk is credited whole and finished without any transfer.
  if (FileExists(path) && version::FileMatchesMd5(path, md5)) {
    std::error_code ec;
    auto length = std::filesystem::file_size(path, ec);
    AddDoneBytes(ec ? 0 : static_cast<int64_t>(length), true);
    if (done) done(user, 0, url, "");
    return;
  }
  // Whatever is there is not the file: start from an empty one, so no stale tail survives.
  RemoveFile(path);
  segments = PlanSegments(size);
  registry_[path] = {md5, segments};
  SaveResumeFile(path, md5, segments);
  for (const Segment& s : segments) make_task(s);
}

// True only if this manager verified the path against the same MD5 and the file's stamp is
// unchanged since; verified_ is emptied by Shutdown but not by CancelAll.
bool DownloadManager::VerifiedInThisRun(const std::string& path, const std::string& md5) const {
  auto it = verified_.find(path);
  if (it == verified_.end() || !version::SameMd5(it->second.md5, md5)) return false;
  platform::FileStamp now;
  return platform::ReadFileStamp(path, &now) && now == it->second.stamp;
}

bool DownloadManager::ResumeFileMatches(const std::string& path, const std::string& md5) {
  return download::ResumeFileMatches(path, md5);
}

// Limits are applied even when there is nothing to move. The loop keeps performing, collecting and
// starting until nothing runs, the 20 ms budget is used up, or three polls in a row see no event.
void DownloadManager::Tick() {
  ApplyPendingLimits();
  if (!IsRunning() || !multi_ ||
      (pending_.empty() && waiting_.empty() && active_.empty() && verifier_->Empty())) {
    return;
  }
  tick_time_ = base::TickCount();
  // The cache-busting value must differ between runs and between players, which a tick counted
  // from the process start does not: the wall clock's milliseconds, cut to 32 bits.
  url_stamp_ = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count());
  // Checksum results come first: a wrong file queues its tasks again, and StartPending can pick
  // them up within this tick.
  VerifyFinishedFiles();
  const uint64_t started = base::TickCountUs();
  int idle_waits = 0;
  while (IsRunning()) {
    Perform();
    CollectFinished();
    if (!IsRunning()) break;
    StartPending();
    // With nothing running (all waiting, paused or none), polling would only idle.
    if (active_.empty()) break;
    if (base::TickCountUs() - started >= kTickBudgetUs) break;
    int events = 0;
    curl_multi_poll(Multi(multi_), nullptr, 0, kIdleWaitMs, &events);
    // One last pass takes in what arrived during the final wait before the worker is given back.
    if (events == 0 && ++idle_waits >= kMaxIdleWaits) {
      Perform();
      CollectFinished();
      if (IsRunning()) StartPending();
      break;
    }
  }
}

// The same test Tick uses to skip an idle tick, without the running check.
bool DownloadManager::HasWork() {
  return !pending_.empty() || !waiting_.empty() || !active_.empty() || !verifier_->Empty();
}

// Whole-file switches are applied only after curl_multi_perform has returned, so no handle is
// removed while libcurl is still working in it.
void DownloadManager::Perform() {
  int still_running = 0;
  curl_multi_perform(Multi(multi_), &still_running);
  ApplyWholeFileSwitches();
}

// For each path switched to a whole-file transfer, every segment task of that path is cancelled
// without a callback, and its record and resume file are dropped. Tasks are erased from the queues
// before they are deleted, so no queue holds a freed pointer.
void DownloadManager::ApplyWholeFileSwitches() {
  for (const std::string& path : whole_file_switches_) {
    auto superfluous = [&](DownloadTask* t) { return t->path == path && !t->whole_file; };
    std::vector<DownloadTask*> cancelled;
    for (DownloadTask* t : active_) {
      if (superfluous(t)) cancelled.push_back(t);
    }
    for (DownloadTask* t : pending_) {
      if (superfluous(t)) cancelled.push_back(t);
    }
    for (DownloadTask* t : waiting_) {
      if (superfluous(t)) cancelled.push_back(t);
    }
    std::erase_if(active_, superfluous);
    std::erase_if(pending_, superfluous);
    std::erase_if(waiting_, superfluous);
    for (DownloadTask* t : cancelled) {
      DetachTask(t);
      delete t;
    }
    registry_.erase(path);
    RemoveFile(ResumeFilePath(path));
  }
  whole_file_switches_.clear();
}

// A match is remembered in verified_ only when the stamp taken before the check still holds; a
// mismatch deletes the file and starts it over.
void DownloadManager::VerifyFinishedFiles() {
  DownloadTask* task = nullptr;
  std::string actual;
  while (IsRunning() && verifier_->TakeFinished(&task, &actual)) {
    if (version::SameMd5(actual, task->md5)) {
      // Recorded only when the file did not change while it was read.
      platform::FileStamp after;
      if (task->stamped && platform::ReadFileStamp(task->path, &after) && after == task->stamp)
        verified_[task->path] = {task->md5, after};
      AfterSegmentCheck(task, 1);
    } else {
      Trace(task->url + ":" + task->md5 + "!=" + actual);
      AfterSegmentCheck(task, -2);
    }
  }
}

// Only CURLMSG_DONE messages are handled; the loop stops if the engine stops mid-way.
void DownloadManager::CollectFinished() {
  int queued = 0;
  while (IsRunning()) {
    CURLMsg* message = curl_multi_info_read(Multi(multi_), &queued);
    if (!message) break;
    if (message->msg == CURLMSG_DONE) {
      HandleFinished(message->easy_handle, static_cast<int>(message->data.result));
    }
  }
}

// not_before_ms is in milliseconds of the microsecond tick; tasks whose time has come go to the
// back of pending_ in their original order.
void DownloadManager::WakeWaiting() {
  if (waiting_.empty()) return;
  const uint64_t now = base::TickCountUs() / 1000;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if ((*it)->not_before_ms <= now) {
      pending_.push_back(*it);
      it = waiting_.erase(it);
    } else {
      ++it;
    }
  }
}

// A status that is not busy queues the task at once and resets its busy streak. Example: a second
// 503 in a row with no Retry-After waits 2 seconds (2000 ms with the default busy_second_ms).
void DownloadManager::QueueRetry(DownloadTask* task, long status, int64_t retry_after_seconds) {
  if (!IsBusyStatus(status)) {
    task->busy_answers = 0;
    pending_.push_back(task);
    return;
  }
  ++task->busy_answers;
  const int64_t delay = BusyRetryDelayMs(retry_after_seconds, task->busy_answers,
                                         transport_.Config().timeouts.busy_second_ms);
  task->not_before_ms = base::TickCountUs() / 1000 + static_cast<uint64_t>(delay);
  Trace(task->url + ":busy " + Pos(status) + ", next attempt in " + Pos(delay) + " ms");
  waiting_.push_back(task);
}

// Starts tasks up to kMaxActiveTasks, and none while paused. A task that fails to start counts a
// failure; while a base URL is left it goes to the back of pending_, otherwise it finishes with
// -2.
void DownloadManager::StartPending() {
  WakeWaiting();
  while (IsRunning() && !paused_ && !pending_.empty() &&
         active_.size() < static_cast<size_t>(kMaxActiveTasks)) {
    DownloadTask* task = pending_.front();
    pending_.pop_front();
    std::string error;
    if (StartTask(task, &error)) {
      active_.push_back(task);
      continue;
    }
    if (CountFailure(task)) {
      pending_.push_back(task);
    } else {
      FinishTask(task, -2, error, true);
    }
  }
}

// Each attempt re-reads the speed cap and reopens the file, and sets every per-transfer option
// again, since a pooled handle still carries the previous task's values.
bool DownloadManager::StartTask(DownloadTask* task, std::string* error) {
  try {
    const int64_t cap = SpeedCap(download_mode_);
    version::CreateParentFolders(task->path);
    DetachTask(task);
    // A refused address fails the start before the file is opened.
    if (task->mirror >= 0 && static_cast<size_t>(task->mirror) < ActiveUrls().size() &&
        !transport_.AddressAllowed(JoinUrl(ActiveUrls()[task->mirror], task->url), error)) {
      return false;
    }
    int system_error = 0;
    if (!task->file.OpenReadWrite(task->path, &system_error)) {
      *error = base::StringPrintf("open:(%s) failed,errno:%d,%s", task->path.c_str(), system_error,
                                  platform::FileErrorText(system_error).c_str());
      return false;
    }
    if (task->mirror < 0 || static_cast<size_t>(task->mirror) >= ActiveUrls().size()) {
      task->file.Close();
      *error = "no base URL for mirror " + std::to_string(task->mirror);
      return false;
    }
    CURL* easy = static_cast<CURL*>(TakePoolHandle());
    if (!easy) {
      task->file.Close();
      *error = "no transfer handle";
      return false;
    }
    std::string address = JoinUrl(ActiveUrls()[task->mirror], task->url);
    if (host_ && host_->UseWebExtraParam()) address += base::StringPrintf("?t=%u", url_stamp_);
    // Example: a whole-file task that had reached byte 300000 takes those 300000 bytes back off
    // done_bytes_ and restarts at 0.
    if (task->whole_file && task->position > 0) {
      // The server sends only whole files: every attempt starts over at the first byte.
      done_bytes_ = std::max<int64_t>(0, done_bytes_ - task->position);
      task->position = 0;
    }
    // An inclusive byte range, e.g. position 1048576 and end 2097151 give "1048576-2097151".
    std::string range = Pos(task->position) + "-" + Pos(task->end);
    task->error[0] = '\0';
    task->answer_status = 0;
    task->headers_done = false;
    task->content_range.clear();
    task->range_error.clear();
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, task);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, task);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, task);
    // Null clears any range a previous task left on the pooled handle.
    curl_easy_setopt(easy, CURLOPT_RANGE, task->whole_file ? nullptr : range.c_str());
    // A cap of 0 leaves the receive speed unlimited.
    curl_easy_setopt(easy, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(cap));
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, ReceiveBufferFor(cap));
    // A capped transfer gets a connection of its own: libcurl holds a whole HTTP/2 connection
    // back while one of its streams is over its limit, so capped streams sharing one starved
    // each other and the player got about one transfer's share in all.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                     cap > 0 ? CURL_HTTP_VERSION_1_1 : CURL_HTTP_VERSION_2_0);
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, cap > 0 ? 0L : 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, task->error);
    task->easy = easy;
    // attempt_start lets HandleFinished tell whether this attempt received anything before a
    // timeout.
    task->attempt_start = task->position;
    task->paused_in_attempt = false;
    task->capped = cap > 0;
    task->cap = cap;
    task->active = true;
    // On failure, DetachTask returns the handle to the pool.
    if (curl_multi_add_handle(Multi(multi_), easy) != CURLM_OK) {
      DetachTask(task);
      *error = "start task failed";
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    DetachTask(task);
    *error = e.what();
    Trace("start task failed:" + task->url + ":" + *error);
    return false;
  }
}

// Example: a cap of 512000 bytes per second gives 5120-byte buffers, unless kReceiveBufferSize is
// smaller; caps under 102400 get the 1024-byte minimum.
long DownloadManager::ReceiveBufferFor(int64_t cap) {
  // A capped transfer takes what one pass of libcurl reads at once and then waits until the
  // average is back under the cap: with full buffers a pass is a megabyte or more, which a low
  // cap pays for with half a minute of nothing. Buffers sized to the cap keep a pass near a
  // second of it.
  if (cap <= 0) return kReceiveBufferSize;
  return static_cast<long>(
      std::clamp<int64_t>(cap / kReadsPerPass, kSmallestReceiveBuffer, kReceiveBufferSize));
}

// Failures count per base URL: the kRetryLimit-th one moves the task to the next URL with its
// count reset. It returns false once the index has passed the last URL.
bool DownloadManager::CountFailure(DownloadTask* task) {
  if (++task->retry >= kRetryLimit) {
    task->retry = 0;
    ++task->mirror;
  }
  return task->mirror >= 0 && static_cast<size_t>(task->mirror) < ActiveUrls().size();
}

// Finds the task by its handle and reads the status and Retry-After before DetachTask hands the
// handle back to the pool.
void DownloadManager::HandleFinished(void* handle, int result) {
  DownloadTask* task = nullptr;
  for (auto it = active_.begin(); it != active_.end(); ++it) {
    if ((*it)->easy == handle) {
      task = *it;
      active_.erase(it);
      break;
    }
  }
  if (!task) {
    Trace("handle task but not found:" +
          std::to_string(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle))));
    return;
  }
  long status = 0;
  curl_easy_getinfo(static_cast<CURL*>(handle), CURLINFO_RESPONSE_CODE, &status);
  curl_off_t retry_after = 0;  // seconds a busy server asked for; 0 when it did not
  curl_easy_getinfo(static_cast<CURL*>(handle), CURLINFO_RETRY_AFTER, &retry_after);
  DetachTask(task);
  if (task->superseded) {
    delete task;  // its file comes whole through another task
    return;
  }

  // A task that received all its bytes goes on to its check even when the result or status is bad.
  if ((result != CURLE_OK || (status != 200 && status != 206)) && !task->complete()) {
    // The total time limit is no fault of the mirror when the player's speed cap kept a
    // receiving transfer slow, or a pause held it: go on from where it stopped.
    const bool not_a_failure =
        result == CURLE_OPERATION_TIMEDOUT &&
        ((task->capped && task->position > task->attempt_start) || task->paused_in_attempt);
    // A timeout that is not the mirror's fault is queued again with status 0, so it neither counts
    // a failure nor waits as busy.
    if (not_a_failure || CountFailure(task)) {
      QueueRetry(task, not_a_failure ? 0 : status, retry_after);
      return;
    }
    // The message is "result,status", followed by the range error or else libcurl's error text
    // when there is one.
    std::string text = std::to_string(result) + "," + std::to_string(status);
    if (!task->range_error.empty()) {
      text += "," + task->range_error;
    } else if (task->error[0]) {
      text += std::string(",") + task->error;
    }
    Trace(task->url + ":" + text);
    FinishTask(task, -3, text, true);
    return;
  }
  // A file without an MD5 finishes as soon as its single transfer ends.
  if (task->md5.empty()) {
    FinishTask(task, 0, "", true);
    return;
  }
  CheckSegment(task);
}

// A short segment is retried. A complete one is struck from the file's record; while other
// segments remain, the task ends quietly. The last one hands the file to the verifier.
void DownloadManager::CheckSegment(DownloadTask* task) {
  if (!task->complete()) {
    Trace(task->url + ":" + Pos(task->position) + "<=" + Pos(task->end));
    AfterSegmentCheck(task, -1);
    return;
  }
  auto entry = registry_.find(task->path);
  if (entry != registry_.end()) {
    auto& segments = entry->second.segments;
    std::erase_if(segments, [&](const Segment& s) { return s.index == task->index; });
    if (!segments.empty()) {
      AfterSegmentCheck(task, 0);
      return;
    }
    registry_.erase(entry);
  }
  // The stamp taken here lets VerifyFinishedFiles see whether the file changed during the check.
  task->stamped = platform::ReadFileStamp(task->path, &task->stamp);
  verifier_->Add(task);  // answers 1 or -2 from a later tick
}

// -1 short segment, 0 segment done but file not yet, 1 file verified, -2 wrong MD5. The "waiting"
// message keeps the resume file, since only an empty message removes it.
void DownloadManager::AfterSegmentCheck(DownloadTask* task, int answer) {
  switch (answer) {
    case -1:
      if (CountFailure(task)) {
        QueueRetry(task, 0, 0);
      } else {
        FinishTask(task, -1, "incomplete:" + Pos(task->position) + "-" + Pos(task->end), true);
      }
      return;
    case 0:
      FinishTask(task, 0, "waiting", false);
      return;
    case 1:
      FinishTask(task, 0, "", true);
      return;
    case -2:
      RetryWholeFile(task);
      return;
    default:
      FinishTask(task, answer, "check task exception", false);
  }
}

// The bad file is requeued with the same failure count and base URL. With file and resume record
// gone, QueueFile plans fresh segments and writes a new resume record.
void DownloadManager::RetryWholeFile(DownloadTask* task) {
  // The last try on this base URL: the next failure counted moves to the next one.
  if (task->wrong_content == WrongContent::kNextMirror) task->retry = kRetryLimit - 1;
  const bool again = CountFailure(task);
  // Bytes that failed their check are never kept: neither for a later run, which would only
  // find them wrong again, nor under the name of the file they are not.
  RemoveFile(task->path);
  RemoveFile(ResumeFilePath(task->path));
  if (!again) {
    FinishTask(task, -4, "check md5 error", true);
    return;
  }
  QueueFile(task->url, task->path, task->md5, task->size, task->done, task->progress, task->user,
            task->retry, task->mirror, task->wrong_content);
  // Takes back the bytes this file's segments had added to done_bytes_.
  AddDoneBytes(-task->size, false);
  // "replace" is not empty, so FinishTask leaves alone the resume record QueueFile just wrote.
  FinishTask(task, 0, "replace", false);
}

// Always deletes the task, so callers must not touch it afterwards; the done callback is skipped
// once the engine stops.
void DownloadManager::FinishTask(DownloadTask* task, int code, const std::string& message,
                                 bool callback) {
  DetachTask(task);
  // The record goes before the callback runs, so whoever learns of the finished file never
  // sees it as still partial.
  if (code == 0 && message.empty()) RemoveFile(ResumeFilePath(task->path));
  if (callback && IsRunning() && task->done) task->done(task->user, code, task->url, message);
  delete task;
}

// Drops every task, including those waiting for their checksum, without callbacks. Resume files
// stay on disk, so a later QueueFile can pick up where they left off; `mode` picks the speed-limit
// pair for the next set.
void DownloadManager::CancelAll(int mode) {
  std::deque<DownloadTask*> tasks = verifier_->TakeAll();
  for (DownloadTask* task : active_) tasks.push_back(task);
  for (DownloadTask* task : pending_) tasks.push_back(task);
  for (DownloadTask* task : waiting_) tasks.push_back(task);
  active_.clear();
  pending_.clear();
  waiting_.clear();
  for (DownloadTask* task : tasks) {
    DetachTask(task);
    delete task;
  }
  registry_.clear();
  whole_file_switches_.clear();
  paused_ = false;
  total_bytes_ = 0;
  done_bytes_ = 0;
  samples_.clear();
  last_progress_time_.Clear();
  last_speed_time_.Clear();
  ResetSpeedStats();
  download_mode_ = mode;
}

// Moves the task's segment start to its current position and rewrites the resume file; does
// nothing for files without an MD5, whole-file tasks or paths with no record.
void DownloadManager::SaveResume(DownloadTask* task) {
  if (task->md5.empty() || task->whole_file) return;
  auto entry = registry_.find(task->path);
  if (entry == registry_.end()) return;
  for (Segment& s : entry->second.segments) {
    if (s.index == task->index) s.begin = task->position;
  }
  SaveResumeFile(task->path, task->md5, entry->second.segments);
}

// done_bytes_ never goes below 0; set_reported makes the host's reported bytes equal the new
// total.
void DownloadManager::AddDoneBytes(int64_t delta, bool set_reported) {
  done_bytes_ = std::max<int64_t>(0, done_bytes_ + delta);
  if (set_reported && host_) host_->SetReportedBytes(done_bytes_);
  MaybeSendProgress();
}

// Shifting done_at_last_sample_ by the same delta leaves the difference from the last sample
// unchanged.
void DownloadManager::AddPresentBytes(int64_t delta) {
  done_bytes_ = std::max<int64_t>(0, done_bytes_ + delta);
  done_at_last_sample_ += delta;
  if (host_) host_->SetReportedBytes(host_->ReportedBytes() + delta);
}

// Sends at most once per 1000 ms of the tick clock, except whenever done bytes reach the total;
// nothing is sent while paused.
void DownloadManager::MaybeSendProgress() {
  if (paused_) return;
  if (last_progress_time_.Due(tick_time_, 1000) || done_bytes_ >= total_bytes_) {
    last_progress_time_.Set(tick_time_);
    SendProgress();
  }
}

void DownloadManager::SendProgress() {
  if (host_) host_->OnBytes(total_bytes_, done_bytes_);
}

}  // namespace download
