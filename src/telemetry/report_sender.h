// Sends the launcher's reports: JSON posts to the tracking endpoint and the attribution query (a
// GET), at once or queued for the idle flow, over the download's Transport (TLS settings, the
// allowed protocols, the answer cap). A report is fire and forget: its answer is kept only as
// the last post response, a failure is lost.
//
// Thread contract: PostJson, SendJsonNow, SendQueuedPost, LimitReportsTo and PostResponse from
// any thread; SendAllQueuedPosts on the worker. Reports are not ended by the running flag (they
// may go out while the launcher ends) but by their own time limits and the exit's bound.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "download/trace_log.h"
#include "download/transport.h"

namespace telemetry {

class ReportSender {
 public:
  // `transport` and `trace` must outlive the sender.
  ReportSender(download::Transport& transport, download::TraceLog& trace)
      : transport_(transport), trace_(trace) {}
  ReportSender(const ReportSender&) = delete;
  ReportSender& operator=(const ReportSender&) = delete;

  // Drops the queued reports, the last post response and the exit's bound: the sender is as
  // new.
  void Shutdown();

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
  // The endpoints of the transport's configuration, the built-in ones where none is configured.
  std::string TrackUrl() const;
  std::string AttributionUrl() const;

 private:
  // Whether a report may still be (or keep being) sent under the exit's bound.
  bool ReportTimeLeft() const;

  download::Transport& transport_;
  download::TraceLog& trace_;
  // TickCountUs by which every report must be done; 0 for none (each has its own time limit).
  std::atomic<uint64_t> report_deadline_us_{0};
  std::mutex post_mutex_;  // guards the post response and the queued reports
  std::string post_response_;
  std::map<std::string, std::deque<std::string>> queued_reports_;
};

}  // namespace telemetry
