// The skin reader: global.xml (fonts, colours, classes) and window or fragment skins, parsed into
// plain element trees whose attributes already carry the classes they name. Free of Qt.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui {

// Attributes in the order they apply; a later entry of the same name overrides an earlier one.
using Attributes = std::vector<std::pair<std::string, std::string>>;

struct FontDef {
  std::string id;
  std::string family;  // "system" or "button": mapped to the launcher's faces
  int size = 12;       // pixels
  bool bold = false;
  bool underline = false;
  bool italic = false;
};

struct GlobalStyle {
  std::map<std::string, FontDef, std::less<>> fonts;
  std::string default_font;  // id of the font marked default (else the first one)
  std::map<std::string, uint32_t, std::less<>> colours;
  std::map<std::string, Attributes, std::less<>> classes;

  // A colour name of this file or a "#AARRGGBB" value.
  std::optional<uint32_t> Colour(std::string_view name_or_value) const;
  const FontDef* Font(std::string_view id) const;
};

struct SkinElement {
  std::string tag;
  Attributes attributes;  // classes expanded where `class` stood
  std::vector<SkinElement> children;

  // The last value of `name`, if any.
  const std::string* Attribute(std::string_view name) const;
};

// Deeper elements are dropped: a hostile file cannot exhaust the stack of the tree builders.
inline constexpr int kMaxSkinDepth = 64;

struct SkinParseResult {
  bool ok = false;
  std::string error;
  // Elements below kMaxSkinDepth were dropped (the rest of the tree is as written).
  bool cut = false;
};

// Reads global.xml into `style` (definitions add to what is there; a later colour of the same
// name wins). Unknown elements are skipped.
SkinParseResult ParseGlobal(std::string_view xml, GlobalStyle& style);

// Reads a skin whose root is `Window`; `root` becomes that element. Each `class` attribute is
// replaced in place by the attributes of the classes it names, in order, so the element's own
// attributes written after it override them. Comments are skipped without being decoded.
SkinParseResult ParseSkin(std::string_view xml, const GlobalStyle& style, SkinElement& root);

// The attributes of the blank-separated classes in `names`, in order (unknown names add nothing).
Attributes ClassAttributes(const GlobalStyle& style, std::string_view names);

}  // namespace ui
