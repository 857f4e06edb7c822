// What the flow's states reach of the world, as two small interfaces: the download engine and
// the context around it (the model's data, the clock, notices to the front end and the game,
// the telemetry sink, the launcher restart). The launcher wires them to LauncherModel and
// DownloadManager (ModelFlowContext); unit tests drive the states against fakes.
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
#include "download/download_manager.h"
#include "model/launcher_model.h"
#include "model/main_window.h"
#include "model/state.h"

namespace flow {

// The download engine as the states use it (same calls and contracts as DownloadManager).
class FlowEngine {
 public:
  virtual ~FlowEngine() = default;

  virtual void UseGateUrls() = 0;
  virtual void UseResourceUrls() = 0;
  virtual void SetResourceUrls(const std::vector<std::string>& urls) = 0;

  // Blocking single requests: the callback runs before the call returns. DownloadMemory
  // answers -1 when there is no mirror (and returns false); ProbeUrl then returns false
  // without an answer.
  virtual bool DownloadMemory(const std::string& path, const std::string& body,
                              download::MemoryCallback callback, int user) = 0;
  virtual bool ProbeUrl(const std::string& path, const std::string& body,
                        download::ProbeCallback callback, int user) = 0;
  virtual bool RequestUrl(const std::string& url, const std::string& body,
                          download::MemoryCallback callback, int user) = 0;

  // Queued file transfers; `done` arrives later (or at once for a file already present).
  virtual void DownloadFile(const std::string& url, const std::string& path, const std::string& md5,
                            int64_t size, download::FileDoneCallback done,
                            download::ProgressCallback progress, int user,
                            download::WrongContent wrong_content) = 0;
  virtual void CancelAll(int mode) = 0;
  virtual bool ResumeFileMatches(const std::string& path, const std::string& md5) = 0;
  // The engine checked this file against `md5` in this run and it is unchanged since.
  virtual bool VerifiedInThisRun(const std::string& path, const std::string& md5) const = 0;

  virtual void SetTotalBytes(int64_t bytes) = 0;
  virtual int64_t TotalBytes() const = 0;
  virtual int64_t DoneBytes() const = 0;
  // Bytes of files put in place without a transfer count as done, not as received.
  virtual void AddPresentBytes(int64_t delta) = 0;
  virtual void SetStartTime(uint32_t tick) = 0;
  virtual void AddSpeedSample(double bytes_per_second) = 0;
  virtual void ResetSpeedStats() = 0;

  // Telemetry the engine assembles from its own figures.
  virtual void ReportDownloadSpeed(const std::string& event_name) = 0;
  virtual void ReportDownloadStats(const std::string& code, const std::string& event_name,
                                   bool only_when_moving) = 0;
  virtual void SendQueuedPost() = 0;
  // Reports wait for SendQueuedPost.
  virtual bool HasQueuedPost() { return false; }
};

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
  virtual FlowEngine& Engine() = 0;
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

// The launcher's context: the process's LauncherModel and DownloadManager.
class ModelFlowContext : public FlowContext {
 public:
  ModelFlowContext(model::LauncherModel& model, download::DownloadManager& engine);
  ~ModelFlowContext() override;

  // Switches the launcher restart on: `applier` hands over to the self-update finisher.
  void SetStagedLauncherApplier(std::function<void(bool replace)> applier) {
    applier_ = std::move(applier);
  }

  model::LauncherModel& Model() override { return model_; }
  FlowEngine& Engine() override { return *engine_; }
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
  const std::string& DeviceId() override;
  std::string HostIpv4Address() override;
  void LaunchGame(const std::string& argument, int slot) override;
  bool CanApplyStagedLauncher() override { return static_cast<bool>(applier_); }
  void ApplyStagedLauncher(bool replace) override;

 private:
  model::LauncherModel& model_;
  std::unique_ptr<FlowEngine> engine_;
  std::function<void(bool)> applier_;
};

}  // namespace flow
