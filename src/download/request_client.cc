#include "download/request_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "base/json.h"
#include "base/tick.h"
#include "download/busy_retry.h"

namespace download {

namespace {

constexpr char kUserAgent[] = "libcurl-agent/1.0";
// How often a blocking request looks at the running flag while it waits for the network.
constexpr int kStopCheckMs = 50;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

// Documents are taken in any encoding libcurl can decode: some servers compress whether asked or
// not (a .gz stored beside the file and served always), and a document is only read whole, so
// the encoding costs nothing. The answer cap counts the decoded bytes, as the write routine sees
// them. File transfers never ask for an encoding: a byte range of compressed data is useless.
void AcceptAnyEncoding(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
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

// The answer to `request`; `data` must stay valid while the callback runs.
void Answer(const FetchRequest& request, int code, const std::string& name, bool found,
            const char* data, size_t length, const std::string& error) {
  FetchAnswer answer;
  answer.code = code;
  answer.request = name;
  answer.found = found;
  answer.data = data;
  answer.length = length;
  answer.error = error;
  request.callback(request.user, answer);
}

}  // namespace

int RequestClient::PerformBlocking(void* easy) {
  return Transport::PerformBlocking(easy, [this] { return transport_.IsRunning(); });
}

void RequestClient::SetupSingleRequest(void* handle, const std::string& url,
                                       const std::string& body, int connect_ms, int total_ms) {
  CURL* easy = static_cast<CURL*>(handle);
  transport_.ApplyTransportOptions(easy);
  transport_.ApplyRedirectOptions(easy);
  transport_.ApplySharedCaches(easy);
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

bool RequestClient::RunMirrorLoop(const std::string& path, const std::string& body,
                                  const MirrorAttempt& attempt, std::string* error) {
  const std::vector<std::string> urls =
      transport_.Mirrors().ActiveUrls();  // a switch during a callback waits
  int retry = 0;
  int busy_answers = 0;  // in a row, over all mirrors
  for (size_t mirror = 0; mirror < urls.size() && transport_.IsRunning();) {
    const std::string url = JoinUrl(urls[mirror], path);
    Attempt outcome = Attempt::kFailed;
    EasyHandle easy;
    if (!transport_.AddressAllowed(url, error)) {
      outcome = Attempt::kNextMirror;
    } else if (easy.reset(curl_easy_init()); !easy) {
      *error = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
    } else {
      SetupSingleRequest(easy.get(), url, body, transport_.Config().timeouts.mirror_connect_ms,
                         transport_.Config().timeouts.mirror_total_ms);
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
      wait_ms = BusyRetryDelayMs(retry_after, ++busy_answers,
                                 transport_.Config().timeouts.busy_second_ms);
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

void RequestClient::WaitWhileRunning(int64_t ms) {
  const uint64_t end = base::TickCountUs() + static_cast<uint64_t>(std::max<int64_t>(ms, 0)) * 1000;
  while (transport_.IsRunning()) {
    const uint64_t now = base::TickCountUs();
    if (now >= end) return;
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::min<uint64_t>(end - now, kStopCheckMs * 1000)));
  }
}

bool RequestClient::Fetch(const FetchRequest& request) {
  switch (request.purpose) {
    case FetchPurpose::kProbe:
      return Probe(request);
    case FetchPurpose::kMemory:
      return Memory(request);
    case FetchPurpose::kRequest:
      return Request(request);
  }
  return false;
}

bool RequestClient::Probe(const FetchRequest& fetch) {
  const std::string& path = fetch.target;
  const std::string& body = fetch.body;
  if (transport_.Mirrors().ActiveUrls().empty()) return false;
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
  if (transport_.IsRunning() && fetch.callback) {
    Answer(fetch, answered ? 0 : -2, request, found, "", 0, answered ? std::string() : error);
  }
  return true;
}

bool RequestClient::Memory(const FetchRequest& fetch) {
  const std::string& path = fetch.target;
  const std::string& body = fetch.body;
  const std::string request = JoinUrl(path, body);
  if (transport_.Mirrors().ActiveUrls().empty()) {
    if (fetch.callback) Answer(fetch, -1, request, false, "", 0, "DownloadMemory URL is empty");
    return false;
  }
  std::string error;
  MemoryTarget target{&transport_, transport_.DocumentLimit(), {}, false};
  const bool answered = RunMirrorLoop(
      path, body,
      [&](void* handle) {
        CURL* easy = static_cast<CURL*>(handle);
        target.Reset();
        target.Attach(easy);
        AcceptAnyEncoding(easy);
        const int rc = PerformBlocking(easy);
        const long status = Status(easy);
        if (target.TooLarge(rc)) {
          // Every attempt on this mirror would get the same document.
          error = transport_.TooLargeText(easy);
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
  if (transport_.IsRunning() && fetch.callback) {
    if (answered) {
      Answer(fetch, 0, request, false, target.data.c_str(), target.data.size(), error);
    } else {
      Answer(fetch, -2, request, false, "", 0, error);
    }
  }
  return true;
}

bool RequestClient::Request(const FetchRequest& fetch) {
  const std::string& url = fetch.target;
  const std::string& body = fetch.body;
  const std::string request = JoinUrl(url, body);
  MemoryTarget target{&transport_, transport_.DocumentLimit(), {}, false};
  std::string error;
  if (!transport_.AddressAllowed(url, &error)) {
    if (transport_.IsRunning() && fetch.callback) Answer(fetch, -2, request, false, "", 0, error);
    return true;
  }
  EasyHandle easy(curl_easy_init());
  if (!easy) {
    if (transport_.IsRunning() && fetch.callback) {
      Answer(fetch, -2, request, false, "", 0, curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    }
    return true;
  }
  SetupSingleRequest(easy.get(), url, body, transport_.Config().timeouts.request_connect_ms,
                     transport_.Config().timeouts.request_total_ms);
  target.Attach(easy.get());
  AcceptAnyEncoding(easy.get());
  const int rc = PerformBlocking(easy.get());
  const long status = Status(easy.get());
  const bool too_large = target.TooLarge(rc);
  if (too_large) {
    error = transport_.TooLargeText(easy.get());
    target.Reset();
  }
  easy.reset();
  const bool ok = !too_large && rc == CURLE_OK && status == 200;
  if (!ok && !too_large) {
    error = rc != CURLE_OK ? curl_easy_strerror(static_cast<CURLcode>(rc)) : std::to_string(status);
  }
  if (transport_.IsRunning() && fetch.callback) {
    Answer(fetch, ok ? 0 : -2, request, false, target.data.c_str(), target.data.size(), error);
  }
  return true;
}

}  // namespace download
