// The launcher's four fonts: installed into the user's font folder at every start (a font file
// in that folder is its registration: fontconfig finds it there), and the faces and text
// rendering the interface uses afterwards.
//
// Threads: thread 0 (start-up before any window; the toolkit reads the choice).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace resources {

struct FontFile {
  std::string_view fileName;          // in the font folder and in update lists
  std::string_view registrationName;  // the name the font is known by to the system
};

// In installation order. The two CJK files are Noto Sans CJK SC (the same design family as the
// faces the file names come from); their own family name is what the system knows them by.
inline constexpr std::array<FontFile, 4> kFontFiles = {{
    {"LomaN.ttf", "Loma (TrueType)"},
    {"LomaB.ttf", "Loma Bold (TrueType)"},
    {"SourceHanSansCNRegular.ttf", "Noto Sans CJK SC Regular (TrueType)"},
    {"SourceHanSansCNBold.ttf", "Noto Sans CJK SC Bold (TrueType)"},
}};

// The family of the two CJK fonts: regular text in its regular weight, bold text in its bold
// weight.
inline constexpr char kInterfaceFontFamily[] = "Noto Sans CJK SC";

// What the toolkit uses for text. Empty families: the skin's own fonts (fonts not installed).
struct FontChoice {
  std::string regularFamily;  // normal and italic text
  std::string boldFamily;     // bold text (the bold weight of this family)
  bool antiAlias = false;     // anti-aliased, grid-fitted text on every drawing surface
};

// The launcher's current choice (thread 0); the default until InstallFonts succeeds.
const FontChoice& CurrentFontChoice();

struct FontInstallation {
  // The user font folder (created when missing).
  std::string fontFolder;
  // The bytes of a font file carried by the launcher; empty when it carries none.
  std::function<std::span<const uint8_t>(std::string_view file_name)> fontBytes;
  // Moves fonts waiting from a launcher update into place; runs only when all four are in
  // place.
  std::function<void()> applyFontUpdate;
  // The text rendering word of the command line, when one was given.
  bool hasRenderingWord = false;
  std::string renderingWord;
};

// Puts each font that cannot be read in the font folder there from the launcher's own copy,
// then applies pending font updates, chooses the interface faces and the text rendering. On
// any failure it stops at once: pending updates wait, the faces stay the skin's and
// anti-aliasing stays off. True when all four fonts are in place.
bool InstallFonts(const FontInstallation& installation);

// Anti-aliasing after a successful installation: on, unless the command line gave a rendering
// word other than exactly "text_anti_alias" or "taa".
bool AntiAliasFor(bool has_rendering_word, std::string_view rendering_word);

// For tests: back to the start-up choice.
void ResetFontChoice();

}  // namespace resources
