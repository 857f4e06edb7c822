/*
 * Checks the parsers that turn skin attribute strings into values: four-edge lists, lengths,
 * colours, text alignment, image specs and relative file names. Each test feeds literal strings
 * and compares the result with a built value, so the tests share no state and can run in any
 * order. The cases pin down how lenient each parser is. Short or damaged lists, out-of-range
 * numbers and malformed colours each give a zero, a clamp or no value rather than an error.
 */
#include <gtest/gtest.h>

#include <array>

#include "ui/toolkit/skin_values.h"

namespace ui {
namespace {

TEST(SkinValuesTest, EdgesTakeShorterListsAndJunkAsZero) {
  struct Case {
    const char* text;
    Edges want;
  };
  // A single number fills only the first edge and leaves 0 in the rest. Blanks around numbers are
  // skipped. An unreadable or empty entry counts as 0 but keeps its place, so x,2,,4 gives
  // 0,2,0,4. Values beyond range are clamped to plus or minus 1000000.
  const std::array<Case, 6> cases = {{
      {"1,2,3,4", {1, 2, 3, 4}},
      {"5", {5, 0, 0, 0}},
      {"5,6", {5, 6, 0, 0}},
      {" 7 , 8 ,9,10 ", {7, 8, 9, 10}},
      {"x,2,,4", {0, 2, 0, 4}},
      {"99999999999,-99999999999", {1000000, -1000000, 0, 0}},
  }};
  for (const Case& c : cases) EXPECT_EQ(ParseEdges(c.text), c.want) << c.text;
}

TEST(SkinValuesTest, LengthsAreFixedAutoOrStretch) {
  EXPECT_EQ(ParseLength("120"), Length::Fixed(120));
  EXPECT_EQ(ParseLength("auto"), Length::Auto());
  EXPECT_EQ(ParseLength("stretch"), Length::Stretch());
  // A negative or unreadable length falls back to Fixed(0) instead of failing.
  EXPECT_EQ(ParseLength("-5"), Length::Fixed(0));
  EXPECT_EQ(ParseLength("junk"), Length::Fixed(0));
}

TEST(SkinValuesTest, ColoursAreHashAndEightHexDigits) {
  // An accepted colour is its eight hex digits read as one unsigned value, mixed case included.
  // All-zero digits give a present value of 0, which differs from no value.
  EXPECT_EQ(ParseColourValue("#ff006DD9"), 0xff006dd9u);
  EXPECT_EQ(ParseColourValue("#00000000"), 0u);
  // A short form, a missing hash, a non-hex digit and a sign character each yield no value.
  EXPECT_FALSE(ParseColourValue("#fff"));
  EXPECT_FALSE(ParseColourValue("ff006DD9"));
  EXPECT_FALSE(ParseColourValue("#ff006DDX"));
  EXPECT_FALSE(ParseColourValue("#+f006DD9"));
}

TEST(SkinValuesTest, TextAlignTakesBlanksAndCommas) {
  TextAlign fallback{HAlign::kLeft, VAlign::kCenter};
  EXPECT_EQ(ParseTextAlign("right top", fallback), (TextAlign{HAlign::kRight, VAlign::kTop}));
  EXPECT_EQ(ParseTextAlign("hcenter,vcenter", fallback),
            (TextAlign{HAlign::kCenter, VAlign::kCenter}));
  // A word that names only one axis keeps the fallback for the other, so bottom keeps kLeft. The
  // word center alone sets both axes to kCenter.
  EXPECT_EQ(ParseTextAlign("bottom", fallback), (TextAlign{HAlign::kLeft, VAlign::kBottom}));
  EXPECT_EQ(ParseTextAlign("center", fallback), (TextAlign{HAlign::kCenter, VAlign::kCenter}));
}

TEST(SkinValuesTest, ImageSpecsArePlainNamesOrQuotedKeys) {
  EXPECT_EQ(ParseImageSpec("btn.png").file, "btn.png");
  ImageSpec spec =
      ParseImageSpec("file='../public/btn.png' dest='2,3,12,13' corner='4,4,4,4' fade='128'");
  EXPECT_EQ(spec.file, "../public/btn.png");
  ASSERT_TRUE(spec.dest);
  EXPECT_EQ(*spec.dest, (Edges{2, 3, 12, 13}));
  EXPECT_EQ(spec.corner, (Edges{4, 4, 4, 4}));
  EXPECT_EQ(spec.fade, 128);
  // fade is clamped to 255.
  EXPECT_EQ(ParseImageSpec("file='a.png' fade='999'").fade, 255);
  // An unclosed quote ends the list; what came before stays.
  EXPECT_EQ(ParseImageSpec("file='a.png' corner='1,2").file, "a.png");
  // Empty input gives a spec with an empty file and no error.
  EXPECT_TRUE(ParseImageSpec("").file.empty());
}

TEST(SkinValuesTest, RelativeNamesStayInsideTheTree) {
  // Names resolve against the folder given first, and a leading .. climbs out of it. Extra ..
  // steps stop at the root of the tree instead of going above it, as the third case shows. The
  // fourth case drops ./, merges doubled slashes and turns backslashes into slashes.
  EXPECT_EQ(ResolveRelative("main", "../public/btn.png"), "public/btn.png");
  EXPECT_EQ(ResolveRelative("main", "img.png"), "main/img.png");
  EXPECT_EQ(ResolveRelative("main", "../../../etc/passwd"), "etc/passwd");
  EXPECT_EQ(ResolveRelative("", "./a//b\\c.png"), "a/b/c.png");
}

}  // namespace
}  // namespace ui
