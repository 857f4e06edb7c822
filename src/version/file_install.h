// Bringing one file of an update into place so that a kill at any moment leaves the old file or
// the new one, and running it again finishes the job instead of doing it twice.
//
// Contract: nothing replaces the target unless it carries the md5 the update map asks for. A
// patch writes into the staged path (in the update folder), its output is verified, and only
// then is it renamed over the target; a whole downloaded file is verified the same way. A
// target that already has the wanted md5 counts as installed, so a file applied by a run that
// was killed before it recorded its progress is never patched a second time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "version/version_map.h"

namespace version {

struct InstallJob {
  std::string name;         // the map's name of the file, for messages
  VersionFileEntry wanted;  // the update map's entry: what the target must become
  std::string target;       // where the file belongs
  std::string old_file;     // what a patch starts from: the target, or the file under an alias
  std::string staged;       // the whole new file, or where a patch's output is written
  std::string patch;        // the downloaded patch; empty when the file came whole
  // The whole staged file was checked against `wanted.md5` in this run and has not changed
  // since (the download engine's own check): it is not read a second time.
  bool staged_verified = false;
  // The installed map's md5 of the file a patch starts from, when that map lists it: a patch is
  // made for exactly that file, so any other old file is fetched whole instead.
  std::optional<std::string> installed_md5;
  std::vector<std::string> copies;  // files that must equal the target afterwards (aliases)
  bool in_memory_patch = false;     // the in-memory applier instead of the streaming one
  // Only make and verify the staged file; it stays in the update folder for a later step (the
  // launcher's own executable, web-engine files and fonts).
  bool keep_staged = false;
};

enum class InstallOutcome {
  kInstalled,   // the target (and its copies) has the wanted md5; or, kept staged, the staged file
  kFetchWhole,  // the patch cannot give the file; fetching it whole can
  kFailed,      // the file cannot be installed from what is here
};

struct InstallResult {
  InstallOutcome outcome = InstallOutcome::kFailed;
  // Why a file is fetched whole or failed: "patch failed (-2)", "md5 mismatch", ...
  std::string reason;
  // The target already had the wanted md5; nothing was written but missing copies.
  bool was_in_place = false;
};

InstallResult InstallFile(const InstallJob& job);

}  // namespace version
