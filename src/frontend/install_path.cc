/*
 * Builds the game's install folder from the player's choice and checks it before an install.
 * ComposeInstallFolder makes the choice absolute against a base folder and appends the game
 * folder's name. CheckInstallFolder runs its tests in a fixed order (nameable, inside the launcher
 * folder, existing folder, free space known, writable, enough space) and stops at the first
 * problem. InstallPathMessage turns a problem into a notice box.
 */
#include "frontend/install_path.h"

#include <filesystem>
#include <system_error>

#include "model/launcher_model.h"
#include "platform/platform.h"

namespace frontend {
namespace {

namespace fs = std::filesystem;

// `inner` is `outer` or lies inside it (both normalised, links resolved where they exist).
bool IsWithin(const fs::path& inner, const fs::path& outer) {
  // A component-wise prefix test: every piece of outer must match inner at the same position. For
  // example, /a/b/c lies within /a/b but not within /a/x.
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

fs::path Resolved(const std::string& path) {
  std::error_code error;
  // weakly_canonical resolves the part of the path that exists; on error, lexical normalisation
  // alone is used, so the comparison still runs.
  fs::path resolved = fs::weakly_canonical(fs::path(path), error);
  if (error) resolved = fs::path(path).lexically_normal();
  return resolved;
}

}  // namespace

std::string ComposeInstallFolder(const std::string& chosen, const std::string& base) {
  std::string folder = chosen;
  // A relative choice is taken as relative to `base`.
  if (!platform::IsAbsolutePath(folder)) folder = (fs::path(base) / folder).string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder != "/") folder += '/';
  return folder + model::kGameFolderName;
}

InstallPathCheck CheckInstallFolder(const std::string& folder, const std::string& launcher_folder,
                                    const std::string& default_game_folder) {
  InstallPathCheck check;
  if (!platform::PathIsNameable(folder)) {
    check.problem = InstallPathProblem::kNotNameable;
    return check;
  }
  fs::path resolved = Resolved(folder);
  // A folder inside the launcher folder is refused unless it also lies inside the default game
  // folder.
  if (IsWithin(resolved, Resolved(launcher_folder)) &&
      !IsWithin(resolved, Resolved(default_game_folder))) {
    check.problem = InstallPathProblem::kInsideLauncherFolder;
    return check;
  }
  // The nearest existing folder on the way; any existing piece must be a folder.
  std::error_code error;
  fs::path existing = fs::path(folder).lexically_normal();
  // Climbs toward the root until a piece exists or no parent is left; exists() with an error_code
  // returns false on error, so an unreadable piece is treated as missing.
  while (!fs::exists(existing, error)) {
    if (!existing.has_parent_path() || existing.parent_path() == existing) break;
    existing = existing.parent_path();
  }
  // Also fails when the nearest existing piece is a file, or when nothing on the way exists at
  // all.
  if (!fs::is_directory(existing, error)) {
    check.problem = InstallPathProblem::kNotAFolder;
    return check;
  }
  // Free space is measured on the nearest existing folder, because the target itself may not exist
  // yet.
  auto free = platform::FreeDiskSpace(existing.string());
  if (!free) {
    check.problem = InstallPathProblem::kFreeSpaceUnknown;
    return check;
  }
  // freeBytes is filled in even when the folder later turns out not writable or too small.
  check.freeBytes = *free;
  if (!platform::FolderIsWritable(existing.string())) {
    check.problem = InstallPathProblem::kNotWritable;
  } else if (*free < kInstallNeedBytes) {
    check.problem = InstallPathProblem::kNoSpace;
  }
  return check;
}

model::MessageBoxRequest InstallPathMessage(InstallPathProblem problem) {
  model::MessageBoxRequest box;
  box.purpose = model::BoxPurpose::kNotice;
  box.title_key = "STRING_ERROR_NOTICE";
  box.confirm_key = "STRING_CONFIRM";
  switch (problem) {
    // kNone gives a box with a title and button but no content key.
    case InstallPathProblem::kNone:
      break;
    case InstallPathProblem::kFreeSpaceUnknown:
      box.content_key = "STRING_ERROR_INVALID_DISKSPACE";
      break;
    case InstallPathProblem::kInsideLauncherFolder:
      box.content_key = "STRING_ERROR_PATH_IN_LAUNCHER";
      break;
    case InstallPathProblem::kNotAFolder:
      box.content_key = "STRING_ERROR_PATH_NOT_FOLDER";
      break;
    case InstallPathProblem::kNotNameable:
      box.content_key = "STRING_ERROR_PATH_INVALID";
      break;
    case InstallPathProblem::kNotWritable:
      box.content_key = "STRING_ERROR_PATH_READ_ONLY";
      break;
    case InstallPathProblem::kNoSpace:
      box.content_key = "STRING_ERROR_NEED_DISKSPACE";
      // The replacement text is fixed here and is not taken from freeBytes or kInstallNeedBytes.
      box.content_replacements = {{"%ls", " 4.00G"}};
      break;
  }
  return box;
}

}  // namespace frontend
