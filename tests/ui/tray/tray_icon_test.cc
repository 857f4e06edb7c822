// The tray icon against a real tray host (trayer under Xvfb, see with-tray-host), and its
// absence where none runs (offscreen).
#include <gtest/gtest.h>

#include <QApplication>

#include <string>
#include <vector>

#include "ui/toolkit/toolkit.h"
#include "ui/tray/tray_icon.h"
#include "ui_sandbox.h"

namespace ui {
namespace {

using testing::UiSandbox;
using testing::WaitFor;

// Starts the sandbox in German with only the two tray menu strings given, so the menu texts can be
// compared with those exact values.
class TrayIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.WriteTheme("global.xml", "<Global/>");
    sandbox_.Start(
        "de",
        {{"de", {{"STRING_NOTIFYTRAY_OPEN", "Öffnen"}, {"STRING_NOTIFYTRAY_EXIT", "Beenden"}}}});
  }
  UiSandbox sandbox_;
};

TEST_F(TrayIconTest, WithAHostTheMenuOpensAndExitsAndADoubleClickShows) {
  if (qgetenv("QT_QPA_PLATFORM") == "offscreen") GTEST_SKIP() << "needs a tray host";
  // The host may come up some time after the process starts, so HostAvailable is polled with a
  // long timeout of 20000 before the test gives up.
  ASSERT_TRUE(WaitFor([] { return TrayIcon::HostAvailable(); }, 20000)) << "no tray host came up";
  std::vector<std::string> calls;
  // Each callback records its own name, so the loop below can tell which one fired.
  auto tray = TrayIcon::Create({[&] { calls.push_back("open"); }, [&] { calls.push_back("exit"); },
                                [&] { calls.push_back("double click"); }});
  ASSERT_NE(tray, nullptr);
  EXPECT_TRUE(tray->IsShown());
  EXPECT_EQ(tray->MenuTexts(), (std::vector<std::string>{"Öffnen", "Beenden"}));

  struct Step {
    std::function<void()> act;
    const char* call;
  };
  const Step steps[] = {{[&] { tray->TriggerMenuItem(0); }, "open"},
                        {[&] { tray->TriggerMenuItem(1); }, "exit"},
                        {[&] { tray->DoubleClickForTesting(); }, "double click"}};
  // calls is cleared before each step, so an entry from an earlier step cannot satisfy the wait.
  // The wait ends on the first entry, and the list must then hold exactly that step's name.
  for (const Step& step : steps) {
    calls.clear();
    step.act();
    ASSERT_TRUE(WaitFor([&] { return !calls.empty(); })) << step.call;
    EXPECT_EQ(calls, (std::vector<std::string>{step.call}));
  }
  // A balloon needs the host's notification support; either way the call returns.
  tray->ShowBalloon("Title", "Text");
}

TEST_F(TrayIconTest, WithoutAHostThereIsNoIcon) {
  if (qgetenv("QT_QPA_PLATFORM") != "offscreen") GTEST_SKIP() << "runs where no tray host exists";
  EXPECT_FALSE(TrayIcon::HostAvailable());
  // With no host, Create returns null even with empty callbacks, so callers must check the
  // pointer.
  EXPECT_EQ(TrayIcon::Create({}), nullptr);
}

}  // namespace
}  // namespace ui
