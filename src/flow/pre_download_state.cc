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
    addresses_.clear();
    Go(kAskPreDownload, "started");
    Notify(model::event::PreDownload{model::PreDownloadNotice::kChecking});
  }

  void Tick() override {
    auto& m = Model();
    if (result > 0) {
      switch (phase_.value()) {
        // Each question is asked of the pre-download addresses once they are known: the
        // engine's resource list is shared with the idle state's background check, which may
        // have pointed it at the game's addresses since the last tick.
        case kAskPreDownload:
          result = 0;
          OnPreDownloadAnswer(Lookup().AskPreDownload());
          return;
        case kAskGate:
          result = 0;
          OnGateAnswer(Lookup().AskGate());
          return;
        case kFetchMap:
          result = 0;
          OnMap(Lookup().FetchMap(&addresses_));
          return;
        case kFetchPatchList:
          result = 0;
          OnPatchList(Lookup().FetchPatchList(&addresses_));
          return;
        case kDownload:
          Mirrors().SetResourceUrls(addresses_);
          ProbePatchNames();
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
      Notify(model::event::PreDownload{model::PreDownloadNotice::kNone});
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
    if (phase_.value() == kDownload) Transfers().CancelAll(1);
    SetPhase(kIdle, "exit");
    pending_ = 0;
    result = 0;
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
    Transfers().AddSpeedSample(bytes_per_second);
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

  // A failed request of the gate or the map ends the pre-download with the transport's text.
  void FailRequest(const LookupReply& reply) {
    FailWith(reply.code, "PreDlc Request:7 Failed:" + reply.error, reply.url);
  }

  void OnPreDownloadAnswer(const PreDownloadReply& reply) {
    result = -1;
    if (reply.failed()) {
      Go(kAskGate, "pre_download request failed");
    } else if (!reply.addresses.empty()) {
      addresses_ = reply.addresses;
      Go(kFetchMap, "pre_download answer has addresses");
    } else {
      Go(kAskGate, "pre_download answer without addresses");
    }
  }

  void OnGateAnswer(const GateReply& reply) {
    result = -1;
    std::string why;
    if (reply.failed()) {
      FailRequest(reply);
    } else if (!reply.HasGameAddresses(&why)) {
      FailWith(0, "PreDlc parse gate dlcAddr Failed:" + why, reply.body);
    } else if (reply.answer.pre_download.empty()) {
      FailWith(0, "", "");
    } else {
      addresses_ = reply.answer.pre_download;
      Go(kFetchMap, "gate answer has pre-download addresses");
    }
  }

  void OnPatchList(PatchListReply reply) {
    result = -1;
    if (reply.failed()) {
      Go(kDownload, "no patch list, whole files");
      return;
    }
    Var(vars::kPreDownloadPatch) = std::move(reply.patches);
    Go(kDownload, "patch list answered");
  }

  void OnMap(MapReply reply) {
    auto& m = Model();
    result = -1;
    if (reply.failed()) {
      FailRequest(reply);
      return;
    }
    if (!reply.answered()) {
      FailWith(0, "PreDlc parse remote Failed: :" + reply.error, reply.body);
      return;
    }
    const std::string& body = reply.body;
    std::string next = reply.map.version;
    Var(vars::kRemotePreDownload) = std::move(reply.map.files);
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
    Mirrors().UseResourceUrls();
    Transfers().CancelAll(1);
    result = 0;
    Transfers().ResetSpeedStats();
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
      Transfers().DownloadFile(fetch.url, base::JoinPath(folder, stored), fetch.entry.md5,
                               fetch.entry.size, FileDoneDispatcher(), SpeedDispatcher(), Id(),
                               download::WrongContent::kRetry);
    }
    Transfers().SetTotalBytes(total);
    Transfers().SetStartTime(ctx().Now());
    Notify(model::event::DownloadBytes{Transfers().TotalBytes(), Transfers().DoneBytes()});
    Notify(model::event::PreDownload{model::PreDownloadNotice::kDownloading});
    ctx().NotifyGamePreDownloadStatus(3);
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
    ctx().ReportDownloadSpeed("done");
  }

  void Finish() {
    auto& m = Model();
    SetPhase(kIdle, "finished");
    result = 0;
    // A release with nothing to fetch is complete as well: its unfinished mark goes, or the
    // update would take it for an interrupted pre-download.
    if (!update_needed_) PromoteMap();
    if (update_needed_) {
      Notify(model::event::PreDownload{model::PreDownloadNotice::kAvailable});
    } else {
      auto& folders = m.versions().editPreDownloadFolders();
      if (std::find(folders.begin(), folders.end(), m.versions().preDownloadVersion()) ==
          folders.end())
        folders.push_back(m.versions().preDownloadVersion());
      Notify(model::event::PreDownload{model::PreDownloadNotice::kComplete});
      ctx().NotifyGamePreDownloadStatus(4);
    }
    m.preDownload().SetRequested(false);
    m.StopPreDownload(true, update_needed_ ? "pre-download available" : "pre-download complete");
    // deleted
  }

  TracedStep phase_{ctx(), "PreDownloadState", kPhaseNames, kFailed + 1};
  // Where the next release's files are: the pre_download answer's addresses, else the gate's
  // "PreDlcAddr".
  std::vector<std::string> addresses_;
  int32_t pending_ = 0;
  bool update_needed_ = false;
};

}  // namespace

void InterruptPreDownload(FlowContext& ctx) {
  auto& m = ctx.Model();
  auto* state = dynamic_cast<PreDownloadState*>(m.PreDownloadState());
  if (!m.PreDownloadState()) return;
  if (state && state->phase() == kDownload) {
    ctx.ReportDownloadSpeed("pause");
    ctx.Transfers().CancelAll(0);
    m.preDownload().SetRequested(!m.preDownload().pausedByUser());
    ctx.Notify(model::event::PreDownload{model::PreDownloadNotice::kStoppedByCheck});
    ctx.NotifyGamePreDownloadStatus(2);
  }
  m.StopPreDownload(true, "a new update check starts");
}

std::unique_ptr<model::State> MakePreDownloadState(FlowContext& ctx) {
  return std::make_unique<PreDownloadState>(ctx);
}

}  // namespace flow
