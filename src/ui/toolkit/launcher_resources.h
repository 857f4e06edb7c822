// The toolkit on the launcher's own resources: skins and images from the open resource package
// (from the disk below "resources" when none is open), texts from the language table, and the
// faces and text smoothing the font installation chose. All on thread 0.
#pragma once

#include <memory>
#include <string>

#include "ui/toolkit/resource_source.h"
#include "ui/toolkit/toolkit.h"

namespace resources {
class LanguageTexts;
class ResourcePackage;
}  // namespace resources

namespace ui {

// Paths "resources/..." read through the package (which falls back to the disk itself).
std::shared_ptr<ResourceSource> MakePackageSource(const resources::ResourcePackage& package);
// Lookup in `texts`; loading a language loads its file from `package` into `texts`.
LanguageTexts MakeLanguageTexts(resources::LanguageTexts& texts,
                                const resources::ResourcePackage& package);
// The toolkit start: resource folder "resources/", theme folder "themes/default", language
// `code`, with the launcher's package and language table (both outlive the toolkit's run) and
// font choice.
void StartLauncherToolkit(const resources::ResourcePackage& package,
                          resources::LanguageTexts& texts, const std::string& code);

}  // namespace ui
