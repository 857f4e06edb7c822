#include "app/self_update.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "base/file_io.h"
#include "base/json.h"
#include "model/launcher_model.h"
#include "platform/file.h"
#include "platform/platform.h"
#include "resources/font_update.h"
#include "resources/fonts.h"
#include "resources/open_package.h"
#include "version/file_utils.h"
#include "version/make_version.h"
#include "version/md5_text.h"
#include "version/version_map.h"

namespace app {
namespace {

constexpr char kFolderLock[] = "launcher.lock";

// The finisher speaks on the standard output it inherited from the launcher, after the
// launcher's own last line.
void Say(const std::string& line) {
  std::fputs(("self-update: " + line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

void StopPoint(const char* name) {
  auto wanted = platform::GetEnv(kStopPointVariable);
  if (wanted && *wanted == name) platform::SuspendSelf();
}

std::string RelativePath(const std::string& name) {
  return "./" + name;
}

// `path` (relative to the launcher folder, or absolute) as an absolute path without "." or ".."
// steps, so that the write confinement sees it below the launcher folder.
std::string InFolder(const std::string& folder, const std::string& path) {
  if (path.empty()) return path;
  return (std::filesystem::path(folder) / path).lexically_normal().string();
}

// The last name of `path`.
std::string FileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

void ReportWebEngineUpdate(const WebEngineUpdateResult& web) {
  if (!web.listRead) return;
  std::string line = std::to_string(web.moved.size()) + " web-engine files moved";
  if (!web.refused.empty()) line += "; refused (outside the folder): " + Joined(web.refused);
  if (!web.failed.empty()) line += "; failed: " + Joined(web.failed);
  if (web.listKept) line += "; the staged files that failed wait for the next exit";
  Say(line);
}

void ReportFontUpdate(const resources::FontUpdateResult& fonts, const std::string& font_folder) {
  if (!fonts.listRead) return;
  std::string line =
      std::to_string(fonts.installed.size()) + " fonts installed into " + font_folder;
  if (!fonts.refused.empty()) line += "; refused (outside the folder): " + Joined(fonts.refused);
  if (!fonts.failed.empty()) line += "; failed, kept for the next start: " + Joined(fonts.failed);
  Say(line);
}

}  // namespace

int StartSelfReplace(const std::string& run_after, bool replace_executable,
                     const std::vector<std::string>& run_flags) {
  // Mirrors carry no permission bits and a copy is made without them: the copy is marked
  // executable before it is started.
  version::CopyFileReplacing(kLauncherFile, kFinisherFile);
  platform::MakeExecutable(kFinisherFile);
  std::string source =
      replace_executable ? RelativePath("update/" + std::string(kLauncherFile)) : std::string();
  std::string target = replace_executable ? RelativePath(kLauncherFile) : std::string();
  std::vector<std::string> args = {RelativePath(kFinisherFile), "replace", source, target,
                                   run_after};
  args.insert(args.end(), run_flags.begin(), run_flags.end());
  return platform::StartProcess(args);
}

LauncherSwap PutStagedLauncherInPlace(const std::string& source, const std::string& target,
                                      const std::string& map_path, std::string* why) {
  std::error_code ec;
  if (source.empty() || target.empty() || !std::filesystem::is_regular_file(source, ec)) {
    *why = "no new launcher is staged";
    return LauncherSwap::kNothingStaged;
  }
  version::VersionMap map;
  std::string error;
  std::string wanted;
  if (version::LoadVersionMap(map_path, &map, &error)) {
    auto entry = map.find(kLauncherFile);
    if (entry != map.end()) wanted = entry->second.md5;
  }
  version::FileDigest digest;
  if (wanted.empty() || !version::FileMd5(source, &digest) ||
      !version::SameMd5(digest.md5, wanted)) {
    // A file the map does not vouch for is never started: it goes, and the version check of
    // the next start (which hashes the running launcher.exe) fetches the launcher again.
    *why = wanted.empty() ? "the launcher map names no launcher.exe"
                          : "the staged file does not carry the md5 of the launcher map";
    platform::RemoveFile(source);
    return LauncherSwap::kRefused;
  }
  StopPoint("launcher-checked");
  platform::MakeExecutable(source);
  int code = 0;
  if (platform::RenameFile(source, target, &code)) {
    *why = "launcher.exe replaced (md5 " + digest.md5 + ")";
    return LauncherSwap::kReplaced;
  }
  // Another volume: a checked copy beside the target is renamed over it instead, so the target
  // still changes in one step.
  if (!platform::IsLinkRefusal(code)) {
    std::string temp = base::TemporaryNameFor(target);
    if (version::CopyFileReplacing(source, temp) && platform::MakeExecutable(temp) &&
        version::FileMatchesMd5(temp, wanted) && platform::RenameFile(temp, target, &code)) {
      platform::RemoveFile(source);
      *why = "launcher.exe replaced (md5 " + digest.md5 + ")";
      return LauncherSwap::kReplaced;
    }
    platform::RemoveFile(temp);
  }
  *why = "launcher.exe could not be replaced (" + platform::FileErrorText(code) + ")";
  return LauncherSwap::kFailed;
}

WebEngineUpdateResult ApplyWebEngineUpdate(const std::string& update_folder,
                                           const std::string& launcher_folder) {
  WebEngineUpdateResult result;
  const std::string list_path = base::JoinPath(update_folder, kWebEngineUpdateList);
  Json::Value list;
  if (!base::ReadJsonFile(list_path, &list) || !list.isArray()) return result;
  result.listRead = true;
  Json::Value kept(Json::arrayValue);
  for (const Json::Value& entry : list) {
    if (!entry.isString() || !version::IsSafeRelativeName(entry.asString())) {
      result.refused.push_back(entry.isString() ? entry.asString() : base::ToCompactJson(entry));
      continue;
    }
    const std::string name = entry.asString();
    const std::string target = base::JoinPath(launcher_folder, name);
    const std::string staged = base::JoinPath(update_folder, name);
    // An entry without its staged file could never be moved and is dropped, before any folder
    // is made for it: a list entry is outside input, and one thousands of segments deep would
    // otherwise leave that many folders behind.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(staged, ec)) {
      result.failed.push_back(name);
      continue;
    }
    version::CreateParentFolders(target);
    if (version::MoveFileReplacing(staged, target)) {
      result.moved.push_back(name);
      continue;
    }
    // A failed move leaves the staged file (and the installed one) as they were. The launcher
    // map already calls the file current, so no later update stages it again: it stays listed
    // for the next hand-over.
    result.failed.push_back(name);
    if (std::filesystem::is_regular_file(staged, ec)) kept.append(entry);
  }
  if (kept.empty()) {
    version::RemoveFileIfPresent(list_path);
  } else {
    base::WriteJsonFile(list_path, kept);
    result.listKept = true;
  }
  return result;
}

int FinishSelfReplace(const std::string& source, const std::string& target,
                      const std::string& run_after, const std::vector<std::string>& run_flags) {
  const std::string launcher_folder = platform::CurrentDirectory();
  platform::SetWriteRoots([launcher_folder] { return std::vector<std::string>{launcher_folder}; });

  // The launcher that started us holds the folder's lock until its last instruction; so does a
  // finisher already at work, or a launcher started meanwhile.
  std::unique_ptr<platform::NamedLock> lock;
  platform::LockResult locked = platform::LockFile(kFolderLock, &lock);
  if (locked == platform::LockResult::kHeldElsewhere) {
    Say("waiting for the launcher to end");
    locked = platform::LockFileWaiting(kFolderLock, &lock, kFolderWaitMs);
  }
  if (locked != platform::LockResult::kTaken) {
    Say(locked == platform::LockResult::kHeldElsewhere
            ? "the launcher folder stayed busy; the staged files wait for the next exit"
            : "the launcher folder's lock cannot be had; the staged files wait for the next exit");
  } else {
    StopPoint("locked");
    std::string why;
    LauncherSwap swap = PutStagedLauncherInPlace(
        InFolder(launcher_folder, source), InFolder(launcher_folder, target),
        base::JoinPath(launcher_folder, version::kLauncherVersionMapFile), &why);
    if (swap != LauncherSwap::kNothingStaged) Say(why);
    StopPoint("launcher-replaced");

    const std::string update_folder = base::JoinPath(launcher_folder, "update");
    ReportWebEngineUpdate(ApplyWebEngineUpdate(update_folder, launcher_folder));
    StopPoint("web-files-moved");
    const std::string font_folder = platform::UserFontFolder();
    ReportFontUpdate(resources::ApplyFontUpdate(update_folder, launcher_folder, font_folder),
                     font_folder);
    StopPoint("fonts-installed");
    // The new launcher takes the lock itself.
    lock.reset();
  }

  if (!run_after.empty()) {
    Say("starting " + run_after);
    std::vector<std::string> args = {run_after};
    args.insert(args.end(), run_flags.begin(), run_flags.end());
    if (platform::StartProcess(args) < 0) Say(run_after + " could not be started");
  }
  // A running program's file can go at once here. Only the finisher's own copy is removed: run
  // from launcher.exe (by hand) the word "replace" must not delete the launcher, and a copy
  // that a newer hand-over has already replaced shows under another name.
  std::string self = platform::ExecutablePath();
  if (FileName(self) == kFinisherFile) platform::RemoveFile(self);
  return 0;
}

std::vector<std::string> RemoveStaleTemporaries(const std::string& launcher_folder) {
  // Where the launcher and its finisher replace files through a temporary beside them.
  struct Place {
    const char* folder;  // relative to the launcher folder
    std::vector<std::string> names;
  };
  std::vector<std::string> beside_launcher = {
      kLauncherFile, kFinisherFile, version::kLauncherVersionMapFile,
      "tmp_launcher_version_map.txt", resources::kPackageFileName};
  for (const auto& font : resources::kFontFiles) beside_launcher.emplace_back(font.fileName);
  const std::array<Place, 3> places = {{
      {"", beside_launcher},
      {"save", {"EnvConfig.json", model::kEnvConfigBackupName, "Log.json", "TransToGame"}},
      {"update",
       {"apply_list.txt", kWebEngineUpdateList, resources::kFontUpdateList,
        resources::kPackageCopyName}},
  }};
  const int self = platform::ProcessId();
  std::vector<std::string> removed;
  for (const Place& place : places) {
    const std::string folder = base::JoinPath(launcher_folder, place.folder);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      int writer = 0;
      const bool stale =
          std::any_of(place.names.begin(), place.names.end(), [&](const std::string& target) {
            return base::IsTemporaryNameFor(name, target, &writer) && writer != self;
          });
      std::error_code type_error;
      if (!stale || !it->is_regular_file(type_error)) continue;
      platform::RemoveFile(it->path().string());
      removed.push_back(place.folder[0] ? std::string(place.folder) + "/" + name : name);
    }
  }
  return removed;
}

void HandOverAtExit(model::LauncherModel& model, const RestartRequest& restart,
                    const std::vector<std::string>& run_flags) {
  const bool replace = model.launcherUpdate().replaceExecutable() || restart.replaceExecutable;
  // A list left by a finisher that was interrupted, or that could not move a file, is finished
  // by the next one: no later version check stages those files again, since the launcher map
  // already names them.
  std::error_code ec;
  const bool web_list_waiting =
      std::filesystem::exists(base::JoinPath(model.UpdateFolder(), kWebEngineUpdateList), ec);
  if (!replace && !model.launcherUpdate().webFilesPending() &&
      !model.launcherUpdate().fontFilesPending() && !web_list_waiting && !restart.requested)
    return;
  // The new font files replace the installed ones; the next start installs what is missing.
  if (model.launcherUpdate().fontFilesPending())
    resources::UninstallFonts(platform::UserFontFolder());
  StartSelfReplace(restart.requested ? kRestartPath : "", replace, run_flags);
}

}  // namespace app
