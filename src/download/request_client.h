// Single requests that block the worker until answered: a probe for a file on the active mirror
// list, a document from the active list into memory, or a document from an absolute address.
// One fetch call takes them all; the answer reaches the request's callback before it returns.
//
// Thread contract: worker thread. A cleared running flag (Transport) ends a request in progress
// within a few tens of milliseconds and silences its callback.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "download/transport.h"

namespace download {

enum class FetchPurpose {
  // Whether `target` exists on the active list (a one-byte range, the body dropped).
  kProbe,
  // The document `target` from the active list, into memory.
  kMemory,
  // The document at the absolute address `target`, into memory; no mirror list.
  kRequest,
};

struct FetchAnswer {
  // 0 answered; -1 no base URL (kMemory); -2 failed.
  int code = 0;
  // The target joined with the body (JoinUrl), as the request's name.
  std::string request;
  // kProbe: the file is there.
  bool found = false;
  // kMemory and kRequest: the answer, valid during the callback only and always followed by a
  // zero byte.
  const char* data = "";
  size_t length = 0;
  std::string error;
};
// (user value, answer).
using FetchCallback = std::function<void(int user, const FetchAnswer& answer)>;

struct FetchRequest {
  FetchPurpose purpose = FetchPurpose::kMemory;
  // A path on the active mirror list, or for kRequest an absolute address.
  std::string target;
  // Sent as a POST body when not empty.
  std::string body;
  int user = 0;
  FetchCallback callback;
};

class Fetcher {
 public:
  virtual ~Fetcher() = default;
  // False when the active list is empty (kProbe: no callback; kMemory: the callback has heard
  // -1); otherwise true after the callback.
  virtual bool Fetch(const FetchRequest& request) = 0;
};

class RequestClient : public Fetcher {
 public:
  // `transport` must outlive the client.
  explicit RequestClient(Transport& transport) : transport_(transport) {}

  bool Fetch(const FetchRequest& request) override;

 private:
  // What one attempt on a prepared handle gives: an answer (ends the loop), a failure (counts
  // against the mirror's retries), or a failure no retry on that mirror can mend.
  enum class Attempt { kAnswered, kFailed, kNextMirror };
  using MirrorAttempt = std::function<Attempt(void* easy)>;

  bool Probe(const FetchRequest& request);
  bool Memory(const FetchRequest& request);
  bool Request(const FetchRequest& request);
  // Three attempts per active base URL in list order; false when none answered.
  bool RunMirrorLoop(const std::string& path, const std::string& body, const MirrorAttempt& attempt,
                     std::string* error);
  int PerformBlocking(void* easy);
  // Returns after `ms` milliseconds, or within a few tens of milliseconds of the running flag
  // being cleared.
  void WaitWhileRunning(int64_t ms);
  void SetupSingleRequest(void* easy, const std::string& url, const std::string& body,
                          int connect_ms, int total_ms);

  Transport& transport_;
};

}  // namespace download
