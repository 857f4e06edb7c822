// What every libcurl handle of the launcher shares: the configuration (endpoints, timeouts, the
// answer cap), TLS verification against the parsed trust store, the allowed protocols, the
// worker's connection caches, the running flag and the mirror lists. The transfer engine, the
// request client and the report sender each set up their handles through it.
//
// Thread contract: Init, Shutdown, the mirror lists and the shared caches belong to the worker
// thread. The running flag and the option calls that do not touch the caches work from any
// thread (reports may be sent from any thread).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "download/download_host.h"
#include "download/mirror_lists.h"
#include "download/trust_store.h"

namespace download {

inline constexpr int kRetryLimit = 3;

class Transport {
 public:
  Transport();
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Takes the configuration, parses the trust store (again only when its text changed), makes
  // the shared caches, fills the gate list and sets the running flag.
  void Init(const DownloadConfig& config);
  // Clears the running flag and drops the shared caches. Every handle that used them must be
  // gone: the transfer engine shuts down first.
  void Shutdown();

  // The running flag. Clearing it (any thread) makes a transfer or single request in progress
  // end promptly and their callbacks stay silent.
  void SetRunning(bool running) { running_.store(running); }
  void Stop() { SetRunning(false); }
  bool IsRunning() const { return running_.load(); }

  const DownloadConfig& Config() const { return config_; }
  MirrorLists& Mirrors() { return mirrors_; }
  const MirrorLists& Mirrors() const { return mirrors_; }

  // TLS verification (with the extra certificates), the allowed protocols, no signals: every
  // handle, posts included.
  void ApplyTransportOptions(void* easy) const;
  // Up to 10 redirects: transfers and single requests, not posts.
  void ApplyRedirectOptions(void* easy) const;
  // Joins the worker's connection, TLS session and name caches: transfers and single requests,
  // all on the worker thread; not posts, which may come from any thread.
  void ApplySharedCaches(void* easy) const;
  // True when `url` may be contacted: https, or anything libcurl takes when plain http is
  // allowed. Otherwise `error` names the address and the switch that allows it.
  bool AddressAllowed(const std::string& url, std::string* error) const;

  // The single-request answer cap in bytes (0: none).
  size_t DocumentLimit() const {
    return config_.max_document_bytes > 0 ? static_cast<size_t>(config_.max_document_bytes) : 0;
  }
  // The text of a refused oversized answer of the request on `easy`.
  std::string TooLargeText(void* easy) const;

  // Runs the prepared handle to its end on a private multi handle, so that the wait for the
  // network can be cut short: once `keep_going` answers false (it is asked every few tens of
  // milliseconds) the request ends with CURLE_ABORTED_BY_CALLBACK. Returns the CURLcode.
  static int PerformBlocking(void* easy, const std::function<bool()>& keep_going);

 private:
  DownloadConfig config_;
  MirrorLists mirrors_;
  // The system bundle and the CaFile certificates, parsed once; not loaded (libcurl reads the
  // system bundle itself) when neither could be read.
  std::unique_ptr<TrustStore> trust_;
  std::string trust_pem_;  // what `trust_` was parsed from
  // Connections, TLS sessions and resolved names shared by every worker-thread request, so that
  // a start opens one connection per server instead of one per request. Only the worker thread
  // uses it, so it needs no lock.
  void* share_ = nullptr;
  std::atomic<bool> running_{false};
};

// An answer taken into memory, up to `limit` bytes: one byte more ends the transfer (a short
// write) and marks the answer as too large, so an oversized document is never held whole.
struct MemoryTarget {
  const Transport* owner = nullptr;  // when set, a cleared running flag ends the transfer
  size_t limit = 0;
  std::string data;
  bool too_large = false;

  void Reset() {
    data.clear();
    too_large = false;
  }
  // Directs the answer on `easy` here; an announced length over the limit is refused before
  // any byte arrives.
  void Attach(void* easy);
  // Whether the answer (libcurl's result `rc`) was refused as too large.
  bool TooLarge(int rc) const;
};

}  // namespace download
