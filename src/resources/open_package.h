// Which resource package the launcher opens: a resources.zip that a launcher update put
// beside the launcher (through a copy in the update folder, so that the next update can replace
// the original while this one is open), else the copy inside the executable; with neither, the
// package stays closed and its paths are read from the disk.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "resources/resource_package.h"

namespace resources {

inline constexpr char kPackageFileName[] = "resources.zip";
inline constexpr char kPackageCopyName[] = "tmp_resources.zip";
// resources.zip is copied whole before it is opened, so its size is capped as well: the packed
// theme is about 230 KB, and 64 MiB leaves room for a publisher's theme hundreds of times
// larger, while a huge file costs at most this much memory and is never copied.
inline constexpr uint64_t kMaxPackageBytes = uint64_t{64} << 20;

enum class PackageSource { kBesideLauncher, kEmbedded, kDisk };

struct PackagePlaces {
  std::string launcherFolder = ".";
  std::string updateFolder = "update";
  // The package inside the executable; empty when the build carries none.
  std::span<const uint8_t> embedded;
  // What else resources.zip must offer to be used (the windowed launcher checks its skins):
  // nullopt when it does, else why not. Unset: every sound archive is used. The embedded
  // package is the launcher's own and is not asked.
  std::function<std::optional<std::string>(const ResourcePackage&)> check;
};

// Opens the preferred package into `package` (closing the one open before) and says which one
// it is. A resources.zip that cannot be copied, is larger than kMaxPackageBytes, is not a sound
// archive, declares a file over kMaxEntryBytes or fails `check` gives way to the embedded one;
// *refused then says why it was not used (left empty when it was used or is absent). The disk
// folder of `package` becomes the launcher folder.
PackageSource OpenResourcePackage(ResourcePackage& package, const PackagePlaces& places,
                                  std::string* refused = nullptr);

const char* PackageSourceName(PackageSource source);

}  // namespace resources
