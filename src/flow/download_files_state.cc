// DownloadFilesState: queues every file of the update set (whole file or patch) into the update
// folder, taking files over from a finished pre-download, and waits until all have arrived.
#include <deque>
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
    ProbePatchNames();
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
      if (mode == 0) OnLauncherFileFailed(code, url, error);
      if (result >= 0) Fail(code, error, url);
      return;
    }
    ++done_;
  }

  void Tick() override {
    if (result < 0) {
      if (mode == 0) {
        ReportLauncherUpdateFailure(
            !launcher_failure_.empty()
                ? launcher_failure_
                : errorText + (errorDetail.empty() ? "" : " (" + errorDetail + ")"),
            !known_wrong_only_);
      }
      SwitchOnFailure();
      return;
    }
    if (!started_) return;
    if (!takeovers_.empty()) {
      TakeOverSome();
      if (!takeovers_.empty() || result < 0) return;
    }
    if (done_ < pending_) return;
    auto& m = Model();
    ctx().ReportDownloadSpeed("done");
    if (mode) {
      if (m.config().installLog().firstInstall)
        ctx().ReportDownloadStats("17", "download_game_finish", true);
      else
        ctx().ReportDownloadStats("22", "update_game_finish", true);
    }
    SwitchTo(MakeApplyUpdateState(ctx(), mode), std::to_string(done_) + " files downloaded");
  }

  void Exit(model::State*) override {
    pending_ = 0;
    done_ = 0;
    // A take-over not reached stays in the pre-download folder; the file being checked was not
    // moved yet.
    takeovers_.clear();
    checking_ = {};
  }

  // Speed samples count only for the flow's own downloads.
  void OnSpeedSample(double bytes_per_second) override {
    Transfers().AddSpeedSample(bytes_per_second);
  }

 private:
  // A file of the batch: its name in the update folder, its URL path, md5 and size.
  struct Fetch {
    std::string name;
    std::string url;
    std::string md5;
    int64_t size = 0;
  };
  // The take-over of the first waiting file, across ticks.
  struct Check {
    bool begun = false;
    bool shared = false;
    bool complete = false;
    bool replace = false;
    version::FileMd5Steps hash;
    int64_t counted = 0;  // bytes read so far, counted as done
  };

  void StartDownloads() {
    auto& m = Model();
    Notify(model::event::StateBegan{});
    version::VersionMap& update = Var(UpdateVar());
    const version::VersionMap& patches = Var(PatchVar());
    result = 0;
    Mirrors().UseResourceUrls();
    Transfers().CancelAll(0);

    predownload_folder_ = base::JoinPath(m.PreDownloadFolder(), m.versions().latestGameVersion());
    bool take_over = mode && !m.versions().latestGameVersion().empty() &&
                     version::IsSafeRelativeName(m.versions().latestGameVersion()) &&
                     version::IsDirectoryPath(predownload_folder_);
    if (take_over &&
        version::HasPreDownloadMap(m.PreDownloadFolder(), m.versions().latestGameVersion())) {
      FlowContext* context = &ctx();
      ShowMessageBox("STRING_ERROR_NOTICE", "STRING_ERROR_DLC_CLOSE", "", "STRING_CONFIRM",
                     [context](bool) {
                       context->Notify(model::event::PreDownload{model::PreDownloadNotice::kNone});
                     });
    }
    Transfers().ResetSpeedStats();
    pending_ = 0;
    done_ = 0;
    bool use_patches = m.gate().usePatches() && !patches.empty();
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
      int64_t size = entry.size;
      auto patch = use_patches ? patches.find(name) : patches.end();
      if (patch != patches.end()) {
        fetch = name + PatchSuffix();
        url = PatchPath(fetch);
        md5 = patch->second.md5;
        size = patch->second.size;
      }
      if (mode == 0 && ctx().Memory().wrongLauncherFiles.count({fetch, md5})) {
        // The mirrors served other bytes for it earlier in this run; they would again.
        if (launcher_failure_.empty())
          launcher_failure_ = fetch + " did not match the launcher map earlier in this run";
        if (result >= 0) {
          known_wrong_only_ = true;
          Fail(-4, "Launcher update failed", launcher_failure_);
        }
        continue;
      }
      total += size;
      Fetch item{fetch, url, md5, size};
      // What the pre-download stored is taken over in the following ticks (TakeOverSome); the
      // rest is queued at once.
      if (take_over && version::IsMd5Text(md5) &&
          Exists(base::JoinPath(predownload_folder_, version::PreDownloadStoredName(md5)))) {
        takeovers_.push_back(std::move(item));
        continue;
      }
      Queue(item);
    }
    // The batch's bytes: those to download and those to take over, which count as done once
    // they are in place.
    Transfers().SetTotalBytes(total);
    Transfers().SetStartTime(ctx().Now());
    Notify(model::event::DownloadBytes{Transfers().TotalBytes(), Transfers().DoneBytes()});
    last_progress_ = ctx().Now();
    started_ = true;
  }

  void Queue(const Fetch& item) {
    ++pending_;
    // The launcher's files come from its own small set of mirrors: one whose file does not match
    // the launcher map is not asked for it again (a file of hundreds of megabytes, every start).
    if (mode == 0) launcher_fetches_[item.url] = item;
    Transfers().DownloadFile(
        item.url, base::JoinPath(Model().UpdateFolder(), item.name), item.md5, item.size,
        FileDoneDispatcher(), SpeedDispatcher(), Id(),
        mode == 0 ? download::WrongContent::kNextMirror : download::WrongContent::kRetry);
  }

  // A launcher file that could not be fetched; one whose bytes never matched the launcher map
  // (the engine has removed them) is remembered, so this run does not fetch it again.
  void OnLauncherFileFailed(int code, const std::string& url, const std::string& error) {
    auto it = launcher_fetches_.find(url);
    const std::string name = it != launcher_fetches_.end() ? it->second.name : url;
    std::string why;
    if (code == -4) {
      why = name + " does not match the launcher map (md5 " +
            (it != launcher_fetches_.end() ? it->second.md5 : std::string("unknown")) +
            "); the unverified download was removed";
      if (it != launcher_fetches_.end())
        ctx().Memory().wrongLauncherFiles.insert({it->second.name, it->second.md5});
    } else {
      why = name + " could not be downloaded (" + error + ")";
    }
    if (result >= 0 || known_wrong_only_) {
      launcher_failure_ = why;
      known_wrong_only_ = false;
    }
  }

  // One tick's share of the take-over, in name order: stored files are checked and moved until
  // about kTakeOverBytesPerTick bytes were read or copied, or kTakeOverFilesPerTick files were
  // handled, so the worker keeps ticking the engine and answering the window while a large
  // release is taken over. A file that cannot be taken over is queued for download instead.
  void TakeOverSome() {
    int64_t budget = kTakeOverBytesPerTick;
    int files = 0;
    while (!takeovers_.empty() && budget > 0 && files < kTakeOverFilesPerTick) {
      const TakeOutcome outcome = TakeFromPreDownload(takeovers_.front(), &budget);
      if (outcome == TakeOutcome::kChecking) break;
      ++files;
      if (outcome == TakeOutcome::kFetch) Queue(takeovers_.front());
      takeovers_.pop_front();
      checking_ = {};
    }
    const uint32_t now = ctx().Now();
    if (takeovers_.empty() || now - last_progress_ >= kTakeOverProgressMs) {
      last_progress_ = now;
      Notify(model::event::DownloadBytes{Transfers().TotalBytes(), Transfers().DoneBytes()});
    }
  }

  enum class TakeOutcome {
    kInPlace,   // in the update folder, complete and checked
    kFetch,     // to download (a partial one brought its resume record along)
    kChecking,  // its md5 check goes on in the next tick
  };

  // Takes a file the pre-download stored (under its md5) over into the update folder. A complete
  // one is checked against `md5` where it lies, over as many ticks as its size needs, and moved
  // only then: whatever interrupts the check leaves it in the pre-download folder, and a file
  // in the update folder has passed its check (the download engine checks it again there before
  // it counts). One that fails is removed and fetched again; a partial one brings its resume
  // record along and the download goes on from it. `budget`: bytes this tick may still read.
  TakeOutcome TakeFromPreDownload(const Fetch& item, int64_t* budget) {
    auto& m = Model();
    std::string stored = version::PreDownloadStoredName(item.md5);
    std::string source = base::JoinPath(predownload_folder_, stored);
    std::string target = base::JoinPath(m.UpdateFolder(), item.name);
    Check& check = checking_;
    if (!check.begun) {
      check.begun = true;
      check.shared = --uses_[stored] > 0;
      if (!Exists(source)) return TakeOutcome::kFetch;
      check.complete = !Exists(source + ".cfg");
      // Content another entry of the batch takes over too is copied, and only when complete.
      if (check.shared && !check.complete) return TakeOutcome::kFetch;
      if (!Exists(target)) {
        check.replace = false;
      } else if (Transfers().ResumeFileMatches(target, item.md5)) {
        if (!check.complete) return TakeOutcome::kFetch;
        check.replace = true;
      } else if (Exists(target + ".cfg")) {
        check.replace = true;  // a stale partial file
      } else {
        return TakeOutcome::kFetch;  // a file of its own: the download decides about it
      }
      if (!check.complete) {
        PrepareTarget(target, check.replace);
        if (Bring(source, target, check.shared))
          version::MoveFileReplacing(source + ".cfg", target + ".cfg");
        return TakeOutcome::kFetch;
      }
      if (!check.hash.Open(source)) return Failed(item, source, check);
    }
    while (!check.hash.finished()) {
      if (*budget <= 0) return TakeOutcome::kChecking;
      const int64_t read = check.hash.Step(*budget);
      if (read < 0) return Failed(item, source, check);
      *budget -= read;
      check.counted += read;
      Transfers().AddPresentBytes(read);
    }
    if (!version::SameMd5(check.hash.digest().md5, item.md5)) return Failed(item, source, check);
    PrepareTarget(target, check.replace);
    if (check.shared) *budget -= item.size;
    if (!Bring(source, target, check.shared)) {
      Transfers().AddPresentBytes(-check.counted);
      return TakeOutcome::kFetch;
    }
    return TakeOutcome::kInPlace;
  }

  TakeOutcome Failed(const Fetch& item, const std::string& source, const Check& check) {
    Transfers().AddPresentBytes(-check.counted);
    version::RemoveFileIfPresent(source);
    Model().TraceFlow("flow: pre-downloaded " + item.name + " failed its md5 check, fetched again");
    return TakeOutcome::kFetch;
  }

  // Clears the place in the update folder: `replace` drops what lies there (a partial file of
  // the same content, or a stale one) with its resume record.
  static void PrepareTarget(const std::string& target, bool replace) {
    if (replace) {
      version::RemoveFileIfPresent(target);
    } else {
      version::CreateParentFolders(target);
    }
    version::RemoveFileIfPresent(target + ".cfg");
  }

  static bool Bring(const std::string& source, const std::string& target, bool shared) {
    return shared ? version::CopyFileReplacing(source, target)
                  : version::MoveFileReplacing(source, target);
  }

  int32_t pending_ = 0;
  int32_t done_ = 0;
  bool started_ = false;
  // The launcher flow's queued files by URL, and why its update failed; `known_wrong_only_`
  // while the only failure is a file this run already found wrong (told once, when found).
  std::map<std::string, Fetch> launcher_fetches_;
  std::string launcher_failure_;
  bool known_wrong_only_ = false;
  std::string predownload_folder_;
  std::map<std::string, int> uses_;
  std::deque<Fetch> takeovers_;
  Check checking_;
  uint32_t last_progress_ = 0;
};

}  // namespace

std::unique_ptr<model::State> MakeDownloadFilesState(FlowContext& ctx, int mode) {
  return std::make_unique<DownloadFilesState>(ctx, mode);
}

}  // namespace flow
