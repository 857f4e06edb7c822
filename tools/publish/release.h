// Building a mirror tree for one game release: the new files, the version map, patches from
// the previous release with their patch list, and the gate answer that points at the mirror.
#pragma once

#include <string>
#include <vector>

namespace publish {

struct ReleaseOptions {
  std::string old_folder;  // empty: no patches
  std::string new_folder;
  std::string old_version;
  std::string new_version;
  std::string out_folder;
  std::string suffix = "auto";  // "auto", "patch" or "ztdiff"
  std::vector<std::string> resource_urls;
  std::vector<std::string> launcher_urls;
  // Where the next release is served ahead of its release ("PreDlcAddr"; empty: none).
  std::vector<std::string> pre_download_urls;
  std::string gate_key;
  int patch_option = 2;
  int level = 9;
  bool flat = false;
};

// Builds the tree in a temporary folder beside `out_folder` and renames it into place; false
// (and nothing left behind) with `error` set on failure. Progress lines go to `log`.
bool BuildRelease(const ReleaseOptions& options, std::string* error);

}  // namespace publish
