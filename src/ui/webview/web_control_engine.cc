// The web control on Qt WebEngine: a QWebEngineView laid over the control's place in the window.
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>
#include <optional>

#include "frontend/web_address.h"
#include "ui/toolkit/host_widget.h"
#include "ui/toolkit/window.h"
#include "ui/webview/web_control.h"

namespace ui {

bool WebEngineBuilt() {
  return true;
}

void PrepareWebEngineEnvironment() {
  // The engine shares one GL context with the window system; it must be said before the
  // application object exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The view shows one page: no background requests of the browser itself (component and
  // field-trial updates, safe-browsing lists, domain reliability).
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.contains("--disable-background-networking")) {
    if (!flags.isEmpty()) flags += ' ';
    flags +=
        "--disable-background-networking --disable-component-update "
        "--disable-domain-reliability --no-pings";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
  }
}

namespace {

// Counts the player's presses on the page (mouse and keys), the gestures that may open one
// browser window each.
class PressCounter : public QObject {
 public:
  int presses = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) ++presses;
    return QObject::eventFilter(watched, event);
  }
};

// Installs the counter on the widget that takes the page's input, which the view creates once
// its page renders (and again after a renderer restart).
class ChildWatch : public QObject {
 public:
  explicit ChildWatch(PressCounter* counter) : counter_(counter) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ChildAdded) {
      if (auto* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType())
        child->installEventFilter(counter_);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  PressCounter* counter_;
};

// The address rule, asked by the engine before every navigation of the page or one of its
// frames; a refusal stops it before anything is fetched.
class GuardedPage : public QWebEnginePage {
 public:
  explicit GuardedPage(QObject* parent) : QWebEnginePage(parent) {}

  bool allow_http = false;
  // Set on the page that shows another page's developer tools: those are the engine's own
  // pages (devtools:), not the web's.
  bool developer_tools = false;
  std::function<void(const std::string&)> refused;

  // The rule's answer for `url`, reported when it refuses.
  bool Allows(const std::string& url) {
    std::optional<std::string> why = frontend::WebViewAddressRefusal(url, allow_http);
    if (!why) return true;
    if (refused) refused(*why);
    return false;
  }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool main_frame) override {
    if (developer_tools) return true;
    // An empty frame carries no address and fetches nothing.
    if (!main_frame && url.scheme() == QLatin1String("about")) return true;
    return Allows(url.toString(QUrl::FullyEncoded).toStdString());
  }
};

class EngineWebControl : public WebControl {
 public:
  ~EngineWebControl() override { DropView(); }

  void SetWindow(WindowImplBase* window, Box* parent) override {
    if (window != window_) {
      DropView();
      if (window && window->host()) MakeView(window->host());
    }
    WebControl::SetWindow(window, parent);
  }

  void SetPos(const Rect& rect) override {
    WebControl::SetPos(rect);
    Sync();
  }

  void Paint(PaintContext& context) override {
    WebControl::Paint(context);
    // Ancestors shown or hidden (a tab page) reach the native view here.
    Sync();
  }

  void SetLoadEndHandler(std::function<void(bool)> handler) override {
    load_end_ = std::move(handler);
  }
  void SetNewWindowHandler(std::function<void(const std::string&)> handler) override {
    new_window_ = std::move(handler);
  }
  void SetAddressRule(bool allow_http, std::function<void(const std::string&)> refused) override {
    allow_http_ = allow_http;
    refused_ = std::move(refused);
    if (page_) {
      page_->allow_http = allow_http_;
      page_->refused = refused_;
    }
  }
  void LoadUrl(const std::string& url) override {
    // Judged here as well: a javascript: address handed to the engine runs in the page shown
    // without any navigation the page could refuse.
    if (!page_ || !page_->Allows(url)) return;
    view_->load(QUrl(QString::fromStdString(url)));
  }
  void ShowView(bool shown) override {
    shown_ = shown;
    Sync();
  }
  bool ViewShown() const override { return shown_; }
  void ShowDevToolsIn(WebControl& target) override {
    auto* other = dynamic_cast<EngineWebControl*>(&target);
    if (!view_ || !other || !other->view_ || !other->page_ || other == this) return;
    other->page_->developer_tools = true;
    view_->page()->setDevToolsPage(other->view_->page());
    other->ShowView(true);
  }
  std::string CurrentUrl() const override {
    return view_ ? view_->url().toString().toStdString() : std::string();
  }

 private:
  void MakeView(QWidget* host) {
    view_ = new QWebEngineView(host);
    page_ = new GuardedPage(view_);
    page_->allow_http = allow_http_;
    page_->refused = refused_;
    view_->setPage(page_);
    view_->hide();
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    counter_ = new PressCounter;
    counter_->setParent(view_);
    watch_ = new ChildWatch(counter_);
    watch_->setParent(view_);
    view_->installEventFilter(watch_);
    for (QObject* child : view_->children()) {
      if (child->isWidgetType()) child->installEventFilter(counter_);
    }
    QObject::connect(view_, &QWebEngineView::loadFinished, view_, [this](bool ok) {
      if (load_end_) load_end_(ok);
    });
    // A renderer that cannot run (no GPU, refused sandbox) or dies leaves the area empty.
    QObject::connect(view_->page(), &QWebEnginePage::renderProcessTerminated, view_,
                     [this] { ShowView(false); });
    QObject::connect(view_->page(), &QWebEnginePage::newWindowRequested, view_,
                     [this](QWebEngineNewWindowRequest& request) { OnNewWindow(request); });
  }

  // A link or script asking for a new window: nothing opens inside the launcher; the address
  // goes to the player's browser, once per press of the player. Requests the page makes on its
  // own, and every further request from the same press, are dropped.
  void OnNewWindow(const QWebEngineNewWindowRequest& request) {
    if (!counter_ || !request.isUserInitiated() || counter_->presses <= used_presses_) return;
    used_presses_ = counter_->presses;
    std::string url = request.requestedUrl().toString().toStdString();
    if (!url.empty() && new_window_) new_window_(url);
  }

  void Sync() {
    if (!view_) return;
    view_->setGeometry(pos_.x, pos_.y, pos_.width, pos_.height);
    view_->setVisible(shown_ && IsShown() && pos_.width > 0 && pos_.height > 0);
  }

  void DropView() {
    delete view_.data();  // its page, counter and watch go with it
    view_ = nullptr;
    page_ = nullptr;
    counter_ = nullptr;
    watch_ = nullptr;
  }

  // The window's host widget owns the view and may delete it first.
  QPointer<QWebEngineView> view_;
  QPointer<GuardedPage> page_;
  QPointer<PressCounter> counter_;
  QPointer<ChildWatch> watch_;
  int used_presses_ = 0;
  bool shown_ = true;
  bool allow_http_ = false;
  std::function<void(const std::string&)> refused_;
  std::function<void(bool)> load_end_;
  std::function<void(const std::string&)> new_window_;
};

}  // namespace

std::unique_ptr<Control> MakeWebControl(std::string_view kind) {
  if (kind != "CefControl") return nullptr;
  if (PrepareWebEngine() != WebEngineState::kAvailable)
    return std::make_unique<Control>("CefDummyControl");
  return std::make_unique<EngineWebControl>();
}

}  // namespace ui
