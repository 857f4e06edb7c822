// The test control channel in-process: a client on its own thread (the channel answers on
// thread 0's loop) clicks, reads, types, waits, saves screenshots and answers the folder
// chooser; every refusal says why, and nothing listens without the variable.
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "test_process.h"
#include "ui/toolkit/box.h"
#include "ui/toolkit/controls.h"
#include "ui/toolkit/folder_chooser.h"
#include "ui/toolkit/rich_edit.h"
#include "ui/toolkit/test_channel.h"
#include "ui_sandbox.h"
#include "window_driver.h"

namespace ui {
namespace {

namespace fs = std::filesystem;
using testing::OpenWindow;
using testing::TestWindow;
using testing::UiSandbox;
using testing::WaitFor;

// Writes three skins into a sandbox theme and opens the channel on a socket in a scratch folder.
// It then connects a driver to that socket and shows a Chan window whose buttons count their
// clicks in clicks_.
class TestChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.WriteTheme("chan/skin.xml", R"(<Window size="400,320">
      <VBox>
        <Button name="btn_go" height="30" textid="STRING_GO"/>
        <Button name="btn_off" height="30" enabled="false"/>
        <Button name="btn_hidden" height="30" visible="false"/>
        <Box height="30"><Button name="btn_under"/><Button name="btn_over"/></Box>
        <HBox name="left" height="30"><Button name="dup" text="L"/></HBox>
        <HBox name="right" height="30"><Button name="dup" text="R"/></HBox>
        <RichEdit name="edit" height="24" wantreturnmsg="true"/>
        <Progress name="bar" height="10" value="40"/>
      </VBox></Window>)");
    sandbox_.WriteTheme("chan/dialog.xml", R"(<Window size="100,60"><VBox/></Window>)");
    sandbox_.WriteTheme("chan/list.xml", R"(<Window size="200,100">
      <VListBox name="pages" height="60">
        <Button height="40"/><Button height="40"/><Button height="40"/><Button height="40"/>
        <Button name="far" height="40"/>
      </VListBox></Window>)");
    sandbox_.Start("en", {{"en", {{"STRING_GO", "Go"}}}});
    // The variable is set only around OpenFromEnvironment and removed right after it, so no other
    // test sees it. The open channel keeps working on the socket it was given.
    socket_ = scratch_.Join("ui.sock");
    ::setenv(kTestChannelVariable, socket_.c_str(), 1);
    channel_ = TestChannel::OpenFromEnvironment();
    ::unsetenv(kTestChannelVariable);
    ASSERT_NE(channel_, nullptr);
    // Connect gives up after 5000 ms. ASSERT stops SetUp there, so a test never runs without a
    // connected driver.
    ASSERT_TRUE(driver_.Connect(socket_, std::chrono::milliseconds(5000)));

    window_ = OpenWindow("chan", "skin.xml", "Chan");
    window_->ShowWindow(true);
    // Direct handlers count clicks on these three buttons under their own names.
    for (const char* name : {"btn_go", "btn_under", "btn_over"}) {
      window_->FindControl(name)->AttachEvent(EventType::kClick, [this, name](const Event&) {
        ++clicks_[name];
        return true;
      });
    }
    // The two dup buttons share a name, so clicks on them are counted by the bubbled handler of
    // their row, under left or right.
    for (const char* side : {"left", "right"}) {
      window_->FindControl(side)->AttachBubbledEvent(EventType::kClick, [this, side](const Event&) {
        ++clicks_[side];
        return true;
      });
    }
  }

  // The check covers the case where SetUp failed before the window was opened.
  void TearDown() override {
    if (window_) window_->Close(0);
  }

  // One request from another thread while thread 0 runs the loop the channel answers on.
  Json::Value Ask(const std::string& line) {
    Json::Value answer;
    std::atomic<bool> done{false};
    std::thread client([&] {
      answer = driver_.Request(line);
      done = true;
    });
    // After a timeout the failure names the request, but join still waits for the client to
    // finish. It must, because answer and done live in this frame and the thread writes to them.
    EXPECT_TRUE(WaitFor([&] { return done.load(); }, 15000)) << line;
    client.join();
    return answer;
  }

  test_fixtures::ScratchDir scratch_;
  UiSandbox sandbox_;
  std::string socket_;
  std::unique_ptr<TestChannel> channel_;
  test_fixtures::WindowDriver driver_;
  std::unique_ptr<TestWindow> window_;
  // Click counts, keyed by button or row name; after each request the whole map is compared.
  std::map<std::string, int> clicks_;
};

// One click request. error is a piece the answer's error text must contain. clicked names the
// counter expected to rise by one, or is null when no counter may change.
struct ClickCase {
  const char* request;
  const char* error;  // empty: delivered
  const char* clicked;
};

TEST_F(TestChannelTest, ClicksReachTheControlAndRefusalsSayWhy) {
  // A path like right/dup picks the dup inside the right row. btn_under is refused with covers
  // because btn_over sits over it in the same Box, while btn_over itself is delivered. A path
  // whose first part does not hold the name is refused, and so are a missing control name and an
  // unknown verb.
  const ClickCase cases[] = {
      {"click Chan btn_go", "", "btn_go"},
      {"click Chan right/dup", "", "right"},
      {"click Chan left/dup", "", "left"},
      {"click Chan btn_off", "disabled", nullptr},
      {"click Chan btn_hidden", "not shown", nullptr},
      {"click Chan btn_under", "covers", nullptr},
      {"click Chan btn_over", "", "btn_over"},
      {"click Chan no_such", "no control no_such", nullptr},
      {"click Chan left/btn_go", "no control left/btn_go", nullptr},
      {"click Other btn_go", "no open window of class Other", nullptr},
      {"click Chan", "usage", nullptr},
      {"press Chan btn_go", "unknown request", nullptr},
  };
  for (const ClickCase& c : cases) {
    std::map<std::string, int> before = clicks_;
    Json::Value answer = Ask(c.request);
    // ok must be true exactly when error is empty. An empty error is found at position 0 of any
    // string, so the find check also passes for delivered clicks.
    EXPECT_EQ(answer["ok"].asBool(), *c.error == 0) << c.request << ": " << answer;
    EXPECT_NE(answer["error"].asString().find(c.error), std::string::npos)
        << c.request << ": " << answer;
    // Every counter other than the named one must keep its value, so a refused click that still
    // reached a handler fails here.
    std::map<std::string, int> expected = before;
    if (c.clicked) ++expected[c.clicked];
    EXPECT_EQ(clicks_, expected) << c.request;
  }
}

TEST_F(TestChannelTest, AControlOutsideItsListsViewIsScrolledToFirst) {
  auto list = OpenWindow("chan", "list.xml", "List");
  list->ShowWindow(true);
  int clicked = 0;
  list->FindControl("far")->AttachEvent(EventType::kClick, [&](const Event&) {
    ++clicked;
    return true;
  });
  Json::Value answer = Ask("click List far");
  EXPECT_TRUE(answer["ok"].asBool()) << answer;
  EXPECT_EQ(clicked, 1);
  // Four 40-high buttons put far at 160, below the 60-high view of pages. The click therefore
  // lands only after a scroll, and a position above zero shows that the scroll happened.
  EXPECT_GT(list->Find<VListBox>("pages")->scroll_pos(), 0);
  list->Close(0);
}

// ShowModal returns here while the dialog stays open, so the request below meets a live modal
// window.
TEST_F(TestChannelTest, AModalWindowOverTheTargetRefusesItsClicks) {
  auto dialog = std::make_unique<TestWindow>("chan", "dialog.xml", "Dialog");
  dialog->SetDeleteOnClose(false);
  dialog->Create(window_.get(), "dialog");
  dialog->ShowModal();
  Json::Value answer = Ask("click Chan btn_go");
  EXPECT_FALSE(answer["ok"].asBool());
  EXPECT_NE(answer["error"].asString().find("modal"), std::string::npos) << answer;
  EXPECT_EQ(clicks_["btn_go"], 0);
  dialog->Close(0);
  // Once the dialog closes, the same request is delivered, so the refusal came from the modal
  // window alone.
  EXPECT_TRUE(Ask("click Chan btn_go")["ok"].asBool());
  EXPECT_EQ(clicks_["btn_go"], 1);
}

// get answers with the shown text, its string key, visibility, enabled state and the window's
// minimized state, plus a value for a progress bar.
TEST_F(TestChannelTest, GetReadsWhatTheControlShows) {
  Json::Value go = Ask("get Chan btn_go");
  EXPECT_TRUE(go["ok"].asBool()) << go;
  EXPECT_EQ(go["text"].asString(), "Go");
  EXPECT_EQ(go["key"].asString(), "STRING_GO");
  EXPECT_TRUE(go["visible"].asBool());
  EXPECT_TRUE(go["enabled"].asBool());
  EXPECT_FALSE(go["minimized"].asBool());
  EXPECT_FALSE(Ask("get Chan btn_off")["enabled"].asBool());
  EXPECT_FALSE(Ask("get Chan btn_hidden")["visible"].asBool());
  EXPECT_EQ(Ask("get Chan dup")["text"].asString(), "L") << "the first of a reused name";
  EXPECT_EQ(Ask("get Chan right/dup")["text"].asString(), "R");
  EXPECT_DOUBLE_EQ(Ask("get Chan bar")["value"].asDouble(), 40);
  window_->ShowWindow(false);
  EXPECT_FALSE(Ask("get Chan btn_go")["visible"].asBool()) << "a hidden window hides its controls";
  // windows lists each open window with its class and visibility; only Chan is open here.
  Json::Value listed = Ask("windows");
  ASSERT_EQ(listed["windows"].size(), 1u) << listed;
  EXPECT_EQ(listed["windows"][0]["class"].asString(), "Chan");
  EXPECT_FALSE(listed["windows"][0]["visible"].asBool());
}

// type replaces the old text instead of appending to it, and it enters one key at a time, so the
// change handler sees each prefix. Everything after the control name, blanks included, is the
// text.
TEST_F(TestChannelTest, TypingReplacesTheFieldKeyByKeyAndReturnReachesIt) {
  auto* edit = window_->Find<RichEdit>("edit");
  ASSERT_NE(edit, nullptr);
  edit->SetEditText("old");
  std::vector<std::string> seen;
  int returns = 0;
  edit->AttachEvent(EventType::kTextChange, [&](const Event&) {
    seen.push_back(edit->text());
    return true;
  });
  edit->AttachEvent(EventType::kReturn, [&](const Event&) {
    ++returns;
    return true;
  });
  ASSERT_TRUE(Ask("type Chan edit 2 0")["ok"].asBool());
  EXPECT_EQ(edit->text(), "2 0");
  EXPECT_EQ(seen, (std::vector<std::string>{"2", "2 ", "2 0"})) << "one change per key";
  // key gives the key name first and then the control; Tab with no control is refused.
  ASSERT_TRUE(Ask("key Chan Return edit")["ok"].asBool());
  EXPECT_EQ(returns, 1);
  EXPECT_FALSE(Ask("type Chan btn_go 1")["ok"].asBool()) << "a button takes no typing";
  EXPECT_FALSE(Ask("key Chan Tab")["ok"].asBool());
}

TEST_F(TestChannelTest, WaitAnswersWhenTheWindowShowsOrAtItsLimit) {
  std::unique_ptr<TestWindow> later;
  // Later opens 200 ms into the wait, so wait must keep looking instead of answering on its first
  // look.
  QTimer::singleShot(200, [&] {
    later = OpenWindow("chan", "dialog.xml", "Later");
    later->ShowWindow(true);
  });
  Json::Value shown = Ask("wait Later 10000");
  EXPECT_TRUE(shown["ok"].asBool()) << shown;
  ASSERT_NE(later, nullptr);
  // The last word of wait is its limit. Never never opens, so the answer is a timeout after 100.
  Json::Value missing = Ask("wait Never 100");
  EXPECT_FALSE(missing["ok"].asBool());
  EXPECT_NE(missing["error"].asString().find("timeout"), std::string::npos) << missing;
  later->Close(0);
}

TEST_F(TestChannelTest, ShotSavesTheWindowAsPng) {
  // A file name with blanks checks that shot takes the rest of the line as one path.
  std::string path = scratch_.Join("shot with blanks.png");
  Json::Value answer = Ask("shot Chan " + path);
  ASSERT_TRUE(answer["ok"].asBool()) << answer;
  QImage image(QString::fromStdString(path));
  // The image has the skin's size of 400 by 320.
  EXPECT_EQ(image.width(), 400);
  EXPECT_EQ(image.height(), 320);
  EXPECT_EQ(answer["width"].asInt(), 400);
  // Saving into a folder that does not exist is refused.
  EXPECT_FALSE(Ask("shot Chan " + scratch_.Join("no/such/folder/x.png"))["ok"].asBool());
}

TEST_F(TestChannelTest, TheFolderChooserTakesAChosenPath) {
  std::optional<std::pair<int, std::string>> chosen;
  // ChooseFolder returns at once. The callback comes later with a result code and a path, so it
  // only stores them in chosen.
  ChooseFolder(window_.get(), "Pick", scratch_.path(),
               [&](int result, std::string path) { chosen.emplace(result, std::move(path)); });
  std::string target = scratch_.Join("games");
  fs::create_directories(target);
  // choose answers the open chooser with this path. The callback may run after the answer has
  // arrived, hence the WaitFor that follows.
  Json::Value answer = Ask("choose " + target);
  EXPECT_TRUE(answer["ok"].asBool()) << answer;
  ASSERT_TRUE(WaitFor([&] { return chosen.has_value(); }));
  EXPECT_EQ(chosen->first, 1);
  EXPECT_EQ(chosen->second, target);
  EXPECT_FALSE(Ask("choose " + target)["ok"].asBool()) << "no chooser is open any more";
}

// An unset variable and an empty one both leave the channel closed. The variable is removed at the
// end so that later tests start without it.
TEST(TestChannelOff, NothingListensWithoutTheVariable) {
  ::unsetenv(kTestChannelVariable);
  EXPECT_EQ(TestChannel::OpenFromEnvironment(), nullptr);
  ::setenv(kTestChannelVariable, "", 1);
  EXPECT_EQ(TestChannel::OpenFromEnvironment(), nullptr);
  ::unsetenv(kTestChannelVariable);
}

// The socket file must carry no group or other permission bits, which leaves access to its owner
// alone.
TEST_F(TestChannelTest, OnlyTheOwnerMayConnect) {
  fs::perms perms = fs::status(socket_).permissions();
  EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

}  // namespace
}  // namespace ui
