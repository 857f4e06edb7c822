// What the build put into the launcher: the packed resource tree and the four fonts.
#include "resources/embedded_resources.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "base/json.h"
#include "model/documents.h"
#include "resources/fonts.h"
#include "resources/language_file.h"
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

// The channel files we ship: each parses, gives titles, legal links and a community menu for
// its languages and English for the others, names images the package holds, and overrides
// only keys the language files have (an override of another key would show nothing).
TEST(EmbeddedResourcesTest, ChannelFiles) {
  ResourcePackage package;
  ASSERT_TRUE(package.OpenMemory(EmbeddedPackage()));
  auto english = package.Read("lang/en.ini");
  ASSERT_TRUE(english);
  const LanguageFileTexts keys = ParseLanguageFile(*english);
  for (const char* channel :
       {"", "_CHANNEL_CN", "_CHANNEL_JP", "_CHANNEL_KR", "_CHANNEL_TW", "_CHANNEL_VN"}) {
    const std::string name = std::string("themes/default/common_config") + channel + ".json";
    SCOPED_TRACE(name);
    auto text = package.Read(name);
    ASSERT_TRUE(text);
    Json::Value root;
    ASSERT_TRUE(base::ParseJson(*text, &root));
    for (const char* language : {"en", "ja", "zh_CN", "ko", "zh_TW", "vi", "th"}) {
      SCOPED_TRACE(language);
      model::ChannelTexts texts;
      model::ReadChannelConfig(root, language, &texts);
      EXPECT_EQ(texts.titleTable.at("title_main"), "SALTMARCH");
      EXPECT_FALSE(texts.titleTable.at("title_sub").empty());
      for (const char* link : {"Privacy", "Service", "FAQ"}) {
        EXPECT_EQ(texts.linkTable.at(link).rfind("https://", 0), 0u) << link;
      }
      ASSERT_EQ(texts.menuLinks.size(), 3u);
      for (const model::MenuLinkEntry& entry : texts.menuLinks) {
        EXPECT_FALSE(entry.tooltip.empty());
        EXPECT_TRUE(texts.linkTable.count(entry.linkKey)) << entry.linkKey;
        // Image paths are relative to the skin of the main window that shows the menu.
        EXPECT_TRUE(package.Read("themes/default/main/" + entry.normalImage)) << entry.normalImage;
        EXPECT_TRUE(package.Read("themes/default/main/" + entry.hotImage)) << entry.hotImage;
      }
      EXPECT_FALSE(texts.textOverrides.empty());
      for (const auto& [key, value] : texts.textOverrides) {
        EXPECT_TRUE(keys.count(key)) << key;
        EXPECT_FALSE(value.empty()) << key;
      }
    }
  }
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
