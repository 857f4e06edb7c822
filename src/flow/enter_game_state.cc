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
  // Zero is also the value a TracedStep starts with, so a fresh check_step_ is idle. Tick and
  // IdleForUs act only while the step is idle.
  kCheckIdle = 0,
  kPreDownloadAnswer = 1,
  kGateAnswer = 2,
  kRemoteGameMap = 3,
  kPreDownloadMap = 4,
  kPreDownloadPatchList = 5,
};
// Indexed by step value; check_step_ is built with a count of kPreDownloadPatchList + 1 = 6,
// matching these six names. Any other value traces as "unknown".
constexpr const char* kCheckStepNames[] = {"idle",
                                           "pre_download answer",
                                           "gate answer",
                                           "remote game map",
                                           "pre-download map",
                                           "pre-download patch list"};

// Accepts only 1 to 99 minutes, so the largest result is 99 * 60000 = 5,940,000 ms, well inside
// uint32_t. For example, 5 gives 300000 ms, while 0, a negative value or 120 gives `fallback_ms`.
uint32_t MinutesOr(int32_t minutes, uint32_t fallback_ms) {
  return (minutes >= 1 && minutes <= 99) ? static_cast<uint32_t>(minutes) * 60000u : fallback_ms;
}

class EnterGameState : public FlowState {
 public:
  explicit EnterGameState(FlowContext& ctx) : FlowState(ctx, 1) {}
  int Id() const override { return kEnterGameState; }

  void Enter(model::State*) override {
    auto& m = Model();
    Notify(model::event::StateBegan{});
    result = 0;
    check_step_.Set(kCheckIdle, "enter");
    game_addresses_.clear();
    pre_download_addresses_.clear();
    // The fallbacks are 8 h (refresh), 12 h (update) and 30 min (pre-download). The pre-download
    // period also reads updateInterval and adds one minute: updateInterval 10 gives 660000 ms, and
    // an invalid value gives 1860000 ms.
    refresh_period_ = MinutesOr(m.config().server().refreshInterval, 28800000u);
    update_period_ = MinutesOr(m.config().server().updateInterval, 43200000u);
    pre_download_period_ = MinutesOr(m.config().server().updateInterval, 1800000u) + 60000u;
    FlowMemory& memory = ctx().Memory();
    // The update timer restarts at each entry, so the next re-check is a full period away. The
    // cleared pre-download mark makes that check due again on entry.
    memory.lastUpdateCheckTick.Set(ctx().Now());
    memory.lastPreDownloadCheckTick.Clear();

    // The restart question, only while something can apply the staged launcher; otherwise the
    // staged files wait and the question stays pending.
    if (m.launcherUpdate().anythingStaged() && m.launcherUpdate().promptPending() &&
        ctx().CanApplyStagedLauncher()) {
      // The pending flag is cleared before the box is shown, so a later entry of this state does
      // not ask again.
      m.launcherUpdate().SetPromptPending(false);
      Notify(model::event::ShowWindow{});
      bool forced = m.launcherUpdate().forced();
      // The callback captures the context and `forced` rather than `this`, so it does not depend
      // on this state object when the answer arrives.
      FlowContext* context = &ctx();
      // A forced update passes an empty cancel key, which shows the confirm button only.
      ShowMessageBox("STRING_UPDATE_NOTICE", "STRING_UPDATE_LAUNCHER",
                     forced ? "" : "STRING_CANCEL", "STRING_CONFIRM",
                     [context, forced](bool confirmed) {
                       // An unforced cancel leaves the staged files in place. A forced update
                       // applies on any answer.
                       if (!confirmed && !forced) return;
                       bool replace = context->Model().launcherUpdate().TakeReplaceExecutable();
                       context->ApplyStagedLauncher(replace);
                     });
      // While the restart question is open, the game is not auto-started on this entry.
      return;
    }
    if (m.flags().autoEnterGame()) StartGame();
  }

  void Tick() override {
    auto& m = Model();
    FlowMemory& memory = ctx().Memory();
    uint32_t now = ctx().Now();
    // The refresh timer runs even while a check step is set. Everything below it waits for the
    // idle step.
    if (memory.lastRefreshTick.Due(now, refresh_period_)) {
      memory.lastRefreshTick.Set(now);
      Notify(model::event::ActivityPageChanged{});
    }
    if (check_step_.value() != kCheckIdle) return;
    // Sends at most one queued report per tick.
    ctx().SendQueuedReport();
    if (memory.lastUpdateCheckTick.Due(now, update_period_)) {
      memory.lastUpdateCheckTick.Set(now);
      m.RestartUpdateFlow();
      // Returns at once, so a restarted update flow never shares a tick with a pre-download check.
      return;
    }
    if (!memory.lastPreDownloadCheckTick.Due(now, pre_download_period_)) return;
    // Without a local game version the check is skipped, and its timer is left due. IdleForUs
    // ignores that timer in the same case, so the state does not wake for it.
    if (m.versions().localGameVersion().empty()) return;
    // The mark is set before the check runs, so a failed check waits a full period before the next
    // try.
    memory.lastPreDownloadCheckTick.Set(now);
    RunCheck();
  }

  void Exit(model::State*) override {}

  // Between background checks the state waits only on its three timers; the remaining time
  // uses the same tick arithmetic as Tick, so the tick it wakes for finds the timer due.
  int64_t IdleForUs() override {
    // Zero asks for an immediate tick: a check step is set, or a queued report is waiting to be
    // sent.
    if (check_step_.value() != kCheckIdle || ctx().HasQueuedReport()) return 0;
    FlowMemory& memory = ctx().Memory();
    const uint32_t now = ctx().Now();
    // For example, 120000 ms left on refresh and 30000 ms on update gives next = 30000, returned
    // as 30,000,000 µs.
    uint32_t next = std::min(memory.lastRefreshTick.LeftMs(now, refresh_period_),
                             memory.lastUpdateCheckTick.LeftMs(now, update_period_));
    if (!Model().versions().localGameVersion().empty())
      next = std::min(next, memory.lastPreDownloadCheckTick.LeftMs(now, pre_download_period_));
    return static_cast<int64_t>(next) * 1000;
  }

 private:
  void StartGame() {
    auto& m = Model();
    const std::string& game = m.GameFolder();
    version::FileDigest digest;
    // The md5 of the game's version_map.txt becomes the launch argument. If it cannot be computed,
    // an error box is shown and nothing is launched.
    if (!version::FileMd5(base::JoinPath(game, "version_map.txt"), &digest)) {
      ShowMessageBox("STRING_ERROR_NOTICE", "STRING_ERROR_CHECK_GAME_FAILED", "", "STRING_CONFIRM",
                     nullptr);
      return;
    }
    m.config().ResetDownloadFigures();
    m.MoveHandoverFilesToGame();
    std::vector<int> free_slots;
    // The game starts in the first free slot that CountFreeGameSlots reports.
    m.CountFreeGameSlots(&free_slots);
    if (free_slots.empty()) {
      ShowMessageBox("STRING_ERROR_NOTICE", "STRING_ERROR_EXCEED_MAX_GAME_INSTANCE", "",
                     "STRING_CONFIRM", nullptr);
      return;
    }
    Notify(model::event::HideWindow{});
    ctx().LaunchGame(digest.md5, free_slots.front());
    // firstInstall is cleared and saved only after a launch has been requested.
    if (m.config().installLog().firstInstall) {
      m.config().editInstallLog().firstInstall = false;
      m.SaveInstallLog();
    }
  }

  // The background check, one lookup step after the other; a failed request counts as an
  // empty answer for the pre_download question and the patch list, and ends the check at the
  // other steps.
  void RunCheck() {
    ReleaseLookup lookup = Lookup();
    // The step is set before each blocking request, so the trace shows which answer the check
    // waits on.
    check_step_.Set(kPreDownloadAnswer, "pre-download check due");
    // A failed pre_download request yields no addresses here; the gate's list may fill them below.
    pre_download_addresses_ = lookup.AskPreDownload().addresses;
    check_step_.Set(kGateAnswer, pre_download_addresses_.empty() ? "no pre-download addresses yet"
                                                                 : "pre-download addresses known");
    GateReply gate = lookup.AskGate();
    if (gate.failed()) {
      End("request failed");
      return;
    }
    std::string why;
    if (!gate.HasGameAddresses(&why)) {
      End("gate answer unusable: " + why);
      return;
    }
    game_addresses_ = gate.answer.dlc;
    // The gate's pre-download list is used only when the pre_download question returned none.
    if (pre_download_addresses_.empty()) pre_download_addresses_ = gate.answer.pre_download;
    check_step_.Set(kRemoteGameMap, "gate answered");
    MapReply game_map = lookup.FetchMap(&game_addresses_);
    if (game_map.failed()) {
      End("request failed");
      return;
    }
    if (!OnRemoteGameMap(game_map)) return;
    MapReply pre_map = lookup.FetchMap(&pre_download_addresses_);
    if (pre_map.failed()) {
      End("request failed");
      return;
    }
    if (!OnPreDownloadMap(pre_map)) return;
    // A failed patch-list request leaves an empty list. EvaluatePreDownload then counts full file
    // sizes.
    Var(vars::kPreDownloadPatch) = lookup.FetchPatchList(&pre_download_addresses_).patches;
    EvaluatePreDownload();
  }

  void End(const std::string& reason) {
    // MarkChecked is recorded only when a check was actually in progress. From idle, Set with the
    // same value returns without writing a trace line.
    if (check_step_.value() != kCheckIdle) Model().preDownload().MarkChecked();
    check_step_.Set(kCheckIdle, reason);
  }

  // True when the pre-download map is to be fetched next (the step is set); else the check
  // has ended.
  bool OnRemoteGameMap(const MapReply& reply) {
    auto& m = Model();
    if (!reply.answered()) {
      End("remote game map unreadable");
      return false;
    }
    const std::string& latest = reply.map.version;
    if (latest.empty()) {
      End("remote game map without version");
      return false;
    }
    // The latest version is stored, and its change announced, before any of the early ends below.
    m.versions().SetLatestGameVersion(latest);
    if (m.GameVersionChanged()) Notify(model::event::GameVersionChanged{});
    // A running or user-paused pre-download is never re-evaluated by this check.
    if (m.PreDownloadState() || m.preDownload().pausedByUser()) {
      End("a pre-download is running or paused");
      return false;
    }
    // When pre-download folders exist and PrunePreDownloadFolders returns 0, the front end is told
    // there is no pre-download.
    if (!m.versions().preDownloadFolders().empty() && m.PrunePreDownloadFolders() == 0)
      Notify(model::event::PreDownload{model::PreDownloadNotice::kNone});
    if (pre_download_addresses_.empty()) {
      Notify(model::event::PreDownload{model::PreDownloadNotice::kNone});
      End("no pre-download addresses");
      return false;
    }
    check_step_.Set(kPreDownloadMap, "latest game version " + latest);
    return true;
  }

  // True when the patch list is to be fetched next (the step is set); else the check has been
  // evaluated or has ended.
  bool OnPreDownloadMap(MapReply& reply) {
    auto& m = Model();
    if (!reply.answered()) {
      End("pre-download map unreadable");
      return false;
    }
    std::string pre_version = reply.map.version;
    if (pre_version.empty()) {
      End("pre-download map without version");
      return false;
    }
    // The files are moved out of `reply`, which is why it is non-const. kRemotePreDownload keeps
    // them even when the version turns out not applicable.
    Var(vars::kRemotePreDownload) = std::move(reply.map.files);
    m.versions().SetPreDownloadVersion(pre_version);
    // Only a comparison result of exactly 1 continues toward evaluation.
    if (version::CompareVersions(pre_version, m.versions().localGameVersion(),
                                 m.versions().latestGameVersion()) != 1) {
      Notify(model::event::PreDownload{model::PreDownloadNotice::kNone});
      End("pre-download version " + pre_version + " not applicable");
      return false;
    }
    if (m.gate().usePatches()) {
      check_step_.Set(kPreDownloadPatchList, "pre-download version " + pre_version);
      return true;
    }
    // Without patches, evaluation runs now. Its use_patches test ignores any patch list left over
    // from an earlier check.
    EvaluatePreDownload();
    return false;
  }

  void EvaluatePreDownload() {
    // The check is ended first, so the step is idle and MarkChecked is recorded whatever the
    // outcome.
    End("evaluated");
    auto& m = Model();
    // A negative result means no pre-download, zero means already complete, and a positive result
    // goes on to sizing.
    int check = m.CheckPreDownloadFolder();
    if (check < 0) {
      Notify(model::event::PreDownload{model::PreDownloadNotice::kNone});
      return;
    }
    if (check == 0) {
      Notify(model::event::PreDownload{model::PreDownloadNotice::kComplete});
      return;
    }
    // A pre-download already requested starts at once, skipping the size estimate.
    if (m.preDownload().requested()) {
      m.StartPreDownload();
      return;
    }
    if (!m.LoadLocalGameMap()) {
      Notify(model::event::PreDownload{model::PreDownloadNotice::kNone});
      return;
    }
    version::VersionMap& update = Var(vars::kUpdatePreDownload);
    std::vector<std::string> scratch;
    // `update` receives the diff of the local and remote pre-download maps; `scratch` is
    // discarded.
    version::DiffVersionMaps(&Var(vars::kLocalGame), Var(vars::kRemotePreDownload), &update,
                             &scratch);
    if (update.empty()) {
      Notify(model::event::PreDownload{model::PreDownloadNotice::kComplete});
      return;
    }
    const version::VersionMap& patches = Var(vars::kPreDownloadPatch);
    // Each file counts its patch size when a patch entry exists, else its full size. For example,
    // file a of 100 MB with a 10 MB patch plus file b of 50 MB with no patch gives a total of 60
    // MB.
    bool use_patches = m.gate().usePatches() && !patches.empty();
    uint64_t total = 0;
    for (const auto& [name, entry] : update) {
      auto patch = use_patches ? patches.find(name) : patches.end();
      total += static_cast<uint64_t>(patch != patches.end() ? patch->second.size : entry.size);
    }
    m.preDownload().SetTotalSize(total);
    Notify(model::event::PreDownload{model::PreDownloadNotice::kAvailable});
  }

  // The three timer periods in milliseconds, all set on each Enter.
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
