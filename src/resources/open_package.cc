#include "resources/open_package.h"

#include "base/file_io.h"
#include "platform/file.h"

namespace resources {

PackageSource OpenResourcePackage(ResourcePackage& package, const PackagePlaces& places) {
  package.SetDiskFolder(places.launcherFolder);
  std::string contents;
  if (base::ReadWholeFile(base::JoinPath(places.launcherFolder, kPackageFileName), &contents)) {
    // The open package may be the previous copy: it is closed before the copy replaces it.
    package.Close();
    const std::string copy = base::JoinPath(places.updateFolder, kPackageCopyName);
    if (platform::CreateFolders(places.updateFolder) &&
        base::WriteFileAtomically(copy, contents, base::Durability::kRenameOnly) &&
        package.OpenFile(copy)) {
      return PackageSource::kBesideLauncher;
    }
  }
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
