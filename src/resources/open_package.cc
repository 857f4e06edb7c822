/*
 * Prefers a resources.zip read whole from the launcher folder, written to the update folder's copy
 * and opened from there. It falls back to the package inside the executable, and with neither the
 * package is left closed. Any reason for refusing resources.zip is gathered in `why` and handed
 * out through `refused` before the fallback.
 */
#include "resources/open_package.h"

#include <utility>

#include "base/file_io.h"
#include "platform/file.h"

namespace resources {

PackageSource OpenResourcePackage(ResourcePackage& package, const PackagePlaces& places,
                                  std::string* refused) {
  package.SetDiskFolder(places.launcherFolder);
  std::string why;
  std::string contents;
  bool too_large = false;
  if (base::ReadWholeFileUpTo(base::JoinPath(places.launcherFolder, kPackageFileName),
                              kMaxPackageBytes, &contents, &too_large)) {
    // The open package may be the previous copy: it is closed before the copy replaces it.
    package.Close();
    const std::string copy = base::JoinPath(places.updateFolder, kPackageCopyName);
    if (!platform::CreateFolders(places.updateFolder) ||
        !base::WriteFileAtomically(copy, contents, base::Durability::kRenameOnly)) {
      why = "it cannot be copied to " + copy;
    } else if (package.OpenFile(copy, &why)) {
      // A copy that opens but fails the caller's check is refused like one that does not open;
      // OpenMemory below closes it first.
      std::optional<std::string> unfit = places.check ? places.check(package) : std::nullopt;
      if (!unfit) return PackageSource::kBesideLauncher;
      why = std::move(*unfit);
    }
  } else if (too_large) {
    why = "it is larger than " + std::to_string(kMaxPackageBytes) + " bytes";
  }
  // `why` stays empty when resources.zip was unreadable without being too large, so an absent file
  // gives no reason.
  if (refused) *refused = why;
  if (package.OpenMemory(places.embedded)) return PackageSource::kEmbedded;
  package.Close();
  return PackageSource::kDisk;
}

const char* PackageSourceName(PackageSource source) {
  switch (source) {
    case PackageSource::kBesideLauncher:
      return "resources.zip beside the launcher";
    case PackageSource::kEmbedded:
      return "the launcher's own copy";
    case PackageSource::kDisk:
      return "the resources folder";
  }
  return "";
}

}  // namespace resources
