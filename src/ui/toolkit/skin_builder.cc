/*
 * Turns a parsed skin element tree into controls. Each tag picks a built-in kind, else the
 * window's factory, else a plain control that keeps the tag. The window is set, the attributes
 * apply, and then children are handled by kind. Box kinds get their children built recursively as
 * controls, Combo kinds read their children as items, and children of any other kind are ignored.
 */
#include "ui/toolkit/skin_builder.h"

#include "ui/toolkit/box.h"
#include "ui/toolkit/combo.h"
#include "ui/toolkit/controls.h"
#include "ui/toolkit/rich_edit.h"
#include "ui/toolkit/window.h"

namespace ui {

std::unique_ptr<Control> MakeControlOfKind(std::string_view kind) {
  if (kind == "Box") return std::make_unique<Box>();
  if (kind == "HBox") return std::make_unique<HBox>();
  if (kind == "VBox") return std::make_unique<VBox>();
  // Both names make the same class, which is given the name it was asked for.
  if (kind == "VListBox" || kind == "ListBox") return std::make_unique<VListBox>(std::string(kind));
  if (kind == "TabBox") return std::make_unique<TabBox>();
  if (kind == "ListContainerElement") return std::make_unique<ListContainerElement>();
  if (kind == "MenuItem") return std::make_unique<MenuItem>();
  if (kind == "Control") return std::make_unique<Control>();
  if (kind == "Label") return std::make_unique<Label>();
  if (kind == "Button") return std::make_unique<Button>();
  if (kind == "Option") return std::make_unique<Option>();
  if (kind == "CheckBox") return std::make_unique<CheckBox>();
  if (kind == "Progress") return std::make_unique<Progress>();
  if (kind == "RichEdit") return std::make_unique<RichEdit>();
  if (kind == "Combo") return std::make_unique<Combo>();
  return nullptr;
}

std::unique_ptr<Control> BuildControl(const SkinElement& element, WindowImplBase* window) {
  std::unique_ptr<Control> control = MakeControlOfKind(element.tag);
  // Built-in kinds win over the window's factory. With no window, an unknown tag goes straight to
  // a plain control.
  if (!control && window) control = window->MakeCustomControl(element.tag);
  if (!control) control = std::make_unique<Control>(element.tag);
  // The window is known before the attributes apply, so image rules can look at its folder.
  control->SetWindow(window, nullptr);
  control->ApplyAttributes(element.attributes);
  // Box is checked before Combo, so a kind deriving from both would be treated as a box.
  if (auto* box = dynamic_cast<Box*>(control.get())) {
    for (const SkinElement& child : element.children) {
      // Recursion follows the element tree, whose depth the skin reader limits to kMaxSkinDepth.
      if (auto built = BuildControl(child, window)) box->Add(std::move(built));
    }
  } else if (auto* combo = dynamic_cast<Combo*>(control.get())) {
    // Items written in the skin: their text and class.
    for (const SkinElement& child : element.children) {
      const std::string* text = child.Attribute("text");
      const std::string* cls = child.Attribute("class");
      const std::string* data = child.Attribute("userdata");
      // Missing attributes become empty strings, so an item with no text still takes a slot.
      combo->AddItem(text ? *text : "", data ? *data : "", cls ? *cls : "");
    }
  }
  return control;
}

}  // namespace ui
