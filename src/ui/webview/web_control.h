// The web view of the main window, as the toolkit's control factory builds it for the skin's
// "CefControl" elements: a web control when the web engine can run in this process, else a plain
// empty control in its place ("CefDummyControl"), so the rest of the window works without it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ui/toolkit/control.h"

namespace ui {

// Whether this process may start the web engine.
enum class WebEngineState {
  kAvailable,      // the engine will start with the first web control
  kNotBuilt,       // the launcher was built without the web engine
  kRefusedAsRoot,  // running as root without QTWEBENGINE_DISABLE_SANDBOX=1 (see PrepareWebEngine)
};

// Decides, once, whether the engine may start, and sets what it reads from the environment.
// Call on thread 0 before the QApplication is created; later calls return the first answer.
//
// Running as root: the engine's sandbox cannot run, and the engine refuses to start without
// QTWEBENGINE_DISABLE_SANDBOX=1. The launcher never turns the sandbox off by itself (a renderer
// of remote pages without its sandbox, as root, is the worst place for a browser bug): as root
// the web view stays off and a line on stderr says why, unless whoever started the launcher set
// QTWEBENGINE_DISABLE_SANDBOX=1 themselves (tests and CI do).
WebEngineState PrepareWebEngine();
WebEngineState CurrentWebEngineState();

// The operations the main window uses on a web control. Thread 0.
class WebControl : public Control {
 public:
  WebControl() : Control("CefControl") {}
  // Called when a load ends; `ok` false for a failed load.
  virtual void SetLoadEndHandler(std::function<void(bool ok)> handler) = 0;
  // Called with the address of a link that would open a new browser window, at most once per
  // click of the player (a page that opens many windows at once gets one call).
  virtual void SetNewWindowHandler(std::function<void(const std::string& url)> handler) = 0;
  // Which addresses the view may show, the one LoadUrl names and every one the page goes to by
  // itself (links, redirects, frames, history) alike: those frontend::WebViewAddressRefusal
  // allows with `allow_http` (https only until this is called). A refused address is not
  // loaded and `refused` receives the reason; frames may still be about:blank or about:srcdoc,
  // which load nothing.
  virtual void SetAddressRule(bool allow_http,
                              std::function<void(const std::string& why)> refused) = 0;
  // Loads `url` when the address rule allows it.
  virtual void LoadUrl(const std::string& url) = 0;
  // Shows or hides the page (the control stays in the layout).
  virtual void ShowView(bool shown) = 0;
  virtual bool ViewShown() const = 0;
  // Shows the developer tools of this view in `target`.
  virtual void ShowDevToolsIn(WebControl& target) = 0;
  // The address of the page shown (after redirects), for tests and logs.
  virtual std::string CurrentUrl() const = 0;
};

// The control factory's answer: for "CefControl", a WebControl when the engine is available,
// else a plain control of kind "CefDummyControl"; null for any other element name.
std::unique_ptr<Control> MakeWebControl(std::string_view kind);
// The control as a web control, or null (the dummy, or another kind).
WebControl* AsWebControl(Control* control);

}  // namespace ui
