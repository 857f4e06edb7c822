// Where the toolkit reads skins and images from: the open resource package, or the resources
// folder on disk when no package is open. Paths are relative to the package's top, such as
// "resources/themes/default/main/skin.xml".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

class ResourceSource {
 public:
  virtual ~ResourceSource() = default;
  virtual std::optional<std::string> Read(std::string_view path) const = 0;
  virtual bool Exists(std::string_view path) const = 0;
};

// Reads `path` below the folder `root` (the folder that holds "resources/").
std::shared_ptr<ResourceSource> MakeDiskSource(std::string root);

}  // namespace ui
