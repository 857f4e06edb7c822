// Version maps, apply lists and version texts come from the network: any bytes must parse or
// fail cleanly, and a parsed map must survive the diff and a write-read round trip.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/json.h"
#include "version/file_utils.h"
#include "version/version_map.h"
#include "version/version_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  version::VersionMap map;
  std::string error;
  if (version::ParseVersionMap(text, &map, &error)) {
    version::VersionMap local = map, fetch;
    std::vector<std::string> removals;
    version::DiffVersionMaps(&local, map, &fetch, &removals);
    if (!removals.empty() || fetch.count("version")) __builtin_trap();
    for (const auto& [name, entry] : map) version::IsSafeRelativeName(name);
    version::VersionMap again;
    const std::string version_text = version::MapVersion(map);
    std::string written = base::ToStyledJson(version::VersionMapToListJson(map, version_text));
    if (!version::ParseVersionMap(written, &again, &error)) __builtin_trap();
  }
  version::IsJsonText(text, &error);
  const size_t cut = text.find('\n');
  if (cut != std::string::npos) {
    const std::string rest = text.substr(cut + 1);
    const size_t second = rest.find('\n');
    version::CompareVersions(text.substr(0, cut), rest.substr(0, second),
                             second == std::string::npos ? "" : rest.substr(second + 1));
  }
  return 0;
}
