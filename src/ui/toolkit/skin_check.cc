#include "ui/toolkit/skin_check.h"

#include <utility>

#include "ui/toolkit/skin_values.h"

namespace ui {
namespace {

// Each kind the skin builder makes, with the kind its class derives from (skin_builder.cc).
constexpr std::pair<std::string_view, std::string_view> kParentKinds[] = {
    {"Label", "Control"},
    {"Button", "Label"},
    {"Option", "Button"},
    {"CheckBox", "Option"},
    {"Progress", "Label"},
    {"RichEdit", "Label"},
    {"Combo", "Button"},
    {"Box", "Control"},
    {"HBox", "Box"},
    {"VBox", "Box"},
    {"TabBox", "Box"},
    {"ListContainerElement", "Box"},
    {"MenuItem", "ListContainerElement"},
    {"VListBox", "VBox"},
    {"ListBox", "VBox"},
};

std::string_view ParentKind(std::string_view kind) {
  for (const auto& [child, parent] : kParentKinds) {
    if (child == kind) return parent;
  }
  return {};
}

// The first element named `name` among the controls the builder makes below `element`: every
// child of a box (the window's root counts as one), never the children of other kinds.
const SkinElement* FindBuilt(const SkinElement& element, std::string_view name) {
  for (const SkinElement& child : element.children) {
    if (const std::string* own = child.Attribute("name"); own && *own == name) return &child;
    if (IsKindOf(child.tag, "Box")) {
      if (const SkinElement* found = FindBuilt(child, name)) return found;
    }
  }
  return nullptr;
}

bool HasNoRoom(const SkinElement& element, std::string_view side) {
  const std::string* value = element.Attribute(side);
  if (!value) return false;
  const Length length = ParseLength(*value);
  return length.kind == Length::Kind::kFixed && length.value == 0;
}

}  // namespace

bool IsKindOf(std::string_view kind, std::string_view base) {
  if (base == "Control") return true;
  for (int steps = 0; !kind.empty() && steps < 8; ++steps) {
    if (kind == base) return true;
    kind = ParentKind(kind);
  }
  return false;
}

std::optional<std::string> SkinProblem(std::string_view xml, const GlobalStyle& style,
                                       const SkinNeeds& needs) {
  SkinElement root;
  const SkinParseResult parsed = ParseSkin(xml, style, root);
  if (!parsed.ok) return parsed.error;
  if (parsed.cut) return "nested deeper than " + std::to_string(kMaxSkinDepth) + " elements";
  if (needs.window) {
    const std::string* size = root.Attribute("size");
    if (!size) return std::string("the window has no size");
    const SizeValue value = ParseSizeValue(*size);
    const auto sane = [](int side) { return side >= kMinWindowSide && side <= kMaxWindowSide; };
    if (!sane(value.width) || !sane(value.height)) {
      // The text as written (cut short: it comes from the file) tells the publisher what to fix.
      return "the window size \"" + size->substr(0, 40) + "\" is outside " +
             std::to_string(kMinWindowSide) + ".." + std::to_string(kMaxWindowSide);
    }
  }
  // A fragment's controls are the children of its first element, built into the page.
  const SkinElement* top = &root;
  if (!needs.window) {
    if (root.children.empty()) return std::string("the fragment is empty");
    top = &root.children.front();
  }
  for (const NeededControl& need : needs.controls) {
    const SkinElement* found = FindBuilt(*top, need.name);
    if (!found) return "no " + std::string(need.name) + " (" + std::string(need.kind) + ")";
    if (!IsKindOf(found->tag, need.kind)) {
      return std::string(need.name) + " is a " + found->tag.substr(0, 40) + ", not a " +
             std::string(need.kind);
    }
    if (HasNoRoom(*found, "width") || HasNoRoom(*found, "height"))
      return std::string(need.name) + " has a size of 0";
  }
  return std::nullopt;
}

}  // namespace ui
