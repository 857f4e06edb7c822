/*
 * Holds the configuration, the parsed trust store and the libcurl share handle that every easy
 * handle is set up from. Init must run before handles join the shared caches, and Shutdown, also
 * run by the destructor, releases them. PerformBlocking drives one prepared easy handle on its own
 * multi handle and stops when keep_going says so. MemoryTarget, through WriteToMemory, collects an
 * answer into a string bounded by its limit.
 */
#include "download/transport.h"

#include <curl/curl.h>

#include <mutex>

#include "base/file_io.h"
#include "base/text.h"

namespace download {

namespace {

// How often a blocking request asks whether to go on while it waits for the network.
constexpr int kStopCheckMs = 50;

// Redirects included: an https mirror cannot send a transfer to a plain-http one.
const char* AllowedProtocols(bool allow_http) {
  return allow_http ? "http,https" : "https";
}

size_t WriteToMemory(char* data, size_t size, size_t count, void* user) {
  auto* target = static_cast<MemoryTarget*>(user);
  // Returning 0 is a short write, which libcurl turns into a write error that ends the transfer.
  if (!target || (target->owner && !target->owner->IsRunning())) return 0;
  const size_t bytes = size * count;
  // Comparing against the remaining room avoids adding to data.size(). With limit 100, 90 bytes
  // held and a 16-byte chunk, 16 > 10 refuses it.
  if (bytes > target->limit - target->data.size()) {
    target->too_large = true;
    return 0;
  }
  target->data.append(data, bytes);
  return bytes;
}

}  // namespace

Transport::Transport() {
  static std::once_flag once;
  // call_once runs the global init only once per process, however many Transports are built and
  // from whichever threads.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Transport::~Transport() {
  Shutdown();
}

void Transport::Init(const DownloadConfig& config) {
  // A repeated Init first releases the previous share handle. The running flag it clears is set
  // again at the end.
  if (share_) Shutdown();
  config_ = config;
  mirrors_.Configure(config.gate_urls, config.resource_urls);

  // The extra certificates are trusted in addition to the system bundle, so both go into one
  // store; it is parsed here once instead of by every handshake.
  std::string pem;
  if (CURL* probe = curl_easy_init()) {
    char* default_bundle = nullptr;
    // CURLINFO_CAINFO reports libcurl's built-in bundle path. Without one, pem stays empty unless
    // the extra file adds text.
    if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &default_bundle) == CURLE_OK && default_bundle)
      base::ReadWholeFile(default_bundle, &pem);
    curl_easy_cleanup(probe);
  }
  std::string extra;
  // The added newlines keep the extra certificates' PEM blocks apart from the bundle's last line.
  if (!config.ca_file.empty() && base::ReadWholeFile(config.ca_file, &extra))
    pem += "\n" + extra + "\n";
  // The store is reparsed only when the text differs or no store exists. A failed Load leaves
  // trust_ empty, so handles use libcurl's own verification setup.
  if (!trust_ || pem != trust_pem_) {
    trust_ = std::make_unique<TrustStore>();
    if (!trust_->Load(pem)) trust_.reset();
    trust_pem_ = std::move(pem);
  }

  // If the share cannot be made, share_ stays null and ApplySharedCaches leaves handles unshared.
  share_ = curl_share_init();
  if (share_) {
    for (curl_lock_data data :
         {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS}) {
      curl_share_setopt(static_cast<CURLSH*>(share_), CURLSHOPT_SHARE, data);
    }
  }
  running_.store(true);
}

void Transport::Shutdown() {
  running_.store(false);
  // The pooled connections close here.
  if (share_) curl_share_cleanup(static_cast<CURLSH*>(share_));
  share_ = nullptr;
}

void Transport::ApplyTransportOptions(void* handle) const {
  CURL* easy = static_cast<CURL*>(handle);
  // VERIFYHOST 2 requires the certificate to name the host contacted.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (trust_) trust_->ApplyTo(easy);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, AllowedProtocols(config_.allow_http));
  // NOSIGNAL keeps libcurl from using signals for its timeouts, which matters when handles run on
  // several threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
}

void Transport::ApplyRedirectOptions(void* handle) const {
  CURL* easy = static_cast<CURL*>(handle);
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, AllowedProtocols(config_.allow_http));
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
}

void Transport::ApplySharedCaches(void* handle) const {
  if (share_) curl_easy_setopt(static_cast<CURL*>(handle), CURLOPT_SHARE, share_);
}

bool Transport::AddressAllowed(const std::string& url, std::string* error) const {
  if (config_.allow_http || base::ToLowerAscii(url.substr(0, 8)) == "https://") return true;
  *error = "not an https address: " + url + " (AllowHttp in setting.json allows plain http)";
  return false;
}

std::string Transport::TooLargeText(void* handle) const {
  char* url = nullptr;
  // The effective URL is the last one reached after redirects. A null URL leaves that part of the
  // text empty.
  curl_easy_getinfo(static_cast<CURL*>(handle), CURLINFO_EFFECTIVE_URL, &url);
  return "answer larger than " + std::to_string(config_.max_document_bytes) +
         " bytes refused: " + (url ? url : "");
}

int Transport::PerformBlocking(void* handle, const std::function<bool()>& keep_going) {
  CURL* easy = static_cast<CURL*>(handle);
  // Asked before the multi handle exists, so an already stopped request never reaches the network.
  if (!keep_going()) return CURLE_ABORTED_BY_CALLBACK;
  CURLM* multi = curl_multi_init();
  if (!multi) return CURLE_OUT_OF_MEMORY;
  curl_multi_add_handle(multi, easy);
  int result = CURLE_OK;
  bool done = false;
  while (!done) {
    int still_running = 0;
    // A multi-level failure has no per-transfer code, so it is reported as CURLE_FAILED_INIT.
    if (curl_multi_perform(multi, &still_running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    // All queued messages are drained. Only a DONE message for this handle ends the loop.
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
    // Waits at most kStopCheckMs for network activity, so keep_going is asked again within that
    // time even when nothing arrives.
    curl_multi_poll(multi, nullptr, 0, kStopCheckMs, nullptr);
  }
  // The easy handle is detached before the multi handle goes, and it stays with the caller.
  curl_multi_remove_handle(multi, easy);
  curl_multi_cleanup(multi);
  return result;
}

void MemoryTarget::Attach(void* handle) {
  CURL* easy = static_cast<CURL*>(handle);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteToMemory);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  // An announced Content-Length over the limit ends the transfer with CURLE_FILESIZE_EXCEEDED
  // before any data arrives.
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
}

bool MemoryTarget::TooLarge(int rc) const {
  // This covers both refusals: the callback's short write and libcurl's refusal of the announced
  // length.
  return too_large || rc == CURLE_FILESIZE_EXCEEDED;
}

}  // namespace download
