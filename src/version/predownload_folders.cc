/*
 * Inspects and tidies the pre-download root, where each folder is named by a release version text.
 * It decides whether a version's folder holds a map for that version, deletes folders whose
 * release is not newer than the installed game, and reports whether an unfinished temporary map is
 * present. Release order comes from VersionKey. Each folder name is either checked with
 * IsSafeRelativeName or proven to be a version text before it is joined to the root.
 */
#include "version/predownload_folders.h"

#include <algorithm>
#include <fstream>

#include "base/file_io.h"
#include "version/file_utils.h"
#include "version/version_text.h"

namespace version {

int CheckPreDownloadFolder(const std::string& predownload_root,
                           const std::string& predownload_version,
                           const std::vector<std::string>& folder_names, VersionMap* folder_map) {
  if (predownload_version.empty()) return -1;
  // The version must be one of the folders found on disk; a missing folder counts as not complete
  // rather than as an error.
  if (std::find(folder_names.begin(), folder_names.end(), predownload_version) ==
      folder_names.end()) {
    return 1;
  }
  // The map is emptied only after the early returns above, so on those paths the caller's map
  // keeps its content.
  folder_map->clear();
  if (!IsSafeRelativeName(predownload_version)) return 1;
  std::string path =
      base::JoinPath(base::JoinPath(predownload_root, predownload_version), kPreDownloadMapFile);
  if (!LoadVersionMap(path, folder_map, nullptr)) return 1;
  // Complete only when the folder's map names this same version in its flat "version"
  // pseudo-entry; a list-layout map yields "" here and so reads as not complete.
  return MapVersion(*folder_map) == predownload_version ? 0 : 1;
}

int PrunePreDownloadFolders(const std::string& predownload_root,
                            const std::string& local_game_version,
                            std::vector<std::string>* folder_names) {
  if (folder_names->empty()) return 0;
  if (local_game_version.empty()) return -1;
  auto local_key = VersionKey(local_game_version);
  if (!local_key) return -2;
  std::vector<std::string> kept;
  for (const std::string& name : *folder_names) {
    auto key = VersionKey(name);
    if (!key) continue;
    // Example: local 1_2_3 has key (1,3,2) and folder 1_5_2 has key (1,2,5), which is lower, so
    // that folder is deleted although its middle number is larger.
    if (*key > *local_key) {
      kept.push_back(name);
    } else {
      // A version key is digits and "_" only, so the name is a plain folder name.
      DeleteDirectoryTree(base::JoinPath(predownload_root, name));
    }
  }
  *folder_names = std::move(kept);
  return static_cast<int>(folder_names->size());
}

std::string PreDownloadStoredName(std::string_view md5) {
  std::string name(md5);
  // ASCII-only lowering: other bytes pass through unchanged, so "AB12" becomes "ab12".
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

bool HasPreDownloadMap(const std::string& predownload_root,
                       const std::string& predownload_version) {
  if (!IsSafeRelativeName(predownload_version)) return false;
  std::ifstream in(base::JoinPath(base::JoinPath(predownload_root, predownload_version),
                                  kPreDownloadTempMapFile),
                   std::ios::binary);
  // Only opening is tested, so an empty or unparseable temporary map still answers true.
  return static_cast<bool>(in);
}

}  // namespace version
