// The main window's activity page: which address the web view loads, and the view's setup.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace ui {

class WindowImplBase;
class WebControl;

// The page address: the local override (setting.json's ActivityURL) unchanged when set; else
// the gate's activity address followed by "&lang=" and the language code ("en" when the code is
// empty); empty (load nothing) while the gate has not answered.
std::string ActivityPageAddress(const std::string& local_override, const std::string& activity,
                                const std::string& language_code);

// The web view of a window: `webview` (hidden until its first load ends) and, with a local
// override, the developer tools in `webview_debug`. Either control may be missing or a dummy;
// every operation then does nothing. Thread 0.
class ActivityView {
 public:
  ActivityView() = default;
  ActivityView(const ActivityView&) = delete;
  ActivityView& operator=(const ActivityView&) = delete;

  // `open_link` receives the addresses of links that open a new window (the main window passes
  // its OpenLink, which opens only http and https in the default browser). The view shows only
  // https addresses, and plain http ones with `allow_http` (frontend/web_address.h), whether
  // Load names them or the page goes there itself; `trace` receives a line for each refusal
  // (at most kTracedRefusals per Load, so a page that keeps trying cannot flood the trace; an
  // address Load refused is not traced again while it stays the one asked for).
  void Setup(WindowImplBase& window, bool local_override,
             std::function<void(const std::string&)> open_link, bool allow_http = false,
             std::function<void(const std::string&)> trace = {});
  // Loads `address` (ActivityPageAddress); an empty address, or one the rule refuses, hides the
  // view and loads nothing.
  void Load(const std::string& address);
  WebControl* view() const { return view_; }

  static constexpr int kTracedRefusals = 10;

 private:
  void Refused(const std::string& why);

  WebControl* view_ = nullptr;
  bool allow_http_ = false;
  std::function<void(const std::string&)> trace_;
  int traced_ = 0;
  std::string last_refused_;
  // The view belongs to the window's tree, which may outlive this object by a moment.
  std::shared_ptr<ActivityView*> self_ = std::make_shared<ActivityView*>(this);
};

}  // namespace ui
