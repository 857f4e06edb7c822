// The three short states between the gate and the downloads: RequestRemoteState fetches the
// remote map, CheckVersionState compares it with the local one, RequestPatchState fetches the
// list of patches from the installed version.
#include <filesystem>

#include "base/file_io.h"
#include "base/framework_thread.h"
#include "base/json.h"
#include "flow/flow_state.h"
#include "version/apply_list.h"
#include "version/file_utils.h"

namespace flow {
namespace {

namespace fs = std::filesystem;

// Fetches the map in Enter, leaving Tick only to switch: 1 goes on to the comparison, -1 fails.
class RequestRemoteState : public FlowState {
 public:
  RequestRemoteState(FlowContext& ctx, int mode) : FlowState(ctx, mode) {}
  int Id() const override { return kRequestRemoteState; }

  void Enter(model::State*) override {
    Notify(model::event::StateBegan{});
    result = 0;
    // No mirrors are passed, so the request uses the resource URLs that the gate step set.
    ReadRemoteMap(Lookup().FetchMap());
    // Progress reaches 95 whether the fetch worked or not.
    Notify(model::event::StageProgress{95});
  }

  void Tick() override {
    if (result > 0)
      SwitchTo(MakeCheckVersionState(ctx(), mode), "remote map loaded");
    else if (result < 0)
      SwitchOnFailure();
  }

  void Exit(model::State*) override {}

 private:
  void ReadRemoteMap(MapReply reply) {
    result = -1;
    if (reply.failed()) {
      Fail(reply.code, "Request Failed:" + reply.error, reply.url);
      return;
    }
    if (!reply.answered()) {
      // An unreadable map fails with the raw body as its detail.
      Fail(0, "Load Failed:" + reply.error, reply.body);
      return;
    }
    auto& m = Model();
    Var(RemoteVar()) = std::move(reply.map.files);
    // The hand-over to the local map once the update is applied.
    base::WriteFileAtomically(TempMapPath(), reply.body);
    // The game flow records the map's version even when it is empty; the map id is recorded only
    // when the version is non-empty.
    if (mode) m.versions().SetLatestGameVersion(reply.map.version);
    if (!reply.map.version.empty()) m.versions().SetRemoteMapId(reply.map.version);
    result = 1;
  }
};

class CheckVersionState : public FlowState {
 public:
  CheckVersionState(FlowContext& ctx, int mode) : FlowState(ctx, mode) {}
  int Id() const override { return kCheckVersionState; }

  void Enter(model::State*) override {
    Notify(model::event::StateBegan{});
    removals_.clear();
    // Compares the local and remote maps, writing the files to fetch into UpdateVar and the names
    // in removals_.
    version::DiffVersionMaps(&Var(LocalVar()), Var(RemoteVar()), &Var(UpdateVar()), &removals_);
    Notify(model::event::StageProgress{100});
    result = 1;
  }

  void Tick() override {
    if (result == 0) return;
    auto& m = Model();
    version::VersionMap& update = Var(UpdateVar());
    std::error_code ec;
    if (mode) {
      std::string apply_path = base::JoinPath(m.UpdateFolder(), "apply_list.txt");
      version::ApplyList applied;
      // An apply list left by a run for the same latest game version drops its files from the
      // update; an apply list for another version is deleted.
      if (version::LoadApplyList(apply_path, &applied)) {
        if (applied.version == m.versions().latestGameVersion()) {
          for (const auto& name : applied.files) update.erase(name);
        } else {
          version::RemoveFileIfPresent(apply_path);
        }
      }
    } else {
      // For the launcher, a resources.zip among the removals is deleted here, and the flag set to
      // -1 tells the rest of the flow the package changed.
      auto it = std::find(removals_.begin(), removals_.end(), "resources.zip");
      if (it != removals_.end()) {
        removals_.erase(it);
        std::string package = base::JoinPath(m.LauncherFolder(), "resources.zip");
        if (fs::exists(package, ec)) {
          version::RemoveFileIfPresent(package);
          m.flags().SetResourcePackageChanged(-1);
        }
      }
    }

    if (!update.empty()) {
      std::string local_version =
          mode ? m.versions().localGameVersion() : m.versions().localLauncherVersion();
      Var(PatchVar()).clear();
      if (mode) {
        // Too little space: park without a dialog of our own; the disk-space question is the
        // dialog, and continuing resumes the flow from here, as long as the flow is still parked
        // in this very state (not in a later one of the same kind).
        std::unique_ptr<model::State> parked = MakeExceptionState(ctx(), *this, false);
        // What a refusal leaves the flow parked on, for the front ends to say.
        parked->errorText = "Not enough free disk space to download the update";
        uint64_t parked_token = parked->token();
        int32_t flow_mode = mode;
        FlowContext* context = &ctx();
        // The callback may run after this state is gone, so it captures only copied values and the
        // context pointer, and it does its work on the worker thread.
        bool enough = context->CheckDiskSpaceForDownload([=](bool go_on) {
          if (!go_on) return;
          context->PostToWorker([=] {
            auto* current = context->Model().CurrentState();
            // The parked state's token must still be current; a later state of the same kind has
            // another token, so the continuation is ignored.
            if (!current || current->token() != parked_token) return;
            context->Model().boxes().SetErrorShown(false);
            context->Model().SetState(NextAfterCheck(*context, flow_mode, local_version),
                                      "the player continues despite short disk space");
          });
        });
        // When space is enough, the parked state is dropped and the flow goes on as it does in the
        // launcher flow.
        if (!enough) {
          SwitchTo(std::move(parked), "disk space short, the player is asked");
          return;
        }
      }
      SwitchTo(NextAfterCheck(ctx(), mode, local_version),
               std::to_string(update.size()) + " files to fetch");
      return;
    }

    std::string temp = TempMapPath();
    // Nothing to fetch: the temporary map, if present, is promoted to the local map and the
    // matching version is reloaded; the game flow also deletes its finished apply list.
    if (fs::exists(temp, ec) && version::PromoteVersionMap(temp, MapPath())) {
      if (mode) {
        m.LoadGameVersion();
        version::RemoveFileIfPresent(base::JoinPath(m.UpdateFolder(), "apply_list.txt"));
      } else {
        m.LoadLauncherVersion();
      }
    }
    SwitchToIdle("nothing to fetch");
  }

  void Exit(model::State*) override { removals_.clear(); }

  // Patches are requested only when the gate enables them and a local version is known; for
  // example, an empty local version on a first install goes straight to whole files.
  static std::unique_ptr<model::State> NextAfterCheck(FlowContext& ctx, int mode,
                                                      const std::string& local_version) {
    if (ctx.Model().gate().usePatches() && !local_version.empty())
      return MakeRequestPatchState(ctx, mode);
    return MakeDownloadFilesState(ctx, mode);
  }

 private:
  // Filled by the comparison in Enter; Tick deletes and removes resources.zip from it for the
  // launcher.
  std::vector<std::string> removals_;
};

class RequestPatchState : public FlowState {
 public:
  RequestPatchState(FlowContext& ctx, int mode) : FlowState(ctx, mode) {}
  int Id() const override { return kRequestPatchState; }

  void Enter(model::State*) override {
    Var(PatchVar()).clear();
    result = 0;
    PatchListReply reply = Lookup().FetchPatchList();
    // A missing or damaged list only means whole files.
    result = -1;
    // A failed fetch leaves the patch list empty; an unreadable one arrives here with empty
    // patches. Either way, Tick proceeds to download whole files rather than failing.
    if (reply.failed()) return;
    Var(PatchVar()) = std::move(reply.patches);
    result = 1;
  }

  void Tick() override {
    // Both outcomes lead to the download; only the log reason differs.
    if (result != 0)
      SwitchTo(MakeDownloadFilesState(ctx(), mode),
               result > 0 ? "patch list answered" : "no patch list, whole files");
  }

  void Exit(model::State*) override {}
};

}  // namespace

std::unique_ptr<model::State> MakeRequestRemoteState(FlowContext& ctx, int mode) {
  return std::make_unique<RequestRemoteState>(ctx, mode);
}
std::unique_ptr<model::State> MakeCheckVersionState(FlowContext& ctx, int mode) {
  return std::make_unique<CheckVersionState>(ctx, mode);
}
std::unique_ptr<model::State> MakeRequestPatchState(FlowContext& ctx, int mode) {
  return std::make_unique<RequestPatchState>(ctx, mode);
}

}  // namespace flow
