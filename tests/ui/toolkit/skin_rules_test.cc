// The launcher's own skin rules (language-adapted images, channels), classes and colours as
// controls see them, and skins that are broken in every way a file can be.
#include <gtest/gtest.h>

#include <QImage>

#include "ui/toolkit/box.h"
#include "ui/toolkit/controls.h"
#include "ui_sandbox.h"

namespace ui {
namespace {

using testing::OpenWindow;
using testing::Render;
using testing::UiSandbox;

// 10 x 10, the width of each control in the logo skin, so one image fills one control.
QImage Solid(QColor colour) {
  QImage image(10, 10, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

TEST(SkinRulesTest, LanguageAdaptedLogoTakesTheVariantOfTheTagWhenItExists) {
  struct Case {
    const char* tag;       // image language tag
    const char* language;  // toolkit language
    QColor want;
    const char* why;
  };
  // "ja" finds img_logo_ja although the language is en. With no tag, the language code picks
  // img_logo_en or img_logo_zh_TW. "ko" has no file, so the plain image shows.
  const Case cases[] = {
      {"ja", "en", Qt::green, "the tag wins over the language"},
      {"", "en", Qt::blue, "no tag: the language code"},
      {"", "zh_TW", Qt::yellow, "a code with an underscore"},
      {"ko", "en", Qt::red, "no variant for the tag: the plain image"},
  };
  for (const Case& c : cases) {
    // A fresh sandbox for each case, because the language is given to Start.
    UiSandbox sandbox;
    sandbox.WriteTheme("global.xml", "<Global/>");
    sandbox.WriteTheme("main/skin.xml", R"(<Window size="20,10"><HBox>
        <Control name="logo" width="10" bkimage="img_logo.png" bkimageadaptlanguage="true"/>
        <Control name="plain" width="10" bkimage="img_logo.png"/>
      </HBox></Window>)");
    sandbox.WriteImage("main/img_logo.png", Solid(Qt::red));
    sandbox.WriteImage("main/img_logo_ja.png", Solid(Qt::green));
    sandbox.WriteImage("main/img_logo_en.png", Solid(Qt::blue));
    sandbox.WriteImage("main/img_logo_zh_TW.png", Solid(Qt::yellow));
    // The tag is set on the Toolkit singleton before Start and outlives the sandbox, hence the
    // reset after the loop.
    Toolkit::Get().SetImageLanguageTag(c.tag);
    sandbox.Start(c.language);
    auto window = OpenWindow("main", "skin.xml");
    QImage image = Render(*window);
    EXPECT_EQ(image.pixelColor(5, 5), c.want) << c.why;
    EXPECT_EQ(image.pixelColor(15, 5), QColor(Qt::red)) << "without the attribute: " << c.why;
    // The stored name stays as written; the chosen variant does not replace it.
    EXPECT_EQ(window->FindControl("logo")->bk_image(), "img_logo.png");
  }
  Toolkit::Get().SetImageLanguageTag("");
}

TEST(SkinRulesTest, ChannelListShowsAControlOnlyForThisSystemsChannel) {
  struct Case {
    const char* channel;
    bool shown;
  };
  // Judging by these cases, this system's channel is JP. The list is split on spaces, matched with
  // case, and surrounding spaces are ignored. An empty list hides the control, while a control
  // with no channel attribute shows.
  const Case cases[] = {
      {"VN", false}, {"VN JP", true}, {"JP", true}, {"", false}, {"jp", false}, {"  JP  ", true},
  };
  const char* names[] = {"c0", "c1", "c2", "c3", "c4", "c5"};
  // Keeps the names and the cases the same length, since one index walks both.
  static_assert(std::size(names) == std::size(cases));
  UiSandbox sandbox;
  sandbox.WriteTheme("global.xml", "<Global/>");
  std::string skin = "<Window><VBox>";
  for (size_t i = 0; i < std::size(cases); ++i) {
    skin.append("<Control name=\"").append(names[i]).append("\" channel=\"");
    skin.append(cases[i].channel).append("\"/>");
  }
  skin += "<Control name=\"none\"/></VBox></Window>";
  sandbox.WriteTheme("main/skin.xml", skin);
  sandbox.Start();
  auto window = OpenWindow("main", "skin.xml");
  for (size_t i = 0; i < std::size(cases); ++i) {
    Control* c = window->FindControl(names[i]);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->IsVisible(), cases[i].shown) << "channel=\"" << cases[i].channel << "\"";
  }
  EXPECT_TRUE(window->FindControl("none")->IsVisible());
}

TEST(SkinRulesTest, ClassesAndColoursReachTheControls) {
  UiSandbox sandbox;
  sandbox.WriteTheme("global.xml", R"(<Global>
      <TextColor name="blue" value="#ff6783be"/>
      <TextColor name="blue" value="#ff006DD9"/>
      <TextColor name="red" value="#ffff0000"/>
      <Class name="btn_pause" width="120" height="40" bkcolor="blue" normaltextcolor="red"/>
      <Class name="btn_continue" width="140" height="44" bkcolor="red"/>
    </Global>)");
  sandbox.WriteTheme("main/skin.xml", R"(<Window size="300,100"><HBox>
      <Button name="own" class="btn_pause" width="80"/>
      <Button name="before" width="80" class="btn_pause"/>
    </HBox></Window>)");
  sandbox.Start();
  auto window = OpenWindow("main", "skin.xml");
  auto* own = window->Find<Button>("own");
  auto* before = window->Find<Button>("before");
  // Class before width: width 80 wins. Width before class: the class's 120 wins. The height 40
  // comes from the class in both.
  ASSERT_TRUE(own && before);
  EXPECT_EQ(own->pos().width, 80);
  EXPECT_EQ(before->pos().width, 120);
  EXPECT_EQ(own->pos().height, 40);
  // The second definition of "blue" is the one painted.
  EXPECT_EQ(Render(*window).pixelColor(5, 5), QColor::fromRgba(0xff006DD9));

  // A class change applies the class's looks but keeps the control's size.
  own->SetClass("btn_continue");
  window->Layout();
  // btn_continue says 140 x 44, yet the size stays 80 x 40.
  EXPECT_EQ(own->pos().width, 80);
  EXPECT_EQ(own->pos().height, 40);
  EXPECT_EQ(own->class_names(), "btn_continue");
  EXPECT_EQ(Render(*window).pixelColor(5, 5), QColor(Qt::red));
}

TEST(SkinRulesTest, CommentWithInvalidUtf8DoesNotStopTheSkin) {
  UiSandbox sandbox;
  sandbox.WriteTheme("global.xml", "<Global/>");
  // The comment holds bytes that are not UTF-8, the attributes have spaces around '=', and the
  // button text is UTF-8.
  sandbox.WriteTheme("setting/tab_page1.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Window>\n"
                     "<!-- \x93\xfa\x96\x7b\x8c\xea \xff\xfe -->\n"
                     "<ListContainerElement height = \"100\">\n"
                     "  <Button name = \"btn_find_game\" text=\"\xe6\x97\xa5\xe6\x9c\xac\"/>\n"
                     "</ListContainerElement></Window>");
  sandbox.Start();
  VBox page;
  ASSERT_TRUE(page.LoadFragment("setting/tab_page1.xml"));
  auto* button = dynamic_cast<Button*>(page.FindByName("btn_find_game"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "\xe6\x97\xa5\xe6\x9c\xac");
  // The fragment's height of 100, written with spaces around '=', reaches the page as a fixed
  // length.
  EXPECT_EQ(page.fixed_height(), Length::Fixed(100));
}

// Whatever the file holds, a window opens, shows what it can and finds nothing it lacks.
TEST(SkinRulesTest, BrokenSkinsNeverCrash) {
  struct Case {
    const char* what;
    std::string content;  // empty: no file at all
    const char* present;  // a control that must still be found, or null
  };
  // The junk string is built with an explicit length of 14 (3 escaped bytes, 7 letters, 4
  // brackets), so its leading NUL byte is kept rather than ending the string.
  const Case cases[] = {
      {"missing file", "", nullptr},
      {"junk bytes", std::string("\x00\xff\x13garbage<<>>", 14), nullptr},
      {"not a window", "<Global><Font id=\"x\"/></Global>", nullptr},
      {"unclosed", "<Window><VBox><Label name=\"a\">", nullptr},
      {"unknown elements and attributes",
       "<Window size=\"x,y\" bogus=\"1\"><VBox frobnicate=\"yes\"><Widget name=\"w\"><Label "
       "name=\"inside\"/></Widget><Label name=\"ok\" width=\"-5\" height=\"huge\" "
       "margin=\"a,b\" font=\"nope\" normaltextcolor=\"nocolour\" text=\"t\"/>"
       "<Progress name=\"p\" value=\"x\" max=\"0\"/><Combo name=\"c\" dropbox=\"&lt;\"/>"
       "<RichEdit name=\"e\" number=\"true\"/><TabBox name=\"t\" selectedid=\"99\"/></VBox>"
       "</Window>",
       "ok"},
      {"missing images",
       "<Window><Button name=\"b\" normalimage=\"none.png\" "
       "bkimage=\"file='gone.png' corner='99,99,99,99'\"/></Window>",
       "b"},
  };
  for (const Case& c : cases) {
    UiSandbox sandbox;
    sandbox.WriteTheme("global.xml", "<Global/>");
    // Empty content writes no file, so OpenWindow meets a missing skin.
    if (!c.content.empty()) sandbox.WriteTheme("broken/skin.xml", c.content);
    sandbox.Start();
    auto window = OpenWindow("broken", "skin.xml");
    QImage image = Render(*window);
    EXPECT_FALSE(image.isNull()) << c.what;
    // A lookup of a name the skin lacks returns null.
    EXPECT_EQ(window->FindControl("nothing"), nullptr) << c.what;
    if (c.present) {
      EXPECT_NE(window->FindControl(c.present), nullptr) << c.what;
    }
    // Mouse input and Close on whatever was built must not crash either.
    window->MouseMove(5, 5);
    window->MouseDown(5, 5);
    window->MouseUp(5, 5);
    window->Close();
  }
}

}  // namespace
}  // namespace ui
