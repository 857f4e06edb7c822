// Reading a finished mirror tree back the way the launcher reads it, so that a release no
// launcher could install or update from is never put into place.
#pragma once

#include <string>

#include "version/version_map.h"

namespace publish {

// The launcher learns the patch suffix of a tree by asking for this file in the patch folder of
// its installed release: ".patch" when it is there, ".ztdiff" when it is not.
inline constexpr char kProbePatchName[] = "KELP.exe.patch";

struct TreeExpectation {
  version::VersionMap files;  // the new release: every file with its md5 and size
  std::string new_version;
  std::string old_version;  // empty: the tree holds no patches
  bool flat = false;        // the maps carry the version as a "version" entry
};

// The suffix the launcher's probe will pick for patch_folder: "patch" or "ztdiff".
std::string ProbedSuffix(const std::string& patch_folder);

// Checks `tree` as a launcher installing or updating from it would meet it: version_map.txt
// parses, names the new release and lists exactly the release's files, each with a safe name and
// with the md5 and size of the file the tree serves under that name; with an old version,
// patchs/<old>/patch_list.txt parses and every patch it lists is served, with the listed md5 and
// size, under the name the launcher will request after its suffix probe. False with `error`
// naming the first problem.
bool CheckReleaseTree(const std::string& tree, const TreeExpectation& expect, std::string* error);

}  // namespace publish
