#include "ui/webview/activity_view.h"

#include "ui/toolkit/window.h"
#include "ui/webview/web_control.h"

namespace ui {

std::string ActivityPageAddress(const std::string& local_override, const std::string& activity,
                                const std::string& language_code) {
  if (!local_override.empty()) return local_override;
  if (activity.empty()) return {};
  return activity + "&lang=" + (language_code.empty() ? std::string("en") : language_code);
}

void ActivityView::Setup(WindowImplBase& window, bool local_override,
                         std::function<void(const std::string&)> open_link) {
  view_ = AsWebControl(window.FindControl("webview"));
  if (!view_) return;
  WebControl* view = view_;
  // Shown once a page has loaded, never hidden again by the launcher; a page that never loads
  // leaves the area empty instead of showing the engine's error page.
  view->SetLoadEndHandler([view](bool ok) {
    if (ok && !view->ViewShown()) view->ShowView(true);
  });
  view->SetNewWindowHandler(std::move(open_link));
  view->ShowView(false);
  // The developer tools' place stays empty unless they are attached to it.
  if (WebControl* debug = AsWebControl(window.FindControl("webview_debug"))) {
    debug->ShowView(false);
    if (local_override) view->ShowDevToolsIn(*debug);
  }
}

void ActivityView::Load(const std::string& address) {
  if (!view_) return;
  if (address.empty()) {
    view_->ShowView(false);
    return;
  }
  view_->LoadUrl(address);
}

}  // namespace ui
