/*
 * Gathers the model's facts for the shared button and flow rules, and starts a game flow when the
 * button is clicked. ReadFacts reads the state snapshot, the version texts, the box flags, the
 * pending update's file and patch counts and the pre-download slot in one pass. RequestFacts runs
 * that read on the worker thread and hands the result to the UI thread. ReadFlowFactsNow reads
 * only what needs no worker. ClickGameButton checks the click table, a running game and the disk
 * space before it reports the click and restarts the flow.
 */
#include "frontend/front_end_api.h"

#include <filesystem>
#include <vector>

#include "base/file_io.h"
#include "base/framework_thread.h"
#include "frontend/questions.h"
#include "model/launcher_model.h"
#include "telemetry/reports.h"
#include "version/file_utils.h"
#include "version/patch_apply.h"
#include "version/predownload_folders.h"

namespace frontend {
namespace {

// Falls back to the raw version text when the model gives no display form for it.
std::string DisplayVersion(const std::string& version) {
  auto display = model::LauncherModel::DisplayGameVersion(version);
  return display ? *display : version;
}

// Null when the model holds no version variable of that name; otherwise it points into the model's
// own map.
const version::VersionMap* Variable(const model::LauncherModel& model, const char* name) {
  const auto& variables = model.VersionVariables();
  auto it = variables.find(name);
  return it == variables.end() ? nullptr : &it->second;
}

}  // namespace

Facts ReadFacts(model::LauncherModel& model) {
  Facts facts;
  // The snapshot is taken once, so the button facts and the flow facts carry the same state id and
  // mode.
  auto snapshot = model.CurrentStateSnapshot();
  facts.serial = snapshot.serial;
  facts.gameFolder = model.GameFolder();

  ButtonFacts& b = facts.button;
  b.stateId = snapshot.id;
  b.stateMode = snapshot.mode;
  b.downloadPaused = model.DownloadPaused();
  b.gameInstalled = model.GameExeExists(facts.gameFolder);
  std::error_code ec;
  // The error_code overload makes a failed check read as false instead of throwing.
  b.unfinishedDownload =
      std::filesystem::exists(base::JoinPath(facts.gameFolder, "tmp_version_map.txt"), ec);
  b.localVersion = model.versions().localGameVersion();
  b.latestVersion = model.versions().latestGameVersion();
  b.autoUpdate = model.SettingsSnapshot().autoUpdate;
  b.errorShown = model.boxes().errorShown();
  b.boxShownSinceStart = model.boxes().shownSinceStart();
  b.boxOpen = model.boxes().open();
  b.gameRunning = model.IsGameRunning();

  FlowFacts& f = facts.flow;
  f.stateId = snapshot.id;
  f.stateMode = snapshot.mode;
  f.flowMode = model.flags().flowMode();
  // With no current state, the error fields keep their defaults.
  if (const model::State* state = model.CurrentState()) {
    f.errorCode = state->errorCode;
    f.errorText = state->errorText;
    f.errorDetail = state->errorDetail;
  }
  f.enterGame = model.flags().autoEnterGame();
  f.gameStarts = model.flags().gameStarts();
  f.boxOpen = model.boxes().open();

  const version::VersionMap* update = Variable(model, "_update_game_version_");
  const version::VersionMap* patches = Variable(model, "_game_patch_version_");
  // Patches count only when the gate allows them and the patch map exists and is not empty.
  bool use_patches = model.gate().usePatches() && patches && !patches->empty();
  if (update) {
    // The version entry is not a file, so it is skipped. For example, an update map with the
    // version entry and files a and b, and a patch map holding b, gives updateFiles 2,
    // updatePatches 1 and usesPatches true.
    for (const auto& [name, entry] : *update) {
      if (name == version::kVersionEntryName) continue;
      ++facts.updateFiles;
      if (use_patches && patches->count(name)) ++facts.updatePatches;
    }
  }
  f.usesPatches = facts.updatePatches > 0;
  facts.downloadBytes = model.DownloadTotalBytes();

  if (const model::State* pre = model.PreDownloadState()) {
    facts.preDownloadSlot = true;
    facts.preDownloadErrorCode = pre->errorCode;
    facts.preDownloadErrorText = pre->errorText;
    facts.preDownloadErrorDetail = pre->errorDetail;
  }
  facts.preDownloadVersion = DisplayVersion(model.versions().preDownloadVersion());
  // Also true when no local game version is known, since then no check will look for a
  // pre-download.
  facts.preDownloadChecked =
      model.preDownload().checksDone() > 0 || model.versions().localGameVersion().empty();
  facts.preDownloadRefusals = model.preDownload().refusals();
  facts.launcherUpdateFailures = model.flags().launcherUpdateFailures();
  facts.launcherUpdateFailure = model.flags().launcherUpdateFailure();

  // Unfinished only when a pre-download version is set and its version map exists in the
  // pre-download folder.
  facts.preDownloadUnfinished =
      !model.versions().preDownloadVersion().empty() &&
      version::HasPreDownloadMap(model.PreDownloadFolder(), model.versions().preDownloadVersion());
  facts.launcherVersion = model.versions().localLauncherVersion();
  facts.installedGameVersion = DisplayVersion(model.versions().localGameVersion());
  facts.availableGameVersion = DisplayVersion(model.versions().latestGameVersion());
  return facts;
}

// The error fields and usesPatches keep their defaults here, so on the error state DescribeFlow
// reports code 0 and the message "the update stopped".
FlowFacts ReadFlowFactsNow(const model::LauncherModel& model) {
  FlowFacts f;
  auto snapshot = model.CurrentStateSnapshot();
  f.stateId = snapshot.id;
  f.stateMode = snapshot.mode;
  f.flowMode = model.flags().flowMode();
  f.enterGame = model.flags().autoEnterGame();
  f.gameStarts = model.flags().gameStarts();
  f.boxOpen = model.boxes().open();
  return f;
}

void RequestFacts(model::LauncherModel& model, std::function<void(const Facts&)> done) {
  // The model is captured by reference, so it must outlive both posted tasks.
  base::PostTask(base::kWorkerThread, [&model, done = std::move(done)] {
    Facts facts = ReadFacts(model);
    base::PostTask(base::kUiThread, [done, facts = std::move(facts)] { done(facts); });
  });
}

// The order is: look up the rule, check for a running game, check the disk space, then send the
// reports and restart the flow. An early return sends no reports.
ClickResult ClickGameButton(model::LauncherModel& model, ButtonAction action, bool enter_game) {
  const ClickRule* rule = ClickRuleFor(action);
  // kNone has no rule, so the click is ignored.
  if (!rule) return ClickResult::kIgnored;
  std::vector<int> free_slots;
  // A positive count from CountFreeGameSlots opens the GameRunningNotice box and starts nothing.
  if (model.CountFreeGameSlots(&free_slots) > 0) {
    model.ShowMessageBox(GameRunningNotice());
    return ClickResult::kGameRunning;
  }
  if (rule->checksInstallSpace) {
    // The box of a failed check only informs; its answer changes nothing.
    if (!model.CheckDiskSpaceForInstall([](bool) {})) return ClickResult::kNoDiskSpace;
    // The game folder is created only for a rule that checks space, and only after the check
    // passed.
    version::CreateDirectoryChain(model.GameFolder());
  }
  const std::string action_name(rule->reportAction);
  // Four reports go out in a fixed order; reportAction names both the UI click and the launcher
  // event's step.
  telemetry::ReportLauncherDetail(std::string(rule->step), "", "", "");
  telemetry::ReportAttribution(std::string(rule->attributionEvent), "", "", "");
  telemetry::ReportUiClick("click_button", action_name);
  // The launcher event carries the action as its step (action type empty), queued.
  telemetry::ReportLauncherEvent("", "", "", "", action_name, false);
  // honoursVeto comes from the click table, where only continue and update set it.
  model.RestartUpdateFlowAndPlay(enter_game, rule->honoursVeto);
  return ClickResult::kStarted;
}

void StopForExit() {
  // Only sets the cancel flag; nothing here waits for the patch or clears the flag again.
  version::SetPatchCancel(true);
}

}  // namespace frontend
