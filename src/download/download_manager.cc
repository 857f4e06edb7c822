#include "download/download_manager.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "base/file_io.h"
#include "base/text.h"
#include "base/tick.h"
#include "build_config.h"
#include "download/busy_retry.h"
#include "download/download_task.h"
#include "download/file_verifier.h"
#include "version/file_utils.h"
#include "version/md5_text.h"
#include "version/version_map.h"

namespace download {

namespace {

constexpr long kReceiveBufferSize = 500000;
// libcurl's smallest receive buffer.
constexpr long kSmallestReceiveBuffer = 1024;
// libcurl reads up to about this many buffers in one pass over a transfer before it checks the
// transfer's speed cap again.
constexpr int64_t kReadsPerPass = 100;
// Received data is written in pieces of about this size: one write per few dozen HTTP/2 frames.
constexpr size_t kWritePiece = 256 * 1024;
constexpr int kPoolBatch = 5;
// A tick moves data for at most this long, and gives up earlier after a few idle waits: the
// worker must get back to the flow states within a few tens of milliseconds.
constexpr uint64_t kTickBudgetUs = 20000;
constexpr int kIdleWaitMs = 1;
constexpr int kMaxIdleWaits = 3;

CURLM* Multi(void* m) {
  return static_cast<CURLM*>(m);
}

std::vector<std::string> NonEmpty(const std::vector<std::string>& list) {
  std::vector<std::string> out;
  for (const auto& s : list) {
    if (!s.empty()) out.push_back(s);
  }
  return out;
}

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

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

// "bytes FIRST-LAST/SIZE" (SIZE may be "*") naming exactly the bytes asked for of a file of
// `size` bytes.
bool ContentRangeIs(const std::string& value, int64_t first, int64_t last, int64_t size) {
  const std::string expected = "bytes " + Pos(first) + "-" + Pos(last) + "/";
  if (!StartsWithNoCase(value, expected)) return false;
  const std::string total = value.substr(expected.size());
  return total == "*" || total == Pos(size);
}

// Redirects included: an https mirror cannot send a transfer to a plain-http one.
const char* AllowedProtocols(bool allow_http) {
  return allow_http ? "http,https" : "https";
}

}  // namespace

// The libcurl callbacks of pool handles, with the engine's private access.
struct TransferCallbacks {
  static size_t Write(char* data, size_t size, size_t count, void* user) {
    auto* task = static_cast<DownloadTask*>(user);
    if (!task || !task->owner) return 0;
    return task->owner->OnData(task, data, size * count);
  }
  static size_t Header(char* data, size_t size, size_t count, void* user) {
    auto* task = static_cast<DownloadTask*>(user);
    const size_t bytes = size * count;
    if (!task || !task->owner) return bytes;
    return task->owner->OnHeader(task, std::string_view(data, bytes)) ? bytes : 0;
  }
  static int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* task = static_cast<DownloadTask*>(user);
    if (!task || !task->owner) return 0;
    if (!task->owner->IsRunning()) return 1;  // end the transfer at once
    task->owner->OnProgress(task);
    return 0;
  }
};

std::string JoinUrl(const std::string& base, const std::string& path) {
  if (base.empty()) return path;
  if (base.back() == '/') return base + path;
  return base + "/" + path;
}

DownloadManager& DownloadManager::Instance() {
  static DownloadManager instance;
  return instance;
}

DownloadManager::DownloadManager() : verifier_(std::make_unique<FileVerifier>()) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

DownloadManager::~DownloadManager() {
  Shutdown();
}

void DownloadManager::Init(DownloadHost* host, const DownloadConfig& config) {
  if (multi_) Shutdown();
  host_ = host;
  config_ = config;
  gate_urls_ = NonEmpty(config.gate_urls);
  if (gate_urls_.empty()) gate_urls_ = NonEmpty(base::Split(build_config::kGateUrls, ';'));
  attribution_url_ =
      config.attribution_url.empty() ? build_config::kAttributionUrl : config.attribution_url;
  track_url_ = config.track_url.empty() ? build_config::kTrackUrl : config.track_url;

  // The extra certificates are trusted in addition to the system bundle, so both go into one
  // store; it is parsed here once instead of by every handshake.
  std::string pem;
  if (CURL* probe = curl_easy_init()) {
    char* default_bundle = nullptr;
    if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &default_bundle) == CURLE_OK && default_bundle)
      base::ReadWholeFile(default_bundle, &pem);
    curl_easy_cleanup(probe);
  }
  std::string extra;
  if (!config.ca_file.empty() && base::ReadWholeFile(config.ca_file, &extra))
    pem += "\n" + extra + "\n";
  if (!trust_ || pem != trust_pem_) {
    trust_ = std::make_unique<TrustStore>();
    if (!trust_->Load(pem)) trust_.reset();
    trust_pem_ = std::move(pem);
  }

  share_ = curl_share_init();
  if (share_) {
    for (curl_lock_data data :
         {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS}) {
      curl_share_setopt(static_cast<CURLSH*>(share_), CURLSHOPT_SHARE, data);
    }
  }
  multi_ = curl_multi_init();
  curl_multi_setopt(Multi(multi_), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);

  total_bytes_ = 0;
  done_bytes_ = 0;
  paused_ = false;
  download_mode_ = 0;
  tick_time_ = 0;
  {
    std::lock_guard<std::mutex> lock(post_mutex_);
    post_response_.clear();
  }
  report_deadline_us_.store(0);
  running_.store(true);
  FillPool();

  trace_path_ = base::JoinPath(host_ ? host_->SaveFolder() : std::string(), "dltrace.log");
  version::CreateParentFolders(trace_path_);
  platform::File trace;
  trace.Create(trace_path_, nullptr);
}

void DownloadManager::Shutdown() {
  running_.store(false);
  CancelAll(0);
  verified_.clear();
  {
    std::lock_guard<std::mutex> lock(post_mutex_);
    queued_reports_.clear();
  }
  for (void* easy : all_pool_handles_) curl_easy_cleanup(static_cast<CURL*>(easy));
  all_pool_handles_.clear();
  pool_.clear();
  if (multi_) curl_multi_cleanup(Multi(multi_));
  multi_ = nullptr;
  // Last: every handle that used the caches is gone, and the pooled connections close here.
  if (share_) curl_share_cleanup(static_cast<CURLSH*>(share_));
  share_ = nullptr;
}

void DownloadManager::ApplyTransportOptions(void* handle) {
  CURL* easy = static_cast<CURL*>(handle);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (trust_) trust_->ApplyTo(easy);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, AllowedProtocols(config_.allow_http));
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
}

void DownloadManager::ApplyRedirectOptions(void* handle) {
  CURL* easy = static_cast<CURL*>(handle);
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, AllowedProtocols(config_.allow_http));
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
}

void DownloadManager::ApplySharedCaches(void* handle) {
  if (share_) curl_easy_setopt(static_cast<CURL*>(handle), CURLOPT_SHARE, share_);
}

bool DownloadManager::AddressAllowed(const std::string& url, std::string* error) const {
  if (config_.allow_http || base::ToLowerAscii(url.substr(0, 8)) == "https://") return true;
  *error = "not an https address: " + url + " (AllowHttp in setting.json allows plain http)";
  return false;
}

void DownloadManager::FillPool() {
  for (int i = 0; i < kPoolBatch; ++i) {
    CURL* easy = curl_easy_init();
    if (!easy) break;
    ApplyTransportOptions(easy);
    ApplyRedirectOptions(easy);
    ApplySharedCaches(easy);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2_0);
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &TransferCallbacks::Write);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &TransferCallbacks::Header);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(config_.timeouts.transfer_connect_ms));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(config_.timeouts.transfer_total_ms));
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &TransferCallbacks::Progress);
    all_pool_handles_.push_back(easy);
    pool_.push_back(easy);
  }
}

void* DownloadManager::TakePoolHandle() {
  if (pool_.empty()) FillPool();
  if (pool_.empty()) return nullptr;
  void* easy = pool_.front();
  pool_.pop_front();
  return easy;
}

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
  if (paused_) curl_easy_pause(easy, CURLPAUSE_CONT);
  curl_multi_remove_handle(Multi(multi_), easy);
  pool_.push_back(easy);
}

void DownloadManager::SetResourceUrls(const std::vector<std::string>& urls) {
  std::vector<std::string> configured = NonEmpty(config_.resource_urls);
  resource_urls_ = configured.empty() ? NonEmpty(urls) : configured;
}

void DownloadManager::UseGateUrls() {
  active_urls_ = gate_urls_;
}
void DownloadManager::UseResourceUrls() {
  active_urls_ = resource_urls_;
}

void DownloadManager::DownloadFile(const std::string& url, const std::string& path,
                                   const std::string& md5, int64_t size, FileDoneCallback done,
                                   ProgressCallback progress, int user, int first_retry,
                                   int first_mirror, WrongContent wrong_content) {
  if (active_urls_.empty()) {
    if (done) done(user, -1, url, "DownloadFile URL is empty");
    return;
  }
  if (size > version::kMaxFileSize) {
    if (done) done(user, -2, url, "file size " + Pos(size) + " is beyond 1 TiB");
    return;
  }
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
  registry_.erase(path);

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

  if (md5.empty()) {
    make_task({0, 0, size - 1});
    return;
  }
  std::vector<Segment> segments = LoadResumeFile(path, md5, size);
  if (!segments.empty()) {
    int64_t remaining = 0;
    for (const Segment& s : segments) remaining += s.end - s.begin + 1;
    registry_[path] = {md5, segments};
    for (const Segment& s : segments) make_task(s);
    AddDoneBytes(size - remaining, true);
    return;
  }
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

bool DownloadManager::VerifiedInThisRun(const std::string& path, const std::string& md5) const {
  auto it = verified_.find(path);
  if (it == verified_.end() || !version::SameMd5(it->second.md5, md5)) return false;
  platform::FileStamp now;
  return platform::ReadFileStamp(path, &now) && now == it->second.stamp;
}

bool DownloadManager::ResumeFileMatches(const std::string& path, const std::string& md5) {
  return download::ResumeFileMatches(path, md5);
}

void DownloadManager::Tick() {
  ApplyPendingLimits();
  if (!running_.load() || !multi_ ||
      (pending_.empty() && waiting_.empty() && active_.empty() && verifier_->Empty())) {
    return;
  }
  tick_time_ = base::TickCount();
  // The cache-busting value must differ between runs and between players, which a tick counted
  // from the process start does not: the wall clock's milliseconds, cut to 32 bits.
  url_stamp_ = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count());
  VerifyFinishedFiles();
  const uint64_t started = base::TickCountUs();
  int idle_waits = 0;
  while (running_.load()) {
    Perform();
    CollectFinished();
    if (!running_.load()) break;
    StartPending();
    if (active_.empty()) break;
    if (base::TickCountUs() - started >= kTickBudgetUs) break;
    int events = 0;
    curl_multi_poll(Multi(multi_), nullptr, 0, kIdleWaitMs, &events);
    if (events == 0 && ++idle_waits >= kMaxIdleWaits) {
      Perform();
      CollectFinished();
      if (running_.load()) StartPending();
      break;
    }
  }
}

bool DownloadManager::HasWork() {
  return !pending_.empty() || !waiting_.empty() || !active_.empty() || !verifier_->Empty();
}

void DownloadManager::Perform() {
  int still_running = 0;
  curl_multi_perform(Multi(multi_), &still_running);
  ApplyWholeFileSwitches();
}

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

void DownloadManager::VerifyFinishedFiles() {
  DownloadTask* task = nullptr;
  std::string actual;
  while (running_.load() && verifier_->TakeFinished(&task, &actual)) {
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

void DownloadManager::CollectFinished() {
  int queued = 0;
  while (running_.load()) {
    CURLMsg* message = curl_multi_info_read(Multi(multi_), &queued);
    if (!message) break;
    if (message->msg == CURLMSG_DONE) {
      HandleFinished(message->easy_handle, static_cast<int>(message->data.result));
    }
  }
}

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

void DownloadManager::QueueRetry(DownloadTask* task, long status, int64_t retry_after_seconds) {
  if (!IsBusyStatus(status)) {
    task->busy_answers = 0;
    pending_.push_back(task);
    return;
  }
  ++task->busy_answers;
  const int64_t delay =
      BusyRetryDelayMs(retry_after_seconds, task->busy_answers, config_.timeouts.busy_second_ms);
  task->not_before_ms = base::TickCountUs() / 1000 + static_cast<uint64_t>(delay);
  Trace(task->url + ":busy " + Pos(status) + ", next attempt in " + Pos(delay) + " ms");
  waiting_.push_back(task);
}

void DownloadManager::StartPending() {
  WakeWaiting();
  while (running_.load() && !paused_ && !pending_.empty() &&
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

bool DownloadManager::StartTask(DownloadTask* task, std::string* error) {
  try {
    const int64_t cap = SpeedCap(download_mode_);
    version::CreateParentFolders(task->path);
    DetachTask(task);
    if (task->mirror >= 0 && static_cast<size_t>(task->mirror) < active_urls_.size() &&
        !AddressAllowed(JoinUrl(active_urls_[task->mirror], task->url), error)) {
      return false;
    }
    int system_error = 0;
    if (!task->file.OpenReadWrite(task->path, &system_error)) {
      *error = base::StringPrintf("open:(%s) failed,errno:%d,%s", task->path.c_str(), system_error,
                                  platform::FileErrorText(system_error).c_str());
      return false;
    }
    if (task->mirror < 0 || static_cast<size_t>(task->mirror) >= active_urls_.size()) {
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
    std::string address = JoinUrl(active_urls_[task->mirror], task->url);
    if (host_ && host_->UseWebExtraParam()) address += base::StringPrintf("?t=%u", url_stamp_);
    if (task->whole_file && task->position > 0) {
      // The server sends only whole files: every attempt starts over at the first byte.
      done_bytes_ = std::max<int64_t>(0, done_bytes_ - task->position);
      task->position = 0;
    }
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
    curl_easy_setopt(easy, CURLOPT_RANGE, task->whole_file ? nullptr : range.c_str());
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
    task->attempt_start = task->position;
    task->paused_in_attempt = false;
    task->capped = cap > 0;
    task->cap = cap;
    task->active = true;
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

long DownloadManager::ReceiveBufferFor(int64_t cap) {
  // A capped transfer takes what one pass of libcurl reads at once and then waits until the
  // average is back under the cap: with full buffers a pass is a megabyte or more, which a low
  // cap pays for with half a minute of nothing. Buffers sized to the cap keep a pass near a
  // second of it.
  if (cap <= 0) return kReceiveBufferSize;
  return static_cast<long>(
      std::clamp<int64_t>(cap / kReadsPerPass, kSmallestReceiveBuffer, kReceiveBufferSize));
}

bool DownloadManager::CountFailure(DownloadTask* task) {
  if (++task->retry >= kRetryLimit) {
    task->retry = 0;
    ++task->mirror;
  }
  return task->mirror >= 0 && static_cast<size_t>(task->mirror) < active_urls_.size();
}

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

  if ((result != CURLE_OK || (status != 200 && status != 206)) && !task->complete()) {
    // The total time limit is no fault of the mirror when the player's speed cap kept a
    // receiving transfer slow, or a pause held it: go on from where it stopped.
    const bool not_a_failure =
        result == CURLE_OPERATION_TIMEDOUT &&
        ((task->capped && task->position > task->attempt_start) || task->paused_in_attempt);
    if (not_a_failure || CountFailure(task)) {
      QueueRetry(task, not_a_failure ? 0 : status, retry_after);
      return;
    }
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
  if (task->md5.empty()) {
    FinishTask(task, 0, "", true);
    return;
  }
  CheckSegment(task);
}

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
  task->stamped = platform::ReadFileStamp(task->path, &task->stamp);
  verifier_->Add(task);  // answers 1 or -2 from a later tick
}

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
  DownloadFile(task->url, task->path, task->md5, task->size, task->done, task->progress, task->user,
               task->retry, task->mirror, task->wrong_content);
  AddDoneBytes(-task->size, false);
  FinishTask(task, 0, "replace", false);
}

void DownloadManager::FinishTask(DownloadTask* task, int code, const std::string& message,
                                 bool callback) {
  DetachTask(task);
  // The record goes before the callback runs, so whoever learns of the finished file never
  // sees it as still partial.
  if (code == 0 && message.empty()) RemoveFile(ResumeFilePath(task->path));
  if (callback && running_.load() && task->done) task->done(task->user, code, task->url, message);
  delete task;
}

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

bool DownloadManager::OnHeader(DownloadTask* task, std::string_view line) {
  if (!running_.load() || !task->active) return false;
  if (StartsWithNoCase(line, "http/")) {  // a new answer: after a redirect, or the first
    const size_t space = line.find(' ');
    task->answer_status = space == std::string_view::npos
                              ? 0
                              : std::atol(std::string(line.substr(space + 1)).c_str());
    task->headers_done = false;
    task->content_range.clear();
    return true;
  }
  if (task->headers_done) return true;  // trailers
  if (Trimmed(line).empty()) {
    task->headers_done = true;
    return AcceptAnswer(task);
  }
  if (StartsWithNoCase(line, "content-range:")) {
    task->content_range = std::string(Trimmed(line.substr(14)));
  }
  return true;
}

bool DownloadManager::AcceptAnswer(DownloadTask* task) {
  // Error pages and redirects are judged by their status when the transfer ends.
  if (task->answer_status != 200 && task->answer_status != 206) return true;
  const int64_t first = task->whole_file ? 0 : task->position;
  if (task->answer_status == 206) {
    if (ContentRangeIs(task->content_range, first, task->end, task->size)) return true;
    task->range_error = "Content-Range \"" + task->content_range + "\" answered bytes " +
                        Pos(first) + "-" + Pos(task->end) + "/" + Pos(task->size);
    Trace(task->url + ":" + task->range_error);
    return false;
  }
  // A 200 carries the whole file. Asked for all of it, that is the answer itself.
  if (task->whole_file || (first == 0 && task->end == task->size - 1)) return true;
  return SwitchToWholeFile(task);
}

bool DownloadManager::SwitchToWholeFile(DownloadTask* task) {
  for (DownloadTask* other : active_) {
    if (other != task && other->path == task->path && other->whole_file) {
      task->superseded = true;
      return false;
    }
  }
  // The bytes the file's segments counted so far are fetched again by the whole transfer.
  int64_t outstanding = 0;
  auto add = [&](const DownloadTask* t) {
    if (t->path == task->path) outstanding += std::max<int64_t>(0, t->end - t->position + 1);
  };
  for (const DownloadTask* t : active_) add(t);
  for (const DownloadTask* t : pending_) add(t);
  for (const DownloadTask* t : waiting_) add(t);
  done_bytes_ = std::max<int64_t>(0, done_bytes_ - (task->size - outstanding));
  Trace(task->url + ":range " + Pos(task->position) + "-" + Pos(task->end) +
        " answered whole, fetching the whole file");
  task->whole_file = true;
  task->index = 0;
  task->position = 0;
  task->attempt_start = 0;
  task->end = task->size - 1;
  whole_file_switches_.push_back(task->path);
  return true;
}

size_t DownloadManager::OnData(DownloadTask* task, const char* data, size_t size) {
  if (!running_.load()) return 0;
  if (!task->active) {
    Trace("non work task:" + Pos(task->index) + ":begin:" + Pos(task->position) +
          ":end:" + Pos(task->end));
    return 0;
  }
  // Error pages (404, 416, 5xx) never go into the target file: their bytes are dropped, the
  // transfer ends normally and its status makes it a failed attempt.
  long status = 0;
  curl_easy_getinfo(task->easy, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200 && status != 206) return size;

  int64_t bytes = static_cast<int64_t>(size);
  if (task->position + bytes > task->end + 1) bytes = task->end - task->position + 1;
  if (bytes <= 0) return 0;
  if (task->unwritten.capacity() == 0) task->unwritten.reserve(kWritePiece + kReceiveBufferSize);
  task->unwritten.insert(task->unwritten.end(), data, data + bytes);
  task->position += bytes;
  done_bytes_ = std::max<int64_t>(0, done_bytes_ + bytes);
  // The data itself is not flushed to stable storage: a lost tail only makes the whole-file md5
  // check fail and the file come again; syncing every second would slow every download.
  const bool mark = tick_time_ - task->last_flush >= 1000 || task->complete();
  if (task->unwritten.size() >= kWritePiece || mark) {
    // A failed write ends the attempt (libcurl sees a short write); it goes on from the last
    // byte written.
    if (!WriteReceived(task)) return 0;
  }
  MaybeSendProgress();
  if (mark) {
    task->last_flush = tick_time_;
    SaveResume(task);
  }
  return static_cast<size_t>(bytes);
}

bool DownloadManager::WriteReceived(DownloadTask* task) {
  if (task->unwritten.empty()) return true;
  const int64_t count = static_cast<int64_t>(task->unwritten.size());
  const int64_t offset = task->position - count;
  int system_error = 0;
  const bool ok = task->file.IsValid() && task->file.WriteAt(offset, task->unwritten.data(),
                                                             task->unwritten.size(), &system_error);
  task->unwritten.clear();
  if (ok) return true;
  Trace("recv write failed:" + task->url + ":" + Pos(count) + ":begin:" + Pos(offset) +
        ":end:" + Pos(task->end) + ":errno:" + Pos(system_error));
  task->position = offset;
  done_bytes_ = std::max<int64_t>(0, done_bytes_ - count);
  return false;
}

void DownloadManager::OnProgress(DownloadTask* task) {
  if (!task->active || !task->progress || !task->easy) return;
  curl_off_t speed = 0;
  if (curl_easy_getinfo(task->easy, CURLINFO_SPEED_DOWNLOAD_T, &speed) != CURLE_OK) return;
  current_file_ = task->path;
  task->progress(task->user, static_cast<double>(speed));
}

void DownloadManager::SaveResume(DownloadTask* task) {
  if (task->md5.empty() || task->whole_file) return;
  auto entry = registry_.find(task->path);
  if (entry == registry_.end()) return;
  for (Segment& s : entry->second.segments) {
    if (s.index == task->index) s.begin = task->position;
  }
  SaveResumeFile(task->path, task->md5, entry->second.segments);
}

void DownloadManager::AddDoneBytes(int64_t delta, bool set_reported) {
  done_bytes_ = std::max<int64_t>(0, done_bytes_ + delta);
  if (set_reported && host_) host_->SetReportedBytes(done_bytes_);
  MaybeSendProgress();
}

void DownloadManager::AddPresentBytes(int64_t delta) {
  done_bytes_ = std::max<int64_t>(0, done_bytes_ + delta);
  done_at_last_sample_ += delta;
  if (host_) host_->SetReportedBytes(host_->ReportedBytes() + delta);
}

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

void DownloadManager::Trace(const std::string& line) {
  if (trace_path_.empty()) return;
  platform::File out;
  if (!out.OpenAppend(trace_path_, nullptr)) return;
  std::string text = line + "\n";
  out.Write(text.data(), text.size(), nullptr);
}

}  // namespace download
