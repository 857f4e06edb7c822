#include "release.h"

#include <cstdio>
#include <filesystem>

#include "base/file_io.h"
#include "base/json.h"
#include "patch_diff.h"
#include "platform/platform.h"
#include "release_check.h"
#include "version/file_utils.h"
#include "version/make_version.h"
#include "version/version_map.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

// The file whose patch name the launcher probes for (kProbePatchName).
constexpr char kProbeFile[] = "KELP.exe";

Json::Value UrlArray(const std::vector<std::string>& urls) {
  Json::Value array(Json::arrayValue);
  for (const std::string& url : urls) array.append(url);
  return array;
}

bool CopyInto(const fs::path& from, const fs::path& to, std::string* error) {
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) *error = "cannot copy " + from.string() + ": " + ec.message();
  return !ec;
}

// Diffs one changed file into `patch_path`; the digest of the patch goes to `digest`.
// `too_large` (with false) when no patch can hold the new file.
bool MakePatch(const ReleaseOptions& options, const std::string& name, const fs::path& patch_path,
               version::FileDigest* digest, bool* too_large, std::string* error) {
  std::error_code ec;
  fs::create_directories(patch_path.parent_path(), ec);
  if (!DiffFiles((fs::path(options.old_folder) / name).string(),
                 (fs::path(options.new_folder) / name).string(), patch_path.string(), options.level,
                 error, too_large)) {
    return false;
  }
  if (!version::FileMd5(patch_path.string(), digest)) {
    *error = "cannot read back " + patch_path.string();
    return false;
  }
  return true;
}

// Patches from the old release into patchs/<old version>/ with their patch list. The launcher
// learns the suffix of every patch from one probe for KELP.exe.patch, so KELP.exe is diffed
// first and its outcome decides how every other patch is named: with "auto", ".patch" exactly
// when KELP.exe's patch is listed; with "patch", KELP.exe.patch stays in the folder for the
// probe even when it is not listed; with "ztdiff", no KELP.exe.patch exists.
bool BuildPatches(const ReleaseOptions& options, const version::VersionMap& new_map,
                  const fs::path& out, std::string* error) {
  version::VersionMap old_map;
  version::AddFolderToMap(options.old_folder, "", &old_map);
  std::vector<std::string> changed;
  for (const auto& [name, entry] : new_map) {
    auto old_entry = old_map.find(name);
    if (old_entry == old_map.end() || old_entry->second.md5 == entry.md5) continue;
    if (name == kProbeFile)
      changed.insert(changed.begin(), name);
    else
      changed.push_back(name);
  }
  const bool probe_changed = !changed.empty() && changed.front() == kProbeFile;
  if (options.suffix == "patch" && !probe_changed) {
    *error =
        "--suffix patch needs KELP.exe to change: the launcher finds the suffix by probing for "
        "KELP.exe.patch";
    return false;
  }
  std::string suffix = options.suffix;
  if (suffix == "auto" && !probe_changed) suffix = "ztdiff";

  const fs::path patch_folder = out / "patchs" / options.old_version;
  version::VersionMap patch_list;
  std::error_code ec;
  for (const std::string& name : changed) {
    const bool probe = name == kProbeFile;
    const fs::path patch_path =
        probe ? patch_folder / kProbePatchName : patch_folder / (name + "." + suffix);
    version::FileDigest digest;
    bool too_large = false;
    const int64_t file_size = new_map.at(name).size;
    if (!MakePatch(options, name, patch_path, &digest, &too_large, error)) {
      if (!too_large) return false;
      // Shipped whole, as a file whose patch would not be smaller. Without its patch the probe
      // for KELP.exe.patch finds nothing, so an "auto" release names its patches .ztdiff.
      std::printf("  %s: whole file (%lld bytes: beyond what a patch can hold)\n", name.c_str(),
                  static_cast<long long>(file_size));
      if (probe && suffix == "patch") {
        *error = "--suffix patch needs a patch of KELP.exe, which is too large for one";
        return false;
      }
      if (probe && suffix == "auto") suffix = "ztdiff";
      error->clear();
      continue;
    }
    // A patch that is not smaller than the file only slows the update down: the launcher
    // fetches files without a patch-list entry whole.
    const bool smaller = digest.size < file_size;
    if (probe && suffix == "auto") suffix = smaller ? "patch" : "ztdiff";
    // With ".patch" names, KELP.exe.patch must be there for the probe even when unlisted.
    const bool keep_for_probe = probe && suffix == "patch";
    if (probe && suffix == "ztdiff" && smaller) {
      fs::rename(patch_path, patch_folder / (name + ".ztdiff"), ec);
    } else if (!smaller && !keep_for_probe) {
      fs::remove(patch_path, ec);
    }
    if (ec) {
      *error = "cannot move " + patch_path.string() + ": " + ec.message();
      return false;
    }
    if (!smaller) {
      std::printf("  %s: whole file (patch %lld >= %lld bytes)%s\n", name.c_str(),
                  static_cast<long long>(digest.size), static_cast<long long>(file_size),
                  keep_for_probe ? "; its patch stays unlisted for the probe" : "");
      continue;
    }
    patch_list[name] = version::VersionFileEntry{digest.md5, digest.size};
    std::printf("  %s: patch %lld of %lld bytes\n", name.c_str(),
                static_cast<long long>(digest.size), static_cast<long long>(file_size));
  }
  fs::create_directories(patch_folder, ec);
  if (!version::WriteVersionMap((patch_folder / "patch_list.txt").string(), patch_list,
                                options.new_version, options.flat)) {
    *error = "cannot write patch_list.txt";
    return false;
  }
  std::printf("%zu patches from %s (.%s)\n", patch_list.size(), options.old_version.c_str(),
              suffix.c_str());
  return true;
}

// Writes the tree into `out`; the new release's files go to `new_map`.
bool BuildInto(const ReleaseOptions& options, const fs::path& out, version::VersionMap* new_map_out,
               std::string* error) {
  version::VersionMap& new_map = *new_map_out;
  version::AddFolderToMap(options.new_folder, "", &new_map);
  if (new_map.empty()) {
    *error = "the new game folder holds no readable files";
    return false;
  }
  for (const auto& [name, entry] : new_map) {
    if (!version::IsSafeRelativeName(name)) {
      *error = "file name the launcher would refuse: " + name;
      return false;
    }
    if (!CopyInto(fs::path(options.new_folder) / name, out / name, error)) return false;
  }
  if (!version::WriteVersionMap((out / "version_map.txt").string(), new_map, options.new_version,
                                options.flat)) {
    *error = "cannot write version_map.txt";
    return false;
  }
  std::printf("%zu files, version %s\n", new_map.size(), options.new_version.c_str());

  if (!options.old_folder.empty() && !BuildPatches(options, new_map, out, error)) return false;

  if (!options.resource_urls.empty()) {
    Json::Value others(Json::objectValue);
    others["DlcAddr"] =
        UrlArray(options.launcher_urls.empty() ? options.resource_urls : options.launcher_urls);
    others["PatchOption"] = options.patch_option;
    if (!options.pre_download_urls.empty())
      others["PreDlcAddr"] = UrlArray(options.pre_download_urls);
    Json::Value answer(Json::objectValue);
    answer["DlcAddr"] = UrlArray(options.resource_urls);
    answer["Others"] = base::ToCompactJson(others);
    const fs::path gate =
        out / "gate" / (options.gate_key.empty() ? std::string("default") : options.gate_key);
    std::error_code ec;
    fs::create_directories(gate.parent_path(), ec);
    if (!base::WriteJsonFile(gate.string(), answer)) {
      *error = "cannot write the gate answer";
      return false;
    }
    std::printf("gate answer: %s\n", gate.lexically_relative(out).generic_string().c_str());
    if (!options.pre_download_urls.empty()) {
      // The answer to "pre_download?...": "info" holds the JSON text with the addresses.
      Json::Value addresses(Json::objectValue);
      addresses["JAPAN_pc_addr"] = UrlArray(options.pre_download_urls);
      Json::Value pre_download(Json::objectValue);
      pre_download["info"] = base::ToCompactJson(addresses);
      const fs::path path = out / "gate" / "pre_download";
      if (!base::WriteJsonFile(path.string(), pre_download)) {
        *error = "cannot write the pre_download answer";
        return false;
      }
      std::printf("pre_download answer: gate/pre_download\n");
    }
  }
  return true;
}

}  // namespace

bool BuildRelease(const ReleaseOptions& options, std::string* error) {
  std::error_code ec;
  if (fs::exists(options.out_folder, ec)) {
    *error = options.out_folder + " already exists; choose a new output folder";
    return false;
  }
  std::string base = fs::path(options.out_folder).lexically_normal().string();
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  fs::path out(base);
  fs::path temp = TemporaryPathFor(base);
  fs::create_directories(temp, ec);
  if (ec) {
    *error = "cannot create " + temp.string() + ": " + ec.message();
    return false;
  }
  version::VersionMap new_map;
  bool ok = BuildInto(options, temp, &new_map, error);
  if (ok) {
    TreeExpectation expect{new_map, options.new_version,
                           options.old_folder.empty() ? std::string() : options.old_version,
                           options.flat};
    ok = CheckReleaseTree(temp.string(), expect, error);
    if (!ok)
      *error = "the tree fails its check, nothing was written: " + *error;
    else
      std::printf("tree checked as the launcher reads it\n");
  }
  if (ok) {
    fs::rename(temp, out, ec);
    if (ec) {
      *error = "cannot rename into " + out.string() + ": " + ec.message();
      ok = false;
    }
  }
  if (!ok) fs::remove_all(temp, ec);
  return ok;
}

}  // namespace publish
