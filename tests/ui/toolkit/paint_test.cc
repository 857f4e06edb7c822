// Pixels of state images: nine-grid corners, dest, fade, and the looks on hover and press.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <vector>

#include "ui/toolkit/box.h"
#include "ui/toolkit/controls.h"
#include "ui_sandbox.h"

namespace ui {
namespace {

using testing::OpenWindow;
using testing::Render;
using testing::UiSandbox;

// Each image is one plain colour, so a single pixel of a control shows which image was painted
// there.
QImage Solid(QColor colour, int w = 8, int h = 8) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

// 12 x 12: red 4-pixel corners, green edges, blue centre.
QImage Grid() {
  // The bands are painted in order: green rows 0..3 and 8..11, then green columns 0..3 and 8..11
  // over the blue. Only the 4 x 4 square at 4..7 stays blue.
  QImage image = Solid(Qt::blue, 12, 12);
  QPainter p(&image);
  p.fillRect(0, 0, 12, 4, Qt::green);
  p.fillRect(0, 8, 12, 4, Qt::green);
  p.fillRect(0, 0, 4, 12, Qt::green);
  p.fillRect(8, 0, 4, 12, Qt::green);
  // The corners come last so their red covers the green where a row band and a column band cross.
  for (QPoint corner : {QPoint(0, 0), QPoint(8, 0), QPoint(0, 8), QPoint(8, 8)}) {
    p.fillRect(QRect(corner, QSize(4, 4)), Qt::red);
  }
  return image;
}

// SetUp gives each test its own sandbox and window, so state left by one test (hover, press,
// selection, a replaced image) never reaches the next.
class PaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The "states" class names its four state images relative to the skin's folder paint/,
    // climbing into public/, where the images below are written.
    sandbox_.WriteTheme("global.xml", R"(<Global>
        <TextColor name="back" value="#ff000000"/>
        <Class name="states" normalimage="../public/normal.png" hotimage="../public/hot.png"
               pushedimage="../public/pushed.png" disabledimage="../public/disabled.png"/>
      </Global>)");
    sandbox_.WriteImage("public/normal.png", Solid(Qt::red));
    sandbox_.WriteImage("public/hot.png", Solid(Qt::green));
    sandbox_.WriteImage("public/pushed.png", Solid(Qt::blue));
    sandbox_.WriteImage("public/disabled.png", Solid(Qt::gray));
    sandbox_.WriteImage("paint/grid.png", Grid());
    sandbox_.WriteImage("paint/white.png", Solid(Qt::white));
    // A Box stacks its children, so each margin acts as the control's offset. At y 0 sit grid (x
    // 0), scaled (x 50), dest (x 100) and fade (x 150); at y 50 sit button (x 0), missing (x 50)
    // and row (x 100).
    sandbox_.WriteTheme("paint/skin.xml", R"(<Window size="200,100"><Box>
        <Control name="grid" width="40" height="30" bkimage="file='grid.png' corner='4,4,4,4'"/>
        <Control name="scaled" width="40" height="30" margin="50,0,0,0" bkimage="grid.png"/>
        <Control name="dest" width="40" height="30" margin="100,0,0,0"
                 bkimage="file='white.png' dest='10,5,20,15'"/>
        <Control name="fade" width="20" height="20" margin="150,0,0,0"
                 bkimage="file='white.png' fade='128'"/>
        <Button name="button" class="states" width="40" height="30" margin="0,50,0,0"/>
        <Button name="missing" width="40" height="30" margin="50,50,0,0"
                normalimage="nowhere.png" bkcolor="back"/>
        <ListContainerElement name="row" width="40" height="30" margin="100,50,0,0"
                 selectednormalimage="../public/pushed.png"
                 selectedhotimage="../public/disabled.png">
          <Label width="stretch" height="stretch" text=" " mouse="false"/>
        </ListContainerElement>
      </Box></Window>)");
    sandbox_.Start();
    window_ = OpenWindow("paint", "skin.xml");
  }

  // Renders the whole window again on every read, so a state change shows in the next call with no
  // repaint step.
  QColor At(int x, int y) { return Render(*window_).pixelColor(x, y); }

  UiSandbox sandbox_;
  std::unique_ptr<testing::TestWindow> window_;
};

TEST_F(PaintTest, NineGridKeepsCornersAndStretchesTheMiddle) {
  QImage image = Render(*window_);
  struct Case {
    int x, y;
    QColor want;
    const char* what;
  };
  // The grid is 40 x 30 with 4-pixel corners. So (38,28) lies in the bottom-right corner square
  // 36..39 x 26..29, while (5,5) is past both the corner and the 4-pixel edge bands. For "scaled",
  // 12 px stretches to 40 x 30, so a corner grows to about 13 x 10 and covers local (5,5).
  const Case cases[] = {
      {1, 1, Qt::red, "top left corner"},
      {38, 28, Qt::red, "bottom right corner"},
      {5, 5, Qt::blue, "just inside the 4-pixel corner: centre"},
      {20, 1, Qt::green, "top edge"},
      {1, 15, Qt::green, "left edge"},
      {20, 15, Qt::blue, "centre"},
      // Without a corner the whole image scales, so the corner covers more than 4 pixels.
      {55, 5, Qt::red, "scaled image: corner grows"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(image.pixelColor(c.x, c.y), c.want) << c.what;
  }
}

// The dest control starts at x 100. Local (15,10) is inside the dest area, local (5,10) lies left
// of it and local (15,20) below it. Fade 128 over a transparent background leaves an alpha near
// 128, with 2 allowed for blending's rounding.
TEST_F(PaintTest, DestPlacesTheImageAndFadeSetsItsAlpha) {
  QImage image = Render(*window_);
  EXPECT_EQ(image.pixelColor(115, 10), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(105, 10).alpha(), 0);
  EXPECT_EQ(image.pixelColor(115, 20).alpha(), 0);
  EXPECT_NEAR(image.pixelColor(160, 10).alpha(), 128, 2);
}

TEST_F(PaintTest, ButtonShowsItsStateImagesOnHoverAndPress) {
  Control* button = window_->FindControl("button");
  ASSERT_NE(button, nullptr);
  int x = button->pos().x + 20, y = button->pos().y + 15;
  EXPECT_EQ(At(x, y), QColor(Qt::red));
  // Hovering shows the hot image.
  window_->MouseMove(x, y);
  EXPECT_EQ(At(x, y), QColor(Qt::green));
  window_->MouseDown(x, y);
  EXPECT_EQ(At(x, y), QColor(Qt::blue));
  // Pressed but dragged off: the normal look until the pointer comes back.
  window_->MouseMove(190, 90);
  EXPECT_EQ(At(x, y), QColor(Qt::red));
  window_->MouseMove(x, y);
  EXPECT_EQ(At(x, y), QColor(Qt::blue));
  // Released while still over the button, it goes back to the hot look, not the normal one.
  window_->MouseUp(x, y);
  EXPECT_EQ(At(x, y), QColor(Qt::green));
  window_->MouseLeave();
  EXPECT_EQ(At(x, y), QColor(Qt::red));
  // The disabled image wins even though the pointer left earlier and nothing else changed.
  button->SetEnabled(false);
  EXPECT_EQ(At(x, y), QColor(Qt::gray));
  // A state image set by code replaces the class's.
  button->SetEnabled(true);
  button->SetStateImage(ControlState::kNormal, "../public/hot.png");
  EXPECT_EQ(At(x, y), QColor(Qt::green));
}

TEST_F(PaintTest, MissingImageShowsTheRestOfTheControl) {
  Control* missing = window_->FindControl("missing");
  ASSERT_NE(missing, nullptr);
  // The normal image cannot load, but the opaque black "back" colour is still painted.
  EXPECT_EQ(At(missing->pos().x + 5, missing->pos().y + 5), QColor(Qt::black));
}

// A label list marks its current row through the row's own selected state; clicks leave the
// marking to the list's owner.
TEST_F(PaintTest, ListRowShowsItsSelectedImagesOnlyWhileSelected) {
  auto* row = window_->Find<ListContainerElement>("row");
  ASSERT_NE(row, nullptr);
  std::vector<EventType> events;
  for (EventType type : {EventType::kSelect, EventType::kUnselect}) {
    row->AttachEvent(type, [&events, type](const Event&) {
      events.push_back(type);
      return true;
    });
  }
  int x = row->pos().x + 20, y = row->pos().y + 15;
  EXPECT_EQ(At(x, y).alpha(), 0) << "not selected: no image";
  // Moving onto the row before pressing makes the click go through the hot state, as a real
  // pointer would.
  window_->MouseMove(x, y);
  window_->MouseDown(x, y);
  window_->MouseUp(x, y);
  EXPECT_FALSE(row->IsSelected()) << "a click does not select";
  EXPECT_EQ(At(x, y).alpha(), 0);

  // Without the second argument no event fires. The pointer is still over the row from the click,
  // so the selected hot image (grey) shows.
  row->Selected(true);
  EXPECT_TRUE(row->IsSelected());
  EXPECT_EQ(At(x, y), QColor(Qt::gray)) << "selected and hot";
  window_->MouseLeave();
  EXPECT_EQ(At(x, y), QColor(Qt::blue)) << "selected";
  EXPECT_TRUE(events.empty()) << "no events unless asked for";

  // The first call raises kUnselect, since the row was selected. The second finds the row already
  // unselected and raises nothing, as the expected vector shows. The third raises kSelect.
  row->Selected(false, true);
  row->Selected(false, true);
  row->Selected(true, true);
  EXPECT_EQ(events, (std::vector<EventType>{EventType::kUnselect, EventType::kSelect}));
  // Unselected without notice, the row again paints no image.
  row->Selected(false);
  EXPECT_EQ(At(x, y).alpha(), 0);
}

}  // namespace
}  // namespace ui
