#include "resources/font_update.h"

#include <filesystem>

#include "base/file_io.h"
#include "base/json.h"
#include "platform/file.h"
#include "resources/fonts.h"
#include "version/file_utils.h"

namespace resources {

FontUpdateResult ApplyFontUpdate(const std::string& update_folder,
                                 const std::string& launcher_folder,
                                 const std::string& font_folder) {
  FontUpdateResult result;
  const std::string list_path = base::JoinPath(update_folder, kFontUpdateList);
  Json::Value list;
  if (!base::ReadJsonFile(list_path, &list) || !list.isArray()) return result;
  result.listRead = true;

  Json::Value kept(Json::arrayValue);
  for (const Json::Value& entry : list) {
    if (!entry.isString() || !version::IsSafeRelativeName(entry.asString()) ||
        font_folder.empty()) {
      // Without a font folder nothing can be installed now; the entry waits like a failed copy.
      if (entry.isString() && font_folder.empty()) {
        result.failed.push_back(entry.asString() + " (no font folder)");
        kept.append(entry);
      } else {
        result.refused.push_back(entry.isString() ? entry.asString() : base::ToCompactJson(entry));
      }
      continue;
    }
    const std::string name = entry.asString();
    const std::string staged = base::JoinPath(update_folder, name);
    const std::string installed = base::JoinPath(font_folder, name);
    const std::string beside = base::JoinPath(launcher_folder, name);
    int error = 0;
    if (!platform::CreateFolders(std::filesystem::path(installed).parent_path().string(), &error)) {
      result.failed.push_back(name + " (" + platform::FileErrorText(error) + ")");
      kept.append(entry);
      continue;
    }
    if (!version::CopyFileReplacing(staged, installed)) {
      result.failed.push_back(name + " (not copied into " + font_folder + ")");
      kept.append(entry);
      continue;
    }
    result.installed.push_back(name);
    // The copy beside the launcher is what its version check hashes; without it the staged
    // file stays, and the installed font is used all the same.
    version::CreateParentFolders(beside);
    if (version::CopyFileReplacing(staged, beside)) version::RemoveFileIfPresent(staged);
  }

  if (kept.empty()) {
    version::RemoveFileIfPresent(list_path);
  } else {
    // Only what failed is tried again: the installed entries' staged files are gone, and a
    // second try of those could never succeed.
    base::WriteJsonFile(list_path, kept);
    result.listKept = true;
  }
  return result;
}

std::vector<std::string> UninstallFonts(const std::string& font_folder) {
  std::vector<std::string> left;
  if (font_folder.empty()) return left;
  for (const FontFile& font : kFontFiles) {
    if (!platform::RemoveFile(base::JoinPath(font_folder, font.fileName)))
      left.emplace_back(font.fileName);
  }
  return left;
}

}  // namespace resources
