// Skins come with the resource package, which a launcher update replaces: any bytes must parse
// or fail with a message. The input is read both as global.xml and as a skin using that
// global.xml. A parsed tree has a Window root and stays within the depth limit; every element
// carries its classes' attributes before its own `class` entry; the last value of a name is the
// one looked up; colours and fonts of global.xml resolve to what was defined; and every value
// reader keeps its result in range (image fades, lengths, names inside the theme). The check of
// a skin before use passes only a whole tree with a sane window size and the control it needs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/compiler.h"
#include "ui/toolkit/skin_check.h"
#include "ui/toolkit/skin_document.h"
#include "ui/toolkit/skin_values.h"

namespace {

void CheckValue(std::string_view value) {
  ui::ImageSpec spec = ui::ParseImageSpec(value);
  if (spec.fade < 0 || spec.fade > 255) LAUNCHER_TRAP();
  std::string resolved = ui::ResolveRelative("main", spec.file);
  if (resolved.starts_with('/') || resolved == ".." || resolved.starts_with("../") ||
      resolved.find("/../") != std::string::npos || resolved.ends_with("/..")) {
    LAUNCHER_TRAP();
  }
  ui::Length length = ui::ParseLength(value);
  if (length.kind == ui::Length::Kind::kFixed && (length.value < 0 || length.value > 1000000)) {
    LAUNCHER_TRAP();
  }
  ui::SizeValue size = ui::ParseSizeValue(value);
  if (size.width < 0 || size.height < 0) LAUNCHER_TRAP();
  if (auto colour = ui::ParseColourValue(value); colour && value.find('#') == std::string::npos) {
    LAUNCHER_TRAP();
  }
}

int Depth(const ui::SkinElement& element) {
  int deepest = 0;
  for (const auto& child : element.children) deepest = std::max(deepest, 1 + Depth(child));
  return deepest;
}

void CheckElement(const ui::SkinElement& element, const ui::GlobalStyle& style) {
  for (size_t i = 0; i < element.attributes.size(); ++i) {
    const auto& [name, value] = element.attributes[i];
    CheckValue(value);
    if (name == "class") {
      // The class's attributes stand right before its entry, in order.
      ui::Attributes expanded = ui::ClassAttributes(style, value);
      if (expanded.size() > i) LAUNCHER_TRAP();
      for (size_t k = 0; k < expanded.size(); ++k) {
        if (element.attributes[i - expanded.size() + k] != expanded[k]) LAUNCHER_TRAP();
      }
    }
    if (i < 64) {
      const std::string* want = nullptr;
      for (const auto& [other, other_value] : element.attributes) {
        if (other == name) want = &other_value;
      }
      if (element.Attribute(name) != want) LAUNCHER_TRAP();
    }
  }
  for (const auto& child : element.children) CheckElement(child, style);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view xml(reinterpret_cast<const char*>(data), size);
  ui::GlobalStyle style;
  ui::SkinParseResult global = ui::ParseGlobal(xml, style);
  if (!global.ok && global.error.empty()) LAUNCHER_TRAP();
  for (const auto& [name, value] : style.colours) {
    if (style.Colour(name) != value && !ui::ParseColourValue(name)) LAUNCHER_TRAP();
  }
  if (!style.default_font.empty() && !style.fonts.count(style.default_font)) LAUNCHER_TRAP();
  if (!style.fonts.empty() && !style.Font("")) LAUNCHER_TRAP();
  for (const auto& [id, font] : style.fonts) {
    if (font.size < 1 || font.size > 512 || font.id != id) LAUNCHER_TRAP();
  }

  ui::SkinElement root;
  ui::SkinParseResult skin = ui::ParseSkin(xml, style, root);
  if (!skin.ok) {
    if (skin.error.empty() || !root.children.empty() || !root.attributes.empty()) LAUNCHER_TRAP();
    return 0;
  }
  if (root.tag != "Window") LAUNCHER_TRAP();
  if (Depth(root) > ui::kMaxSkinDepth) LAUNCHER_TRAP();
  if (skin.cut && Depth(root) != ui::kMaxSkinDepth) LAUNCHER_TRAP();
  CheckElement(root, style);

  static const ui::SkinNeeds kNeeds{"main/skin.xml", true, {{"btn_game", "Button"}}};
  if (!ui::SkinProblem(xml, style, kNeeds)) {
    if (skin.cut) LAUNCHER_TRAP();
    const std::string* size_text = root.Attribute("size");
    if (!size_text) LAUNCHER_TRAP();
    const ui::SizeValue size = ui::ParseSizeValue(*size_text);
    if (std::min(size.width, size.height) < ui::kMinWindowSide ||
        std::max(size.width, size.height) > ui::kMaxWindowSide) {
      LAUNCHER_TRAP();
    }
  }
  return 0;
}
