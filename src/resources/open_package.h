// Which resource package the launcher opens: a resources.zip that a launcher update put
// beside the launcher (through a copy in the update folder, so that the next update can replace
// the original while this one is open), else the copy inside the executable; with neither, the
// package stays closed and its paths are read from the disk.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "resources/resource_package.h"

namespace resources {

inline constexpr char kPackageFileName[] = "resources.zip";
inline constexpr char kPackageCopyName[] = "tmp_resources.zip";

enum class PackageSource { kBesideLauncher, kEmbedded, kDisk };

struct PackagePlaces {
  std::string launcherFolder = ".";
  std::string updateFolder = "update";
  // The package inside the executable; empty when the build carries none.
  std::span<const uint8_t> embedded;
};

// Opens the preferred package into `package` (closing the one open before) and says which one
// it is. A resources.zip that cannot be copied or is not a sound archive gives way to the
// embedded one. The disk folder of `package` becomes the launcher folder.
PackageSource OpenResourcePackage(ResourcePackage& package, const PackagePlaces& places);

const char* PackageSourceName(PackageSource source);

}  // namespace resources
