/*
 * Builds version maps by hashing files with FileMd5 and recording each file's md5 and byte count
 * under its name, then writes the map to a fixed file name in the launcher folder. MakeVersion
 * hashes a fixed list of top-level files plus the "cef" tree. MakeDependenceVersion hashes only
 * the "dependence" tree. Both callers ignore AddFileToMap's result, so a file that is missing or
 * cannot be read is left out of the map without an error.
 */
#include "version/make_version.h"

#include <filesystem>

#include "base/file_io.h"
#include "version/file_utils.h"

namespace version {
namespace {

namespace fs = std::filesystem;

bool WriteToolMap(const std::string& launcher_folder, const char* file_name, const VersionMap& map,
                  const std::string& version_text) {
  // An empty version text falls back to kDefaultLauncherVersion.
  return WriteVersionMap(base::JoinPath(launcher_folder, file_name), map,
                         version_text.empty() ? kDefaultLauncherVersion : version_text);
}

}  // namespace

bool AddFileToMap(const std::string& base_folder, const std::string& name, VersionMap* map) {
  FileDigest digest;
  if (!FileMd5(base::JoinPath(base_folder, name), &digest)) return false;
  (*map)[name] = VersionFileEntry{digest.md5, digest.size};
  return true;
}

void AddFolderToMap(const std::string& base_folder, const std::string& relative_folder,
                    VersionMap* map) {
  // An empty base folder becomes ".", so the walk and the relative names both start from the
  // current folder.
  fs::path base(base_folder.empty() ? "." : base_folder);
  fs::path root = relative_folder.empty() ? base : base / relative_folder;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  // The error code is checked on every step, so a failure while advancing ends the walk and keeps
  // the entries added so far.
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code status_error;
    if (!it->is_regular_file(status_error)) continue;
    // Example: with base "L" and the file "L/cef/a.pak", the name is "cef/a.pak", always with "/"
    // separators.
    std::string name = it->path().lexically_relative(base).generic_string();
    AddFileToMap(base.string(), name, map);
  }
}

bool MakeVersion(const std::string& launcher_folder, const std::string& version_text) {
  VersionMap map;
  for (const char* name : {"launcher.exe", "resources.zip", "SourceHanSansCNRegular.ttf",
                           "SourceHanSansCNBold.ttf", "LomaN.ttf", "LomaB.ttf"}) {
    AddFileToMap(launcher_folder, name, &map);
  }
  AddFolderToMap(launcher_folder, "cef", &map);
  return WriteToolMap(launcher_folder, kLauncherVersionMapFile, map, version_text);
}

bool MakeDependenceVersion(const std::string& launcher_folder, const std::string& version_text) {
  VersionMap map;
  AddFolderToMap(launcher_folder, "dependence", &map);
  return WriteToolMap(launcher_folder, kDependenceVersionMapFile, map, version_text);
}

}  // namespace version
