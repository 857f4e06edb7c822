// What the flow's states reach of the world: the transfer engine's queued files, the request
// client, the choice of mirror list, and the context around them (the model's data, the clock,
// notices to the front end and the game, the telemetry sink and the queued reports, the launcher
// restart). The launcher wires them to LauncherModel's download services and the report sender
// (ModelFlowContext); unit tests drive the states against fakes.
//
// Every call is made on the worker thread, where the states live.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/tick.h"
#include "download/file_transfers.h"
#include "download/mirror_lists.h"
#include "download/request_client.h"
#include "model/launcher_model.h"
#include "model/main_window.h"
#include "model/state.h"

namespace telemetry {
class ReportSender;
}

namespace flow {

// Values of the flow that outlive its states (process-wide in the launcher).
struct FlowMemory {
  // The game flow's probe found no "KELP.exe.patch": patches are named ".ztdiff", else ".patch".
  bool ztdiffPatches = false;
  // The idle state's timers. The refresh has never happened at the process start; the
  // pre-download check is due again at every entry of the idle state.
  base::TickMark lastRefreshTick;
  base::TickMark lastUpdateCheckTick;
  base::TickMark lastPreDownloadCheckTick;
  // The launcher flow's gate answer, kept for the game flow that follows it at once: both ask
  // the same question, and asking twice only delays the first game byte. Taken (and dropped) by
  // the next game preparation; a later preparation, or a retry, asks again.
  struct KeptGateAnswer {
    bool kept = false;
    std::string path;  // the question it answers
    std::string body;
    uint32_t tick = 0;  // when it arrived (Now())
  } gateAnswer;
  // Launcher files (name, md5 of the launcher map) that every mirror served with other content:
  // the mirrors would only send the same bytes again, so no launcher flow of this run fetches
  // them again; the next start tries once more.
  std::set<std::pair<std::string, std::string>> wrongLauncherFiles;
};

class FlowContext {
 public:
  virtual ~FlowContext() = default;

  // The model's data (folders, settings, version variables and texts, flags) and its state
  // slots, whose SetState is the one way the flow changes state.
  virtual model::LauncherModel& Model() = 0;
  // Queued file transfers; `done` arrives later (or at once for a file already present).
  virtual download::FileTransfers& Transfers() = 0;
  // Blocking single requests: the callback runs before Fetch returns.
  virtual download::Fetcher& Requests() = 0;
  // Which list (gate or resource) the requests and transfers go to.
  virtual download::MirrorSelection& Mirrors() = 0;
  FlowMemory& Memory() { return memory_; }

  // Milliseconds of a monotonic clock, as 32-bit ticks.
  virtual uint32_t Now() = 0;
  // Runs `task` on the worker thread later (answers from thread 0 come back this way).
  virtual void PostToWorker(std::function<void()> task) = 0;

  // Notices to the front end (posted to thread 0) and to the running game (the pre-download's
  // status code, model/game_protocol.h).
  virtual void Notify(const model::LauncherEvent& event) = 0;
  virtual void NotifyGamePreDownloadStatus(int status) = 0;
  virtual void ShowMessageBox(model::MessageBoxRequest request) = 0;
  // True to go on; false when the player is being asked (`on_result` then runs on thread 0).
  virtual bool CheckDiskSpaceForDownload(std::function<void(bool)> on_result) = 0;
  // Reloads the resource package on thread 0, then runs `done` on the worker.
  virtual void ReloadResources(std::function<void()> done) = 0;

  // The telemetry sink.
  virtual void ReportLauncherEvent(const std::string& print_info, const std::string& action_type,
                                   bool send_now) = 0;
  virtual void ReportLauncherDetail(const std::string& action_code) = 0;
  virtual void ReportAttribution(const std::string& event_name) = 0;
  // Reports of the download's own figures (telemetry/download_reports.h).
  virtual void ReportDownloadSpeed(const std::string& event_name) = 0;
  virtual void ReportDownloadStats(const std::string& code, const std::string& event_name,
                                   bool only_when_moving) = 0;
  // Reports queued for the idle flow: one sent per call.
  virtual void SendQueuedReport() = 0;
  virtual bool HasQueuedReport() = 0;

  // This machine: the identifier sent to the gate, the host's own IPv4 address.
  virtual const std::string& DeviceId() = 0;
  virtual std::string HostIpv4Address() = 0;
  // Starts the game (slot 0) with the game map's digest as its argument.
  virtual void LaunchGame(const std::string& argument, int slot) = 0;

  // Whether something can apply a staged launcher (the launcher registers its hand-over to the
  // self-update finisher). While nothing can, the idle state does not ask the player to restart
  // into one.
  virtual bool CanApplyStagedLauncher() = 0;
  // Thread 0: closes the front end and applies the staged launcher; `replace` tells whether a
  // new executable is staged.
  virtual void ApplyStagedLauncher(bool replace) = 0;

 private:
  FlowMemory memory_;
};

// The launcher's context: the LauncherModel with its download services, and the report sender.
class ModelFlowContext : public FlowContext {
 public:
  ModelFlowContext(model::LauncherModel& model, telemetry::ReportSender& reports);
  ~ModelFlowContext() override;

  // Switches the launcher restart on: `applier` hands over to the self-update finisher.
  void SetStagedLauncherApplier(std::function<void(bool replace)> applier) {
    applier_ = std::move(applier);
  }

  model::LauncherModel& Model() override { return model_; }
  download::FileTransfers& Transfers() override;
  download::Fetcher& Requests() override;
  download::MirrorSelection& Mirrors() override;
  uint32_t Now() override;
  void PostToWorker(std::function<void()> task) override;
  void Notify(const model::LauncherEvent& event) override;
  void NotifyGamePreDownloadStatus(int status) override;
  void ShowMessageBox(model::MessageBoxRequest request) override;
  bool CheckDiskSpaceForDownload(std::function<void(bool)> on_result) override;
  void ReloadResources(std::function<void()> done) override;
  void ReportLauncherEvent(const std::string& print_info, const std::string& action_type,
                           bool send_now) override;
  void ReportLauncherDetail(const std::string& action_code) override;
  void ReportAttribution(const std::string& event_name) override;
  void ReportDownloadSpeed(const std::string& event_name) override;
  void ReportDownloadStats(const std::string& code, const std::string& event_name,
                           bool only_when_moving) override;
  void SendQueuedReport() override;
  bool HasQueuedReport() override;
  const std::string& DeviceId() override;
  std::string HostIpv4Address() override;
  void LaunchGame(const std::string& argument, int slot) override;
  bool CanApplyStagedLauncher() override { return static_cast<bool>(applier_); }
  void ApplyStagedLauncher(bool replace) override;

 private:
  model::LauncherModel& model_;
  telemetry::ReportSender& reports_;
  std::function<void(bool)> applier_;
};

}  // namespace flow
