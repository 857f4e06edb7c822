// The decision whether the web engine may start, shared by both builds.
#include <QByteArray>
#include <QtGlobal>

#include <cstdio>
#include <optional>

#include "platform/platform.h"
#include "ui/webview/web_control.h"

namespace ui {

// Defined by whichever build is linked: the one with the web engine or the one without it.
bool WebEngineBuilt();
void PrepareWebEngineEnvironment();

namespace {
// The first decision is kept here for the life of the process.
std::optional<WebEngineState>& Decided() {
  static std::optional<WebEngineState> state;
  return state;
}
}  // namespace

WebEngineState PrepareWebEngine() {
  auto& decided = Decided();
  // Later calls reuse the cached answer, so the environment is not read again and the stderr line
  // prints at most once.
  if (decided) return *decided;
  if (!WebEngineBuilt()) {
    decided = WebEngineState::kNotBuilt;
  } else if (platform::IsSuperuser() && qgetenv("QTWEBENGINE_DISABLE_SANDBOX") != "1") {
    std::fprintf(stderr,
                 "launcher: running as root: the web view stays off (its sandbox cannot run as "
                 "root; set QTWEBENGINE_DISABLE_SANDBOX=1 to run it without)\n");
    decided = WebEngineState::kRefusedAsRoot;
  } else {
    // The engine's environment is set only on the path where it may start.
    PrepareWebEngineEnvironment();
    decided = WebEngineState::kAvailable;
  }
  return *decided;
}

WebEngineState CurrentWebEngineState() {
  return PrepareWebEngine();
}

WebControl* AsWebControl(Control* control) {
  return dynamic_cast<WebControl*>(control);
}

}  // namespace ui
