// ApplyUpdateState: brings downloaded files into place, each verified before it replaces the old
// one (version/file_install.h). The game flow works in slices of about a second with a
// persistent apply list, so an interrupted apply resumes, and sends the files a patch could not
// give back to the download as whole files; the installed map is promoted only when every file
// is in place. The launcher flow applies in one go and leaves its own executable, the
// web-engine files and the fonts staged for the self-update at exit.
#include <deque>
#include <filesystem>

#include "base/file_io.h"
#include "base/framework_thread.h"
#include "base/json.h"
#include "flow/flow_state.h"
#include "version/apply_list.h"
#include "version/file_install.h"
#include "version/file_utils.h"
#include "version/patch_apply.h"
#include "version/version_map.h"

namespace flow {
namespace {

constexpr uint32_t kSliceMs = 999;

class ApplyUpdateState : public FlowState {
 public:
  ApplyUpdateState(FlowContext& ctx, int mode) : FlowState(ctx, mode) {}
  int Id() const override { return kApplyUpdateState; }

  void Enter(model::State*) override {
    auto& m = Model();
    Notify(model::event::StateBegan{});
    result = 0;
    version::SetPatchCancel(false);
    use_patches_ = m.gate().usePatches() && !Var(PatchVar()).empty();
    // What the installed map says the old files are: a patch is applied only to those.
    std::string ignored;
    if (!version::LoadVersionMap(MapPath(), &installed_, &ignored)) installed_.clear();
    if (mode == 0) {
      ApplyLauncher();
      return;
    }
    apply_list_path_ = base::JoinPath(m.UpdateFolder(), "apply_list.txt");
    if (version::LoadApplyList(apply_list_path_, &applied_) &&
        applied_.version != m.versions().latestGameVersion())
      applied_.files.clear();
    applied_.version = m.versions().latestGameVersion();
    for (const auto& [name, entry] : Var(UpdateVar()))
      if (name != "launcher.exe") queue_.push_back(name);
    total_ = queue_.size();
    failed_.clear();
    fetch_whole_.clear();
    Notify(model::event::StageProgress{0});
  }

  void Tick() override {
    if (mode) {
      if (result == 0) {
        ApplySlice();
        return;
      }
      if (result < 0)
        SwitchOnFailure();
      else if (!fetch_whole_.empty())
        FetchWholeAndApplyAgain();
      else
        SwitchTo(MakeEnterGameState(ctx()), std::to_string(total_) + " files applied");
      return;
    }
    if (result == 0) return;
    if (result > 0 && !fetch_whole_.empty()) {
      FetchWholeAndApplyAgain();
      return;
    }
    if (result < 0)
      ReportLauncherUpdateFailure("the new launcher files could not be applied:" + errorDetail,
                                  true);
    SwitchToIdle(result > 0 ? "launcher files applied" : "launcher apply failed: " + errorDetail);
  }

  void Exit(model::State*) override {
    queue_.clear();
    total_ = 0;
  }

 private:
  // The install job of one name of the update set; false for a name that would leave the folder.
  bool MakeJob(const std::string& name, const std::string& folder, version::InstallJob* job) {
    auto& m = Model();
    if (!version::IsSafeRelativeName(name)) return false;
    const version::VersionMap& update = Var(UpdateVar());
    const version::VersionMap& patches = Var(PatchVar());
    auto wanted = update.find(name);
    if (wanted == update.end()) return false;
    job->name = name;
    job->wanted = wanted->second;
    job->target = base::JoinPath(folder, name);
    job->old_file = job->target;
    job->staged = base::JoinPath(m.UpdateFolder(), name);
    job->patch.clear();
    job->installed_md5.reset();
    job->copies.clear();
    job->in_memory_patch = m.gate().patchOption() == 1;
    job->keep_staged = false;
    job->staged_verified = false;
    if (use_patches_ && patches.count(name)) {
      job->patch = job->staged + PatchSuffix();
      auto installed = installed_.find(name);
      if (installed != installed_.end()) job->installed_md5 = installed->second.md5;
    } else {
      job->staged_verified = Transfers().VerifiedInThisRun(job->staged, job->wanted.md5);
    }
    if (mode) {
      auto alias = m.config().fileNameAliases().find(name);
      if (alias != m.config().fileNameAliases().end())
        job->old_file = base::JoinPath(folder, alias->second);
      for (const auto& [underscored, spaced] : m.config().fileNameAliases())
        if (underscored == name) job->copies.push_back(base::JoinPath(folder, spaced));
    }
    return true;
  }

  // Installs one file; false when it failed (listed in `failures`) or must come whole.
  bool Install(const version::InstallJob& job, std::vector<std::string>* failures) {
    version::InstallResult done = version::InstallFile(job);
    switch (done.outcome) {
      case version::InstallOutcome::kInstalled:
        Model().TraceFlow("apply: " + job.name +
                          (done.was_in_place ? " already in place" : " installed"));
        return true;
      case version::InstallOutcome::kFetchWhole:
        Model().TraceFlow("apply: " + job.name + " to be fetched whole: " + done.reason);
        fetch_whole_.push_back(job.name);
        return false;
      case version::InstallOutcome::kFailed:
        break;
    }
    Model().TraceFlow("apply: " + job.name + " failed: " + done.reason);
    failures->push_back(job.name + "(" + done.reason + ")");
    return false;
  }

  void ApplySlice() {
    auto& m = Model();
    const std::string& game = m.GameFolder();
    uint32_t start = ctx().Now();
    version::InstallJob job;
    // Tested before each file, so every slice applies at least one.
    while (!queue_.empty() && ctx().Now() - start <= kSliceMs) {
      std::string name = queue_.front();
      queue_.pop_front();
      if (!MakeJob(name, game, &job)) {
        failed_.push_back(name);
        continue;
      }
      if (!Install(job, &failed_)) continue;
      applied_.files.push_back(name);
      size_t remaining = queue_.size();
      Notify(model::event::StageProgress{
          100 - static_cast<int>(remaining * 100 / std::max<size_t>(total_, 1))});
    }
    version::SaveApplyList(apply_list_path_, applied_);
    if (!queue_.empty()) return;
    FinishGameApply();
  }

  void FinishGameApply() {
    auto& m = Model();
    if (!failed_.empty()) {
      std::string detail = " ";
      for (const auto& item : failed_) detail += item + " ";
      Fail(0, "Apply Failed", detail);
      return;
    }
    if (!fetch_whole_.empty()) {
      result = 1;
      return;
    }
    // Every file of the update set is in place and verified: the new map describes the folder.
    if (!version::PromoteVersionMap(TempMapPath(), MapPath())) {
      Fail(0, "Apply Failed", " version_map.txt cannot be written ");
      return;
    }
    version::RemoveFileIfPresent(apply_list_path_);
    m.LoadGameVersion();
    if (!m.config().installLog().firstInstall)
      ctx().ReportDownloadStats("23", "apply_update_game_success", false);
    result = 1;
  }

  // The files a patch could not give go back to the download as whole files and are applied
  // again. They have no patch any more, so this happens at most once per file: a whole file
  // that fails its check is a failure of its own. The game flow fetches and applies only those
  // files (the apply list keeps the others); the launcher flow, which stages its own files and
  // writes their lists in one go, runs its whole set again, and the files already in place are
  // found done.
  void FetchWholeAndApplyAgain() {
    version::VersionMap& update = Var(UpdateVar());
    version::VersionMap& patches = Var(PatchVar());
    version::VersionMap again;
    for (const auto& name : fetch_whole_) {
      patches.erase(name);
      auto entry = update.find(name);
      if (entry != update.end()) again.insert(*entry);
    }
    if (mode) update = std::move(again);
    SwitchTo(
        MakeDownloadFilesState(ctx(), mode),
        std::to_string(fetch_whole_.size()) + " files a patch could not give, to be fetched whole");
  }

  // The entries of a list from an earlier update whose staged files still wait in the update
  // folder (a self-update that was interrupted, or could not install them yet). Their files
  // are current by the launcher map already, so no later check stages them again: dropping the
  // list would leave them unapplied for good.
  Json::Value StillStaged(const std::string& list_path) {
    Json::Value kept(Json::arrayValue);
    Json::Value list;
    if (!base::ReadJsonFile(list_path, &list) || !list.isArray()) return kept;
    std::error_code ec;
    for (const Json::Value& entry : list) {
      if (!entry.isString() || !version::IsSafeRelativeName(entry.asString())) continue;
      if (std::filesystem::is_regular_file(base::JoinPath(Model().UpdateFolder(), entry.asString()),
                                           ec))
        kept.append(entry);
    }
    return kept;
  }

  static void AddOnce(Json::Value* list, const std::string& name) {
    for (const Json::Value& entry : *list)
      if (entry.asString() == name) return;
    list->append(name);
  }

  void ApplyLauncher() {
    auto& m = Model();
    m.launcherUpdate().SetReplaceExecutable(false);
    m.launcherUpdate().SetWebFilesPending(false);
    m.launcherUpdate().SetFontFilesPending(false);
    std::string cef_list = base::JoinPath(m.UpdateFolder(), "cef_update.txt");
    std::string font_list = base::JoinPath(m.UpdateFolder(), "font_update.txt");
    const Json::Value waiting_web_files = StillStaged(cef_list);
    const Json::Value waiting_fonts = StillStaged(font_list);
    Json::Value web_files = waiting_web_files;
    Json::Value fonts = waiting_fonts;
    version::RemoveFileIfPresent(cef_list);
    version::RemoveFileIfPresent(font_list);
    std::vector<std::string> errors;
    version::InstallJob job;
    for (const auto& [name, entry] : Var(UpdateVar())) {
      if (!MakeJob(name, m.LauncherFolder(), &job)) {
        errors.push_back(name);
        continue;
      }
      size_t ttf = name.find(".ttf");
      bool font = ttf != std::string::npos && ttf + 4 == name.size();
      bool web = name.rfind("cef", 0) == 0;
      // The launcher's own executable, the web-engine files and the fonts are in use while the
      // launcher runs: they stay staged for the self-update at exit.
      job.keep_staged = name == "launcher.exe" || web || font;
      if (!Install(job, &errors)) continue;
      if (name == "launcher.exe") {
        m.launcherUpdate().SetReplaceExecutable(true);
        m.launcherUpdate().SetPromptPending(true);
      } else if (web) {
        AddOnce(&web_files, name);
      } else if (font) {
        AddOnce(&fonts, name);
      } else if (name == "resources.zip") {
        m.flags().SetResourcePackageChanged(1);
      }
    }
    // A failed apply leaves the waiting lists as they were (the next check repeats the update);
    // otherwise they hold this update's files beside the earlier ones.
    if (!errors.empty()) {
      web_files = waiting_web_files;
      fonts = waiting_fonts;
    }
    m.launcherUpdate().SetWebFilesPending(!web_files.empty());
    m.launcherUpdate().SetFontFilesPending(!fonts.empty());
    if (!web_files.empty()) base::WriteJsonFile(cef_list, web_files);
    if (!fonts.empty()) base::WriteJsonFile(font_list, fonts);
    if (!errors.empty()) {
      std::string detail;
      for (const auto& item : errors) detail += " " + item;
      Fail(0, "Apply Failed", detail);
      return;
    }
    if (!fetch_whole_.empty()) {
      result = 1;  // the next tick fetches those files whole and applies the set again
      return;
    }
    if (version::PromoteVersionMap(TempMapPath(), MapPath())) m.LoadLauncherVersion();
    result = 1;
  }

  bool use_patches_ = false;
  version::VersionMap installed_;
  std::string apply_list_path_;
  version::ApplyList applied_;
  std::deque<std::string> queue_;
  size_t total_ = 0;
  std::vector<std::string> failed_;
  // Files a patch could not give; fetched whole after this round.
  std::vector<std::string> fetch_whole_;
};

}  // namespace

std::unique_ptr<model::State> MakeApplyUpdateState(FlowContext& ctx, int mode) {
  return std::make_unique<ApplyUpdateState>(ctx, mode);
}

}  // namespace flow
