#include "resources/fonts.h"

#include "base/file_io.h"
#include "platform/file.h"

namespace resources {
namespace {

FontChoice& Choice() {
  static FontChoice choice;
  return choice;
}

bool CanRead(const std::string& path) {
  platform::File file;
  int error = 0;
  return file.OpenRead(path, &error);
}

// Writes the launcher's copy of one font; false when it has none or the file cannot be
// written whole. A failed write leaves no partial font behind.
bool WriteFont(const std::string& path, std::span<const uint8_t> bytes) {
  if (bytes.empty()) return false;
  std::string_view contents(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return base::WriteFileAtomically(path, contents, base::Durability::kRenameOnly);
}

}  // namespace

const FontChoice& CurrentFontChoice() {
  return Choice();
}

void ResetFontChoice() {
  Choice() = FontChoice();
}

bool AntiAliasFor(bool has_rendering_word, std::string_view rendering_word) {
  if (!has_rendering_word) return true;
  return rendering_word == "text_anti_alias" || rendering_word == "taa";
}

bool InstallFonts(const FontInstallation& installation) {
  if (installation.fontFolder.empty()) return false;
  if (!platform::CreateFolders(installation.fontFolder)) return false;
  for (const FontFile& font : kFontFiles) {
    const std::string path = base::JoinPath(installation.fontFolder, font.fileName);
    // A font already there is kept as it is (it may be in use); its presence registers it.
    if (CanRead(path)) continue;
    std::span<const uint8_t> bytes;
    if (installation.fontBytes) bytes = installation.fontBytes(font.fileName);
    if (!WriteFont(path, bytes)) return false;
  }
  if (installation.applyFontUpdate) installation.applyFontUpdate();
  FontChoice& choice = Choice();
  choice.regularFamily = kInterfaceFontFamily;
  choice.boldFamily = kInterfaceFontFamily;
  choice.antiAlias = AntiAliasFor(installation.hasRenderingWord, installation.renderingWord);
  return true;
}

}  // namespace resources
