// Hashing of local files for the version check, spread over every core.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "version/file_utils.h"

namespace flow {

// Appends every plain file below `folder` (recursively, in listing order) as folder + "/" +
// relative name, descending into no folder whose name is in `skip`, at any depth.
void ListFilesRecursively(const std::string& folder, const std::set<std::string>& skip,
                          std::vector<std::string>* files);

// MD5 of each file, computed on up to one thread per core; the result is in `paths` order, with
// nullopt for a file that could not be read. `on_progress(done)` runs on the calling thread
// whenever more files are finished, so the caller can report progress while it waits.
std::vector<std::optional<version::FileDigest>> HashFiles(
    const std::vector<std::string>& paths, const std::function<void(size_t done)>& on_progress,
    unsigned threads = 0);

}  // namespace flow
