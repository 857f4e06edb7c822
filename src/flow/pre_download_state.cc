// PreDownloadState: fetches the next release's files ahead of its release into the pre-download
// folder (one folder per release, files stored under their md5), in the model's second state
// slot beside the current flow state. `result` doubles as the trigger: a positive value is the
// phase the next tick performs, 0 waits, -1 failed.
#include <algorithm>
#include <filesystem>
#include <set>

#include "base/file_io.h"
#include "flow/error_dialog.h"
#include "flow/flow_state.h"
#include "flow/gate_protocol.h"
#include "flow/pre_download.h"
#include "version/file_utils.h"
#include "version/md5_text.h"
#include "version/predownload_folders.h"
#include "version/version_text.h"

namespace flow {
namespace {

namespace fs = std::filesystem;

enum Phase : int {
  kIdle = 0,
  kAskPreDownload = 1,
  kAskGate = 2,
  kFetchMap = 3,
  kFetchPatchList = 4,
  kDownload = 5,
  kFinish = 6,
  kFailed = 7,
};

constexpr const char* kPhaseNames[] = {
    "idle",     "ask pre_download", "ask the gate", "fetch map", "fetch patch list",
    "download", "finish",           "failed"};

class PreDownloadState : public FlowState {
 public:
  explicit PreDownloadState(FlowContext& ctx) : FlowState(ctx, 1) {}
  int Id() const override { return kPreDownloadState; }
  int phase() const { return phase_.value(); }

  void Enter(model::State*) override {
    mode = 1;
    version::CreateDirectoryChain(Model().PreDownloadFolder());
    update_needed_ = false;
    Go(kAskPreDownload, "started");
    Notify(model::kMsgPreDownloadStatus, 2, 0);
  }

  void Tick() override {
    auto& m = Model();
    if (result > 0) {
      switch (phase_.value()) {
        case kAskPreDownload:
          result = 0;
          Ask(GateQuestion::kPreDownload);
          return;
        case kAskGate:
          result = 0;
          Ask(GateQuestion::kGate);
          return;
        case kFetchMap:
          // The resource URLs are the pre-download addresses now.
          result = 0;
          Ask(GateQuestion::kReleaseMap);
          return;
        case kFetchPatchList:
          result = 0;
          Ask(GateQuestion::kPatchList);
          return;
        case kDownload:
          Ask(GateQuestion::kPatchProbe);
          return;
        case kFinish:
          Finish();
          return;
        default:
          return;
      }
    }
    if (result < 0 && phase_.value() == kFailed) {
      SetPhase(kIdle, errorText.empty() ? "ends silently" : "error shown");
      Notify(model::kMsgPreDownloadStatus, 0, 0);
      m.preDownload().SetRequested(false);
      if (errorText.empty()) {
        m.StopPreDownload(true, "pre-download ended without an error to show");  // deletes this
        return;
      }
      model::LauncherModel* model = &m;
      ShowErrorDialog(ctx(), *this, "", "STRING_CONFIRM", [model](bool) {
        model->StopPreDownload(false, "pre-download error confirmed");
      });
      return;
    }
    if (result == 0 && phase_.value() == kDownload && pending_ <= 0) Complete();
  }

  // Its own steps are due at the next tick; otherwise it waits for an event: the answers to its
  // transfers (the engine's work keeps the tick while they run) or the player's answer to its
  // error dialog (a posted task).
  int64_t IdleForUs() override {
    if (result > 0 || (result < 0 && phase_.value() == kFailed)) return 0;
    if (result == 0 && phase_.value() == kDownload && pending_ <= 0) return 0;
    return model::kIdleUntilEvent;
  }

  void Exit(model::State*) override {
    if (phase_.value() == kDownload) Engine().CancelAll(1);
    SetPhase(kIdle, "exit");
    pending_ = 0;
    result = 0;
  }

  void OnRequestDone(int code, const std::string& url, const char* data, size_t length,
                     const std::string& error) override {
    result = -1;
    std::string body = data ? std::string(data, length) : std::string();
    if (code != 0) {
      if (phase_.value() == kFetchPatchList) {
        Go(kDownload, "no patch list, whole files");
      } else if (phase_.value() == kAskPreDownload) {
        Go(kAskGate, "pre_download request failed");
      } else {
        FailWith(code, "PreDlc Request:7 Failed:" + error, url);
      }
      return;
    }
    switch (phase_.value()) {
      case kAskPreDownload: {
        std::vector<std::string> addresses;
        if (ParsePreDownloadAnswer(body, &addresses)) {
          Engine().SetResourceUrls(addresses);
          Go(kFetchMap, "pre_download answer has addresses");
        } else {
          Go(kAskGate, "pre_download answer without addresses");
        }
        return;
      }
      case kAskGate: {
        std::vector<std::string> dlc;
        std::vector<std::string> pre_download;
        std::string parse_error;
        if (!ParseDlcAddr(body, &dlc, &pre_download, &parse_error, true)) {
          FailWith(0, "PreDlc parse gate dlcAddr Failed:" + parse_error, body);
        } else if (pre_download.empty()) {
          FailWith(0, "", "");
        } else {
          Engine().SetResourceUrls(pre_download);
          Go(kFetchMap, "gate answer has pre-download addresses");
        }
        return;
      }
      case kFetchMap:
        OnMap(body);
        return;
      case kFetchPatchList:
        Var(vars::kPreDownloadPatch) = ReadPatchList(body);
        Go(kDownload, "patch list answered");
        return;
      default:
        FailWith(0, "PreDlc Request:7 Failed: unknown", url);
        return;
    }
  }

  void OnProbeDone(int code, const std::string& url, bool found,
                   const std::string& error) override {
    if (code != 0) {
      if (result >= 0) FailWith(code, error, url);
      return;
    }
    ctx().Memory().ztdiffPatches = !found;
    StartDownloads();
  }

  void OnFileDone(int code, const std::string& url, const std::string& error) override {
    if (code == 0) {
      --pending_;
    } else if (result >= 0) {
      FailWith(code, error, url);
    }
  }

  void OnSpeedSample(double bytes_per_second) override {
    Engine().AddSpeedSample(bytes_per_second);
  }

 private:
  Slot slot() const override { return Slot::kPreDownload; }

  // Every phase change goes through here: traced, and published for the front ends.
  void SetPhase(Phase next, const std::string& reason) {
    phase_.Set(next, reason);
    Model().preDownload().SetPhase(next);
  }

  // The next phase, performed by the next tick.
  void Go(Phase next, const std::string& reason) {
    SetPhase(next, reason);
    result = next;
  }

  void FailWith(int code, std::string text, std::string detail) {
    Fail(code, std::move(text), std::move(detail));
    SetPhase(kFailed, errorText.empty() ? "silent end" : errorText);
  }

  std::string VersionFolder() const {
    return base::JoinPath(Model().PreDownloadFolder(), Model().versions().preDownloadVersion());
  }

  void OnMap(const std::string& body) {
    auto& m = Model();
    version::ReleaseMap remote;
    std::string parse_error;
    if (!version::ParseReleaseMap(body, &remote, &parse_error)) {
      FailWith(0, "PreDlc parse remote Failed: :" + parse_error, body);
      return;
    }
    std::string next = remote.version;
    Var(vars::kRemotePreDownload) = std::move(remote.files);
    int code = version::CompareVersions(next, m.versions().localGameVersion(),
                                        m.versions().latestGameVersion());
    if (code != 1) {
      std::string text;
      if (code == version::kXAboveZ)
        text = "STRING_ERROR_DLC_FIRST";
      else if (code == version::kXNotAboveY)
        text = "STRING_ERROR_DLC_LAST";
      else if (code == version::kXBelowZ)
        text = "STRING_ERROR_DLC_OUTDATED";
      else
        text = "PreDlc check failed:" + std::to_string(code);
      FailWith(0, text, "");
      return;
    }
    if (!version::IsSafeRelativeName(next)) {
      FailWith(0, "PreDlc check failed:" + std::to_string(version::kXInvalid), "");
      return;
    }
    m.versions().SetPreDownloadVersion(next);
    version::CreateDirectoryChain(VersionFolder());
    if (m.preDownload().requested())
      base::WriteFileAtomically(base::JoinPath(VersionFolder(), version::kPreDownloadTempMapFile),
                                body);
    version::VersionMap& update = Var(vars::kUpdatePreDownload);
    update.clear();
    if (m.LoadLocalGameMap()) {
      std::vector<std::string> scratch;
      version::DiffVersionMaps(&Var(vars::kLocalGame), Var(vars::kRemotePreDownload), &update,
                               &scratch);
    }
    if (update.empty()) {
      Go(kFinish, "nothing to fetch");
      return;
    }
    update_needed_ = true;
    if (!m.preDownload().requested()) {
      Go(kFinish, "looked up only");
      return;
    }
    Var(vars::kPreDownloadPatch).clear();
    if (m.gate().usePatches() && !m.versions().localGameVersion().empty())
      Go(kFetchPatchList, std::to_string(update.size()) + " files to fetch");
    else
      Go(kDownload, std::to_string(update.size()) + " files to fetch, whole files");
  }

  void StartDownloads() {
    auto& m = Model();
    Engine().UseResourceUrls();
    Engine().CancelAll(1);
    result = 0;
    Engine().ResetSpeedStats();
    const version::VersionMap& update = Var(vars::kUpdatePreDownload);
    const version::VersionMap& patches = Var(vars::kPreDownloadPatch);
    bool use_patches = m.gate().usePatches() && !patches.empty();
    // What each entry fetches: the whole file, or its patch from the installed version. Every
    // entry is checked before anything is queued, so a refused one leaves no transfer behind.
    struct Fetch {
      std::string url;
      version::VersionFileEntry entry;
    };
    std::vector<Fetch> fetches;
    for (const auto& [name, entry] : update) {
      Fetch fetch{name, entry};
      auto patch = use_patches ? patches.find(name) : patches.end();
      if (patch != patches.end()) fetch = {PatchPath(name + PatchSuffix()), patch->second};
      std::string why;
      if (!version::IsSafeRelativeName(name)) {
        FailWith(-1, "Invalid file name", name);
        return;
      }
      if (!version::EntryCanBeChecked(fetch.entry, &why)) {
        // Bytes nobody can verify are never stored for the update to take over.
        FailWith(-1, "Unverifiable file entry", name + " (" + why + ")");
        return;
      }
      fetches.push_back(std::move(fetch));
    }
    pending_ = 0;
    int64_t total = 0;
    std::string folder = VersionFolder();
    // Files are stored under their md5 in lower case, the name the update looks for. Entries
    // with the same content share one stored file, fetched once: two transfers into one file
    // would write over each other.
    std::set<std::string> queued;
    for (const Fetch& fetch : fetches) {
      std::string stored = version::PreDownloadStoredName(fetch.entry.md5);
      if (!queued.insert(stored).second) continue;
      ++pending_;
      total += fetch.entry.size;
      Engine().DownloadFile(fetch.url, base::JoinPath(folder, stored), fetch.entry.md5,
                            fetch.entry.size, FileDoneDispatcher(), SpeedDispatcher(), Id(),
                            download::WrongContent::kRetry);
    }
    Engine().SetTotalBytes(total);
    Engine().SetStartTime(ctx().Now());
    Notify(model::kMsgBytes, Engine().TotalBytes(), Engine().DoneBytes());
    Notify(model::kMsgPreDownloadStatus, 2, 1);
    ctx().NotifyGame(model::kMsgGamePreDownloadStatus, 0, 3);
  }

  // The unfinished pre-download's map takes its final name (the mark of a complete one).
  void PromoteMap() {
    if (Model().versions().preDownloadVersion().empty()) return;
    std::string folder = VersionFolder();
    std::error_code ec;
    std::string temp = base::JoinPath(folder, version::kPreDownloadTempMapFile);
    if (fs::exists(temp, ec))
      version::MoveFileReplacing(temp, base::JoinPath(folder, version::kPreDownloadMapFile));
  }

  void Complete() {
    PromoteMap();
    update_needed_ = false;
    Go(kFinish, "all files downloaded");
    Engine().ReportDownloadSpeed("done");
  }

  void Finish() {
    auto& m = Model();
    SetPhase(kIdle, "finished");
    result = 0;
    // A release with nothing to fetch is complete as well: its unfinished mark goes, or the
    // update would take it for an interrupted pre-download.
    if (!update_needed_) PromoteMap();
    if (update_needed_) {
      Notify(model::kMsgPreDownloadStatus, 1, 0);
    } else {
      auto& folders = m.versions().editPreDownloadFolders();
      if (std::find(folders.begin(), folders.end(), m.versions().preDownloadVersion()) ==
          folders.end())
        folders.push_back(m.versions().preDownloadVersion());
      Notify(model::kMsgPreDownloadStatus, 3, 0);
      ctx().NotifyGame(model::kMsgGamePreDownloadStatus, 0, 4);
    }
    m.preDownload().SetRequested(false);
    m.StopPreDownload(true, update_needed_ ? "pre-download available" : "pre-download complete");
    // deleted
  }

  TracedStep phase_{ctx(), "PreDownloadState", kPhaseNames, kFailed + 1};
  int32_t pending_ = 0;
  bool update_needed_ = false;
};

}  // namespace

void InterruptPreDownload(FlowContext& ctx) {
  auto& m = ctx.Model();
  auto* state = dynamic_cast<PreDownloadState*>(m.PreDownloadState());
  if (!m.PreDownloadState()) return;
  if (state && state->phase() == kDownload) {
    ctx.Engine().ReportDownloadSpeed("pause");
    ctx.Engine().CancelAll(0);
    m.preDownload().SetRequested(!m.preDownload().pausedByUser());
    ctx.Notify(model::kMsgPreDownloadStatus, -1, -1);
    ctx.NotifyGame(model::kMsgGamePreDownloadStatus, 0, 2);
  }
  m.StopPreDownload(true, "a new update check starts");
}

std::unique_ptr<model::State> MakePreDownloadState(FlowContext& ctx) {
  return std::make_unique<PreDownloadState>(ctx);
}

}  // namespace flow
