// Layout of small fixture skins against the rectangles the layout rules give.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>

#include "ui/toolkit/box.h"
#include "ui/toolkit/paint_context.h"
#include "ui/toolkit/rich_edit.h"
#include "ui_sandbox.h"

namespace ui {
namespace {

using testing::OpenWindow;
using testing::UiSandbox;

constexpr const char* kLayoutSkin = R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="400,300">
  <VBox name="column" padding="10,10,10,10" childmargin="5">
    <HBox name="row" height="40" childmargin="4">
      <Control name="fixed" width="50"/>
      <Control name="stretch1"/>
      <Control name="stretch2" margin="3,0,3,0"/>
      <Control name="vcentre" width="20" height="20" valign="center"/>
      <Control name="vbottom" width="10" height="10" valign="bottom"/>
    </HBox>
    <Box name="overlay" height="100" padding="5,5,5,5">
      <Control name="centre" width="40" height="20" halign="center" valign="center"/>
      <Control name="right" width="30" height="10" halign="right" margin="0,0,7,0"/>
      <Control name="fill"/>
    </Box>
    <Control name="rest"/>
    <HBox name="autorow" height="auto">
      <Control name="autoimage" width="auto" height="auto" bkimage="img30x12.png"/>
      <Control name="capped" maxwidth="60"/>
    </HBox>
  </VBox>
</Window>)";

TEST(LayoutTest, FixedAutoAndStretchSizesWithMarginsPaddingAndAlignment) {
  UiSandbox sandbox;
  sandbox.WriteTheme("global.xml", "<Global/>");
  sandbox.WriteTheme("layout/skin.xml", kLayoutSkin);
  QImage image(30, 12, QImage::Format_ARGB32);
  image.fill(Qt::red);
  sandbox.WriteImage("layout/img30x12.png", image);
  sandbox.Start();
  auto window = OpenWindow("layout", "skin.xml");

  struct Case {
    const char* name;
    Rect want;
  };
  // Column: 280 high inside the padding; 40 + 100 + 12 (auto) and three gaps of 5 leave 113
  // for the stretch child. Row: 380 wide; 50 + 20 + 10 fixed, 6 of margins and four gaps of 4
  // leave 278, shared by the two stretch children.
  const Case cases[] = {
      {"column", {0, 0, 400, 300}},     {"row", {10, 10, 380, 40}},
      {"fixed", {10, 10, 50, 40}},      {"stretch1", {64, 10, 139, 40}},
      {"stretch2", {210, 10, 139, 40}}, {"vcentre", {356, 20, 20, 20}},
      {"vbottom", {380, 40, 10, 10}},   {"overlay", {10, 55, 380, 100}},
      {"centre", {180, 95, 40, 20}},    {"right", {348, 60, 30, 10}},
      {"fill", {15, 60, 370, 90}},      {"rest", {10, 160, 380, 113}},
      {"autorow", {10, 278, 380, 12}},  {"autoimage", {10, 278, 30, 12}},
      {"capped", {40, 278, 60, 12}},
  };
  for (const Case& c : cases) {
    Control* control = window->FindControl(c.name);
    ASSERT_NE(control, nullptr) << c.name;
    const Rect& got = control->pos();
    EXPECT_EQ(got, c.want) << c.name << ": got " << got.x << "," << got.y << " " << got.width << "x"
                           << got.height;
  }

  // A hidden child gives its place to the stretch children.
  window->FindControl("fixed")->SetVisible(false);
  window->Layout();
  EXPECT_EQ(window->FindControl("stretch1")->pos(), (Rect{10, 10, 166, 40}));
}

// The width an "auto" label needs for its text: the fractional advance rounded up, since the
// painter cuts a text whose fractional width is over its area.
int TextWidth(const QFont& font, const QString& text) {
  return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

TEST(LayoutTest, AutoWidthFollowsTheTextAndItsPadding) {
  UiSandbox sandbox;
  sandbox.WriteTheme("global.xml", R"(<Global><Font id="f16" name="system" size="16"/></Global>)");
  sandbox.WriteTheme("auto/skin.xml", R"(<Window size="600,100"><HBox>
      <Label name="short" text="Hi" font="f16" width="auto" textpadding="4,0,6,0"/>
      <Label name="long" text="Hello, a longer text" font="f16" width="auto" height="auto"
             textpadding="4,2,6,3"/>
      <Control name="spacer"/>
    </HBox></Window>)");
  sandbox.Start();
  auto window = OpenWindow("auto", "skin.xml");
  const QFont font = ResolveFont("f16");
  Control* shorter = window->FindControl("short");
  Control* longer = window->FindControl("long");
  EXPECT_EQ(shorter->pos().width, TextWidth(font, "Hi") + 10);
  EXPECT_EQ(longer->pos().width, TextWidth(font, "Hello, a longer text") + 10);
  EXPECT_EQ(longer->pos().height, QFontMetrics(font).height() + 5);
  EXPECT_EQ(longer->pos().x, shorter->pos().right());
  // A new text lays the row out again.
  longer->SetText("Hello");
  window->Layout();
  EXPECT_EQ(longer->pos().width, TextWidth(font, "Hello") + 10);
}

// An "auto" label shows its whole text at every size: a width rounded down from the text's
// fractional advance left "Checking game fi…" at 13 and 14 px.
TEST(LayoutTest, AutoWidthLabelsAreNeverCutShort) {
  UiSandbox sandbox;
  std::ostringstream fonts;
  std::ostringstream rows;
  fonts << "<Global>";
  for (int size = 10; size <= 24; ++size) {
    fonts << "<Font id='f" << size << "' name='system' size='" << size << "'/>";
    rows << "<HBox height='30'><Label name='f" << size << "' font='f" << size
         << "' width='auto' text='Checking game files'/><Control/></HBox>";
  }
  fonts << "</Global>";
  sandbox.WriteTheme("global.xml", fonts.str());
  rows << "</VBox></Window>";
  sandbox.WriteTheme("cut/skin.xml", "<Window size='600,500'><VBox>" + rows.str());
  sandbox.Start();
  auto window = OpenWindow("cut", "skin.xml");
  for (int size = 10; size <= 24; ++size) {
    std::string id = "f";
    id += std::to_string(size);
    Control* label = window->FindControl(id);
    ASSERT_NE(label, nullptr) << id;
    const QString text = "Checking game files";
    EXPECT_EQ(QFontMetrics(ResolveFont(id)).elidedText(text, Qt::ElideRight, label->pos().width),
              text)
        << size << " px";
  }
}

TEST(LayoutTest, ListScrollsItsItemsAndReportsTheirTops) {
  UiSandbox sandbox;
  sandbox.WriteTheme("global.xml", "<Global/>");
  sandbox.WriteTheme("list/skin.xml", R"(<Window size="100,100">
      <VListBox name="list" vscrollbar="true" childmargin="10">
        <Control name="a" height="80"/><Control name="b" height="80"/><Control name="c" height="80"/>
      </VListBox></Window>)");
  sandbox.Start();
  auto window = OpenWindow("list", "skin.xml");
  auto* list = window->Find<VListBox>("list");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->scroll_range(), 80 * 3 + 20 - 100);
  EXPECT_EQ(list->ItemTop(2), 180);
  int changes = 0;
  list->AttachEvent(EventType::kScrollChange, [&](const Event&) { return ++changes, true; });
  list->SetScrollPos(90);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(window->FindControl("b")->pos().y, 0);
  list->SetScrollPos(10000);
  EXPECT_EQ(list->scroll_pos(), 160);
  EXPECT_EQ(window->FindControl("c")->pos().y, 20);
  EXPECT_FALSE(list->ItemTop(3));

  // An animated jump gets there in several steps.
  changes = 0;
  list->AnimateScrollTo(0);
  ASSERT_TRUE(testing::WaitFor([&] { return list->scroll_pos() == 0; }));
  EXPECT_GT(changes, 2);
}

// The native text field is a widget of its own that the list's clip cannot cut: scrolled partly
// or wholly out of the list's view it hides (and its text is painted, cut, with the list).
TEST(LayoutTest, AFieldScrolledOutOfItsListHidesItsNativeEdit) {
  UiSandbox sandbox;
  sandbox.WriteTheme("global.xml", "<Global/>");
  sandbox.WriteTheme("list/skin.xml", R"(<Window size="100,100">
      <VBox><Control height="20"/>
      <VListBox name="list" height="60">
        <Control height="50"/><RichEdit name="field" height="20"/><Control height="80"/>
      </VListBox></VBox></Window>)");
  sandbox.Start();
  auto window = OpenWindow("list", "skin.xml");
  auto* list = window->Find<VListBox>("list");
  auto* field = window->Find<RichEdit>("field");
  ASSERT_NE(list, nullptr);
  ASSERT_NE(field, nullptr);
  struct Case {
    int scroll;
    bool shown;
  };
  // The field spans 50..70 of the content; the view shows 60 pixels of it from the scroll
  // position on.
  const Case cases[] = {{0, false},  {9, false},  {10, true}, {50, true},
                        {51, false}, {90, false}, {10, true}};
  for (const Case& c : cases) {
    list->SetScrollPos(c.scroll);
    EXPECT_EQ(field->NativeShown(), c.shown) << "scrolled to " << c.scroll;
  }
}

}  // namespace
}  // namespace ui
