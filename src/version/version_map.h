// Version maps: which files one release holds (name -> md5 text and size) and its version text.
//
// Names contract: a map, a patch list or an apply list is parsed whatever names it holds, since
// those documents come from the network. Every caller that joins a name to a folder checks it
// with IsSafeRelativeName (file_utils.h) first and treats a refused name as a failed file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <json/json.h>

namespace version {

struct VersionFileEntry {
  std::string md5;   // lowercase hex for files; the version text for the "version" pseudo-entry
  int64_t size = 0;  // bytes; game archives of tens of GiB are ordinary

  bool operator==(const VersionFileEntry&) const = default;
};

// The largest file size the launcher takes from a map (1 TiB, 32768 download segments): beyond
// it a size can only be a damaged or hostile entry, and planning its segments would exhaust
// memory before any byte arrived.
inline constexpr int64_t kMaxFileSize = int64_t{1} << 40;

// Ordered byte-wise by name, the order every writer and walker uses.
using VersionMap = std::map<std::string, VersionFileEntry>;

// The pseudo-entry of the flat layout; it never names a file.
inline constexpr std::string_view kVersionEntryName = "version";

// Reads either layout: {"list": {name: {"md5","size"}}, "version": text} or the flat
// {name: {"md5","size"}, ..., "version": {"md5": text}}. False (and `map` untouched) for empty
// text, text that is not JSON (the reader's messages go to `error`), a root that is not an
// object, or an entry that is not an object or whose "md5"/"size" cannot be read as text / a
// 64-bit integer. Missing "md5"/"size" read as "" and 0.
bool ParseVersionMap(const std::string& text, VersionMap* map, std::string* error);
// A release's map as a mirror serves it: the files and, beside them, the release's version (the
// root "version" text of the list layout, or its "md5" in the flat layout; "" when absent).
struct ReleaseMap {
  VersionMap files;
  std::string version;
};
// ParseVersionMap, with the version read from the same parse.
bool ParseReleaseMap(const std::string& text, ReleaseMap* map, std::string* error);
// Empties `map`, then reads and parses the file; false when it cannot be read or parsed.
bool LoadVersionMap(const std::string& path, VersionMap* map, std::string* error);
// The root "version" of a map file: the string itself, or its member "md5"; `fallback` when
// the file is missing, not JSON or has no readable "version".
std::string ReadMapVersion(const std::string& path, const std::string& fallback);
// The md5 text of the "version" pseudo-entry, "" when absent (always "" for the list layout).
std::string MapVersion(const VersionMap& map);
// True when the bytes parse as JSON without a reader error; false for an empty buffer.
bool IsJsonText(std::string_view bytes, std::string* error);

// Fills `fetch` with the remote entries that are missing from `local` or whose md5 text differs
// (sizes are not compared); all of `remote` when `local` is empty. `local` is consumed: matched
// names are removed, and the names left over are appended (in name order) to `removals`. The
// "version" pseudo-entry never stays in `fetch`.
void DiffVersionMaps(VersionMap* local, const VersionMap& remote, VersionMap* fetch,
                     std::vector<std::string>* removals);

// Makes the temporary map (the remote map as it was fetched, beside `path`) the installed one
// by renaming it over `path`: a crash leaves the old map or the new one, never a mix, and the
// temporary map is gone afterwards. False, with both files as they were, when that fails.
bool PromoteVersionMap(const std::string& temp_path, const std::string& path);

// The two stored layouts. The list layout is what the tools write; the flat layout carries the
// version as a "version" entry of the root.
Json::Value VersionMapToListJson(const VersionMap& files, const std::string& version);
Json::Value VersionMapToFlatJson(const VersionMap& files, const std::string& version);
// Writes the list layout (or the flat one) atomically in the stored form (tab indentation).
bool WriteVersionMap(const std::string& path, const VersionMap& files, const std::string& version,
                     bool flat = false);

}  // namespace version
