// Blocking single requests (probe, memory download, absolute request) and the JSON posts.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "base/framework_thread.h"
#include "base/json.h"
#include "base/tick.h"
#include "download/busy_retry.h"
#include "download/download_manager.h"

namespace download {

namespace {

constexpr char kUserAgent[] = "libcurl-agent/1.0";
// How often a blocking request looks at the running flag while it waits for the network.
constexpr int kStopCheckMs = 50;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

// An answer taken into memory, up to `limit` bytes: one byte more ends the transfer (a short
// write) and marks the answer as too large, so an oversized document is never held whole.
struct MemoryTarget {
  DownloadManager* owner = nullptr;
  size_t limit = 0;
  std::string data;
  bool too_large = false;

  void Reset() {
    data.clear();
    too_large = false;
  }
};

size_t WriteToMemory(char* data, size_t size, size_t count, void* user) {
  auto* target = static_cast<MemoryTarget*>(user);
  if (!target || (target->owner && !target->owner->IsRunning())) return 0;
  const size_t bytes = size * count;
  if (bytes > target->limit - target->data.size()) {
    target->too_large = true;
    return 0;
  }
  target->data.append(data, bytes);
  return bytes;
}

// Directs the answer on `easy` into `target`; an announced length over the limit is refused
// before any byte arrives.
void WriteInto(CURL* easy, MemoryTarget* target) {
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteToMemory);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, target);
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(target->limit));
}

// Documents are taken in any encoding libcurl can decode: some servers compress whether asked or
// not (a .gz stored beside the file and served always), and a document is only read whole, so
// the encoding costs nothing. The cap above counts the decoded bytes, as the write routine sees
// them. File transfers never ask for an encoding: a byte range of compressed data is useless.
void AcceptAnyEncoding(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
}

bool TooLarge(const MemoryTarget& target, int rc) {
  return target.too_large || rc == CURLE_FILESIZE_EXCEEDED;
}

size_t Discard(char*, size_t size, size_t count, void*) {
  return size * count;
}

long Status(CURL* easy) {
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

// What a mirror answers for a file it does not have: 404, or 403 and 410 from stores that do
// not reveal which names exist (listing not allowed) or mark removed objects as gone.
bool MeansAbsent(long status) {
  return status == 404 || status == 403 || status == 410;
}

// libcurl's text for a failed transfer; for a completed one with an unexpected status, the
// status ("HTTP 500"), since libcurl's text for success would say "No error".
std::string FailureText(int rc, long status) {
  if (rc != CURLE_OK) return curl_easy_strerror(static_cast<CURLcode>(rc));
  return "HTTP " + std::to_string(status);
}

}  // namespace

std::string DownloadManager::TooLargeText(void* handle) const {
  char* url = nullptr;
  curl_easy_getinfo(static_cast<CURL*>(handle), CURLINFO_EFFECTIVE_URL, &url);
  return "answer larger than " + std::to_string(config_.max_document_bytes) +
         " bytes refused: " + (url ? url : "");
}

bool DownloadManager::ReportTimeLeft() const {
  const uint64_t deadline = report_deadline_us_.load();
  return deadline == 0 || base::TickCountUs() < deadline;
}

int DownloadManager::PerformBlocking(void* handle, Purpose purpose) {
  CURL* easy = static_cast<CURL*>(handle);
  auto keep_going = [this, purpose] {
    return purpose == Purpose::kReport ? ReportTimeLeft() : running_.load();
  };
  if (!keep_going()) return CURLE_ABORTED_BY_CALLBACK;
  // A private multi handle instead of curl_easy_perform, so that the wait for the network can
  // be cut short: clearing the running flag ends the request within kStopCheckMs.
  CURLM* multi = curl_multi_init();
  if (!multi) return CURLE_OUT_OF_MEMORY;
  curl_multi_add_handle(multi, easy);
  int result = CURLE_OK;
  bool done = false;
  while (!done) {
    int still_running = 0;
    if (curl_multi_perform(multi, &still_running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
        result = message->data.result;
        done = true;
      }
    }
    if (done) break;
    if (!keep_going()) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    curl_multi_poll(multi, nullptr, 0, kStopCheckMs, nullptr);
  }
  curl_multi_remove_handle(multi, easy);
  curl_multi_cleanup(multi);
  return result;
}

void DownloadManager::SetupSingleRequest(void* handle, const std::string& url,
                                         const std::string& body, int connect_ms, int total_ms) {
  CURL* easy = static_cast<CURL*>(handle);
  ApplyTransportOptions(easy);
  ApplyRedirectOptions(easy);
  ApplySharedCaches(easy);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_ms));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(total_ms));
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, 120L);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, 20L);
  if (!body.empty()) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
  }
}

bool DownloadManager::RunMirrorLoop(const std::string& path, const std::string& body,
                                    const MirrorAttempt& attempt, std::string* error) {
  const std::vector<std::string> urls = active_urls_;  // a switch during a callback waits
  int retry = 0;
  int busy_answers = 0;  // in a row, over all mirrors
  for (size_t mirror = 0; mirror < urls.size() && running_.load();) {
    const std::string url = JoinUrl(urls[mirror], path);
    Attempt outcome = Attempt::kFailed;
    EasyHandle easy;
    if (!AddressAllowed(url, error)) {
      outcome = Attempt::kNextMirror;
    } else if (easy.reset(curl_easy_init()); !easy) {
      *error = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
    } else {
      SetupSingleRequest(easy.get(), url, body, config_.timeouts.mirror_connect_ms,
                         config_.timeouts.mirror_total_ms);
      outcome = attempt(easy.get());
      if (outcome == Attempt::kAnswered) return true;
    }
    // A busy server is asked again only after a wait. Single requests block the worker anyway
    // (the flow cannot go on without their answer), so the wait is spent here, bounded and
    // watching the running flag like the request itself.
    int64_t wait_ms = 0;
    if (const long status = easy ? Status(easy.get()) : 0; IsBusyStatus(status)) {
      curl_off_t retry_after = 0;
      curl_easy_getinfo(easy.get(), CURLINFO_RETRY_AFTER, &retry_after);
      wait_ms = BusyRetryDelayMs(retry_after, ++busy_answers, config_.timeouts.busy_second_ms);
    } else {
      busy_answers = 0;
    }
    if (outcome == Attempt::kNextMirror || ++retry >= kRetryLimit) {
      retry = 0;
      ++mirror;
    }
    if (mirror < urls.size()) WaitWhileRunning(wait_ms);
  }
  return false;
}

void DownloadManager::WaitWhileRunning(int64_t ms) {
  const uint64_t end = base::TickCountUs() + static_cast<uint64_t>(std::max<int64_t>(ms, 0)) * 1000;
  while (running_.load()) {
    const uint64_t now = base::TickCountUs();
    if (now >= end) return;
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::min<uint64_t>(end - now, kStopCheckMs * 1000)));
  }
}

bool DownloadManager::ProbeUrl(const std::string& path, const std::string& body,
                               ProbeCallback callback, int user) {
  if (active_urls_.empty()) return false;
  const std::string request = JoinUrl(path, body);
  std::string error;
  bool found = false;
  const bool answered = RunMirrorLoop(
      path, body,
      [&](void* handle) {
        CURL* easy = static_cast<CURL*>(handle);
        curl_easy_setopt(easy, CURLOPT_RANGE, "0-0");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
        const int rc = PerformBlocking(easy);
        const long status = Status(easy);
        if (rc == CURLE_REMOTE_FILE_NOT_FOUND || (rc == CURLE_OK && MeansAbsent(status))) {
          return Attempt::kAnswered;
        }
        if (rc == CURLE_OK && (status == 200 || status == 206)) {
          found = true;
          return Attempt::kAnswered;
        }
        error = FailureText(rc, status);
        return Attempt::kFailed;
      },
      &error);
  if (running_.load() && callback) {
    callback(user, answered ? 0 : -2, request, found, answered ? std::string() : error);
  }
  return true;
}

bool DownloadManager::DownloadMemory(const std::string& path, const std::string& body,
                                     MemoryCallback callback, int user) {
  const std::string request = JoinUrl(path, body);
  if (active_urls_.empty()) {
    if (callback) callback(user, -1, request, "", 0, "DownloadMemory URL is empty");
    return false;
  }
  std::string error;
  MemoryTarget target{this, DocumentLimit(), {}, false};
  const bool answered = RunMirrorLoop(
      path, body,
      [&](void* handle) {
        CURL* easy = static_cast<CURL*>(handle);
        target.Reset();
        WriteInto(easy, &target);
        AcceptAnyEncoding(easy);
        const int rc = PerformBlocking(easy);
        const long status = Status(easy);
        if (TooLarge(target, rc)) {
          // Every attempt on this mirror would get the same document.
          error = TooLargeText(easy);
          target.Reset();
          return Attempt::kNextMirror;
        }
        if (rc == CURLE_OK && status == 200) {
          // Delivered as received; a body that is not JSON only carries the reader's messages.
          Json::Value ignored;
          error.clear();
          base::ParseJson(target.data, &ignored, &error);
          return Attempt::kAnswered;
        }
        error =
            rc != CURLE_OK ? curl_easy_strerror(static_cast<CURLcode>(rc)) : std::to_string(status);
        return Attempt::kFailed;
      },
      &error);
  if (running_.load() && callback) {
    if (answered) {
      callback(user, 0, request, target.data.c_str(), target.data.size(), error);
    } else {
      callback(user, -2, request, "", 0, error);
    }
  }
  return true;
}

bool DownloadManager::RequestUrl(const std::string& url, const std::string& body,
                                 MemoryCallback callback, int user) {
  const std::string request = JoinUrl(url, body);
  MemoryTarget target{this, DocumentLimit(), {}, false};
  std::string error;
  if (!AddressAllowed(url, &error)) {
    if (running_.load() && callback) callback(user, -2, request, "", 0, error);
    return true;
  }
  EasyHandle easy(curl_easy_init());
  if (!easy) {
    if (running_.load() && callback) {
      callback(user, -2, request, "", 0, curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    }
    return true;
  }
  SetupSingleRequest(easy.get(), url, body, config_.timeouts.request_connect_ms,
                     config_.timeouts.request_total_ms);
  WriteInto(easy.get(), &target);
  AcceptAnyEncoding(easy.get());
  const int rc = PerformBlocking(easy.get());
  const long status = Status(easy.get());
  const bool too_large = TooLarge(target, rc);
  if (too_large) {
    error = TooLargeText(easy.get());
    target.Reset();
  }
  easy.reset();
  const bool ok = !too_large && rc == CURLE_OK && status == 200;
  if (!ok && !too_large) {
    error = rc != CURLE_OK ? curl_easy_strerror(static_cast<CURLcode>(rc)) : std::to_string(status);
  }
  if (running_.load() && callback) {
    callback(user, ok ? 0 : -2, request, target.data.c_str(), target.data.size(), error);
  }
  return true;
}

void DownloadManager::PostJson(const std::string& body, const std::string& url, bool send_now) {
  if (send_now) {
    SendJsonNow(body, url);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(post_mutex_);
    queued_reports_[url].push_back(body);
  }
  // The idle worker sleeps until a task arrives; this one lets its tick send the report.
  base::PostTask(base::kWorkerThread, [] {});
}

void DownloadManager::SendQueuedPost() {
  std::string url;
  std::string body;
  {
    std::lock_guard<std::mutex> lock(post_mutex_);
    auto it = queued_reports_.begin();
    while (it != queued_reports_.end() && it->second.empty()) ++it;
    if (it == queued_reports_.end()) return;
    url = it->first;
    body = std::move(it->second.front());
    it->second.pop_front();
  }
  SendJsonNow(body, url);
}

size_t DownloadManager::QueuedReportCount() {
  std::lock_guard<std::mutex> lock(post_mutex_);
  size_t count = 0;
  for (const auto& [url, bodies] : queued_reports_) count += bodies.size();
  return count;
}

void DownloadManager::LimitReportsTo(int64_t budget_ms) {
  report_deadline_us_.store(base::TickCountUs() +
                            static_cast<uint64_t>(std::max<int64_t>(budget_ms, 0)) * 1000);
}

void DownloadManager::SendAllQueuedPosts() {
  const size_t queued = QueuedReportCount();
  Trace("reports: sending the " + std::to_string(queued) + " still queued");
  while (QueuedReportCount() > 0) {
    if (!ReportTimeLeft()) {
      Trace("reports: out of time, " + std::to_string(QueuedReportCount()) + " not sent");
      return;
    }
    SendQueuedPost();
  }
}

void DownloadManager::SendJsonNow(const std::string& body, const std::string& url) {
  {
    std::lock_guard<std::mutex> lock(post_mutex_);
    post_response_.clear();
  }
  if (url.empty()) return;  // no endpoint configured for this deployment
  long connect_ms = config_.timeouts.post_connect_ms;
  long total_ms = config_.timeouts.post_total_ms;
  if (const uint64_t deadline = report_deadline_us_.load(); deadline != 0) {
    const uint64_t now = base::TickCountUs();
    const long left_ms = now < deadline ? static_cast<long>((deadline - now) / 1000) : 0;
    if (left_ms <= 0) return;
    connect_ms = std::min(connect_ms, left_ms);
    total_ms = std::min(total_ms, left_ms);
  }
  std::string refused;
  if (!AddressAllowed(url, &refused)) return;  // reports fail silently
  EasyHandle easy(curl_easy_init());
  if (!easy) return;
  MemoryTarget response{nullptr, DocumentLimit(), {}, false};
  const bool attribution = !attribution_url_.empty() && url == attribution_url_;
  // A report sets only what it needs: no user agent, no keep-alive probes and no redirects.
  ApplyTransportOptions(easy.get());
  const std::string target = attribution ? url + "?" + body : url;
  curl_easy_setopt(easy.get(), CURLOPT_URL, target.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
  curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, total_ms);
  curl_easy_setopt(easy.get(), CURLOPT_HEADER, 0L);
  curl_easy_setopt(easy.get(), CURLOPT_VERBOSE, 0L);
  WriteInto(easy.get(), &response);
  curl_slist* headers = nullptr;
  if (attribution) {
    curl_easy_setopt(easy.get(), CURLOPT_HTTPGET, 1L);
  } else {
    headers = curl_slist_append(nullptr, "Content-Type:application/json; charset=UTF-8");
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy.get(), CURLOPT_POST, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy.get(), CURLOPT_COPYPOSTFIELDS, body.c_str());
  }
  // Reports are fire and forget: the outcome is not looked at.
  PerformBlocking(easy.get(), Purpose::kReport);
  easy.reset();
  curl_slist_free_all(headers);
  std::lock_guard<std::mutex> lock(post_mutex_);
  post_response_ = TooLarge(response, CURLE_OK) ? std::string() : std::move(response.data);
}

std::string DownloadManager::PostResponse() {
  std::lock_guard<std::mutex> lock(post_mutex_);
  return post_response_;
}

}  // namespace download
