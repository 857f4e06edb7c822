// The main window's activity page on the real web engine, offscreen, against pages served by the
// real nginx fixture: the address the window loads (the gate's address with the language, or the
// page setting.json names, with the developer tools), when it shows, a page that never answers,
// and links that ask for a new window.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <QWidget>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/framework_thread.h"
#include "model/game_protocol.h"
#include "model/launcher_events.h"
#include "model/launcher_model.h"
#include "nginx_server.h"
#include "resources/language_texts.h"
#include "resources/resource_package.h"
#include "ui/toolkit/host_widget.h"
#include "ui/toolkit/launcher_resources.h"
#include "ui/toolkit/toolkit.h"
#include "ui/webview/web_control.h"
#include "ui/windows/main_form.h"

namespace {

namespace fs = std::filesystem;

// Generous: the first page of a process starts the engine's helper processes.
constexpr int kLoadMs = 60000;

bool WaitFor(const std::function<bool()>& done, int timeout_ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < timeout_ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return done();
}

class MainFormWebTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("main_form_web_test_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "site");
    Write("activity.html", "<html><body>news</body></html>");
    Write("local.html", "<html><body>local news</body></html>");
    Write("popup.html", R"html(<html><body style="margin:0">
      <a id="all" href="https://127.0.0.1/offer" target="_blank"
         style="display:block;width:100%;height:300px">offer</a></body></html>)html");
    ASSERT_TRUE(server_.Start((root_ / "site").string()));
    model_ = std::make_unique<model::LauncherModel>(root_.string());
    package_.SetDiskFolder(std::string(LAUNCHER_SOURCE_DIR) + "/assets");
    ui::Toolkit::Get().Start(ui::MakePackageSource(package_), "themes/default", "en",
                             ui::MakeLanguageTexts(texts_, package_));
  }

  void TearDown() override {
    form_.reset();
    ui::Toolkit::Get().Shutdown();
    fs::remove_all(root_);
  }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(root_ / "site" / name) << text;
  }

  void Open() {
    ui::MainForm::Hooks hooks;
    hooks.request_facts = [](std::function<void(const frontend::Facts&)>) {};
    hooks.flow_now = [] {
      frontend::FlowFacts idle;
      idle.stateId = model::kEnterGameState;
      idle.stateMode = 1;
      return idle;
    };
    hooks.click = [](frontend::ButtonAction, bool) { return frontend::ClickResult::kStarted; };
    hooks.toggle_pause = [] {};
    hooks.to_game = [this](const platform::Message& record) { to_game_.push_back(record.message); };
    hooks.show_box = [](model::MessageBoxRequest) {};
    hooks.open_link = [this](const std::string& url) { opened_.push_back(url); };
    hooks.trace = [this](const std::string& line) { traced_.push_back(line); };
    form_ = std::make_unique<ui::MainForm>(*model_, std::move(hooks));
    form_->SetDeleteOnClose(false);
    form_->Create(nullptr, "Launcher");
    form_->ShowWindow(true);
    form_->Layout();
    ASSERT_NE(form_->web_view(), nullptr) << "the engine runs in this test";
  }

  void Send(const model::LauncherEvent& event) { form_->OnEvent(event); }

  ui::WebControl* DebugView() const {
    return ui::AsWebControl(form_->FindControl("webview_debug"));
  }

  // The widget that takes the page's input: the focus proxy of a shown view.
  QWidget* PageInput() {
    for (QWidget* child : form_->host()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child->isVisible() && child->focusProxy()) return child->focusProxy();
    }
    return nullptr;
  }

  fs::path root_;
  test_fixtures::WebServer server_;
  resources::ResourcePackage package_;
  resources::LanguageTexts texts_;
  std::unique_ptr<model::LauncherModel> model_;
  std::unique_ptr<ui::MainForm> form_;
  std::vector<uint32_t> to_game_;
  std::vector<std::string> opened_;
  std::vector<std::string> traced_;
};

TEST_F(MainFormWebTest, TheGatesPageLoadsWithTheLanguageOnceKnownAndAgainAfterALanguageChange) {
  model_->EditSettings([&](auto& s) { s.languageCode = "ja"; });
  Open();
  ui::WebControl* view = form_->web_view();
  ui::WebControl* debug = DebugView();
  ASSERT_NE(debug, nullptr);
  // Before the gate answered: nothing loads, nothing shows; the refresh notice changes nothing.
  Send(model::event::ActivityPageChanged{});
  EXPECT_FALSE(view->ViewShown());
  EXPECT_FALSE(debug->ViewShown()) << "no developer tools without a local page";
  EXPECT_EQ(view->CurrentUrl(), "");

  // The gate's address arrives on the worker.
  const std::string gate = server_.base_url() + "/activity.html?id=3";
  std::thread worker([&] { model_->gate().SetActivityAddr(gate); });
  worker.join();
  Send(model::event::ActivityPageChanged{});
  EXPECT_FALSE(view->ViewShown()) << "hidden until the load ends";
  ASSERT_TRUE(WaitFor([&] { return view->ViewShown(); }, kLoadMs));
  EXPECT_EQ(view->CurrentUrl(), gate + "&lang=ja");
  EXPECT_FALSE(debug->ViewShown());

  // A language change loads the page in the new language; the view stays shown.
  model_->EditSettings([&](auto& s) { s.languageCode = "de"; });
  Send(model::event::TextsReloaded{});
  ASSERT_TRUE(WaitFor([&] { return view->CurrentUrl() == gate + "&lang=de"; }, kLoadMs));
  EXPECT_TRUE(view->ViewShown());
  EXPECT_EQ(server_.RequestCount("/activity.html"), 2);
}

TEST_F(MainFormWebTest, APageNamedInTheSettingsLoadsUnchangedWithTheDeveloperTools) {
  model_->config().editServer().activityUrl = server_.base_url() + "/local.html";
  model_->gate().SetActivityAddr(server_.base_url() + "/activity.html?id=3");
  model_->EditSettings([&](auto& s) { s.languageCode = "ja"; });
  Open();
  ui::WebControl* view = form_->web_view();
  ASSERT_TRUE(WaitFor([&] { return view->ViewShown(); }, kLoadMs));
  EXPECT_EQ(view->CurrentUrl(), server_.base_url() + "/local.html");
  ASSERT_NE(DebugView(), nullptr);
  EXPECT_TRUE(DebugView()->ViewShown());
  EXPECT_EQ(server_.RequestCount("/activity.html"), 0);
}

TEST_F(MainFormWebTest, AnAddressThatNeverAnswersLeavesTheViewHiddenAndTheWindowResponsive) {
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  model_->gate().SetActivityAddr("https://127.0.0.1:" + std::to_string(silent.serverPort()) +
                                 "/never?id=1");
  Open();
  ASSERT_TRUE(WaitFor([&] { return silent.hasPendingConnections(); }, kLoadMs))
      << "the engine connected";
  // The window goes on answering while the page hangs.
  Send(model::event::GameAsked{model::GameQuery::kPreDownloadStatus});
  EXPECT_EQ(to_game_,
            std::vector<uint32_t>{model::game_protocol::PreDownloadStatusRecord(0).message});
  bool task_ran = false;
  base::PostTask(
      base::kUiThread, [&] { task_ran = true; }, 300000);
  ASSERT_TRUE(WaitFor([&] { return task_ran; }));
  EXPECT_FALSE(form_->web_view()->ViewShown());
}

// Addresses the view must not show, named by the gate or by setting.json: nothing is loaded, the
// area stays empty and the trace says why.
TEST_F(MainFormWebTest, AddressesThatAreNotHttpsLeaveTheAreaEmptyAndSaySo) {
  // A plain-http server that would see the request if one were made.
  QTcpServer plain;
  ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
  const std::string plain_url = "http://127.0.0.1:" + std::to_string(plain.serverPort()) + "/n?a=1";
  const std::string local_page = "file://" + (root_ / "site" / "local.html").string();
  struct Case {
    const char* name;
    std::string gate;
    std::string local;
  };
  const std::array<Case, 7> kCases = {{
      {"a local file from the gate", "file:///etc/passwd?", ""},
      {"a local page from the gate", local_page + "?id=1", ""},
      {"an inline page from the gate", "data:text/html,<script>document.title='x'</script>?", ""},
      {"a script from the gate", "javascript:document.title='ran';//?", ""},
      {"plain http from the gate", plain_url, ""},
      {"a local page in setting.json", "https://127.0.0.1:1/never?id=1", local_page},
      {"plain http in setting.json", "", plain_url},
  }};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    form_.reset();
    traced_.clear();
    model_->config().editServer().activityUrl = c.local;
    model_->gate().SetActivityAddr(c.gate);
    Open();
    ui::WebControl* view = form_->web_view();
    EXPECT_EQ(traced_.size(), 1u) << "the refusal is traced";
    if (!traced_.empty()) {
      EXPECT_EQ(traced_[0].rfind("web view: refused \"", 0), 0u) << traced_[0];
    }
    EXPECT_FALSE(view->ViewShown());
    EXPECT_EQ(view->CurrentUrl(), "");
    // Refreshed later, the page is refused again, never loaded, and the trace is not repeated.
    Send(model::event::ActivityPageChanged{});
    EXPECT_EQ(traced_.size(), 1u);
    EXPECT_EQ(view->CurrentUrl(), "");
  }
  form_.reset();
  EXPECT_FALSE(plain.hasPendingConnections());
}

// With AllowHttp in setting.json the gate's plain-http page loads.
TEST_F(MainFormWebTest, PlainHttpLoadsWhenTheSettingsAllowIt) {
  QTcpServer plain;
  ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
  model_->config().editServer().allowHttp = true;
  model_->gate().SetActivityAddr("http://127.0.0.1:" + std::to_string(plain.serverPort()) +
                                 "/n?a=1");
  Open();
  ASSERT_TRUE(WaitFor([&] { return plain.hasPendingConnections(); }, kLoadMs));
  EXPECT_EQ(traced_, std::vector<std::string>{});
}

TEST_F(MainFormWebTest, ALinkAskingForANewWindowGoesToTheBrowserOnce) {
  model_->gate().SetActivityAddr(server_.base_url() + "/popup.html?id=1");
  Open();
  ui::WebControl* view = form_->web_view();
  ASSERT_TRUE(WaitFor([&] { return view->ViewShown(); }, kLoadMs));
  QWidget* input = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (input = PageInput()) != nullptr; }));
  // The renderer takes input some time after the first load ends: a click it drops opens
  // nothing, so the test clicks again until one counts.
  bool counted = false;
  for (int attempt = 0; attempt < 20 && !counted; ++attempt) {
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(50, 50));
    counted = WaitFor([&] { return !opened_.empty(); }, 3000);
  }
  ASSERT_TRUE(counted);
  EXPECT_EQ(opened_, std::vector<std::string>{"https://127.0.0.1/offer"});
  EXPECT_EQ(view->CurrentUrl(), server_.base_url() + "/popup.html?id=1&lang=en")
      << "the view keeps its page";
}

}  // namespace
