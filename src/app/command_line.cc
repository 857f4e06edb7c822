/*
 * Parses the launcher's argument vector in two passes: the loop first pulls out the front-end
 * flags wherever they stand after the program path, then the leftover words choose the mode by
 * their count. Override values pass through LimitOverride. FrontEndFlags writes parsed flags back
 * in the spelling the parser accepts.
 */
#include "app/command_line.h"

#include <algorithm>

#include "base/text.h"

namespace app {

std::string LimitOverride(const std::string& text) {
  std::u16string wide = base::Utf8ToUtf16(text);
  if (wide.size() <= kMaxOverrideLength) return text;
  size_t length = kMaxOverrideLength;
  // Keep a surrogate pair whole: drop its first half when the second would be cut off.
  char16_t last = wide[length - 1];
  // With 40 units where index 30 is a high surrogate, length drops from 31 to 30 so the pair is
  // left out whole.
  if (last >= 0xD800 && last <= 0xDBFF) --length;
  return base::Utf16ToUtf8(std::u16string_view(wide).substr(0, length));
}

std::vector<std::string> FrontEndFlags(const CommandLine& line) {
  std::vector<std::string> flags;
  if (line.console) flags.emplace_back("--console");
  if (line.assumeYes) flags.emplace_back("--yes");
  if (line.noPlay) flags.emplace_back("--no-play");
  if (line.repair) flags.emplace_back("--repair");
  if (line.watch) flags.emplace_back("--watch");
  if (line.preDownload) flags.emplace_back("--predownload");
  // Zero retries writes nothing, matching the parser's default.
  if (line.retries > 0) flags.push_back("--retries=" + std::to_string(line.retries));
  return flags;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine result;
  std::vector<std::string> words;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The i > 0 test keeps the program path a word even if it matches a flag.
    if (i > 0 && arg == "--console") {
      result.console = true;
    } else if (i > 0 && arg == "--yes") {
      result.assumeYes = true;
    } else if (i > 0 && arg == "--no-play") {
      result.noPlay = true;
    } else if (i > 0 && arg == "--repair") {
      result.repair = true;
    } else if (i > 0 && arg == "--watch") {
      result.watch = true;
    } else if (i > 0 && arg == "--predownload") {
      result.preDownload = true;
    } else if (i > 0 && arg.rfind("--retries=", 0) == 0) {
      // Ten skips "--retries=". An unparsable count gives 0, 250 clamps to 100 and -5 to 0.
      auto count = base::ParseInt(std::string_view(arg).substr(10));
      result.retries = count ? static_cast<int>(std::clamp<int64_t>(*count, 0, 100)) : 0;
    } else {
      words.push_back(arg);
    }
  }

  // Words still hold the program path at index 0, so a count of 3 is two words after it.
  const size_t count = words.size();
  if (count == 5 && words[1] == "replace") {
    result.mode = LaunchMode::kReplace;
    result.replaceSource = words[2];
    result.replaceTarget = words[3];
    result.replaceRunAfter = words[4];
  } else if (count == 3) {
    const std::string& word = words[1];
    const std::string& value = words[2];
    if (word == "make_version") {
      result.mode = LaunchMode::kMakeVersion;
      result.versionText = value;
    } else if (word == "make_dependence_version") {
      result.mode = LaunchMode::kMakeDependenceVersion;
      result.versionText = value;
    } else if (word == "set_language") {
      // An empty value leaves the override unset; an unknown word leaves the mode normal.
      if (!value.empty()) {
        result.hasLanguageOverride = true;
        result.languageOverride = LimitOverride(value);
      }
    } else if (word == "set_platform") {
      if (!value.empty()) {
        result.hasPlatformOverride = true;
        result.platformOverride = LimitOverride(value);
      }
    }
  } else if (count == 4 && words[1] == "set_language") {
    // Language and text rendering are each taken only when non-empty, independently.
    if (!words[2].empty()) {
      result.hasLanguageOverride = true;
      result.languageOverride = LimitOverride(words[2]);
    }
    if (!words[3].empty()) {
      result.hasTextRendering = true;
      result.textRendering = LimitOverride(words[3]);
    }
  }
  return result;
}

}  // namespace app
