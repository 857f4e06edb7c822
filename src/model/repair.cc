// LauncherModel: repair of an installation and the disk-space checks before downloads and
// installs.
#include <filesystem>
#include <system_error>

#include "base/file_io.h"
#include "base/text.h"
#include "model/launcher_model.h"
#include "platform/platform.h"
#include "version/file_utils.h"

namespace model {

namespace {

namespace fs = std::filesystem;

// The size text of the threshold: 4.0 as "%5.2fG", " 4.00G".
std::string ThresholdText() {
  return base::StringPrintf("%5.2fG", static_cast<double>(kMinFreeDiskSpace >> 30));
}

// The nearest existing folder at or above `path`, so that a folder not yet created (a fresh
// game folder) is measured on the volume it will live on.
std::string ExistingAncestor(std::string path) {
  std::error_code ec;
  while (!path.empty() && !fs::exists(path, ec)) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
  return path;
}

}  // namespace

void LauncherModel::Repair() {
  const std::string game_folder = GameFolder();
  for (const auto& [name, real_name] : config_.fileNameAliases()) {
    version::RemoveFileIfPresent(base::JoinPath(game_folder, real_name));
  }
  version::RemoveFileIfPresent(base::JoinPath(game_folder, "version_map.txt"));
  if (auto profile = platform::UserProfileFolder()) {
    const std::string cache = base::JoinPath(*profile, ".vexpc");
    if (version::IsDirectoryPath(cache)) version::DeleteDirectoryTree(cache);
  }
  RestartUpdateFlowAndPlay(false, true);
}

std::string LauncherModel::AbsolutePath(const std::string& path) const {
  if (platform::IsAbsolutePath(path)) return path;
  return base::JoinPath(absoluteLauncherFolder_, path);
}

std::optional<uint64_t> LauncherModel::GameFolderFreeSpace() const {
  if (!freeSpaceQuery_) return std::nullopt;
  return freeSpaceQuery_(ExistingAncestor(AbsolutePath(GameFolder())));
}

bool LauncherModel::CheckDiskSpace(const std::string& path, MessageBoxRequest request) {
  std::optional<uint64_t> free =
      freeSpaceQuery_ ? freeSpaceQuery_(ExistingAncestor(AbsolutePath(path))) : std::nullopt;
  if (!free) {
    ShowMessageBox("STRING_ERROR_NOTICE", "STRING_ERROR_INVALID_DISKSPACE", "", "STRING_CONFIRM",
                   nullptr);
    return true;
  }
  if (*free < kMinFreeDiskSpace) {
    request.title_key = "STRING_ERROR_NOTICE";
    ShowMessageBox(std::move(request));
    return false;
  }
  return true;
}

bool LauncherModel::CheckDiskSpaceForDownload(std::function<void(bool)> on_result) {
  // The folders stand for the drives of the game folder and of the launcher executable.
  auto request_for = [&](const std::string& folder) {
    MessageBoxRequest request;
    request.content_key = "STRING_ERROR_NEED_DISKSPACE_R";
    request.content_replacements = {{"{p2}", ThresholdText()}, {"{p1}", AbsolutePath(folder)}};
    request.cancel_key = "STRING_CANCEL";
    request.confirm_key = "STRING_DOWNLOAD_CONTINUE";
    request.on_result = on_result;
    return request;
  };
  const std::string game_folder = GameFolder();
  return CheckDiskSpace(game_folder, request_for(game_folder)) &&
         CheckDiskSpace(absoluteLauncherFolder_, request_for(absoluteLauncherFolder_));
}

bool LauncherModel::CheckDiskSpaceForInstall(std::function<void(bool)> on_result) {
  MessageBoxRequest request;
  request.content_key = "STRING_ERROR_NEED_DISKSPACE";
  request.content_replacements = {{"%ls", ThresholdText()}};
  request.confirm_key = "STRING_CONFIRM";
  request.on_result = std::move(on_result);
  return CheckDiskSpace(GameFolder(), request) && CheckDiskSpace(absoluteLauncherFolder_, request);
}

}  // namespace model
