#include "ui/windows/windowed_app.h"

#include <QApplication>

#include <cstdlib>

#include "model/launcher_model.h"
#include "ui/toolkit/launcher_resources.h"
#include "ui/toolkit/qt_message_loop.h"
#include "ui/toolkit/resource_source.h"
#include "ui/toolkit/test_channel.h"
#include "ui/toolkit/toolkit.h"
#include "ui/toolkit/ui_timing.h"
#include "ui/webview/web_control.h"
#include "ui/windows/windowed_front_end.h"

namespace ui {
namespace {

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// The launcher's front end owns the toolkit's life: it ends with the front end, before the
// install log is saved and the worker stops.
class LauncherFrontEnd : public WindowedFrontEnd {
 public:
  using WindowedFrontEnd::WindowedFrontEnd;
  ~LauncherFrontEnd() override { Toolkit::Get().Shutdown(); }
};

}  // namespace

struct WindowedApp::Impl {
  int argc = 1;
  char* argv[2] = {nullptr, nullptr};
  std::string program;
  std::unique_ptr<QApplication> app;
  // Tests' control channel; null in normal runs. Goes before the application.
  std::unique_ptr<TestChannel> test_channel;
};

WindowedApp::WindowedApp(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WindowedApp::~WindowedApp() = default;

std::unique_ptr<WindowedApp> WindowedApp::Open(int argc, char** argv, std::string* why) {
  if (!EnvironmentSet("QT_QPA_PLATFORM") && !EnvironmentSet("DISPLAY") &&
      !EnvironmentSet("WAYLAND_DISPLAY")) {
    if (why) *why = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  // The window system keeps argc and argv for the application's life; only the program name is
  // passed, the launcher's own words stay with the launcher.
  impl->program = argc > 0 && argv[0] ? argv[0] : "launcher.exe";
  impl->argv[0] = impl->program.data();
  // Whether the web view may start is decided before the application object exists (the
  // engine's settings must be made before it); as root without QTWEBENGINE_DISABLE_SANDBOX=1
  // the view stays off and stderr says why.
  PrepareWebEngine();
  impl->app = timing::MakeApplication(impl->argc, impl->argv);
  // Closing the main window to the tray must not end the loop; the launcher ends it itself.
  QApplication::setQuitOnLastWindowClosed(false);
  return std::unique_ptr<WindowedApp>(new WindowedApp(std::move(impl)));
}

void WindowedApp::ReloadSkins(const std::string& code) {
  Toolkit::Get().ReloadLanguage(code);
}

std::shared_ptr<base::MessageLoop> WindowedApp::MakeLoop() {
  return MakeQtMessageLoop();
}

std::unique_ptr<model::FrontEnd> WindowedApp::MakeFrontEnd(model::LauncherModel& model,
                                                           std::function<void()> end_loop) {
  // The model's resource package and language texts (the launcher's), opened by the start-up
  // (StartResources).
  Toolkit& toolkit = Toolkit::Get();
  toolkit.SetChannelTag(model.config().channelTag());
  toolkit.SetImageLanguageTag(model.config().imageLanguageTag());
  StartLauncherToolkit(model.package(), model.texts(), model.settings().languageCode);
  impl_->test_channel = TestChannel::OpenFromEnvironment();
  return std::make_unique<LauncherFrontEnd>(model, std::move(end_loop));
}

}  // namespace ui
