/*
 * Gives the flows their context by forwarding each call to the launcher model it was built with,
 * the report sender, the telemetry functions, the platform layer or the framework's worker thread.
 * The model and the sender are held by reference, so both must outlive this object. Construction
 * points the model's flow trace at the download trace log, and destruction clears the sink again,
 * so flow lines are traced only while this context exists.
 */
#include <utility>

#include "base/framework_thread.h"
#include "base/tick.h"
#include "download/download_manager.h"
#include "download/trace_log.h"
#include "download/transport.h"
#include "flow/flow_context.h"
#include "flow/gate_protocol.h"
#include "platform/platform.h"
#include "telemetry/download_reports.h"
#include "telemetry/report_sender.h"
#include "telemetry/reports.h"

namespace flow {

ModelFlowContext::ModelFlowContext(model::LauncherModel& model, telemetry::ReportSender& reports)
    : model_(model), reports_(reports) {
  // The flow's lines go to the download trace log (save/dltrace.log), beside the engine's.
  download::TraceLog& trace = model_.DownloadTrace();
  model_.SetFlowTraceSink([&trace](const std::string& line) { trace.Trace(line); });
}

ModelFlowContext::~ModelFlowContext() {
  model_.SetFlowTraceSink(nullptr);
}

download::FileTransfers& ModelFlowContext::Transfers() {
  return model_.Transfers();
}

download::Fetcher& ModelFlowContext::Requests() {
  return model_.Requests();
}

download::MirrorSelection& ModelFlowContext::Mirrors() {
  return model_.Network().Mirrors();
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
  // The model's completion is relayed to the worker thread, so done runs there whatever thread the
  // reload finishes on; the lambda holds this, which must still exist at that point.
  model_.ReloadResources([this, done = std::move(done)] { PostToWorker(done); });
}

void ModelFlowContext::ReportLauncherEvent(const std::string& print_info,
                                           const std::string& action_type, bool send_now) {
  // The empty strings here and the "0" arguments in the two reports below fill fields that the
  // flows never supply.
  telemetry::ReportLauncherEvent(print_info, "", "", action_type, "", send_now);
}

void ModelFlowContext::ReportLauncherDetail(const std::string& action_code) {
  telemetry::ReportLauncherDetail(action_code, "0", "0", "0");
}

void ModelFlowContext::ReportAttribution(const std::string& event_name) {
  telemetry::ReportAttribution(event_name, "0", "0", "0");
}

void ModelFlowContext::ReportDownloadSpeed(const std::string& event_name) {
  telemetry::ReportDownloadSpeed(model_.Transfers(), model_.EngineHost(), event_name);
}

void ModelFlowContext::ReportDownloadStats(const std::string& code, const std::string& event_name,
                                           bool only_when_moving) {
  telemetry::ReportDownloadStats(model_.Transfers(), model_.EngineHost(), code, event_name,
                                 only_when_moving);
}

void ModelFlowContext::SendQueuedReport() {
  reports_.SendQueuedPost();
}

bool ModelFlowContext::HasQueuedReport() {
  // True while at least one report waits in the sender's queue; SendQueuedReport sends the queued
  // post.
  return reports_.QueuedReportCount() > 0;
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
  // Does nothing until an applier has been set, so without one the staged launcher is neither
  // applied nor replaced.
  if (applier_) applier_(replace);
}

}  // namespace flow
