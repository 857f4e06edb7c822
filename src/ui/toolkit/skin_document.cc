/*
 * Reads global.xml into a style of fonts, colours and attribute classes, and reads window skins
 * into SkinElement trees, both through pugixml. While converting a skin, each class attribute is
 * expanded through the style's classes, so the style must be complete before any skin that names
 * its classes is parsed. Lookups on the result favour later entries: SkinElement::Attribute
 * searches from the end, so an element's own attributes written after class override the class
 * values.
 */
#include "ui/toolkit/skin_document.h"

#include <pugixml.hpp>

#include <algorithm>

#include "ui/toolkit/skin_values.h"

namespace ui {
namespace {

// Comments are not asked for, so pugixml skips them without looking at their bytes; text is
// taken as it stands (UTF-8) without conversion.
constexpr unsigned kParseOptions =
    (pugi::parse_default | pugi::parse_ws_pcdata_single) & ~pugi::parse_comments;

// Depth is 0 at the Window root. At kMaxSkinDepth an element keeps its attributes but gets no
// children, and cut is set only when an element child was actually dropped.
void ConvertElement(const pugi::xml_node& node, const GlobalStyle& style, SkinElement& out,
                    int depth, bool& cut) {
  out.tag = node.name();
  for (const pugi::xml_attribute& attr : node.attributes()) {
    std::string_view name = attr.name();
    if (name == "class") {
      // With class="a b", the attributes of a are added, then those of b, then class itself. So b
      // overrides a, and attributes written after class override both.
      Attributes cls = ClassAttributes(style, attr.value());
      out.attributes.insert(out.attributes.end(), cls.begin(), cls.end());
    }
    // The class attribute itself stays, so the control knows its classes.
    out.attributes.emplace_back(name, attr.value());
  }
  if (depth >= kMaxSkinDepth) {
    if (node.find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; }))
      cut = true;
    return;
  }
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    out.children.emplace_back();
    ConvertElement(child, style, out.children.back(), depth + 1, cut);
  }
}

}  // namespace

std::optional<uint32_t> GlobalStyle::Colour(std::string_view name_or_value) const {
  // A literal colour value is tried before the name table, so a name that also parses as a value
  // never reaches the table.
  if (auto value = ParseColourValue(name_or_value)) return value;
  auto it = colours.find(name_or_value);
  if (it == colours.end()) return std::nullopt;
  return it->second;
}

const FontDef* GlobalStyle::Font(std::string_view id) const {
  auto it = fonts.find(id);
  // An unknown id falls back to the default font, then to the first font in id order. Null comes
  // back only when there are no fonts at all.
  if (it == fonts.end()) it = fonts.find(default_font);
  if (it == fonts.end()) return fonts.empty() ? nullptr : &fonts.begin()->second;
  return &it->second;
}

const std::string* SkinElement::Attribute(std::string_view name) const {
  // Searching from the end returns the last entry of that name, which is the one in force.
  for (auto it = attributes.rbegin(); it != attributes.rend(); ++it) {
    if (it->first == name) return &it->second;
  }
  return nullptr;
}

Attributes ClassAttributes(const GlobalStyle& style, std::string_view names) {
  Attributes out;
  for (auto name : SplitWords(names)) {
    auto it = style.classes.find(name);
    if (it == style.classes.end()) continue;
    out.insert(out.end(), it->second.begin(), it->second.end());
  }
  return out;
}

SkinParseResult ParseGlobal(std::string_view xml, GlobalStyle& style) {
  pugi::xml_document doc;
  pugi::xml_parse_result parsed =
      doc.load_buffer(xml.data(), xml.size(), kParseOptions, pugi::encoding_utf8);
  if (!parsed) return {false, parsed.description()};
  pugi::xml_node root = doc.document_element();
  if (std::string_view(root.name()) != "Global") return {false, "root element is not Global"};
  for (const pugi::xml_node& node : root.children()) {
    std::string_view tag = node.name();
    if (tag == "Font") {
      FontDef font;
      font.id = node.attribute("id").value();
      font.family = node.attribute("name").value();
      // Size defaults to 12 and is clamped to 1..512, so "0" gives 1 and "9999" gives 512.
      font.size = std::clamp(ParseInt(node.attribute("size").value(), 12), 1, 512);
      font.bold = ParseBool(node.attribute("bold").value());
      font.underline = ParseBool(node.attribute("underline").value());
      font.italic = ParseBool(node.attribute("italic").value());
      // A font without an id is dropped.
      if (font.id.empty()) continue;
      // The font marked default wins; until one is, the first font read stands in.
      if (style.default_font.empty() || ParseBool(node.attribute("default").value())) {
        style.default_font = font.id;
      }
      // A later font with the same id replaces the earlier one.
      style.fonts[font.id] = std::move(font);
    } else if (tag == "TextColor") {
      std::string name = node.attribute("name").value();
      auto value = ParseColourValue(node.attribute("value").value());
      if (!name.empty() && value) style.colours[name] = *value;
    } else if (tag == "Class") {
      std::string name = node.attribute("name").value();
      if (name.empty()) continue;
      Attributes attrs;
      for (const pugi::xml_attribute& attr : node.attributes()) {
        // The class's own name is not copied into the attributes it carries.
        if (std::string_view(attr.name()) == "name") continue;
        attrs.emplace_back(attr.name(), attr.value());
      }
      // A later class with the same name replaces the earlier one whole, instead of merging with
      // it.
      style.classes[name] = std::move(attrs);
    }
  }
  return {true, {}};
}

SkinParseResult ParseSkin(std::string_view xml, const GlobalStyle& style, SkinElement& root) {
  // The root is reset first, so a failed parse leaves it empty rather than holding an earlier
  // tree.
  root = SkinElement{};
  pugi::xml_document doc;
  pugi::xml_parse_result parsed =
      doc.load_buffer(xml.data(), xml.size(), kParseOptions, pugi::encoding_utf8);
  if (!parsed) return {false, parsed.description()};
  pugi::xml_node window = doc.document_element();
  if (std::string_view(window.name()) != "Window") return {false, "root element is not Window"};
  SkinParseResult result{true, {}};
  ConvertElement(window, style, root, 0, result.cut);
  return result;
}

}  // namespace ui
