/*
 * Tests InstallFonts, which writes the fonts that the installation's fontBytes callback supplies
 * into fontFolder, then calls applyFontUpdate and sets the process-wide font choice, and tests
 * AntiAliasFor, which maps the rendering word to anti-aliasing. The fixture serves font bytes from
 * carried_ and counts applyFontUpdate calls in updates_, so a test erases a map entry to simulate
 * a font it cannot supply. The font choice outlives each test, so it is reset between runs.
 */
#include "resources/fonts.h"

#include <array>
#include <map>

#include <gtest/gtest.h>

#include "resources_fixture.h"

namespace resources {
namespace {

class FontsTest : public SandboxTest {
 protected:
  // The choice is reset before the sandbox goes, so a choice one test sets never satisfies the
  // next test's checks.
  void TearDown() override {
    ResetFontChoice();
    SandboxTest::TearDown();
  }
  FontInstallation Installation() {
    FontInstallation installation;
    installation.fontFolder = Path("fonts");
    // Returning an empty span for a name missing from carried_ is how a font that cannot be
    // supplied is simulated. The span points into the map's own string, so it is valid only while
    // the fixture and that entry live.
    installation.fontBytes = [this](std::string_view name) -> std::span<const uint8_t> {
      auto it = carried_.find(std::string(name));
      if (it == carried_.end()) return {};
      return {reinterpret_cast<const uint8_t*>(it->second.data()), it->second.size()};
    };
    installation.applyFontUpdate = [this] { ++updates_; };
    return installation;
  }
  std::map<std::string, std::string> carried_ = {
      {"LomaN.ttf", "loma regular"},
      {"LomaB.ttf", "loma bold"},
      {"SourceHanSansCNRegular.ttf", "cjk regular"},
      {"SourceHanSansCNBold.ttf", "cjk bold"},
  };
  int updates_ = 0;
};

TEST_F(FontsTest, InstallsMissingFontsAndKeepsPresentOnes) {
  // Already in the font folder: kept as it is (it may be in use), and counts as installed.
  Write("fonts/SourceHanSansCNBold.ttf", "installed earlier");
  ASSERT_TRUE(InstallFonts(Installation()));
  EXPECT_EQ(Read("fonts/LomaN.ttf"), "loma regular");
  EXPECT_EQ(Read("fonts/LomaB.ttf"), "loma bold");
  EXPECT_EQ(Read("fonts/SourceHanSansCNRegular.ttf"), "cjk regular");
  EXPECT_EQ(Read("fonts/SourceHanSansCNBold.ttf"), "installed earlier");
  EXPECT_EQ(updates_, 1);
  // Success sets both families to kInterfaceFontFamily, and with no rendering word given it turns
  // anti-aliasing on.
  EXPECT_EQ(CurrentFontChoice().regularFamily, kInterfaceFontFamily);
  EXPECT_EQ(CurrentFontChoice().boldFamily, kInterfaceFontFamily);
  EXPECT_TRUE(CurrentFontChoice().antiAlias);
}

TEST_F(FontsTest, AFontThatCannotBeInstalledStopsEverythingAfterIt) {
  // LomaN and LomaB are installed before the third font and SourceHanSansCNBold after it, which
  // the checks below rely on.
  carried_.erase("SourceHanSansCNRegular.ttf");
  EXPECT_FALSE(InstallFonts(Installation()));
  // The fonts before it are in place, none after it; pending updates wait for the next start
  // and the skin keeps its own faces without anti-aliasing.
  EXPECT_EQ(Read("fonts/LomaB.ttf"), "loma bold");
  EXPECT_FALSE(std::filesystem::exists(Path("fonts/SourceHanSansCNRegular.ttf")));
  EXPECT_FALSE(std::filesystem::exists(Path("fonts/SourceHanSansCNBold.ttf")));
  EXPECT_EQ(updates_, 0);
  EXPECT_EQ(CurrentFontChoice().regularFamily, "");
  EXPECT_FALSE(CurrentFontChoice().antiAlias);

  // A font folder that cannot be made: the same.
  Write("blocked", "a file where the folder should be");
  FontInstallation blocked = Installation();
  blocked.fontFolder = Path("blocked/fonts");
  EXPECT_FALSE(InstallFonts(blocked));
  EXPECT_EQ(updates_, 0);
}

TEST_F(FontsTest, TextRenderingWord) {
  struct Case {
    bool given;
    const char* word;
    bool anti_alias;
  };
  // When a word is given, only the exact words "taa" and "text_anti_alias" give anti-aliasing.
  // Giving no word gives it too.
  const std::array<Case, 6> kCases = {{
      {false, "", true},
      {true, "taa", true},
      {true, "text_anti_alias", true},
      {true, "none", false},
      {true, "TAA", false},  // exact words only
      {true, "taa ", false},
  }};
  for (const Case& c : kCases) {
    EXPECT_EQ(AntiAliasFor(c.given, c.word), c.anti_alias) << c.word;
    ResetFontChoice();
    FontInstallation installation = Installation();
    installation.hasRenderingWord = c.given;
    installation.renderingWord = c.word;
    ASSERT_TRUE(InstallFonts(installation));
    EXPECT_EQ(CurrentFontChoice().antiAlias, c.anti_alias) << c.word;
  }
}

}  // namespace
}  // namespace resources
