// Version maps, apply lists and version texts come from the network: any bytes must parse or
// fail cleanly, a parsed map must survive the diff and a write-read round trip in both layouts,
// a name found safe must stay inside its folder, and the version comparison must be
// antisymmetric and follow the version keys.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/compiler.h"
#include "base/json.h"
#include "version/file_utils.h"
#include "version/version_map.h"
#include "version/version_text.h"

namespace {

// A name the launcher accepts, joined to a folder and normalised, names something below it.
void CheckNameStaysInside(const std::string& name) {
  if (!version::IsSafeRelativeName(name)) return;
  const std::filesystem::path base("/launcher/game");
  const std::filesystem::path joined = (base / name).lexically_normal();
  auto [b, j] = std::mismatch(base.begin(), base.end(), joined.begin(), joined.end());
  if (b != base.end() || j == joined.end()) LAUNCHER_TRAP();
}

void CheckRoundTrips(const version::VersionMap& map) {
  version::VersionMap files = map;
  files.erase(std::string(version::kVersionEntryName));
  const std::string version_text = version::MapVersion(map);
  std::string error;
  version::VersionMap again;
  if (!version::ParseVersionMap(
          base::ToStyledJson(version::VersionMapToListJson(map, version_text)), &again, &error) ||
      again != files) {
    LAUNCHER_TRAP();
  }
  // The flat layout cannot hold a file named "list": its reader takes that member as the list.
  if (files.count("list")) return;
  version::VersionMap flat;
  if (!version::ParseVersionMap(
          base::ToStyledJson(version::VersionMapToFlatJson(files, version_text)), &flat, &error) ||
      version::MapVersion(flat) != version_text) {
    LAUNCHER_TRAP();
  }
  flat.erase(std::string(version::kVersionEntryName));
  if (flat != files) LAUNCHER_TRAP();
}

void CheckCompare(const std::string& x, const std::string& y) {
  const auto kx = version::VersionKey(x), ky = version::VersionKey(y);
  const int forward = version::CompareVersions(x, y, ""),
            backward = version::CompareVersions(y, x, "");
  if (!kx || !ky) return;
  if ((forward == version::kXAboveY) != (*kx > *ky)) LAUNCHER_TRAP();
  if ((backward == version::kXAboveY) != (*ky > *kx)) LAUNCHER_TRAP();
  if (forward != version::kXAboveY && forward != version::kXNotAboveY) LAUNCHER_TRAP();
  if (forward == version::kXAboveY && backward != version::kXNotAboveY) LAUNCHER_TRAP();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  version::VersionMap map;
  std::string error;
  const bool parsed = version::ParseVersionMap(text, &map, &error);
  if (parsed) {
    version::VersionMap local = map, fetch;
    std::vector<std::string> removals;
    version::DiffVersionMaps(&local, map, &fetch, &removals);
    if (!removals.empty() || fetch.count("version")) LAUNCHER_TRAP();
    for (const auto& [name, entry] : map) CheckNameStaysInside(name);
    CheckRoundTrips(map);
  }
  if (parsed && !version::IsJsonText(text, &error)) LAUNCHER_TRAP();
  const size_t cut = text.find('\n');
  if (cut != std::string::npos) {
    const std::string rest = text.substr(cut + 1);
    const size_t second = rest.find('\n');
    const std::string x = text.substr(0, cut), y = rest.substr(0, second);
    CheckNameStaysInside(x);
    CheckCompare(x, y);
    version::CompareVersions(x, y, second == std::string::npos ? "" : rest.substr(second + 1));
  }
  return 0;
}
