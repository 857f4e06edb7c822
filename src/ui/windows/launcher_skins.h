// The skins the launcher's windows and pages load, with the controls each looks up by name: what
// a theme must offer before the windows may use it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/toolkit/skin_check.h"

namespace ui {

class ResourceSource;

// Every window skin and every page fragment the launcher loads, with its needed controls.
const std::vector<SkinNeeds>& LauncherSkinNeeds();

// Why the theme `theme` ("themes/default") of `source` cannot serve the launcher's windows, or
// nullopt when it can (ThemeProblem over LauncherSkinNeeds). Reads and parses global.xml and
// the skins once each; builds nothing.
std::optional<std::string> LauncherThemeProblem(const ResourceSource& source,
                                                const std::string& theme = "themes/default");

}  // namespace ui
