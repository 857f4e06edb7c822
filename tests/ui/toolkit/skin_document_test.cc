/*
 * These tests parse the global style and skin XML directly, with no window. They cover the fonts,
 * colours and classes read from the Global document, how classes merge into an element's
 * attributes depending on where `class` stands, and tolerance of spaced '=' and non-UTF-8 bytes in
 * comments. They also cover how broken input is rejected and how deep nesting is capped. Style()
 * parses the shared kGlobal, and each skin parse takes that GlobalStyle so the class names in a
 * skin resolve against it.
 */
#include <gtest/gtest.h>

#include <string>

#include "ui/toolkit/skin_document.h"

namespace ui {
namespace {

// Two fonts, one marked default. "blue" is defined twice, and "bad" has a value that is not a
// #-colour.
constexpr const char* kGlobal = R"(<?xml version="1.0" encoding="UTF-8"?>
<Global>
  <Font id="system_12" name="system" size="12"/>
  <Font id="system_bold_14" name="system" size="14" bold="true" default="true"/>
  <TextColor name="white" value="#ffffffff"/>
  <TextColor name="blue" value="#ff6783be"/>
  <TextColor name="bad" value="blue"/>
  <TextColor name="blue" value="#ff006DD9"/>
  <Class name="big" width="200" height="40" text="from big"/>
  <Class name="wide" width="300" font="system_12"/>
</Global>)";

// EXPECT rather than ASSERT because gtest's ASSERT macros need a function returning void.
GlobalStyle Style() {
  GlobalStyle style;
  EXPECT_TRUE(ParseGlobal(kGlobal, style).ok);
  return style;
}

TEST(SkinDocumentTest, GlobalReadsFontsColoursAndClasses) {
  GlobalStyle style = Style();
  // Only Font elements count; TextColor and Class entries are kept apart.
  EXPECT_EQ(style.fonts.size(), 2u);
  EXPECT_EQ(style.default_font, "system_bold_14");
  ASSERT_NE(style.Font("system_12"), nullptr);
  EXPECT_EQ(style.Font("system_12")->size, 12);
  // An unknown id falls back to the default font instead of null.
  EXPECT_EQ(style.Font("nope")->id, "system_bold_14");
  EXPECT_TRUE(style.Font("system_bold_14")->bold);
  // A later definition of a name replaces the earlier one.
  EXPECT_EQ(style.Colour("blue"), 0xff006DD9u);
  // A literal #AARRGGBB is read as a colour too, with no name needed.
  EXPECT_EQ(style.Colour("#80112233"), 0x80112233u);
  EXPECT_FALSE(style.Colour("bad"));
  EXPECT_FALSE(style.Colour("unknown"));
  // Three attributes: width, height and text. The class's name is not among them.
  EXPECT_EQ(style.classes.at("big").size(), 3u);
}

// Classes apply where `class` stands: attributes before it are overridden by the class, those
// after it override the class, and several classes apply in their order.
TEST(SkinDocumentTest, ClassesApplyWhereTheAttributeStands) {
  GlobalStyle style = Style();
  struct Case {
    const char* element;
    const char* width;
    const char* text;
  };
  // With "big wide", big sets 200 and then wide sets 300, while big's text stays because wide has
  // none. With "missing", the unknown class adds nothing, so only width 7 remains and no text.
  const Case cases[] = {
      {R"(<Button class="big" width="50"/>)", "50", "from big"},
      {R"(<Button width="50" class="big"/>)", "200", "from big"},
      {R"(<Button class="big wide"/>)", "300", "from big"},
      {R"(<Button class="wide big"/>)", "200", "from big"},
      {R"(<Button class="big" text="own"/>)", "200", "own"},
      {R"(<Button class="missing" width="7"/>)", "7", nullptr},
  };
  for (const Case& c : cases) {
    SkinElement root;
    // ParseSkin needs a Window root, as the wrong-root case below shows.
    std::string xml = std::string("<Window>") + c.element + "</Window>";
    ASSERT_TRUE(ParseSkin(xml, style, root).ok) << c.element;
    ASSERT_EQ(root.children.size(), 1u);
    const SkinElement& button = root.children[0];
    ASSERT_NE(button.Attribute("width"), nullptr) << c.element;
    EXPECT_EQ(*button.Attribute("width"), c.width) << c.element;
    if (c.text) {
      ASSERT_NE(button.Attribute("text"), nullptr) << c.element;
      EXPECT_EQ(*button.Attribute("text"), c.text) << c.element;
    } else {
      EXPECT_EQ(button.Attribute("text"), nullptr) << c.element;
    }
  }
}

TEST(SkinDocumentTest, SpacesAroundEqualsAndBadBytesInCommentsAreRead) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!-- \xff\xfe\xc3\x28 not UTF-8 -->\n"
      "<Window size = \"10,20\">\n"
      "  <!-- \x80\x80 -->\n"
      "  <Control channel = \"VN\" name=\"a\"/>\n"
      "</Window>";
  SkinElement root;
  ASSERT_TRUE(ParseSkin(xml, Style(), root).ok);
  EXPECT_EQ(*root.Attribute("size"), "10,20");
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(*root.children[0].Attribute("channel"), "VN");
}

TEST(SkinDocumentTest, JunkAndWrongRootsFailWithAMessage) {
  const char* cases[] = {"", "\x00\x01\x02garbage", "<Window><Box></Window>", "<Global/>",
                         "<Window"};
  for (const char* xml : cases) {
    SkinElement root;
    // Every failure must leave the root without children and give a non-empty message.
    SkinParseResult result = ParseSkin(xml, Style(), root);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
    EXPECT_TRUE(root.children.empty());
  }
  GlobalStyle style;
  // The global parser also rejects a document whose root is not Global.
  EXPECT_FALSE(ParseGlobal("<Window/>", style).ok);
}

TEST(SkinDocumentTest, DeepNestingIsCutAtTheDepthLimit) {
  std::string xml = "<Window>";
  // 5000 levels of nesting: the parse still succeeds but keeps at most kMaxSkinDepth levels below
  // the root.
  for (int i = 0; i < 5000; ++i) xml += "<Box>";
  for (int i = 0; i < 5000; ++i) xml += "</Box>";
  xml += "</Window>";
  SkinElement root;
  ASSERT_TRUE(ParseSkin(xml, Style(), root).ok);
  int depth = 0;
  // Walks down the first children, counting levels below the Window root.
  for (const SkinElement* e = &root; !e->children.empty(); e = &e->children[0]) ++depth;
  EXPECT_EQ(depth, kMaxSkinDepth);
}

}  // namespace
}  // namespace ui
