// EnterGameState, where every flow ends: starts the game when the flow was asked to, offers the
// launcher restart after a staged self-update, then idles with three timers (page refresh,
// update re-check, background pre-download check).
#include <algorithm>
#include <filesystem>

#include "base/file_io.h"
#include "base/json.h"
#include "base/tick.h"
#include "flow/flow_state.h"
#include "flow/gate_protocol.h"
#include "flow/pre_download.h"
#include "version/file_utils.h"
#include "version/predownload_folders.h"
#include "version/version_text.h"

namespace flow {
namespace {

namespace fs = std::filesystem;

// Steps of the background pre-download check; each waits for one answer.
enum CheckStep : int {
  kCheckIdle = 0,
  kPreDownloadAnswer = 1,
  kGateAnswer = 2,
  kRemoteGameMap = 3,
  kPreDownloadMap = 4,
  kPreDownloadPatchList = 5,
};
constexpr const char* kCheckStepNames[] = {"idle",
                                           "pre_download answer",
                                           "gate answer",
                                           "remote game map",
                                           "pre-download map",
                                           "pre-download patch list"};

uint32_t MinutesOr(int32_t minutes, uint32_t fallback_ms) {
  return (minutes >= 1 && minutes <= 99) ? static_cast<uint32_t>(minutes) * 60000u : fallback_ms;
}

class EnterGameState : public FlowState {
 public:
  explicit EnterGameState(FlowContext& ctx) : FlowState(ctx, 1) {}
  int Id() const override { return kEnterGameState; }

  void Enter(model::State*) override {
    auto& m = Model();
    Notify(model::kMsgStateBegan);
    result = 0;
    check_step_.Set(kCheckIdle, "enter");
    game_addresses_.clear();
    pre_download_addresses_.clear();
    refresh_period_ = MinutesOr(m.config().server().refreshInterval, 28800000u);
    update_period_ = MinutesOr(m.config().server().updateInterval, 43200000u);
    pre_download_period_ = MinutesOr(m.config().server().updateInterval, 1800000u) + 60000u;
    FlowMemory& memory = ctx().Memory();
    memory.lastUpdateCheckTick.Set(ctx().Now());
    memory.lastPreDownloadCheckTick.Clear();

    // The restart question, only while something can apply the staged launcher; otherwise the
    // staged files wait and the question stays pending.
    if (m.launcherUpdate().anythingStaged() && m.launcherUpdate().promptPending() &&
        ctx().CanApplyStagedLauncher()) {
      m.launcherUpdate().SetPromptPending(false);
      Notify(model::kMsgShowWindow);
      bool forced = m.launcherUpdate().forced();
      FlowContext* context = &ctx();
      ShowMessageBox("STRING_UPDATE_NOTICE", "STRING_UPDATE_LAUNCHER",
                     forced ? "" : "STRING_CANCEL", "STRING_CONFIRM",
                     [context, forced](bool confirmed) {
                       if (!confirmed && !forced) return;
                       bool replace = context->Model().launcherUpdate().TakeReplaceExecutable();
                       context->ApplyStagedLauncher(replace);
                     });
      return;
    }
    if (m.flags().autoEnterGame()) StartGame();
  }

  void Tick() override {
    auto& m = Model();
    FlowMemory& memory = ctx().Memory();
    uint32_t now = ctx().Now();
    if (memory.lastRefreshTick.Due(now, refresh_period_)) {
      memory.lastRefreshTick.Set(now);
      Notify(model::kMsgRefreshPage);
    }
    if (check_step_.value() != kCheckIdle) return;
    Engine().SendQueuedPost();
    if (memory.lastUpdateCheckTick.Due(now, update_period_)) {
      memory.lastUpdateCheckTick.Set(now);
      m.RestartUpdateFlow();
      return;
    }
    if (!memory.lastPreDownloadCheckTick.Due(now, pre_download_period_)) return;
    if (m.versions().localGameVersion().empty()) return;
    memory.lastPreDownloadCheckTick.Set(now);
    AskStep(kPreDownloadAnswer, GateQuestion::kPreDownload, "pre-download check due");
  }

  void Exit(model::State*) override {}

  // Between background checks the state waits only on its three timers; the remaining time
  // uses the same tick arithmetic as Tick, so the tick it wakes for finds the timer due.
  int64_t IdleForUs() override {
    if (check_step_.value() != kCheckIdle || Engine().HasQueuedPost()) return 0;
    FlowMemory& memory = ctx().Memory();
    const uint32_t now = ctx().Now();
    uint32_t next = std::min(memory.lastRefreshTick.LeftMs(now, refresh_period_),
                             memory.lastUpdateCheckTick.LeftMs(now, update_period_));
    if (!Model().versions().localGameVersion().empty())
      next = std::min(next, memory.lastPreDownloadCheckTick.LeftMs(now, pre_download_period_));
    return static_cast<int64_t>(next) * 1000;
  }

  void OnRequestDone(int code, const std::string&, const char* data, size_t length,
                     const std::string&) override {
    // Every branch below ends the step exactly once: Ask (the next step, whose answer may
    // arrive before Ask returns) or End.
    std::string body = data ? std::string(data, length) : std::string();
    int step = check_step_.value();
    if (code != 0) {
      if (step != kPreDownloadAnswer && step != kPreDownloadPatchList) {
        End("request failed");
        return;
      }
      body = "{}";
    }
    switch (step) {
      case kPreDownloadAnswer:
        ParsePreDownloadAnswer(body, &pre_download_addresses_);
        AskStep(kGateAnswer, GateQuestion::kGate,
                pre_download_addresses_.empty() ? "no pre-download addresses yet"
                                                : "pre-download addresses known");
        break;
      case kGateAnswer:
        OnGateAnswer(body);
        break;
      case kRemoteGameMap:
        OnRemoteGameMap(body);
        break;
      case kPreDownloadMap:
        OnPreDownloadMap(body);
        break;
      case kPreDownloadPatchList: {
        Var(vars::kPreDownloadPatch) = ReadPatchList(body);
        EvaluatePreDownload();
        break;
      }
      default:
        End("unexpected answer");
        break;
    }
  }

 private:
  void StartGame() {
    auto& m = Model();
    const std::string& game = m.GameFolder();
    version::FileDigest digest;
    if (!version::FileMd5(base::JoinPath(game, "version_map.txt"), &digest)) {
      ShowMessageBox("STRING_ERROR_NOTICE", "STRING_ERROR_CHECK_GAME_FAILED", "", "STRING_CONFIRM",
                     nullptr);
      return;
    }
    m.config().ResetDownloadFigures();
    m.MoveHandoverFilesToGame();
    std::vector<int> free_slots;
    m.CountFreeGameSlots(&free_slots);
    if (free_slots.empty()) {
      ShowMessageBox("STRING_ERROR_NOTICE", "STRING_ERROR_EXCEED_MAX_GAME_INSTANCE", "",
                     "STRING_CONFIRM", nullptr);
      return;
    }
    Notify(model::kMsgHideWindow);
    ctx().LaunchGame(digest.md5, free_slots.front());
    if (m.config().installLog().firstInstall) {
      m.config().editInstallLog().firstInstall = false;
      m.SaveInstallLog();
    }
  }

  void AskStep(CheckStep step, GateQuestion question, const std::string& reason) {
    check_step_.Set(step, reason);
    Ask(question);
  }

  void OnGateAnswer(const std::string& body) {
    std::vector<std::string> pre_download;
    std::string error;
    bool want = pre_download_addresses_.empty();
    if (!ParseDlcAddr(body, &game_addresses_, &pre_download, &error, want)) {
      End("gate answer unusable: " + error);
      return;
    }
    if (want) pre_download_addresses_ = pre_download;
    Engine().SetResourceUrls(game_addresses_);
    AskStep(kRemoteGameMap, GateQuestion::kReleaseMap, "gate answered");
  }

  void End(const std::string& reason) {
    if (check_step_.value() != kCheckIdle) Model().preDownload().MarkChecked();
    check_step_.Set(kCheckIdle, reason);
  }

  void OnRemoteGameMap(const std::string& body) {
    auto& m = Model();
    version::ReleaseMap remote;
    std::string error;
    if (!version::ParseReleaseMap(body, &remote, &error)) {
      End("remote game map unreadable");
      return;
    }
    const std::string& latest = remote.version;
    if (latest.empty()) {
      End("remote game map without version");
      return;
    }
    m.versions().SetLatestGameVersion(latest);
    if (m.GameVersionChanged()) Notify(model::kMsgGameVersionChanged);
    if (m.PreDownloadState() || m.preDownload().pausedByUser()) {
      End("a pre-download is running or paused");
      return;
    }
    if (!m.versions().preDownloadFolders().empty() && m.PrunePreDownloadFolders() == 0)
      Notify(model::kMsgPreDownloadStatus, 0, 0);
    if (pre_download_addresses_.empty()) {
      Notify(model::kMsgPreDownloadStatus, 0, 0);
      End("no pre-download addresses");
      return;
    }
    Engine().SetResourceUrls(pre_download_addresses_);
    AskStep(kPreDownloadMap, GateQuestion::kReleaseMap, "latest game version " + latest);
  }

  void OnPreDownloadMap(const std::string& body) {
    auto& m = Model();
    version::ReleaseMap remote;
    std::string error;
    if (!version::ParseReleaseMap(body, &remote, &error)) {
      End("pre-download map unreadable");
      return;
    }
    std::string pre_version = remote.version;
    if (pre_version.empty()) {
      End("pre-download map without version");
      return;
    }
    Var(vars::kRemotePreDownload) = std::move(remote.files);
    m.versions().SetPreDownloadVersion(pre_version);
    if (version::CompareVersions(pre_version, m.versions().localGameVersion(),
                                 m.versions().latestGameVersion()) != 1) {
      Notify(model::kMsgPreDownloadStatus, 0, 0);
      End("pre-download version " + pre_version + " not applicable");
      return;
    }
    if (m.gate().usePatches()) {
      Engine().SetResourceUrls(pre_download_addresses_);
      AskStep(kPreDownloadPatchList, GateQuestion::kPatchList,
              "pre-download version " + pre_version);
      return;
    }
    EvaluatePreDownload();
  }

  void EvaluatePreDownload() {
    End("evaluated");
    auto& m = Model();
    int check = m.CheckPreDownloadFolder();
    if (check < 0) {
      Notify(model::kMsgPreDownloadStatus, 0, 0);
      return;
    }
    if (check == 0) {
      Notify(model::kMsgPreDownloadStatus, 3, 0);
      return;
    }
    if (m.preDownload().requested()) {
      m.StartPreDownload();
      return;
    }
    if (!m.LoadLocalGameMap()) {
      Notify(model::kMsgPreDownloadStatus, 0, 0);
      return;
    }
    version::VersionMap& update = Var(vars::kUpdatePreDownload);
    std::vector<std::string> scratch;
    version::DiffVersionMaps(&Var(vars::kLocalGame), Var(vars::kRemotePreDownload), &update,
                             &scratch);
    if (update.empty()) {
      Notify(model::kMsgPreDownloadStatus, 3, 0);
      return;
    }
    const version::VersionMap& patches = Var(vars::kPreDownloadPatch);
    bool use_patches = m.gate().usePatches() && !patches.empty();
    uint64_t total = 0;
    for (const auto& [name, entry] : update) {
      auto patch = use_patches ? patches.find(name) : patches.end();
      total += static_cast<uint64_t>(patch != patches.end() ? patch->second.size : entry.size);
    }
    m.preDownload().SetTotalSize(total);
    Notify(model::kMsgPreDownloadStatus, 1, 0);
  }

  uint32_t refresh_period_ = 0;
  uint32_t update_period_ = 0;
  uint32_t pre_download_period_ = 0;
  TracedStep check_step_{ctx(), "EnterGameState check", kCheckStepNames, kPreDownloadPatchList + 1};
  std::vector<std::string> game_addresses_;
  std::vector<std::string> pre_download_addresses_;
};

}  // namespace

std::unique_ptr<model::State> MakeEnterGameState(FlowContext& ctx) {
  return std::make_unique<EnterGameState>(ctx);
}

}  // namespace flow
