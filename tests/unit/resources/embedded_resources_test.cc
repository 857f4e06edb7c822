// What the build put into the launcher: the packed resource tree and the four fonts.
#include "resources/embedded_resources.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "resources/fonts.h"
#include "resources/resource_package.h"

namespace resources {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(EmbeddedResourcesTest, PackageIsTheBuiltTree) {
  std::span<const uint8_t> embedded = EmbeddedPackage();
  ASSERT_FALSE(embedded.empty());
  // The same bytes as the copy left in build/bin.
  std::string copy = ReadFile(std::filesystem::path(LAUNCHER_BINARY_DIR) / "bin/resources.zip");
  EXPECT_EQ(std::string(embedded.begin(), embedded.end()), copy);
  ResourcePackage package;
  ASSERT_TRUE(package.OpenMemory(embedded));
  // Every file of the source tree is in the package, byte for byte.
  const std::filesystem::path tree =
      std::filesystem::path(LAUNCHER_SOURCE_DIR) / "assets/resources";
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tree)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::string relative = std::filesystem::relative(entry.path(), tree).generic_string();
    EXPECT_EQ(package.Read(relative), ReadFile(entry.path())) << relative;
  }
  EXPECT_GT(files, 0);
}

TEST(EmbeddedResourcesTest, FontsAreOpenTypeFiles) {
  for (const FontFile& font : kFontFiles) {
    std::span<const uint8_t> bytes = EmbeddedFont(font.fileName);
    if (bytes.empty()) GTEST_SKIP() << "built without fonts (LAUNCHER_EMBED_FONTS=OFF)";
    ASSERT_GT(bytes.size(), 4u) << font.fileName;
    std::string tag(bytes.begin(), bytes.begin() + 4);
    // TrueType outlines (Loma) or compact font format outlines (the CJK faces).
    EXPECT_TRUE(tag == std::string("\0\1\0\0", 4) || tag == "OTTO") << font.fileName;
  }
  EXPECT_TRUE(EmbeddedFont("Arial.ttf").empty());
}

}  // namespace
}  // namespace resources
