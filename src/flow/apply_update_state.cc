// ApplyUpdateState: brings downloaded files into place. The game flow works in slices of about a
// second with a persistent apply list, so an interrupted apply resumes; the launcher flow applies
// in one go and leaves its own executable, the web-engine files and the fonts staged for the
// self-update at exit.
#include <deque>

#include "base/file_io.h"
#include "base/framework_thread.h"
#include "base/json.h"
#include "base/tick.h"
#include "flow/flow_state.h"
#include "version/apply_list.h"
#include "version/file_utils.h"
#include "version/patch_apply.h"

namespace flow {
namespace {

constexpr uint32_t kSliceMs = 999;
constexpr int kInMemoryFailure = 10000;

// Applies one patch; 0 on success, else the code the failed list shows.
int ApplyPatchFile(int32_t patch_option, const std::string& old_file, const std::string& new_file,
                   const std::string& patch_file) {
  if (patch_option == 1)
    return version::ApplyPatchInMemory(old_file, new_file, patch_file) == 0 ? 0 : kInMemoryFailure;
  int detail = 0;
  int code = version::ApplyPatchStreaming(old_file, new_file, patch_file, &detail);
  if (code == 0) return 0;
  return detail != 0 ? detail : code;
}

class ApplyUpdateState : public FlowState {
 public:
  ApplyUpdateState(FlowContext& ctx, int mode) : FlowState(ctx, mode) {}
  int Id() const override { return kApplyUpdateState; }

  void Enter(model::State*) override {
    auto& m = Model();
    Notify(model::kMsgStateBegan);
    result = 0;
    version::SetPatchCancel(false);
    use_patches_ = m.patchOption > 0 && !Var(PatchVar()).empty();
    if (mode == 0) {
      ApplyLauncher();
      return;
    }
    apply_list_path_ = base::JoinPath(m.UpdateFolder(), "apply_list.txt");
    if (version::LoadApplyList(apply_list_path_, &applied_) &&
        applied_.version != m.latestGameVersion)
      applied_.files.clear();
    applied_.version = m.latestGameVersion;
    for (const auto& [name, entry] : Var(UpdateVar()))
      if (name != "launcher.exe") queue_.push_back(name);
    total_ = queue_.size();
    failed_.clear();
    Notify(model::kMsgProgress, 0, 0);
  }

  void Tick() override {
    if (mode) {
      if (result == 0) {
        ApplySlice();
        return;
      }
      if (result < 0)
        SwitchOnFailure();
      else
        SwitchTo(MakeEnterGameState(ctx()), std::to_string(total_) + " files applied");
      return;
    }
    if (result == 0) return;
    SwitchToIdle(result > 0 ? "launcher files applied" : "launcher apply failed: " + errorDetail);
  }

  void Exit(model::State*) override {
    queue_.clear();
    total_ = 0;
  }

 private:
  void ApplySlice() {
    auto& m = Model();
    const std::string& game = m.GameFolder();
    const version::VersionMap& patches = Var(PatchVar());
    uint32_t start = base::TickCount();
    while (!queue_.empty() && base::TicksSince(start) <= kSliceMs) {
      std::string name = queue_.front();
      queue_.pop_front();
      if (!version::IsSafeRelativeName(name)) {
        failed_.push_back(name);
        continue;
      }
      std::string new_file = base::JoinPath(m.UpdateFolder(), name);
      std::string target = base::JoinPath(game, name);
      version::CreateParentFolders(target);
      if (use_patches_ && patches.count(name)) {
        std::string old_file = target;
        auto alias = m.fileNameAliases.find(name);
        if (alias != m.fileNameAliases.end()) old_file = base::JoinPath(game, alias->second);
        int code = ApplyPatchFile(m.patchOption, old_file, new_file, new_file + PatchSuffix());
        if (code != 0) {
          failed_.push_back(name + "(" + std::to_string(code) + ")");
          continue;
        }
      }
      if (!version::MoveFileReplacing(new_file, target)) {
        failed_.push_back(name);
        continue;
      }
      bool alias_failed = false;
      for (const auto& [underscored, spaced] : m.fileNameAliases) {
        if (underscored == name &&
            !version::CopyFileReplacing(target, base::JoinPath(game, spaced))) {
          failed_.push_back(name);
          alias_failed = true;
        }
      }
      if (alias_failed) continue;
      applied_.files.push_back(name);
      size_t remaining = queue_.size();
      Notify(model::kMsgProgress, 0,
             100 - static_cast<int64_t>(remaining * 100 / std::max<size_t>(total_, 1)));
    }
    version::SaveApplyList(apply_list_path_, applied_);
    if (use_patches_) {
      for (const auto& name : applied_.files)
        if (version::IsSafeRelativeName(name))
          version::RemoveFileIfPresent(base::JoinPath(m.UpdateFolder(), name) + PatchSuffix());
    }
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
    if (version::CopyFileReplacing(TempMapPath(), MapPath())) {
      version::RemoveFileIfPresent(apply_list_path_);
      version::RemoveFileIfPresent(TempMapPath());
      m.LoadGameVersion();
    }
    if (!m.installLog.firstInstall)
      Engine().ReportDownloadStats("23", "apply_update_game_success", false);
    result = 1;
  }

  void ApplyLauncher() {
    auto& m = Model();
    m.replaceLauncherPending = false;
    m.webFilesPending = false;
    m.fontFilesPending = false;
    std::string cef_list = base::JoinPath(m.UpdateFolder(), "cef_update.txt");
    std::string font_list = base::JoinPath(m.UpdateFolder(), "font_update.txt");
    version::RemoveFileIfPresent(cef_list);
    version::RemoveFileIfPresent(font_list);
    Json::Value web_files(Json::arrayValue);
    Json::Value fonts(Json::arrayValue);
    std::vector<std::string> used_patches;
    std::string errors;
    const version::VersionMap& patches = Var(PatchVar());
    for (const auto& [name, entry] : Var(UpdateVar())) {
      if (!version::IsSafeRelativeName(name)) {
        errors += " " + name;
        continue;
      }
      std::string new_file = base::JoinPath(m.UpdateFolder(), name);
      std::string target = base::JoinPath(m.LauncherFolder(), name);
      version::CreateParentFolders(target);
      if (use_patches_ && patches.count(name)) {
        std::string patch_file = new_file + PatchSuffix();
        int code = ApplyPatchFile(m.patchOption, target, new_file, patch_file);
        if (code != 0) {
          errors += " " + name + "(" + std::to_string(code) + ")";
          continue;
        }
        used_patches.push_back(patch_file);
      }
      size_t ttf = name.find(".ttf");
      if (name == "launcher.exe") {
        m.replaceLauncherPending = true;
        m.launcherPromptPending = true;
      } else if (name.rfind("cef", 0) == 0) {
        web_files.append(name);
        m.webFilesPending = true;
      } else if (ttf != std::string::npos && ttf + 4 == name.size()) {
        fonts.append(name);
        m.fontFilesPending = true;
      } else if (version::CopyFileReplacing(new_file, target)) {
        version::RemoveFileIfPresent(new_file);
        if (name == "resources.zip") m.resourcePackageChanged = 1;
      } else {
        errors += " " + name;
      }
    }
    if (!errors.empty()) {
      Fail(0, "Apply Failed", errors);
      return;
    }
    if (version::CopyFileReplacing(TempMapPath(), MapPath())) {
      version::RemoveFileIfPresent(TempMapPath());
      m.LoadLauncherVersion();
    }
    if (!web_files.empty()) base::WriteJsonFile(cef_list, web_files);
    if (!fonts.empty()) base::WriteJsonFile(font_list, fonts);
    for (const auto& patch : used_patches) version::RemoveFileIfPresent(patch);
    result = 1;
  }

  bool use_patches_ = false;
  std::string apply_list_path_;
  version::ApplyList applied_;
  std::deque<std::string> queue_;
  size_t total_ = 0;
  std::vector<std::string> failed_;
};

}  // namespace

std::unique_ptr<model::State> MakeApplyUpdateState(FlowContext& ctx, int mode) {
  return std::make_unique<ApplyUpdateState>(ctx, mode);
}

}  // namespace flow
