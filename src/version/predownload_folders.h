// Checks of the pre-download root: the folders named by release version texts that hold the
// next release's files fetched ahead of time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "version/version_map.h"

namespace version {

inline constexpr char kPreDownloadMapFile[] = "predownload_version_map.txt";
inline constexpr char kPreDownloadTempMapFile[] = "tmp_predownload_version_map.txt";

// -1 when `predownload_version` is empty; 1 (not complete) when no name of `folder_names` equals
// it, when it is not a safe folder name, or when root/version/predownload_version_map.txt cannot
// be parsed into `folder_map` (emptied first); 0 when that map's version equals it.
int CheckPreDownloadFolder(const std::string& predownload_root,
                           const std::string& predownload_version,
                           const std::vector<std::string>& folder_names, VersionMap* folder_map);

// Deletes the folders of releases that are not newer than `local_game_version` (by version key)
// and keeps the newer ones in `folder_names`, in their order. Names that are not version texts
// leave the list but stay on disk. Answers 0 for an empty list, -1 for an empty local version,
// -2 when the local version is not a version text, else the number of kept names.
int PrunePreDownloadFolders(const std::string& predownload_root,
                            const std::string& local_game_version,
                            std::vector<std::string>* folder_names);

// The name a file of the pre-download is stored under in its version folder: its md5 text in
// lower case (map texts compare without regard to case, file names do not).
std::string PreDownloadStoredName(std::string_view md5);

// True when root/version/tmp_predownload_version_map.txt opens for reading (an unfinished
// pre-download).
bool HasPreDownloadMap(const std::string& predownload_root, const std::string& predownload_version);

}  // namespace version
