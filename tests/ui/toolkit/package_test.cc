// The toolkit on the launcher's resources: skins, images and texts from the packed
// resources.zip, and from the disk when no package is open.
#include <gtest/gtest.h>

#include <fstream>

#include "resources/language_texts.h"
#include "resources/resource_package.h"
#include "ui/toolkit/controls.h"
#include "ui/toolkit/launcher_resources.h"
#include "ui_sandbox.h"

namespace ui {
namespace {

using testing::OpenWindow;
using testing::Render;

TEST(PackageTest, SkinsImagesAndTextsComeFromThePackage) {
  resources::ResourcePackage package;
  ASSERT_TRUE(package.OpenFile(LAUNCHER_BINARY_DIR "/bin/resources.zip"));
  // The disk would give nothing: only the package can answer.
  package.SetDiskFolder("/nonexistent");
  resources::LanguageTexts texts;
  Toolkit::Get().SetImageLanguageTag("ja");
  Toolkit::Get().Start(MakePackageSource(package), "themes/default", "de",
                       MakeLanguageTexts(texts, package));
  EXPECT_EQ(texts.code(), "de");
  EXPECT_FALSE(Toolkit::Get().style().colours.empty());
  auto window = OpenWindow("main", "skin.xml");
  EXPECT_NE(window->Find<Button>("btn_game"), nullptr);
  auto* button = window->Find<Button>("btn_close");
  ASSERT_NE(button, nullptr);
  button->SetTextId("STRING_CONFIRM");
  EXPECT_EQ(button->text(), texts.Text("STRING_CONFIRM"));
  EXPECT_FALSE(button->text().empty());
  EXPECT_TRUE(Toolkit::Get().ThemeFileExists("main/img_logo_ja.png"));
  // The background image decodes: the window is not transparent at its centre.
  QImage image = Render(*window);
  EXPECT_GT(image.pixelColor(image.width() / 2, image.height() / 2).alpha(), 0);

  // A live reload loads the new language from the same package.
  EXPECT_TRUE(Toolkit::Get().ReloadLanguage("ja"));
  EXPECT_EQ(texts.code(), "ja");
  EXPECT_EQ(window->init_count, 2);
  window.reset();
  Toolkit::Get().Shutdown();
  Toolkit::Get().SetImageLanguageTag("");
}

TEST(PackageTest, WithoutAPackageTheDiskBelowResourcesIsRead) {
  testing::UiSandbox sandbox;
  sandbox.WriteTheme("global.xml", "<Global/>");
  sandbox.WriteTheme("main/skin.xml",
                     R"(<Window size="50,20"><Label name="l" textid="K"/></Window>)");
  { std::ofstream(sandbox.root() / "resources/lang/en.ini") << "K=from disk\n"; }
  resources::ResourcePackage package;
  package.SetDiskFolder(sandbox.root().string());
  resources::LanguageTexts texts;
  Toolkit::Get().Start(MakePackageSource(package), "themes/default", "en",
                       MakeLanguageTexts(texts, package));
  auto window = OpenWindow("main", "skin.xml");
  auto* label = window->Find<Label>("l");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "from disk");
}

// The helper the theme's own tests and previews start from.
TEST(PackageTest, ShippedThemeOpensWithItsTexts) {
  testing::StartShippedTheme("de");
  EXPECT_EQ(Toolkit::Get().Text("STRING_SETTING").empty(), false);
  auto window = OpenWindow("main", "skin.xml");
  EXPECT_NE(window->Find<Button>("btn_game"), nullptr);
  EXPECT_EQ(window->skin_size().width, 1340);
  window.reset();
  Toolkit::Get().Shutdown();
}

}  // namespace
}  // namespace ui
