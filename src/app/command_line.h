// The launcher's command line: the process role and the start-up overrides.
//
// Only argument counts 3, 4 and 5 (program path included) are inspected; the mode word is the
// second argument, compared case-sensitively and whole. Any other shape starts the launcher
// normally. The front-end flags ("--console", "--yes", "--no-play") are taken out wherever they
// stand before the counts are looked at, so "launcher.exe --console set_language ja" is the
// three-argument set_language form run on the console.
#pragma once

#include <string>
#include <vector>

namespace app {

enum class LaunchMode {
  kNormal,                 // the interactive launcher
  kReplace,                // finisher of a self-update
  kMakeVersion,            // writes launcher_version_map.txt and exits
  kMakeDependenceVersion,  // writes dependence_version_map.txt and exits
};

// Overrides are held to at most kMaxOverrideLength UTF-16 units; longer values are cut there
// (never in the middle of a character) instead of stopping the launcher.
inline constexpr size_t kMaxOverrideLength = 31;

struct CommandLine {
  LaunchMode mode = LaunchMode::kNormal;
  // kReplace: the three paths, as given (an empty path is an empty argument).
  std::string replaceSource;
  std::string replaceTarget;
  std::string replaceRunAfter;
  // kMakeVersion / kMakeDependenceVersion: the version text (may be empty).
  std::string versionText;

  bool hasLanguageOverride = false;
  std::string languageOverride;
  bool hasPlatformOverride = false;
  std::string platformOverride;
  bool hasTextRendering = false;
  std::string textRendering;

  // Front-end flags.
  bool console = false;
  bool assumeYes = false;
  bool noPlay = false;
  // --repair: the console repairs the installation instead of playing.
  bool repair = false;
  // --watch: the console only reports the flow and keeps running; it never plays.
  bool watch = false;
  // --predownload: the console starts the offered pre-download of the next game version and
  // waits for it instead of playing.
  bool preDownload = false;
  // --retries=N: how often the console answers the update error dialog with its retry.
  int retries = 0;
};

// `args` is the whole argument vector, program path first.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The front-end flags of `line` as they are written on a command line, so that a launcher
// restarted for the same run (after its self-update) is driven as the player asked: on the
// console, confirming, without playing, and so on. Mode words and overrides are not among them.
std::vector<std::string> FrontEndFlags(const CommandLine& line);

// Cuts `text` to at most kMaxOverrideLength UTF-16 units without splitting a character.
std::string LimitOverride(const std::string& text);

}  // namespace app
