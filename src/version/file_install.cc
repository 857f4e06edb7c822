#include "version/file_install.h"

#include <filesystem>

#include "version/file_utils.h"
#include "version/md5_text.h"
#include "version/patch_apply.h"

namespace version {
namespace {

InstallResult Result(InstallOutcome outcome, std::string reason = {}) {
  InstallResult result;
  result.outcome = outcome;
  result.reason = std::move(reason);
  return result;
}

bool HasMd5(const std::string& path, const std::string& md5) {
  FileDigest digest;
  return FileMd5(path, &digest) && SameMd5(digest.md5, md5);
}

// Copies the target to every alias that does not hold its content yet. The empty text, or the
// alias that could not be written.
std::string MakeCopies(const InstallJob& job) {
  for (const auto& copy : job.copies) {
    if (HasMd5(copy, job.wanted.md5)) continue;
    if (!CopyFileReplacing(job.target, copy)) return copy;
  }
  return {};
}

InstallResult InPlace(const InstallJob& job, bool was_in_place) {
  std::string failed_copy = MakeCopies(job);
  if (!failed_copy.empty()) return Result(InstallOutcome::kFailed, "cannot write " + failed_copy);
  if (!job.patch.empty()) RemoveFileIfPresent(job.patch);
  InstallResult result = Result(InstallOutcome::kInstalled);
  result.was_in_place = was_in_place;
  return result;
}

// 0 when the patch gave a file; else the applier's code (its detail when it has one).
int ApplyPatch(const InstallJob& job) {
  if (job.in_memory_patch) {
    constexpr int kInMemoryFailure = 10000;
    return ApplyPatchInMemory(job.old_file, job.staged, job.patch) == 0 ? 0 : kInMemoryFailure;
  }
  int detail = 0;
  int code = ApplyPatchStreaming(job.old_file, job.staged, job.patch, &detail);
  if (code == 0) return 0;
  return detail != 0 ? detail : code;
}

}  // namespace

InstallResult InstallFile(const InstallJob& job) {
  std::string why;
  if (!EntryCanBeChecked(job.wanted, &why)) return Result(InstallOutcome::kFailed, why);

  // A target that already has the wanted content is done. Only looked at when it matters: for
  // a patch (which must never run on the new file), or when the staged file is gone (a run
  // killed after putting it in place).
  std::error_code ec;
  bool look_at_target =
      !job.keep_staged && (!job.patch.empty() || !std::filesystem::exists(job.staged, ec));
  FileDigest target;
  bool target_read = look_at_target && FileMd5(job.target, &target);
  if (target_read && SameMd5(target.md5, job.wanted.md5)) {
    RemoveFileIfPresent(job.staged);
    return InPlace(job, true);
  }

  if (!job.patch.empty()) {
    if (job.installed_md5) {
      FileDigest old = target;
      bool old_read =
          job.old_file == job.target && look_at_target ? target_read : FileMd5(job.old_file, &old);
      if (!old_read || !SameMd5(old.md5, *job.installed_md5)) {
        RemoveFileIfPresent(job.patch);
        return Result(InstallOutcome::kFetchWhole,
                      old_read ? "old file is not the installed release's" : "no old file");
      }
    }
    int code = ApplyPatch(job);
    if (code != 0) {
      RemoveFileIfPresent(job.staged);
      RemoveFileIfPresent(job.patch);
      return Result(InstallOutcome::kFetchWhole, "patch failed (" + std::to_string(code) + ")");
    }
    if (!HasMd5(job.staged, job.wanted.md5)) {
      RemoveFileIfPresent(job.staged);
      RemoveFileIfPresent(job.patch);
      return Result(InstallOutcome::kFetchWhole, "patch output has the wrong md5");
    }
  } else if (!job.staged_verified && !HasMd5(job.staged, job.wanted.md5)) {
    bool present = std::filesystem::exists(job.staged, ec);
    // A damaged download must not survive into the next run.
    RemoveFileIfPresent(job.staged);
    return Result(InstallOutcome::kFailed, present ? "md5 mismatch" : "not downloaded");
  }

  if (job.keep_staged) {
    if (!job.patch.empty()) RemoveFileIfPresent(job.patch);
    return Result(InstallOutcome::kInstalled);
  }
  if (!CreateParentFolders(job.target) || !MoveFileReplacing(job.staged, job.target))
    return Result(InstallOutcome::kFailed, "cannot be put in place");
  return InPlace(job, false);
}

}  // namespace version
