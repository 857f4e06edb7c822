// A flow context for unit tests: a real LauncherModel in a sandbox folder (its state slots and
// data), a scripted engine, a hand-set clock, and records of every notice, box, report and
// trace line. Requests answer from tables the test fills; file transfers wait until the test
// finishes them.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "flow/flow_context.h"
#include "model/launcher_model.h"
#include "version/file_utils.h"

namespace flow {

// The transfer engine, the request client and the mirror choice in one scripted object.
class FakeEngine : public download::FileTransfers,
                   public download::Fetcher,
                   public download::MirrorSelection {
 public:
  struct Answer {
    int code = 0;  // 0 answered, -2 failed
    std::string body;
  };
  struct Transfer {
    std::string url, path, md5;
    int64_t size = 0;
    download::FileDoneCallback done;
    download::ProgressCallback progress;
    download::WrongContent wrong_content = download::WrongContent::kRetry;
  };

  // Memory requests by path, or by first resource URL + path (a missing one fails with -2,
  // like an unreachable server).
  std::map<std::string, Answer> answers;
  // Paths whose answer is held back: the callback is kept instead of called (a late answer).
  std::map<std::string, download::FetchCallback> held;
  // Probes by path: true found, false not found; a missing path fails.
  std::map<std::string, bool> probes;
  // File contents by URL; a URL not listed fails with -3 when finished.
  std::map<std::string, std::string> served;
  // With `check_md5`, served content that is not the md5 asked for ends as the engine ends it
  // when every try is used up: the file removed, -4.
  bool check_md5 = false;
  // No mirror at all: the engine's own empty-list behaviour.
  bool no_mirrors = false;

  std::vector<std::string> requests;  // "gate:<path>", "resource:<path>", "probe:<path>"
  std::deque<Transfer> transfers;     // queued, not finished
  std::vector<std::string> fetched;   // URLs queued, in order
  // What the last transfer of each URL was told to do with content of another md5.
  std::map<std::string, download::WrongContent> wrong_content_of;
  int cancels = 0;
  std::vector<double> speed_samples;

  // Finishes every queued transfer: served ones are written to their path and succeed.
  void FinishTransfers() {
    while (!transfers.empty()) {
      Transfer t = std::move(transfers.front());
      transfers.pop_front();
      auto it = served.find(t.url);
      if (it != served.end() && version::CreateParentFolders(t.path) &&
          base::WriteFileAtomically(t.path, it->second)) {
        if (check_md5 && !t.md5.empty() && !version::FileMatchesMd5(t.path, t.md5)) {
          version::RemoveFileIfPresent(t.path);
          t.done(0, -4, t.url, "check md5 error");
          continue;
        }
        t.done(0, 0, t.url, "");
      } else {
        t.done(0, -3, t.url, "transfer failed");
      }
    }
  }

  void UseGateUrls() override { active_ = "gate"; }
  void UseResourceUrls() override { active_ = "resource"; }
  void SetResourceUrls(const std::vector<std::string>& urls) override { resource_urls = urls; }
  bool Fetch(const download::FetchRequest& r) override {
    switch (r.purpose) {
      case download::FetchPurpose::kMemory:
        return DownloadMemory(r.target, r.callback, r.user);
      case download::FetchPurpose::kProbe:
        return ProbeUrl(r.target, r.callback, r.user);
      case download::FetchPurpose::kRequest:
        return RequestUrl(r.target, r.callback, r.user);
    }
    return false;
  }
  // The answer a real client gives: `data` stays valid during the call.
  static void Answer(const download::FetchCallback& callback, int user, int code,
                     const std::string& request, bool found, const std::string& data,
                     const std::string& error) {
    download::FetchAnswer a;
    a.code = code;
    a.request = request;
    a.found = found;
    a.data = data.c_str();
    a.length = data.size();
    a.error = error;
    callback(user, a);
  }
  bool DownloadMemory(const std::string& path, const download::FetchCallback& callback, int user) {
    requests.push_back(active_ + ":" + path);
    std::string request = download::JoinUrl(path, "");
    if (no_mirrors) {
      Answer(callback, user, -1, request, false, "", "DownloadMemory URL is empty");
      return false;
    }
    if (held.count(path)) {
      held[path] = callback;
      return true;
    }
    // An answer for this base URL and path wins over one for the path on any base URL.
    auto it = answers.end();
    if (active_ == "resource" && !resource_urls.empty())
      it = answers.find(resource_urls.front() + path);
    if (it == answers.end()) it = answers.find(path);
    if (it == answers.end() || it->second.code != 0)
      Answer(callback, user, -2, request, false, "", "Couldn't connect to server");
    else
      Answer(callback, user, 0, request, false, it->second.body, "");
    return true;
  }
  bool ProbeUrl(const std::string& path, const download::FetchCallback& callback, int user) {
    requests.push_back("probe:" + path);
    if (no_mirrors) return false;
    auto it = probes.find(path);
    if (it == probes.end())
      Answer(callback, user, -2, download::JoinUrl(path, ""), false, "",
             "Couldn't connect to server");
    else
      Answer(callback, user, 0, download::JoinUrl(path, ""), it->second, "", "");
    return true;
  }
  bool RequestUrl(const std::string& url, const download::FetchCallback& callback, int user) {
    requests.push_back("url:" + url);
    Answer(callback, user, -2, url, false, "", "no echo service");
    return true;
  }
  void DownloadFile(const std::string& url, const std::string& path, const std::string& md5,
                    int64_t size, download::FileDoneCallback done,
                    download::ProgressCallback progress, int,
                    download::WrongContent wrong_content) override {
    fetched.push_back(url);
    wrong_content_of[url] = wrong_content;
    transfers.push_back(
        {url, path, md5, size, std::move(done), std::move(progress), wrong_content});
  }
  void CancelAll(int) override {
    ++cancels;
    transfers.clear();
  }
  bool ResumeFileMatches(const std::string&, const std::string&) override { return false; }
  bool VerifiedInThisRun(const std::string&, const std::string&) const override { return false; }
  void SetTotalBytes(int64_t bytes) override { total_ = bytes; }
  int64_t TotalBytes() const override { return total_; }
  int64_t DoneBytes() const override { return done_; }
  void AddPresentBytes(int64_t delta) override { done_ += delta; }
  void SetStartTime(uint32_t) override {}
  void AddSpeedSample(double bytes_per_second) override {
    speed_samples.push_back(bytes_per_second);
  }
  void ResetSpeedStats() override {}
  // The queued reports: a count; each send takes one.
  void SendQueuedPost() {
    if (queued_posts == 0) return;
    --queued_posts;
    ++sent_posts;
  }
  int queued_posts = 0;
  int sent_posts = 0;

  std::vector<std::string> resource_urls;

 private:
  std::string active_ = "none";
  int64_t total_ = 0;
  int64_t done_ = 0;
};

class FakeFlowContext : public FlowContext {
 public:
  explicit FakeFlowContext(model::LauncherModel& model) : model_(model) {
    model_.SetFlowTraceSink([this](const std::string& line) { trace.push_back(line); });
  }
  ~FakeFlowContext() override { model_.SetFlowTraceSink(nullptr); }

  model::LauncherModel& Model() override { return model_; }
  download::FileTransfers& Transfers() override { return engine; }
  download::Fetcher& Requests() override { return engine; }
  download::MirrorSelection& Mirrors() override { return engine; }
  uint32_t Now() override {
    uint32_t value = now;
    now += step;
    return value;
  }
  void PostToWorker(std::function<void()> task) override { posted.push_back(std::move(task)); }
  void Notify(const model::LauncherEvent& event) override { notices.push_back(event); }
  void NotifyGamePreDownloadStatus(int status) override { game_statuses.push_back(status); }
  void ShowMessageBox(model::MessageBoxRequest request) override {
    boxes.push_back(std::move(request));
  }
  bool CheckDiskSpaceForDownload(std::function<void(bool)> on_result) override {
    if (enough_disk_space) return true;
    disk_question = std::move(on_result);
    return false;
  }
  void ReloadResources(std::function<void()> done) override { posted.push_back(std::move(done)); }
  void ReportLauncherEvent(const std::string& print_info, const std::string& action_type,
                           bool) override {
    reports.push_back(action_type + ":" + print_info);
  }
  void ReportLauncherDetail(const std::string& code) override {
    reports.push_back("detail:" + code);
  }
  void ReportAttribution(const std::string& name) override {
    reports.push_back("attribution:" + name);
  }
  void ReportDownloadSpeed(const std::string&) override {}
  void ReportDownloadStats(const std::string&, const std::string&, bool) override {}
  void SendQueuedReport() override { engine.SendQueuedPost(); }
  bool HasQueuedReport() override { return engine.queued_posts > 0; }
  const std::string& DeviceId() override { return device_id; }
  std::string HostIpv4Address() override { return "127.0.0.1"; }
  void LaunchGame(const std::string& argument, int slot) override {
    launches.push_back(argument + "@" + std::to_string(slot));
  }
  bool CanApplyStagedLauncher() override { return can_apply_staged_launcher; }
  void ApplyStagedLauncher(bool replace) override { applied_launcher.push_back(replace); }

  // Runs the tasks posted to the worker (and those they post).
  void RunPosted() {
    while (!posted.empty()) {
      auto task = std::move(posted.front());
      posted.erase(posted.begin());
      task();
    }
  }
  // The trace lines of state switches ("A -> B"), without the hidden steps.
  std::vector<std::string> Switches() const {
    std::vector<std::string> out;
    for (const auto& line : trace) {
      if (line.find("] -> ") != std::string::npos || line.rfind("flow: none -> ", 0) == 0)
        out.push_back(line.substr(0, line.find(" (")));
    }
    return out;
  }

  FakeEngine engine;
  uint32_t now = 1;
  uint32_t step = 0;  // how far the clock moves at every reading
  bool enough_disk_space = true;
  bool can_apply_staged_launcher = false;
  std::string device_id = "PC1";
  std::function<void(bool)> disk_question;
  std::vector<std::function<void()>> posted;
  std::vector<model::LauncherEvent> notices;
  // The pre-download status codes told to the game.
  std::vector<int> game_statuses;
  std::vector<model::MessageBoxRequest> boxes;
  std::vector<std::string> reports;
  std::vector<std::string> launches;
  std::vector<bool> applied_launcher;
  std::vector<std::string> trace;

 private:
  model::LauncherModel& model_;
};

}  // namespace flow
