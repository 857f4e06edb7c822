// DownloadFilesState: queues every file of the update set (whole file or patch) into the update
// folder, taking files over from a finished pre-download, and waits until all have arrived.
#include <filesystem>
#include <map>

#include "base/file_io.h"
#include "flow/flow_state.h"
#include "version/file_utils.h"
#include "version/md5_text.h"
#include "version/predownload_folders.h"

namespace flow {
namespace {

namespace fs = std::filesystem;

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

class DownloadFilesState : public FlowState {
 public:
  DownloadFilesState(FlowContext& ctx, int mode) : FlowState(ctx, mode) {}
  int Id() const override { return kDownloadFilesState; }

  void Enter(model::State*) override {
    if (mode == 0) {
      StartDownloads();
      return;
    }
    Ask(GateQuestion::kPatchProbe);
  }

  void OnProbeDone(int code, const std::string& url, bool found,
                   const std::string& error) override {
    if (code != 0) {
      Fail(code, error, url);
      return;
    }
    ctx().Memory().ztdiffPatches = !found;
    StartDownloads();
  }

  void OnFileDone(int code, const std::string& url, const std::string& error) override {
    if (code != 0) {
      if (result >= 0) Fail(code, error, url);
      return;
    }
    ++done_;
  }

  void Tick() override {
    if (result < 0) {
      SwitchOnFailure();
      return;
    }
    if (!started_ || done_ < pending_) return;
    auto& m = Model();
    Engine().ReportDownloadSpeed("done");
    if (mode) {
      if (m.installLog.firstInstall)
        Engine().ReportDownloadStats("17", "download_game_finish", true);
      else
        Engine().ReportDownloadStats("22", "update_game_finish", true);
    }
    SwitchTo(MakeApplyUpdateState(ctx(), mode), std::to_string(done_) + " files downloaded");
  }

  void Exit(model::State*) override {
    pending_ = 0;
    done_ = 0;
  }

  // Speed samples count only for the flow's own downloads.
  void OnSpeedSample(double bytes_per_second) override {
    Engine().AddSpeedSample(bytes_per_second);
  }

 private:
  void StartDownloads() {
    auto& m = Model();
    Notify(model::kMsgStateBegan);
    version::VersionMap& update = Var(UpdateVar());
    const version::VersionMap& patches = Var(PatchVar());
    result = 0;
    Engine().UseResourceUrls();
    Engine().CancelAll(0);

    predownload_folder_ = base::JoinPath(m.PreDownloadFolder(), m.latestGameVersion);
    bool take_over = mode && !m.latestGameVersion.empty() &&
                     version::IsSafeRelativeName(m.latestGameVersion) &&
                     version::IsDirectoryPath(predownload_folder_);
    if (take_over && version::HasPreDownloadMap(m.PreDownloadFolder(), m.latestGameVersion)) {
      FlowContext* context = &ctx();
      ShowMessageBox("STRING_ERROR_NOTICE", "STRING_ERROR_DLC_CLOSE", "", "STRING_CONFIRM",
                     [context](bool) { context->Notify(model::kMsgPreDownloadStatus, 0, 0); });
    }
    Engine().ResetSpeedStats();
    pending_ = 0;
    done_ = 0;
    bool use_patches = m.patchOption > 0 && !patches.empty();
    int64_t total = 0;
    // How many entries of this batch fetch each content: a stored file that more entries share
    // is copied for all but the last of them.
    uses_.clear();
    if (take_over) {
      for (const auto& [name, entry] : update) {
        auto patch = use_patches ? patches.find(name) : patches.end();
        ++uses_[version::PreDownloadStoredName(patch != patches.end() ? patch->second.md5
                                                                      : entry.md5)];
      }
    }
    for (const auto& [name, entry] : update) {
      if (!version::IsSafeRelativeName(name)) {
        // A name that would leave the install folder counts as a failed file.
        if (result >= 0) Fail(-1, "Invalid file name", name);
        continue;
      }
      std::string why;
      if (!version::EntryCanBeChecked(entry, &why)) {
        // Bytes nobody can verify are never installed.
        if (result >= 0) Fail(-1, "Unverifiable file entry", name + " (" + why + ")");
        continue;
      }
      std::string fetch = name;
      std::string url = name;
      std::string md5 = entry.md5;
      int32_t size = entry.size;
      auto patch = use_patches ? patches.find(name) : patches.end();
      if (patch != patches.end()) {
        fetch = name + PatchSuffix();
        url = PatchPath(fetch);
        md5 = patch->second.md5;
        size = patch->second.size;
      }
      std::string local = base::JoinPath(m.UpdateFolder(), fetch);
      if (take_over && TakeFromPreDownload(fetch, md5)) continue;
      ++pending_;
      total += size;
      Engine().DownloadFile(url, local, md5, size, FileDoneDispatcher(), SpeedDispatcher(), Id());
    }
    Engine().SetTotalBytes(total);
    Engine().SetStartTime(ctx().Now());
    Notify(model::kMsgBytes, Engine().TotalBytes(), Engine().DoneBytes());
    started_ = true;
  }

  // Moves a file the pre-download already fetched (stored under its md5) into the update
  // folder; true when the file is now in place, complete and verified against `md5`. A complete
  // file that fails its check is removed and fetched again; a partial one brings its resume
  // record along, and the download goes on from it.
  bool TakeFromPreDownload(const std::string& name, const std::string& md5) {
    auto& m = Model();
    if (!version::IsMd5Text(md5)) return false;
    std::string stored = version::PreDownloadStoredName(md5);
    bool shared = --uses_[stored] > 0;
    std::string source = base::JoinPath(predownload_folder_, stored);
    if (!Exists(source)) return false;
    bool complete = !Exists(source + ".cfg");
    // Content another entry of the batch takes over too is copied, and only when complete.
    if (shared && !complete) return false;
    std::string target = base::JoinPath(m.UpdateFolder(), name);
    auto bring = [&] {
      return shared ? version::CopyFileReplacing(source, target)
                    : version::MoveFileReplacing(source, target);
    };
    auto verified = [&] {
      if (version::FileMatchesMd5(target, md5)) return true;
      version::RemoveFileIfPresent(target);
      ctx().Model().TraceFlow("flow: pre-downloaded " + name +
                              " failed its md5 check, fetched again");
      return false;
    };
    if (!Exists(target)) {
      version::CreateParentFolders(target);
      version::RemoveFileIfPresent(target + ".cfg");
      if (!bring()) return false;
      if (complete) return verified();
      version::MoveFileReplacing(source + ".cfg", target + ".cfg");
      return false;
    }
    if (Engine().ResumeFileMatches(target, md5)) {
      if (!complete) return false;
      version::RemoveFileIfPresent(target);
      version::RemoveFileIfPresent(target + ".cfg");
      if (!bring()) return false;
      return verified();
    }
    if (Exists(target + ".cfg")) {
      version::RemoveFileIfPresent(target);
      version::RemoveFileIfPresent(target + ".cfg");
      if (!bring()) return false;
      if (!complete) {
        version::MoveFileReplacing(source + ".cfg", target + ".cfg");
        return false;
      }
      return verified();
    }
    return false;
  }

  int32_t pending_ = 0;
  int32_t done_ = 0;
  bool started_ = false;
  std::string predownload_folder_;
  std::map<std::string, int> uses_;
};

}  // namespace

std::unique_ptr<model::State> MakeDownloadFilesState(FlowContext& ctx, int mode) {
  return std::make_unique<DownloadFilesState>(ctx, mode);
}

}  // namespace flow
