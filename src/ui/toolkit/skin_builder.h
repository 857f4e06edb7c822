// Builds controls from parsed skin elements.
#pragma once

#include <memory>

#include "ui/toolkit/control.h"
#include "ui/toolkit/skin_document.h"

namespace ui {

class WindowImplBase;

// A control of the element's kind with its attributes and children. Unknown kinds come from the
// window's factory, else become plain controls, so the rest of the skin still shows.
std::unique_ptr<Control> BuildControl(const SkinElement& element, WindowImplBase* window);
std::unique_ptr<Control> MakeControlOfKind(std::string_view kind);

}  // namespace ui
