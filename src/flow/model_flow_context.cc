#include <utility>

#include "base/framework_thread.h"
#include "base/tick.h"
#include "flow/flow_context.h"
#include "flow/gate_protocol.h"
#include "platform/platform.h"
#include "telemetry/reports.h"

namespace flow {

namespace {

// The engine calls, forwarded as they are.
class DownloadManagerEngine : public FlowEngine {
 public:
  explicit DownloadManagerEngine(download::DownloadManager& engine) : engine_(engine) {}

  void UseGateUrls() override { engine_.UseGateUrls(); }
  void UseResourceUrls() override { engine_.UseResourceUrls(); }
  void SetResourceUrls(const std::vector<std::string>& urls) override {
    engine_.SetResourceUrls(urls);
  }
  bool DownloadMemory(const std::string& path, const std::string& body,
                      download::MemoryCallback callback, int user) override {
    return engine_.DownloadMemory(path, body, std::move(callback), user);
  }
  bool ProbeUrl(const std::string& path, const std::string& body, download::ProbeCallback callback,
                int user) override {
    return engine_.ProbeUrl(path, body, std::move(callback), user);
  }
  bool RequestUrl(const std::string& url, const std::string& body,
                  download::MemoryCallback callback, int user) override {
    return engine_.RequestUrl(url, body, std::move(callback), user);
  }
  void DownloadFile(const std::string& url, const std::string& path, const std::string& md5,
                    int64_t size, download::FileDoneCallback done,
                    download::ProgressCallback progress, int user,
                    download::WrongContent wrong_content) override {
    engine_.DownloadFile(url, path, md5, size, std::move(done), std::move(progress), user, 0, 0,
                         wrong_content);
  }
  void CancelAll(int mode) override { engine_.CancelAll(mode); }
  bool ResumeFileMatches(const std::string& path, const std::string& md5) override {
    return engine_.ResumeFileMatches(path, md5);
  }
  bool VerifiedInThisRun(const std::string& path, const std::string& md5) const override {
    return engine_.VerifiedInThisRun(path, md5);
  }
  void SetTotalBytes(int64_t bytes) override { engine_.SetTotalBytes(bytes); }
  int64_t TotalBytes() const override { return engine_.TotalBytes(); }
  int64_t DoneBytes() const override { return engine_.DoneBytes(); }
  void AddPresentBytes(int64_t delta) override { engine_.AddPresentBytes(delta); }
  void SetStartTime(uint32_t tick) override { engine_.SetStartTime(tick); }
  void AddSpeedSample(double bytes_per_second) override {
    engine_.AddSpeedSample(bytes_per_second);
  }
  void ResetSpeedStats() override { engine_.ResetSpeedStats(); }
  void ReportDownloadSpeed(const std::string& event_name) override {
    engine_.ReportDownloadSpeed(event_name);
  }
  void ReportDownloadStats(const std::string& code, const std::string& event_name,
                           bool only_when_moving) override {
    engine_.ReportDownloadStats(code, event_name, only_when_moving);
  }
  void SendQueuedPost() override { engine_.SendQueuedPost(); }
  bool HasQueuedPost() override { return engine_.QueuedReportCount() > 0; }

 private:
  download::DownloadManager& engine_;
};

}  // namespace

ModelFlowContext::ModelFlowContext(model::LauncherModel& model, download::DownloadManager& engine)
    : model_(model), engine_(std::make_unique<DownloadManagerEngine>(engine)) {
  // The flow's lines go to the engine's trace log (save/dltrace.log), beside its own.
  model_.SetFlowTraceSink([&engine](const std::string& line) { engine.Trace(line); });
}

ModelFlowContext::~ModelFlowContext() {
  model_.SetFlowTraceSink(nullptr);
}

uint32_t ModelFlowContext::Now() {
  return base::TickCount();
}

void ModelFlowContext::PostToWorker(std::function<void()> task) {
  base::PostTask(base::kWorkerThread, std::move(task));
}

void ModelFlowContext::Notify(const model::LauncherEvent& event) {
  model_.PostEvent(event);
}

void ModelFlowContext::NotifyGamePreDownloadStatus(int status) {
  model_.SendPreDownloadStatus(status);
}

void ModelFlowContext::ShowMessageBox(model::MessageBoxRequest request) {
  model_.ShowMessageBox(std::move(request));
}

bool ModelFlowContext::CheckDiskSpaceForDownload(std::function<void(bool)> on_result) {
  return model_.CheckDiskSpaceForDownload(std::move(on_result));
}

void ModelFlowContext::ReloadResources(std::function<void()> done) {
  model_.ReloadResources([this, done = std::move(done)] { PostToWorker(done); });
}

void ModelFlowContext::ReportLauncherEvent(const std::string& print_info,
                                           const std::string& action_type, bool send_now) {
  telemetry::ReportLauncherEvent(print_info, "", "", action_type, "", send_now);
}

void ModelFlowContext::ReportLauncherDetail(const std::string& action_code) {
  telemetry::ReportLauncherDetail(action_code, "0", "0", "0");
}

void ModelFlowContext::ReportAttribution(const std::string& event_name) {
  telemetry::ReportAttribution(event_name, "0", "0", "0");
}

const std::string& ModelFlowContext::DeviceId() {
  return flow::DeviceId();
}

std::string ModelFlowContext::HostIpv4Address() {
  return platform::HostIpv4Address();
}

void ModelFlowContext::LaunchGame(const std::string& argument, int slot) {
  model_.LaunchGame(argument, slot);
}

void ModelFlowContext::ApplyStagedLauncher(bool replace) {
  if (applier_) applier_(replace);
}

}  // namespace flow
