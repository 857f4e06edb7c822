// Whether a skin can serve the window or page that loads it, decided from its text alone (no
// controls are built, nothing is drawn), so a theme can be judged before any window uses it.
// Free of Qt.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/toolkit/skin_document.h"

namespace ui {

// A window smaller than this on either side cannot show a button and its text; the largest is
// the toolkit's own limit on a window's size.
inline constexpr int kMinWindowSide = 64;
inline constexpr int kMaxWindowSide = 8192;

// A control a window or page looks up by name, and the kind it uses it as ("Button", "Label",
// "Box", "Control", ...).
struct NeededControl {
  std::string_view name;
  std::string_view kind;
};

struct SkinNeeds {
  std::string_view path;  // inside the theme, as the code loads it ("main/skin.xml")
  // A window's own skin (its size is checked) or a fragment that fills a page (the children of
  // its first element are built into the page).
  bool window = true;
  std::vector<NeededControl> controls;
};

// True when an element of kind `kind` (its tag) is a `base`: the same kind or one derived from
// it (a "CheckBox" is an "Option", a "Button", a "Label" and a "Control"; a "VListBox" is a
// "VBox" and a "Box"). Every element is a "Control".
bool IsKindOf(std::string_view kind, std::string_view base);

// Why `xml` cannot serve `needs`, or nullopt when it can: it is no XML or its root is not
// "Window"; it nests deeper than kMaxSkinDepth (the builder would drop the deeper part); a
// window's size (after classes) is outside kMinWindowSide..kMaxWindowSide; a needed control is
// missing where the builder makes controls (inside boxes), is of another kind, or is given a
// fixed width or height of 0. `style` is the theme's global.xml, whose classes may carry sizes.
std::optional<std::string> SkinProblem(std::string_view xml, const GlobalStyle& style,
                                       const SkinNeeds& needs);

// The same for a whole theme: global.xml must parse, and every skin of `skins` must serve.
// `read` gives a file of the theme by its path inside it (nullopt when missing).
template <class Read>
std::optional<std::string> ThemeProblem(const Read& read, const std::vector<SkinNeeds>& skins) {
  GlobalStyle style;
  std::optional<std::string> global = read("global.xml");
  if (!global) return "global.xml is missing";
  if (SkinParseResult parsed = ParseGlobal(*global, style); !parsed.ok)
    return "global.xml: " + parsed.error;
  for (const SkinNeeds& skin : skins) {
    std::optional<std::string> xml = read(skin.path);
    if (!xml) return std::string(skin.path) + " is missing";
    if (auto problem = SkinProblem(*xml, style, skin))
      return std::string(skin.path) + ": " + *problem;
  }
  return std::nullopt;
}

}  // namespace ui
