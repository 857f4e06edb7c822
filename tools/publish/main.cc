// launcher-publish: the publisher's tool. Makes patches in the launcher's format, applies them,
// writes version maps and builds whole release trees for a mirror.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/text.h"
#include "patch_diff.h"
#include "release.h"
#include "version/file_utils.h"
#include "version/make_version.h"
#include "version/patch_apply.h"
#include "version/version_text.h"

namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] =
    "usage: launcher-publish COMMAND [ARGS]\n"
    "\n"
    "commands:\n"
    "  diff OLD NEW PATCH       make a patch that turns OLD into NEW\n"
    "  apply OLD NEW PATCH      rebuild NEW from OLD and PATCH\n"
    "  map DIR VERSION OUT      write the version map of every file below DIR\n"
    "  release ...              build a mirror tree for a game release\n"
    "\n"
    "launcher-publish COMMAND --help describes each command.\n";

constexpr char kDiffHelp[] =
    "usage: launcher-publish diff OLD NEW PATCH [--level N]\n"
    "\n"
    "Writes PATCH, which rebuilds NEW from OLD: the launcher's patch format (magic BSDIFN40,\n"
    "uncompressed blocks in a zlib container). Files below 2 GiB are matched byte by byte over\n"
    "a suffix array (memory: about 6 times the files); larger ones by 4 KiB blocks, reading\n"
    "the files instead of loading them. NEW must be below 4 GiB, the most a patch holds.\n"
    "  --level N   zlib level of the container, 0-9 (default 9)\n";

constexpr char kApplyHelp[] =
    "usage: launcher-publish apply OLD NEW PATCH [--in-memory]\n"
    "\n"
    "Rebuilds NEW from OLD and PATCH with the launcher's own appliers: the streaming one\n"
    "(two 50 MiB buffers) by default, the one that loads everything with --in-memory.\n"
    "NEW appears only when the patch applied completely.\n";

constexpr char kMapHelp[] =
    "usage: launcher-publish map DIR VERSION OUT [--flat]\n"
    "\n"
    "Writes the version map of every file below DIR (names relative to DIR, \"/\" separated)\n"
    "stamped with VERSION to OUT.\n"
    "  --flat   the flat layout (version as a \"version\" entry) instead of the list layout\n";

constexpr char kReleaseHelp[] =
    "usage: launcher-publish release --new DIR --new-version V --out DIR [options]\n"
    "\n"
    "Builds a mirror tree in the output folder (which must not exist yet):\n"
    "  <name>                          every file of the new release\n"
    "  version_map.txt                 map of the new release\n"
    "  patchs/<old version>/<name>.<suffix> and patchs/<old version>/patch_list.txt\n"
    "                                  patches from the old release (with --old)\n"
    "  gate/<key>                      the gate answer (with --resource-url)\n"
    "\n"
    "The tree is read back as the launcher reads it before it is put into place; a tree that\n"
    "fails (a file the map does not describe, a listed patch not served under the name the\n"
    "launcher asks for) is removed and the command exits with 1.\n"
    "\n"
    "options:\n"
    "  --new DIR             folder of the new release (required)\n"
    "  --new-version V       its version text, three numbers joined by \"_\" (required)\n"
    "  --out DIR             output folder (required, must not exist)\n"
    "  --old DIR             folder of the previous release: patches for changed files\n"
    "  --old-version V       its version text (required with --old)\n"
    "  --suffix S            patch file suffix: auto (default), patch or ztdiff. The launcher\n"
    "                        uses \".patch\" only when KELP.exe.patch exists, so auto picks\n"
    "                        patch exactly when KELP.exe's patch is listed; patch needs\n"
    "                        KELP.exe to change and keeps KELP.exe.patch for the probe even\n"
    "                        when the file is cheaper whole\n"
    "  --resource-url URL    base URL of this mirror for the game files (repeatable)\n"
    "  --launcher-url URL    base URL of the launcher files (repeatable; default: the\n"
    "                        resource URLs)\n"
    "  --pre-download-url URL  base URL where the next release is served before its\n"
    "                        release (repeatable): \"PreDlcAddr\" in the gate answer, and\n"
    "                        gate/pre_download, the answer to serve for pre_download?...\n"
    "  --gate-key KEY        name of the gate answer file, gate/KEY (default: gate/default);\n"
    "                        serve it for get/urls?key=KEY\n"
    "  --patch-option N      PatchOption in the gate answer: 0 whole files, 1 in-memory\n"
    "                        applier, 2 streaming applier (default 2)\n"
    "  --level N             zlib level of the patches, 0-9 (default 9)\n"
    "  --flat                write the maps in the flat layout (the default): the\n"
    "                        launcher reads the release's version from it before\n"
    "                        installing, for its apply list and pre-download checks\n"
    "  --list-layout         write the maps in the list layout instead\n";

// Writes the message, then the whole help text, to stderr. Exit code 2 marks a usage error, apart
// from the 1 returned when an operation itself fails.
int Refuse(const std::string& message, const char* help) {
  std::fprintf(stderr, "launcher-publish: %s\n\n%s", message.c_str(), help);
  return 2;
}

// Callers run this before SplitArguments, so "--help" or "-h" anywhere wins, even where it would
// be a flag's value. For example, "diff --level --help" prints the help and returns 0.
bool WantsHelp(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

// Splits arguments into positional ones and the flags in `flags` (name -> takes a value).
// False with `error` for an unknown flag or a missing value.
bool SplitArguments(const std::vector<std::string>& args, const std::map<std::string, bool>& flags,
                    std::vector<std::string>* positional,
                    std::multimap<std::string, std::string>* options, std::string* error) {
  // Any argument not starting with "--" is positional, including "-", "-h" and negative numbers
  // such as "-1".
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      positional->push_back(arg);
      continue;
    }
    auto flag = flags.find(arg);
    if (flag == flags.end()) {
      *error = "unknown option " + arg;
      return false;
    }
    // A flag without a value is stored with an empty string, so callers test its presence with
    // count().
    if (!flag->second) {
      options->emplace(arg, "");
      continue;
    }
    // A value flag takes the next argument verbatim, even one starting with "--": "--out --flat"
    // sets the out folder to "--flat".
    if (i + 1 >= args.size()) {
      *error = arg + " needs a value";
      return false;
    }
    // The multimap keeps repeated flags in the order given, and equal_range later returns them in
    // that order.
    options->emplace(arg, args[++i]);
  }
  return true;
}

bool ParseLevel(const std::multimap<std::string, std::string>& options, int* level,
                std::string* error) {
  auto it = options.find("--level");
  // With no --level, the caller's default stays (9 in RunDiff).
  if (it == options.end()) return true;
  auto value = base::ParseInt(it->second);
  // Only zlib's levels 0 to 9 pass; "10", "-1" or "fast" produce the error.
  if (!value || *value < 0 || *value > 9) {
    *error = "--level takes a number from 0 to 9";
    return false;
  }
  *level = static_cast<int>(*value);
  return true;
}

// Measures elapsed time on the steady clock, so changes to the system clock do not skew the
// reported duration.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int RunDiff(const std::vector<std::string>& args) {
  // The comma expression prints the help and then returns 0.
  if (WantsHelp(args)) return std::fputs(kDiffHelp, stdout), 0;
  std::vector<std::string> files;
  std::multimap<std::string, std::string> options;
  std::string error;
  int level = 9;
  if (!SplitArguments(args, {{"--level", true}}, &files, &options, &error) ||
      !ParseLevel(options, &level, &error)) {
    return Refuse(error, kDiffHelp);
  }
  // OLD, NEW and PATCH must all be given and nothing else; flags may sit anywhere among them.
  if (files.size() != 3) return Refuse("diff takes OLD NEW PATCH", kDiffHelp);
  auto start = std::chrono::steady_clock::now();
  if (!publish::DiffFiles(files[0], files[1], files[2], level, &error)) {
    std::fprintf(stderr, "launcher-publish: %s\n", error.c_str());
    return 1;
  }
  // The success line goes to stdout, while errors go to stderr with exit code 1.
  std::printf("patch written: %s (%.2f s)\n", files[2].c_str(), Seconds(start));
  return 0;
}

int RunApply(const std::vector<std::string>& args) {
  if (WantsHelp(args)) return std::fputs(kApplyHelp, stdout), 0;
  std::vector<std::string> files;
  std::multimap<std::string, std::string> options;
  std::string error;
  if (!SplitArguments(args, {{"--in-memory", false}}, &files, &options, &error)) {
    return Refuse(error, kApplyHelp);
  }
  if (files.size() != 3) return Refuse("apply takes OLD NEW PATCH", kApplyHelp);
  const bool in_memory = options.count("--in-memory") > 0;
  // The appliers write to a temporary path that is renamed onto NEW only on success. A failed or
  // interrupted apply therefore never leaves a partial NEW.
  const std::string temp = publish::TemporaryPathFor(files[1]);
  int result = 0, detail = 0;
  if (in_memory) {
    result = version::ApplyPatchInMemory(files[0], temp, files[2]);
    if (result != 0) std::printf("\n");
  } else {
    result = version::ApplyPatchStreaming(files[0], temp, files[2], &detail);
  }
  std::error_code ec;
  // A failed rename sets `ec` and takes the failure branch too, where the temporary file is
  // removed.
  if (result == 0) fs::rename(temp, files[1], ec);
  if (result != 0 || ec) {
    // Reusing `ec` discards any removal error; the exit code is 1 whichever step failed.
    fs::remove(temp, ec);
    if (in_memory) {
      std::fprintf(stderr, "launcher-publish: the patch did not apply (code %d)\n", result);
    } else {
      // Only the streaming applier reports a detail code alongside its result.
      std::fprintf(stderr, "launcher-publish: the patch did not apply (result %d, detail %d)\n",
                   result, detail);
    }
    return 1;
  }
  return 0;
}

int RunMap(const std::vector<std::string>& args) {
  if (WantsHelp(args)) return std::fputs(kMapHelp, stdout), 0;
  std::vector<std::string> positional;
  std::multimap<std::string, std::string> options;
  std::string error;
  if (!SplitArguments(args, {{"--flat", false}}, &positional, &options, &error)) {
    return Refuse(error, kMapHelp);
  }
  if (positional.size() != 3) return Refuse("map takes DIR VERSION OUT", kMapHelp);
  // The folder check comes before the version check, so a bad DIR is reported first.
  if (!version::IsDirectoryPath(positional[0])) {
    return Refuse(positional[0] + " is not a folder", kMapHelp);
  }
  if (positional[1].empty()) return Refuse("the version text is empty", kMapHelp);
  version::VersionMap map;
  // The empty prefix makes every key a path relative to DIR.
  version::AddFolderToMap(positional[0], "", &map);
  // A map inside the folder it describes would otherwise list an older copy of itself.
  std::error_code ec;
  // weakly_canonical also resolves an OUT that does not exist yet. It normalises both paths so
  // they compare: "dir/./sub/../map.txt" and "dir/map.txt" give the same result.
  fs::path out = fs::weakly_canonical(positional[2], ec);
  fs::path root = fs::weakly_canonical(positional[0], ec);
  std::string relative = out.lexically_relative(root).generic_string();
  // Example: with DIR /r and OUT /r/sub/map.txt, "sub/map.txt" is dropped from the map. With OUT
  // /x/map.txt, the relative path starts with ".." and nothing is dropped.
  if (!relative.empty() && relative.compare(0, 2, "..") != 0) map.erase(relative);
  if (!version::WriteVersionMap(positional[2], map, positional[1], options.count("--flat") > 0)) {
    std::fprintf(stderr, "launcher-publish: cannot write %s\n", positional[2].c_str());
    return 1;
  }
  // The count is taken after OUT's own entry has been removed.
  std::printf("%zu files\n", map.size());
  return 0;
}

int RunRelease(const std::vector<std::string>& args) {
  if (WantsHelp(args)) return std::fputs(kReleaseHelp, stdout), 0;
  std::vector<std::string> positional;
  std::multimap<std::string, std::string> options;
  std::string error;
  // Maps each flag to whether it takes a value; SplitArguments refuses any flag not listed here.
  const std::map<std::string, bool> flags = {{"--new", true},          {"--new-version", true},
                                             {"--out", true},          {"--old", true},
                                             {"--old-version", true},  {"--suffix", true},
                                             {"--resource-url", true}, {"--launcher-url", true},
                                             {"--gate-key", true},     {"--pre-download-url", true},
                                             {"--patch-option", true}, {"--level", true},
                                             {"--flat", false},        {"--list-layout", false}};
  if (!SplitArguments(args, flags, &positional, &options, &error)) {
    return Refuse(error, kReleaseHelp);
  }
  if (!positional.empty()) return Refuse("unexpected argument " + positional[0], kReleaseHelp);
  // Only the three URL flags may repeat; any other flag given twice is a usage error.
  for (const auto& [flag, takes_value] : flags) {
    if (flag != "--resource-url" && flag != "--launcher-url" && flag != "--pre-download-url" &&
        options.count(flag) > 1) {
      return Refuse(flag + " given twice", kReleaseHelp);
    }
  }
  // Returns an empty string for an absent flag. An explicitly empty value, as in `--new ""`,
  // therefore counts as missing in the required-option check below.
  auto value = [&options](const char* flag) {
    auto it = options.find(flag);
    return it == options.end() ? std::string() : it->second;
  };
  publish::ReleaseOptions release;
  release.new_folder = value("--new");
  release.new_version = value("--new-version");
  release.out_folder = value("--out");
  release.old_folder = value("--old");
  release.old_version = value("--old-version");
  release.gate_key = value("--gate-key");
  // The maps use the flat layout unless --list-layout is given; --flat only makes the default
  // explicit.
  if (options.count("--flat") && options.count("--list-layout"))
    return Refuse("--flat and --list-layout exclude each other", kReleaseHelp);
  release.flat = options.count("--list-layout") == 0;
  // --suffix is copied only when given, leaving ReleaseOptions' own value otherwise.
  if (options.count("--suffix")) release.suffix = value("--suffix");
  for (auto [it, end] = options.equal_range("--resource-url"); it != end; ++it)
    release.resource_urls.push_back(it->second);
  for (auto [it, end] = options.equal_range("--launcher-url"); it != end; ++it)
    release.launcher_urls.push_back(it->second);
  for (auto [it, end] = options.equal_range("--pre-download-url"); it != end; ++it)
    release.pre_download_urls.push_back(it->second);

  // The three required options are checked only after all flags have been read, so a duplicate or
  // layout conflict is reported first.
  if (release.new_folder.empty() || release.new_version.empty() || release.out_folder.empty())
    return Refuse("--new, --new-version and --out are required", kReleaseHelp);
  if (!version::IsDirectoryPath(release.new_folder))
    return Refuse(release.new_folder + " is not a folder", kReleaseHelp);
  if (!version::VersionKey(release.new_version))
    return Refuse("--new-version must be three numbers joined by \"_\"", kReleaseHelp);
  // Both or neither: exactly one of --old and --old-version empty is refused.
  if (release.old_folder.empty() != release.old_version.empty())
    return Refuse("--old and --old-version go together", kReleaseHelp);
  if (!release.old_folder.empty()) {
    if (!version::IsDirectoryPath(release.old_folder))
      return Refuse(release.old_folder + " is not a folder", kReleaseHelp);
    if (!version::VersionKey(release.old_version))
      return Refuse("--old-version must be three numbers joined by \"_\"", kReleaseHelp);
    // Equal versions are refused, since the patches would be filed under the new release's own
    // version.
    if (release.old_version == release.new_version)
      return Refuse("--old-version equals --new-version", kReleaseHelp);
  }
  if (release.suffix != "auto" && release.suffix != "patch" && release.suffix != "ztdiff")
    return Refuse("--suffix is auto, patch or ztdiff", kReleaseHelp);
  if (!release.launcher_urls.empty() && release.resource_urls.empty())
    return Refuse("--launcher-url needs --resource-url", kReleaseHelp);
  if (!release.pre_download_urls.empty() && release.resource_urls.empty())
    return Refuse("--pre-download-url needs --resource-url", kReleaseHelp);
  for (const auto* urls :
       {&release.resource_urls, &release.launcher_urls, &release.pre_download_urls}) {
    for (const std::string& url : *urls) {
      if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0)
        return Refuse("not an http(s) URL: " + url, kReleaseHelp);
    }
  }
  if (!release.gate_key.empty() && !version::IsSafeRelativeName(release.gate_key))
    return Refuse("--gate-key must be a plain file name", kReleaseHelp);
  // A "/" is refused here on top of the relative-name check, because the answer is written as the
  // single file gate/KEY.
  if (!release.gate_key.empty() && release.gate_key.find('/') != std::string::npos)
    return Refuse("--gate-key must be a plain file name", kReleaseHelp);
  if (options.count("--patch-option")) {
    auto option = base::ParseInt(value("--patch-option"));
    // Any value from -1 to 1000 passes through unchanged; for example 5 is accepted, while 1001 or
    // "two" is refused.
    if (!option || *option < -1 || *option > 1000)
      return Refuse("--patch-option takes a small integer", kReleaseHelp);
    release.patch_option = static_cast<int>(*option);
  }
  // The level is parsed last, so a bad --level is reported only after every other option passes.
  if (!ParseLevel(options, &release.level, &error)) return Refuse(error, kReleaseHelp);

  auto start = std::chrono::steady_clock::now();
  // Exit code 1 separates a failed build from the usage errors above, which return 2.
  if (!publish::BuildRelease(release, &error)) {
    std::fprintf(stderr, "launcher-publish: %s\n", error.c_str());
    return 1;
  }
  std::printf("release written: %s (%.1f s)\n", release.out_folder.c_str(), Seconds(start));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Skips argv[0], the program's name; the rest are the command and its arguments.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Refuse("no command given", kUsage);
  const std::string command = args.front();
  args.erase(args.begin());
  // Help is accepted as a flag or as the word "help", but only in the command position.
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Each handler receives the arguments without the command word and returns the process exit
  // code.
  const std::map<std::string, std::function<int(const std::vector<std::string>&)>> commands = {
      {"diff", RunDiff}, {"apply", RunApply}, {"map", RunMap}, {"release", RunRelease}};
  auto it = commands.find(command);
  // An unknown command is refused with the general usage text rather than any command's help.
  if (it == commands.end()) return Refuse("unknown command " + command, kUsage);
  return it->second(args);
}
