// The launcher's own fonts in the user's font folder: installing the fonts a launcher update
// staged, and removing the installed ones before a font update replaces them.
//
// A font is installed when its file is in the font folder (the font system finds it there); a
// copy also goes beside the launcher, where the launcher's own version check hashes it.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace resources {

// The list of staged fonts in the update folder: a JSON array of file names relative to it.
inline constexpr char kFontUpdateList[] = "font_update.txt";

struct FontUpdateResult {
  // The list was there and is a JSON array; otherwise nothing was touched (and a list that is
  // not an array stays where it is).
  bool listRead = false;
  std::vector<std::string> installed;
  // Entries that would leave their folder (absolute, "..", empty segments) or are not text:
  // never installed, and not kept for another try, since no try can mend them.
  std::vector<std::string> refused;
  // Entries that could not be copied into the font folder, each as "name (why)". The list keeps
  // exactly these for the next try (the next start, or the next self-update).
  std::vector<std::string> failed;
  // font_update.txt is still in the update folder (it holds the failed entries).
  bool listKept = false;
};

// Installs the fonts listed in update_folder/font_update.txt: each goes into `font_folder`
// (created when missing) and then beside the launcher in `launcher_folder`, and once both
// copies are in place the staged file is deleted. Each copy replaces its target by a rename, so
// an interrupted update leaves the old font or the new one. Runs on thread 0 at start and in the
// self-update finisher; never both at once on one folder (both hold the launcher folder's lock).
FontUpdateResult ApplyFontUpdate(const std::string& update_folder,
                                 const std::string& launcher_folder,
                                 const std::string& font_folder);

// Removes the launcher's four fonts from `font_folder` (links are removed, never followed). The
// names that could not be removed come back; the others are gone or were never there.
std::vector<std::string> UninstallFonts(const std::string& font_folder);

}  // namespace resources
