// The main window's activity page: which address the web view loads, and the view's setup.
#pragma once

#include <functional>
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
  // `open_link` receives the addresses of links that open a new window (the main window passes
  // its OpenLink, which opens only http and https in the default browser).
  void Setup(WindowImplBase& window, bool local_override,
             std::function<void(const std::string&)> open_link);
  // Loads `address` (ActivityPageAddress); an empty address hides the view and loads nothing.
  void Load(const std::string& address);
  WebControl* view() const { return view_; }

 private:
  WebControl* view_ = nullptr;
};

}  // namespace ui
