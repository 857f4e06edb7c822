// The launcher built without the web engine: every "CefControl" is the empty dummy control.
#include "ui/webview/web_control.h"

namespace ui {

bool WebEngineBuilt() {
  return false;
}

void PrepareWebEngineEnvironment() {}

std::unique_ptr<Control> MakeWebControl(std::string_view kind) {
  if (kind != "CefControl") return nullptr;
  return std::make_unique<Control>("CefDummyControl");
}

}  // namespace ui
