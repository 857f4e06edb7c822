// The map-writing tools: the launcher's own version map and the dependence map, and the folder
// walk the publisher's tool shares with them.
#pragma once

#include <string>

#include "version/version_map.h"

namespace version {

inline constexpr char kLauncherVersionMapFile[] = "launcher_version_map.txt";
inline constexpr char kDependenceVersionMapFile[] = "dependence_version_map.txt";
inline constexpr char kDefaultLauncherVersion[] = "1.0.0";

// Adds md5 and size of base_folder/name under `name`; false (nothing added) when the file cannot
// be read or its size does not fit the map's 32-bit field.
bool AddFileToMap(const std::string& base_folder, const std::string& name, VersionMap* map);
// Adds every regular file below base_folder/relative_folder (recursively, links to folders not
// followed) under its "/"-separated name relative to `base_folder`. An empty `relative_folder`
// walks the whole base folder. Files that cannot be read are left out.
void AddFolderToMap(const std::string& base_folder, const std::string& relative_folder,
                    VersionMap* map);

// Writes launcher_version_map.txt in the launcher folder (list layout): launcher.exe,
// resources.zip, the four fonts and everything below "cef", stamped with `version_text` ("1.0.0"
// when empty). False when the map cannot be written.
bool MakeVersion(const std::string& launcher_folder, const std::string& version_text);
// Writes dependence_version_map.txt over everything below "dependence", names starting with
// "dependence/".
bool MakeDependenceVersion(const std::string& launcher_folder, const std::string& version_text);

}  // namespace version
