// What tools that render skins outside the launcher (skin-preview, the UI benchmark, tests)
// need: stand-in faces and the pages the windows insert into their tab boxes.
#pragma once

#include <memory>
#include <string>

#include "ui/toolkit/resource_source.h"
#include "ui/toolkit/toolkit.h"

namespace ui {

// Installed faces that stand in for the launcher's own fonts on a build machine.
std::string PreviewRegularFace();
std::string PreviewBoldFace();

class WindowImplBase;
// Inserts the pages the launcher's windows put into their tab boxes and lists (the main
// window's asset and pre-download pages, the settings labels and pages), as the windows do.
void InsertWindowPages(WindowImplBase& window);

}  // namespace ui
