// The record of a half-applied game update (apply_list.txt in the update folder): the release it
// belongs to and the names already installed for it, so an interrupted apply resumes.
#pragma once

#include <string>
#include <vector>

namespace version {

struct ApplyList {
  std::string version;
  std::vector<std::string> files;  // in the order they were applied
};

// True when the file reads and parses with a string "version" and an array "fileList" (each
// element taken as text). `list` is replaced only on success.
bool LoadApplyList(const std::string& path, ApplyList* list);
// Writes {"fileList": [...], "version": ...} atomically; does nothing (true) when the version
// text or the name list is empty. False when the write fails.
bool SaveApplyList(const std::string& path, const ApplyList& list);

}  // namespace version
