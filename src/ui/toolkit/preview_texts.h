// Language texts and faces for tools that render skins outside the launcher (skin-preview,
// tests): the language files read from the same resource source as the skins.
#pragma once

#include <memory>
#include <string>

#include "ui/toolkit/resource_source.h"
#include "ui/toolkit/toolkit.h"

namespace ui {

LanguageTexts PreviewLanguageTexts(std::shared_ptr<const ResourceSource> source);
// Installed faces that stand in for the launcher's own fonts on a build machine.
std::string PreviewRegularFace();
std::string PreviewBoldFace();

}  // namespace ui
