/*
 * Sends reports through curl easy handles configured by the shared Transport, either at once or
 * through a per-URL queue that is drained one report per call. PostJson either sends directly or
 * appends the body to queued_reports_ and wakes the worker, and SendQueuedPost and
 * SendAllQueuedPosts pull from that queue. post_mutex_ guards both the queue and the last
 * response. report_deadline_us_ is set by LimitReportsTo and cleared by Shutdown, and it caps how
 * long every later send may take.
 */
#include "telemetry/report_sender.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "base/framework_thread.h"
#include "base/tick.h"
#include "build_config.h"

namespace telemetry {

namespace {

// Lets EasyHandle call curl_easy_cleanup on every return path of SendJsonNow, including the early
// ones after curl_easy_init has succeeded.
struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

}  // namespace

std::string ReportSender::TrackUrl() const {
  const std::string& configured = transport_.Config().track_url;
  // An empty configured value falls back to the built-in endpoint, and a non-empty one always
  // wins.
  return configured.empty() ? build_config::kTrackUrl : configured;
}

std::string ReportSender::AttributionUrl() const {
  const std::string& configured = transport_.Config().attribution_url;
  return configured.empty() ? build_config::kAttributionUrl : configured;
}

void ReportSender::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(post_mutex_);
    queued_reports_.clear();
    post_response_.clear();
  }
  // Zero means no deadline, so after Shutdown ReportTimeLeft is true again and each send uses its
  // configured timeouts.
  report_deadline_us_.store(0);
}

bool ReportSender::ReportTimeLeft() const {
  const uint64_t deadline = report_deadline_us_.load();
  // A deadline of 0 is the no-bound marker, so it must be tested before the ticks are compared.
  return deadline == 0 || base::TickCountUs() < deadline;
}

void ReportSender::PostJson(const std::string& body, const std::string& url, bool send_now) {
  if (send_now) {
    SendJsonNow(body, url);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(post_mutex_);
    // Bodies are kept per URL in arrival order, and std::map orders the URLs, so SendQueuedPost
    // drains the first non-empty URL in key order before any other.
    queued_reports_[url].push_back(body);
  }
  // The idle worker sleeps until a task arrives; this one lets its tick send the report.
  base::PostTask(base::kWorkerThread, [] {});
}

void ReportSender::SendQueuedPost() {
  std::string url;
  std::string body;
  {
    std::lock_guard<std::mutex> lock(post_mutex_);
    auto it = queued_reports_.begin();
    while (it != queued_reports_.end() && it->second.empty()) ++it;
    // Deques stay in the map after their last pop, so empty ones are skipped rather than taken as
    // the end of the queue.
    if (it == queued_reports_.end()) return;
    url = it->first;
    body = std::move(it->second.front());
    it->second.pop_front();
  }
  // Sent outside the lock, because SendJsonNow takes post_mutex_ itself and blocks on the network.
  SendJsonNow(body, url);
}

size_t ReportSender::QueuedReportCount() {
  std::lock_guard<std::mutex> lock(post_mutex_);
  size_t count = 0;
  for (const auto& [url, bodies] : queued_reports_) count += bodies.size();
  return count;
}

void ReportSender::LimitReportsTo(int64_t budget_ms) {
  // Negative budgets clamp to 0, which gives a deadline of now. For example, budget_ms 1500 at
  // tick 10 000 000 µs gives 11 500 000 µs.
  report_deadline_us_.store(base::TickCountUs() +
                            static_cast<uint64_t>(std::max<int64_t>(budget_ms, 0)) * 1000);
}

void ReportSender::SendAllQueuedPosts() {
  const size_t queued = QueuedReportCount();
  trace_.Trace("reports: sending the " + std::to_string(queued) + " still queued");
  // The count is read again on each pass because other threads may queue more reports while this
  // loop sends.
  while (QueuedReportCount() > 0) {
    // Checked before each send so that an expired deadline stops the loop, instead of popping and
    // dropping the remaining reports one by one.
    if (!ReportTimeLeft()) {
      trace_.Trace("reports: out of time, " + std::to_string(QueuedReportCount()) + " not sent");
      return;
    }
    SendQueuedPost();
  }
}

void ReportSender::SendJsonNow(const std::string& body, const std::string& url) {
  {
    std::lock_guard<std::mutex> lock(post_mutex_);
    // Cleared first, so a send that returns early leaves PostResponse empty rather than showing an
    // older answer.
    post_response_.clear();
  }
  if (url.empty()) return;  // no endpoint configured for this deployment
  long connect_ms = transport_.Config().timeouts.post_connect_ms;
  long total_ms = transport_.Config().timeouts.post_total_ms;
  if (const uint64_t deadline = report_deadline_us_.load(); deadline != 0) {
    const uint64_t now = base::TickCountUs();
    // Both timeouts are cut to what remains of the deadline. For example, 800 000 µs left gives
    // left_ms 800, so a 5000 ms total limit becomes 800. Less than one millisecond left rounds to
    // 0 and drops the report.
    const long left_ms = now < deadline ? static_cast<long>((deadline - now) / 1000) : 0;
    if (left_ms <= 0) return;
    connect_ms = std::min(connect_ms, left_ms);
    total_ms = std::min(total_ms, left_ms);
  }
  std::string refused;
  if (!transport_.AddressAllowed(url, &refused)) return;  // reports fail silently
  EasyHandle easy(curl_easy_init());
  if (!easy) return;
  download::MemoryTarget response{nullptr, transport_.DocumentLimit(), {}, false};
  const std::string attribution_url = AttributionUrl();
  // The attribution report is recognised only by an exact match of the URL against AttributionUrl.
  const bool attribution = !attribution_url.empty() && url == attribution_url;
  // A report sets only what it needs: no user agent, no keep-alive probes and no redirects.
  transport_.ApplyTransportOptions(easy.get());
  // For attribution, the body becomes the query string and goes out as a GET; otherwise it is
  // posted as JSON with the header below.
  const std::string target = attribution ? url + "?" + body : url;
  curl_easy_setopt(easy.get(), CURLOPT_URL, target.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
  curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, total_ms);
  curl_easy_setopt(easy.get(), CURLOPT_HEADER, 0L);
  curl_easy_setopt(easy.get(), CURLOPT_VERBOSE, 0L);
  response.Attach(easy.get());
  curl_slist* headers = nullptr;
  if (attribution) {
    curl_easy_setopt(easy.get(), CURLOPT_HTTPGET, 1L);
  } else {
    headers = curl_slist_append(nullptr, "Content-Type:application/json; charset=UTF-8");
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy.get(), CURLOPT_POST, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // COPYPOSTFIELDS makes curl keep its own copy of the body, so the handle does not depend on
    // body's storage.
    curl_easy_setopt(easy.get(), CURLOPT_COPYPOSTFIELDS, body.c_str());
  }
  // Reports are fire and forget: the outcome is not looked at.
  download::Transport::PerformBlocking(easy.get(), [this] { return ReportTimeLeft(); });
  // The handle is cleaned up before the header list is freed, since the handle refers to that list
  // until then.
  easy.reset();
  curl_slist_free_all(headers);
  std::lock_guard<std::mutex> lock(post_mutex_);
  // When MemoryTarget reports the answer as too large, an empty string is stored instead of its
  // data.
  post_response_ = response.TooLarge(CURLE_OK) ? std::string() : std::move(response.data);
}

std::string ReportSender::PostResponse() {
  std::lock_guard<std::mutex> lock(post_mutex_);
  // Returns a copy taken under the lock, because a send on another thread may replace the stored
  // response.
  return post_response_;
}

}  // namespace telemetry
