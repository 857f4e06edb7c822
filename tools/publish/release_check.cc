/*
 * Reads a finished mirror tree back the way the launcher would and reports the first mismatch.
 * CheckReleaseTree runs CheckGameMap first, which loads version_map.txt into a map. When an old
 * version is given, it then passes that map to CheckPatches. Both checks use ServesEntry to
 * compare each listed file's md5 and size with the bytes on disk. ProbedSuffix mirrors the
 * launcher's probe, which decides whether patches are looked up under ".patch" or ".ztdiff".
 */
#include "release_check.h"

#include <filesystem>

#include "version/file_utils.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

// A plain file of the tree (a link may not be served) whose bytes have the md5 and size of
// `entry`; false with `error` otherwise.
bool ServesEntry(const fs::path& path, const std::string& shown_name,
                 const version::VersionFileEntry& entry, std::string* error) {
  std::error_code ec;
  // symlink_status does not follow links, so a symlink fails here even if its target is a regular
  // file. A status error is also treated as a missing file.
  if (!fs::is_regular_file(fs::symlink_status(path, ec))) {
    *error = shown_name + " is listed but the tree holds no such file";
    return false;
  }
  version::FileDigest digest;
  if (!version::FileMd5(path.string(), &digest)) {
    *error = "cannot read " + shown_name;
    return false;
  }
  // Both md5 and size must match, so a file with the right size but different bytes still fails.
  if (digest.md5 != entry.md5 || digest.size != entry.size) {
    *error = shown_name + " does not match its entry: the file has md5 " + digest.md5 + " and " +
             std::to_string(digest.size) + " bytes, the entry " + entry.md5 + " and " +
             std::to_string(entry.size);
    return false;
  }
  return true;
}

bool CheckGameMap(const fs::path& tree, const TreeExpectation& expect, version::VersionMap* map,
                  std::string* error) {
  const fs::path path = tree / "version_map.txt";
  std::string parse_error;
  if (!version::LoadVersionMap(path.string(), map, &parse_error)) {
    *error = "version_map.txt does not parse: " + parse_error;
    return false;
  }
  // The release named inside the file must equal new_version exactly, whatever the flat layout
  // says.
  const std::string version = version::ReadMapVersion(path.string(), "");
  if (version != expect.new_version) {
    *error = "version_map.txt names release \"" + version + "\" instead of " + expect.new_version;
    return false;
  }
  // The flat layout is what tells the launcher the release before it installs.
  if (expect.flat && version::MapVersion(*map) != expect.new_version) {
    *error = "version_map.txt has no \"version\" entry for " + expect.new_version;
    return false;
  }
  // Each listed entry must appear in the expectation with an equal value and be served by the
  // tree. This loop finds extra or differing entries; the next loop finds missing ones.
  for (const auto& [name, entry] : *map) {
    if (name == version::kVersionEntryName) continue;
    if (!version::IsSafeRelativeName(name)) {
      *error = "version_map.txt lists a name the launcher refuses: " + name;
      return false;
    }
    auto expected = expect.files.find(name);
    if (expected == expect.files.end() || !(expected->second == entry)) {
      *error = "version_map.txt lists " + name + " unlike the new release";
      return false;
    }
    if (!ServesEntry(tree / name, name, entry, error)) return false;
  }
  // Together with the previous loop, this makes the map's names exactly the expected names.
  for (const auto& [name, entry] : expect.files) {
    // The launcher never installs an entry named "version" (it is the map's pseudo-entry).
    if (name == version::kVersionEntryName || !map->count(name)) {
      *error = "the launcher would not install " + name + " from version_map.txt";
      return false;
    }
  }
  return true;
}

bool CheckPatches(const fs::path& tree, const TreeExpectation& expect,
                  const version::VersionMap& map, std::string* error) {
  const fs::path folder = tree / "patchs" / expect.old_version;
  const std::string shown = "patchs/" + expect.old_version + "/";
  version::VersionMap patches;
  std::string parse_error;
  if (!version::LoadVersionMap((folder / "patch_list.txt").string(), &patches, &parse_error)) {
    *error = shown + "patch_list.txt does not parse: " + parse_error;
    return false;
  }
  // For example, if patchs/<old>/KELP.exe.patch exists, a listed foo.dll is checked as
  // patchs/<old>/foo.dll.patch, and otherwise as foo.dll.ztdiff.
  const std::string suffix = ProbedSuffix(folder.string()) == "patch" ? ".patch" : ".ztdiff";
  for (const auto& [name, entry] : patches) {
    if (name == version::kVersionEntryName) continue;
    if (!version::IsSafeRelativeName(name)) {
      *error = shown + "patch_list.txt lists a name the launcher refuses: " + name;
      return false;
    }
    // A patch can only update a file the new release holds, so the map filled by CheckGameMap is
    // needed here.
    if (!map.count(name)) {
      *error = shown + "patch_list.txt lists " + name + ", which the release does not hold";
      return false;
    }
    // The launcher asks for exactly this name; a patch under the other suffix is never found.
    if (!ServesEntry(folder / (name + suffix), shown + name + suffix, entry, error)) {
      *error += " (the launcher probes " + shown + kProbePatchName + " and so asks for " + suffix +
                " patches)";
      return false;
    }
  }
  return true;
}

}  // namespace

std::string ProbedSuffix(const std::string& patch_folder) {
  std::error_code ec;
  // An error while checking counts as "not there", which gives "ztdiff".
  return fs::exists(fs::path(patch_folder) / kProbePatchName, ec) ? "patch" : "ztdiff";
}

bool CheckReleaseTree(const std::string& tree, const TreeExpectation& expect, std::string* error) {
  version::VersionMap map;
  if (!CheckGameMap(tree, expect, &map, error)) return false;
  // The game map must be checked first, because CheckPatches reads the map it filled. With an
  // empty old version, the patches are skipped.
  if (!expect.old_version.empty() && !CheckPatches(tree, expect, map, error)) return false;
  return true;
}

}  // namespace publish
