/*
 * Builds the boxes and the pre-download offer that front ends show on their own account. The boxes
 * are plain requests filled with language keys and buttons. The offer takes the model's
 * pre-download size and asks FreeSpaceAt about the pre-download folder, which climbs to the
 * nearest existing folder before asking the platform.
 */
#include "frontend/questions.h"

#include <filesystem>
#include <system_error>

#include "frontend/units.h"
#include "model/launcher_model.h"
#include "platform/platform.h"

namespace frontend {

model::MessageBoxRequest CloseWhileBusyQuestion() {
  model::MessageBoxRequest box;
  box.purpose = model::BoxPurpose::kQuestion;
  box.title_key = "STRING_NOTICE";
  box.content_key = "STRING_CLOSE_CONFIRM_FOR_DOWNLOAD";
  box.confirm_key = "STRING_CONFIRM";
  box.cancel_key = "STRING_CANCEL";
  box.exchange_looks = true;
  return box;
}

model::MessageBoxRequest PreDownloadOccupiedNotice() {
  // The worker refuses with the same notice (LauncherModel::StartPreDownload).
  return model::PreDownloadOccupiedNotice();
}

model::MessageBoxRequest GameRunningNotice() {
  model::MessageBoxRequest box;
  box.purpose = model::BoxPurpose::kNotice;
  box.title_key = "STRING_ERROR_NOTICE";
  box.content_key = "STRING_ERROR_EXCEED_MAX_GAME_INSTANCE";
  box.confirm_key = "STRING_CONFIRM";
  return box;
}

std::string PreDownloadOffer::SizeText() const {
  return FormatByteCount(sizeBytes);
}

std::string PreDownloadOffer::SpaceText() const {
  // Unknown free space gives empty text, not a zero size.
  return freeBytes ? FormatByteCount(*freeBytes) : std::string();
}

PreDownloadOffer ReadPreDownloadOffer(const model::LauncherModel& model) {
  PreDownloadOffer offer;
  offer.sizeBytes = model.preDownload().totalSize();
  offer.freeBytes = FreeSpaceAt(model.PreDownloadFolder());
  return offer;
}

std::optional<uint64_t> FreeSpaceAt(const std::string& folder) {
  // An empty folder gives unset, not the volume of the working directory.
  if (folder.empty()) return std::nullopt;
  namespace fs = std::filesystem;
  std::error_code error;
  // Normalizing removes "." and ".." pieces first, so the climb goes through real parents;
  // "/a/b/../c" becomes "/a/c".
  fs::path existing = fs::path(folder).lexically_normal();
  // The error_code overload never throws; an error counts as absent and the climb goes on. With
  // only "/data" existing, "/data/games/new" asks about "/data".
  while (!fs::exists(existing, error)) {
    // Stops at the root, or at a relative path with no parent left, and returns unset.
    if (!existing.has_parent_path() || existing.parent_path() == existing) return std::nullopt;
    existing = existing.parent_path();
  }
  return platform::FreeDiskSpace(existing.string());
}

}  // namespace frontend
