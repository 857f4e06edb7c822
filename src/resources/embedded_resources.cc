/*
 * Exposes byte ranges that the build links into the executable as spans, each range marked by a
 * begin and an end symbol: the resource package in every build, and the four fonts only when
 * LAUNCHER_EMBED_FONTS is set. EmbeddedFont finds the position of a file name in kFontFiles and
 * returns the span at that same position.
 */
#include "resources/embedded_resources.h"

#include <array>

#include "resources/fonts.h"

extern "C" {
extern const uint8_t launcher_resources_zip_begin[];
extern const uint8_t launcher_resources_zip_end[];
#if LAUNCHER_EMBED_FONTS
extern const uint8_t launcher_font_loma_regular_begin[];
extern const uint8_t launcher_font_loma_regular_end[];
extern const uint8_t launcher_font_loma_bold_begin[];
extern const uint8_t launcher_font_loma_bold_end[];
extern const uint8_t launcher_font_cjk_regular_begin[];
extern const uint8_t launcher_font_cjk_regular_end[];
extern const uint8_t launcher_font_cjk_bold_begin[];
extern const uint8_t launcher_font_cjk_bold_end[];
#endif
}

namespace resources {
namespace {

// The length is end minus begin, so equal symbols give an empty span.
std::span<const uint8_t> Between(const uint8_t* begin, const uint8_t* end) {
  return {begin, static_cast<size_t>(end - begin)};
}

}  // namespace

std::span<const uint8_t> EmbeddedPackage() {
  return Between(launcher_resources_zip_begin, launcher_resources_zip_end);
}

std::span<const uint8_t> EmbeddedFont(std::string_view file_name) {
#if LAUNCHER_EMBED_FONTS
  // In the order of the font table.
  const std::array<std::span<const uint8_t>, kFontFiles.size()> fonts = {
      Between(launcher_font_loma_regular_begin, launcher_font_loma_regular_end),
      Between(launcher_font_loma_bold_begin, launcher_font_loma_bold_end),
      Between(launcher_font_cjk_regular_begin, launcher_font_cjk_regular_end),
      Between(launcher_font_cjk_bold_begin, launcher_font_cjk_bold_end),
  };
  // The array above must follow kFontFiles order because the index matched here picks the span;
  // "LomaB.ttf" is entry 1, so it gets the bold Loma bytes.
  for (size_t i = 0; i < kFontFiles.size(); ++i) {
    if (kFontFiles[i].fileName == file_name) return fonts[i];
  }
#else
  (void)file_name;
#endif
  // Names missing from the table, and builds without fonts, get an empty span.
  return {};
}

}  // namespace resources
