/*
 * Parses, compares and writes version maps stored as JSON. Both parsers go through ParseMapRoot,
 * which reads entries from the "list" object when present and otherwise from the root itself. It
 * builds into a scratch map, so the caller's map changes only on success. DiffVersionMaps compares
 * two parsed maps to plan fetches and removals. The two JSON builders feed WriteVersionMap: the
 * flat layout carries the version as a pseudo-entry, and the list layout carries it as a root
 * string.
 */
#include "version/version_map.h"

#include <limits>

#include "base/file_io.h"
#include "base/json.h"
#include "version/file_utils.h"
#include "version/md5_text.h"

namespace version {
namespace {

// "md5" is read as text: strings as they are, numbers and booleans in their text form; an
// object or array has no text form and makes the entry unreadable.
bool ReadText(const Json::Value& value, std::string* out) {
  // A null here is an absent member (get with a null default) and reads as an empty md5.
  if (value.isNull()) {
    out->clear();
    return true;
  }
  // asString gives numbers and booleans their text form, so a numeric md5 still compares as text.
  if (value.isString() || value.isNumeric() || value.isBool()) {
    *out = value.asString();
    return true;
  }
  return false;
}

bool ReadSize(const Json::Value& value, int64_t* out) {
  // An absent size reads as 0.
  if (value.isNull()) {
    *out = 0;
    return true;
  }
  // isInt64: a whole number that fits in 64 bits (7.0 counts, 1.5 and 2^63 do not).
  if (!value.isNumeric() || !value.isInt64()) return false;
  *out = value.asInt64();
  return true;
}

bool ReadEntries(const Json::Value& members, VersionMap* map) {
  if (!members.isObject()) return false;
  // One unreadable entry rejects the whole map, even after earlier entries were read.
  for (auto it = members.begin(); it != members.end(); ++it) {
    const Json::Value& member = *it;
    if (!member.isObject()) return false;
    VersionFileEntry entry;
    if (!ReadText(member.get("md5", Json::Value()), &entry.md5) ||
        !ReadSize(member.get("size", Json::Value()), &entry.size)) {
      return false;
    }
    (*map)[it.name()] = std::move(entry);
  }
  return true;
}

// The map's root and entries; `root` is left for reading the version.
bool ParseMapRoot(const std::string& text, Json::Value* root, VersionMap* map, std::string* error) {
  // Checked before the parser so that an empty file gets its own message.
  if (text.empty()) {
    if (error) *error = "empty document";
    return false;
  }
  if (!base::ParseJson(text, root, error)) return false;
  if (!root->isObject()) {
    if (error) *error = "a version map must be a JSON object";
    return false;
  }
  // Filled as a scratch map, so `map` is untouched on every failure path.
  VersionMap parsed;
  const Json::Value& list = root->get("list", Json::Value());
  // Without "list", the root itself holds the entries (flat layout); a root without "list" whose
  // "version" is a plain string therefore fails, because that member is not an object.
  if (!ReadEntries(list.isNull() ? *root : list, &parsed)) {
    if (error) *error = "a version map entry is not {\"md5\": text, \"size\": integer}";
    return false;
  }
  *map = std::move(parsed);
  return true;
}

// The root "version": the text itself, or its "md5"; empty when absent or unreadable.
std::string RootVersion(const Json::Value& root) {
  // The pointer-range find looks the key up without building a string and gives null when it is
  // absent.
  const Json::Value* version =
      root.find(kVersionEntryName.data(), kVersionEntryName.data() + kVersionEntryName.size());
  if (!version) return {};
  if (version->isString()) return version->asString();
  std::string text;
  // Flat layout {"version": {"md5": text}}; a numeric md5 is taken in its text form.
  if (version->isObject() && ReadText(version->get("md5", Json::Value()), &text)) return text;
  return {};
}

}  // namespace

bool ParseVersionMap(const std::string& text, VersionMap* map, std::string* error) {
  Json::Value root;
  // The parsed root is discarded; only the entries are kept.
  return ParseMapRoot(text, &root, map, error);
}

bool ParseReleaseMap(const std::string& text, ReleaseMap* map, std::string* error) {
  Json::Value root;
  VersionMap files;
  // In the flat layout the "version" pseudo-entry stays in `files` and is also copied into
  // `version`.
  if (!ParseMapRoot(text, &root, &files, error)) return false;
  map->files = std::move(files);
  map->version = RootVersion(root);
  return true;
}

bool LoadVersionMap(const std::string& path, VersionMap* map, std::string* error) {
  // Cleared first, and ParseVersionMap leaves the map alone on failure, so any failed load leaves
  // it empty rather than stale.
  map->clear();
  std::string text;
  if (!base::ReadWholeFile(path, &text)) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  return ParseVersionMap(text, map, error);
}

std::string ReadMapVersion(const std::string& path, const std::string& fallback) {
  Json::Value root;
  // Reads the file on its own, without ParseMapRoot, so a map with malformed entries can still
  // yield its version; a version that is neither string nor object gives `fallback`.
  if (!base::ReadJsonFile(path, &root) || !root.isObject()) return fallback;
  const Json::Value* version =
      root.find(kVersionEntryName.data(), kVersionEntryName.data() + kVersionEntryName.size());
  if (!version) return fallback;
  if (version->isString()) return version->asString();
  std::string text;
  if (version->isObject() && ReadText(version->get("md5", Json::Value()), &text)) return text;
  return fallback;
}

std::string MapVersion(const VersionMap& map) {
  // Searches the parsed entries, so only the flat layout can supply a version here.
  auto it = map.find(std::string(kVersionEntryName));
  return it == map.end() ? std::string() : it->second.md5;
}

bool IsJsonText(std::string_view bytes, std::string* error) {
  // An empty buffer is refused before parsing, and `error` is left unset.
  if (bytes.empty()) return false;
  Json::Value ignored;
  return base::ParseJson(std::string(bytes), &ignored, error);
}

void DiffVersionMaps(VersionMap* local, const VersionMap& remote, VersionMap* fetch,
                     std::vector<std::string>* removals) {
  fetch->clear();
  // With no local map, every remote entry is fetched and no removals are reported.
  if (local->empty()) {
    *fetch = remote;
  } else {
    for (const auto& [name, entry] : remote) {
      auto it = local->find(name);
      if (it == local->end()) {
        (*fetch)[name] = entry;
        continue;
      }
      // Example: local {a:1, b:2} and remote {a:1, c:3}: c is fetched, a is matched and erased,
      // and b is left over for removals.
      if (!SameMd5(it->second.md5, entry.md5)) (*fetch)[name] = entry;
      // Erased even when the md5 differed, so only names that are absent from remote reach
      // removals.
      local->erase(it);
    }
    // Appended, not cleared first; a local "version" pseudo-entry that remote lacks is listed here
    // as well.
    for (const auto& [name, entry] : *local) removals->push_back(name);
  }
  // Done after both branches so that the pseudo-entry is never fetched, however `fetch` was
  // filled.
  fetch->erase(std::string(kVersionEntryName));
}

bool PromoteVersionMap(const std::string& temp_path, const std::string& path) {
  // Both live in one folder: the rename replaces the map in one step. The temporary map was
  // written durably when it was fetched.
  return MoveFileReplacing(temp_path, path);
}

namespace {
Json::Value EntryJson(const VersionFileEntry& entry) {
  Json::Value value(Json::objectValue);
  value["md5"] = entry.md5;
  // Stored as a 64-bit JSON integer so that sizes above 4 GiB keep their value.
  value["size"] = Json::Int64{entry.size};
  return value;
}
}  // namespace

Json::Value VersionMapToListJson(const VersionMap& files, const std::string& version) {
  Json::Value list(Json::objectValue);
  for (const auto& [name, entry] : files) {
    // Skipped because the list layout carries the version as a root string.
    if (name != kVersionEntryName) list[name] = EntryJson(entry);
  }
  Json::Value root(Json::objectValue);
  root["list"] = std::move(list);
  root["version"] = version;
  return root;
}

Json::Value VersionMapToFlatJson(const VersionMap& files, const std::string& version) {
  Json::Value root(Json::objectValue);
  for (const auto& [name, entry] : files) root[name] = EntryJson(entry);
  // Set after the loop, so it replaces any "version" entry taken from `files`; its size is 0.
  root[std::string(kVersionEntryName)] = EntryJson(VersionFileEntry{version, 0});
  return root;
}

bool WriteVersionMap(const std::string& path, const VersionMap& files, const std::string& version,
                     bool flat) {
  return base::WriteJsonFile(
      path, flat ? VersionMapToFlatJson(files, version) : VersionMapToListJson(files, version));
}

}  // namespace version
