// The web view on Qt WebEngine, offscreen: pages served by the real nginx fixture.
#include <QTcpServer>
#include <QTest>
#include <QWidget>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/framework_thread.h"
#include "nginx_server.h"
#include "ui/toolkit/host_widget.h"
#include "ui/webview/activity_view.h"
#include "ui/webview/web_control.h"
#include "ui_sandbox.h"

namespace ui {
namespace {

using testing::TestWindow;
using testing::UiSandbox;
using testing::WaitFor;

class WebWindow : public TestWindow {
 public:
  WebWindow() : TestWindow("main", "skin.xml", "WebWindow") { SetDeleteOnClose(false); }

 protected:
  std::unique_ptr<Control> CreateControl(std::string_view kind) override {
    return MakeWebControl(kind);
  }
};

// Generous: the first page of a process starts the engine's helper processes.
constexpr int kLoadMs = 60000;

class WebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.WriteTheme("global.xml", "<Global/>");
    sandbox_.WriteTheme("main/skin.xml", R"(<Window size="500,400">
      <VBox><CefControl name="webview" height="305"/><CefControl name="webview_debug"/>
      <Label name="status" text="ok" height="20"/></VBox></Window>)");
    sandbox_.Start("en");
    ASSERT_EQ(CurrentWebEngineState(), WebEngineState::kAvailable);
    site_ = sandbox_.root() / "site";
    std::filesystem::create_directories(site_);
    Write("page.html", "<html><body>news</body></html>");
    // One click asks for two hundred windows.
    Write("popups.html", R"html(<html><body style="margin:0">
      <div id="all" style="width:100%;height:300px"
           onclick="for (let i = 0; i < 200; ++i) window.open('https://127.0.0.1/w' + i)">x</div>
      </body></html>)html");
    ASSERT_TRUE(server_.Start(site_.string()));
    window_ = std::make_unique<WebWindow>();
    window_->Create(nullptr, "WebWindow");
    window_->Layout();
    window_->ShowWindow();
    view_.Setup(
        *window_, false, [this](const std::string& url) { opened_.push_back(url); }, false,
        [this](const std::string& line) { traced_.push_back(line); });
    ASSERT_NE(view_.view(), nullptr);
  }
  void TearDown() override { window_.reset(); }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(site_ / name) << text;
  }
  // The widget that takes the page's input: the focus proxy of the shown view.
  QWidget* PageInput() {
    for (QWidget* child : window_->host()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child->isVisible() && child->focusProxy()) return child->focusProxy();
    }
    return nullptr;
  }

  UiSandbox sandbox_;
  std::filesystem::path site_;
  test_fixtures::WebServer server_;
  std::unique_ptr<WebWindow> window_;
  ActivityView view_;
  std::vector<std::string> opened_;
  std::vector<std::string> traced_;
};

TEST_F(WebViewTest, HiddenUntilTheFirstLoadEndsThenShown) {
  WebControl* web = view_.view();
  EXPECT_FALSE(web->ViewShown());
  view_.Load(server_.base_url() + "/page.html");
  EXPECT_FALSE(web->ViewShown()) << "hidden while loading";
  ASSERT_TRUE(WaitFor([&] { return web->ViewShown(); }, kLoadMs));
  EXPECT_EQ(web->CurrentUrl(), server_.base_url() + "/page.html");
  EXPECT_EQ(server_.RequestCount("/page.html"), 1);
}

TEST_F(WebViewTest, AnAddressThatNeverAnswersLeavesTheViewHiddenAndTheWindowResponsive) {
  // A server that takes the connection and never says a word.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  WebControl* web = view_.view();
  view_.Load("https://127.0.0.1:" + std::to_string(silent.serverPort()) + "/never");
  ASSERT_TRUE(WaitFor([&] { return silent.hasPendingConnections(); }, kLoadMs))
      << "the engine connected";
  // The window's loop keeps running tasks meanwhile.
  bool task_ran = false;
  base::PostTask(
      base::kUiThread, [&] { task_ran = true; }, 300000);
  ASSERT_TRUE(WaitFor([&] { return task_ran; }));
  // A page load afterwards still works: the stuck address held nothing.
  EXPECT_FALSE(web->ViewShown());
  view_.Load(server_.base_url() + "/page.html");
  ASSERT_TRUE(WaitFor([&] { return web->ViewShown(); }, kLoadMs));
}

// The control itself loads only what the rule allows, whoever asks it: a script address would
// run in the page shown, a local file or an inline page would be shown.
TEST_F(WebViewTest, TheControlRefusesToLoadWhatTheRuleRefuses) {
  WebControl* web = view_.view();
  view_.Load(server_.base_url() + "/page.html");
  ASSERT_TRUE(WaitFor([&] { return web->ViewShown(); }, kLoadMs));
  const std::array<std::string, 4> kRefused = {
      "javascript:document.body.innerText='ran'",
      "file:///etc/passwd",
      "data:text/html,<script>document.title='ran'</script>",
      "http://127.0.0.1:9/plain",
  };
  for (const std::string& url : kRefused) {
    SCOPED_TRACE(url);
    traced_.clear();
    web->LoadUrl(url);
    EXPECT_EQ(traced_.size(), 1u) << "the refusal is traced";
    if (!traced_.empty()) {
      EXPECT_NE(traced_[0].find("web view: refused"), std::string::npos) << traced_[0];
    }
  }
  EXPECT_EQ(web->CurrentUrl(), server_.base_url() + "/page.html");
}

// A page cannot take the view where the launcher would not load it: frames with inline pages or
// plain http, or the page itself leaving for plain http. The engine asks the rule before it
// fetches anything; the page shown stays.
TEST_F(WebViewTest, ThePagesOwnNavigationStaysOnHttps) {
  QTcpServer plain;
  ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
  const std::string plain_url = "http://127.0.0.1:" + std::to_string(plain.serverPort()) + "/x";
  Write("inline_frame.html",
        "<html><body><iframe src=\"data:text/html,<b>inline</b>\"></iframe></body></html>");
  Write("plain_frame.html",
        "<html><body><iframe src=\"" + plain_url + "\"></iframe></body></html>");
  Write("leave.html", "<html><body><script>setTimeout(() => { location.href = '" + plain_url +
                          "'; }, 0);</script></body></html>");
  struct Case {
    const char* page;
    const char* refused;
  };
  const std::array<Case, 3> kCases = {{
      {"inline_frame.html", "\"data:text/html"},
      {"plain_frame.html", "\"http://127.0.0.1:"},
      {"leave.html", "\"http://127.0.0.1:"},
  }};
  WebControl* web = view_.view();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.page);
    traced_.clear();
    const std::string page = server_.base_url() + "/" + c.page;
    view_.Load(page);
    EXPECT_TRUE(WaitFor([&] { return !traced_.empty(); }, kLoadMs)) << "the refusal is traced";
    if (!traced_.empty()) {
      EXPECT_NE(traced_[0].find(c.refused), std::string::npos) << traced_[0];
    }
    ASSERT_TRUE(WaitFor([&] { return web->ViewShown(); }, kLoadMs));
    EXPECT_EQ(web->CurrentUrl(), page);
  }
  EXPECT_FALSE(plain.hasPendingConnections());
}

TEST_F(WebViewTest, OneClickOnAPageOpeningManyWindowsOpensOneBrowserRequest) {
  WebControl* web = view_.view();
  view_.Load(server_.base_url() + "/popups.html");
  ASSERT_TRUE(WaitFor([&] { return web->ViewShown(); }, kLoadMs));
  QWidget* input = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (input = PageInput()) != nullptr; }));
  for (int click = 1; click <= 2; ++click) {
    // The renderer takes input some time after the first load ends, later under load: a click
    // it drops opens nothing, so the test clicks again until one counts. A click that counts
    // still opens exactly one window, which is what is checked below.
    bool counted = false;
    for (int attempt = 0; attempt < 20 && !counted; ++attempt) {
      QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(50, 50));
      counted = WaitFor([&] { return static_cast<int>(opened_.size()) >= click; }, 3000);
    }
    ASSERT_TRUE(counted) << "click " << click;
    // Let the page's remaining requests of this click arrive: they must all be dropped.
    bool settled = false;
    base::PostTask(
        base::kUiThread, [&] { settled = true; }, 500000);
    WaitFor([&] { return settled; });
    EXPECT_EQ(static_cast<int>(opened_.size()), click);
  }
  EXPECT_EQ(opened_.front(), "https://127.0.0.1/w0");
}

}  // namespace
}  // namespace ui
