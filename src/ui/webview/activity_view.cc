#include "ui/webview/activity_view.h"

#include <optional>

#include "frontend/web_address.h"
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
                         std::function<void(const std::string&)> open_link, bool allow_http,
                         std::function<void(const std::string&)> trace) {
  allow_http_ = allow_http;
  trace_ = std::move(trace);
  traced_ = 0;
  view_ = AsWebControl(window.FindControl("webview"));
  if (!view_) return;
  WebControl* view = view_;
  view->SetAddressRule(allow_http,
                       [weak = std::weak_ptr<ActivityView*>(self_)](const std::string& why) {
                         if (auto self = weak.lock()) (*self)->Refused(why);
                       });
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
  traced_ = 0;
  if (address.empty()) {
    view_->ShowView(false);
    return;
  }
  // A refused address leaves the area empty, also where an earlier page was shown. The same
  // address asked for again (a refresh, a language change) is not traced again.
  if (std::optional<std::string> why = frontend::WebViewAddressRefusal(address, allow_http_)) {
    view_->ShowView(false);
    if (address != last_refused_) Refused(*why);
    last_refused_ = address;
    return;
  }
  last_refused_.clear();
  view_->LoadUrl(address);
}

void ActivityView::Refused(const std::string& why) {
  if (!trace_ || traced_ >= kTracedRefusals) return;
  ++traced_;
  trace_("web view: refused " + why);
}

}  // namespace ui
