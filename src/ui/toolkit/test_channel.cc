#include "ui/toolkit/test_channel.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ui/toolkit/box.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/controls.h"
#include "ui/toolkit/host_widget.h"
#include "ui/toolkit/toolkit.h"
#include "ui/toolkit/window.h"

namespace ui {
namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks at the window list again.
constexpr int kWaitStepMs = 20;

QJsonObject Success() {
  return QJsonObject{{"ok", true}};
}

QJsonObject Failure(const std::string& why) {
  return QJsonObject{{"ok", false}, {"error", QString::fromStdString(why)}};
}

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// The first `count` blank-separated words of `line`, then the rest of it (may hold blanks).
std::vector<std::string> Split(std::string_view line, size_t count) {
  std::vector<std::string> words;
  size_t at = 0;
  while (words.size() < count) {
    at = line.find_first_not_of(' ', at);
    if (at == std::string_view::npos) return words;
    size_t end = line.find(' ', at);
    words.emplace_back(line.substr(at, end == std::string_view::npos ? end : end - at));
    at = end == std::string_view::npos ? line.size() : end;
  }
  at = line.find_first_not_of(' ', at);
  if (at != std::string_view::npos) words.emplace_back(line.substr(at));
  return words;
}

// The newest open window of a class (a dialog may have been opened and closed before).
WindowImplBase* OpenWindow(const std::string& class_name) {
  const auto& windows = Toolkit::Get().windows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if ((*it)->IsOpen() && (*it)->GetWindowClassName() == class_name) return *it;
  return nullptr;
}

bool OnScreen(WindowImplBase* window) {
  return window->IsVisible() && QGuiApplication::platformName() != QLatin1String("offscreen");
}

QJsonObject ListWindows() {
  QJsonArray list;
  for (WindowImplBase* window : Toolkit::Get().windows()) {
    list.append(QJsonObject{{"class", Q(window->GetWindowClassName())},
                            {"visible", window->IsVisible()},
                            {"minimized", window->IsMinimized()},
                            {"title", Q(window->title())}});
  }
  QJsonObject answer = Success();
  answer["windows"] = list;
  return answer;
}

// A window and one of its controls by name, or the failure that says which is missing.
struct Target {
  WindowImplBase* window = nullptr;
  Control* control = nullptr;
  QJsonObject failure;
};

Target FindTarget(const std::vector<std::string>& words) {
  Target target;
  if (words.size() != 3) {
    target.failure = Failure("usage: " + (words.empty() ? "" : words[0]) + " CLASS CONTROL");
    return target;
  }
  target.window = OpenWindow(words[1]);
  if (!target.window) {
    target.failure = Failure("no open window of class " + words[1]);
    return target;
  }
  target.window->Layout();
  // A path "outer/inner" names a control inside another (pages reuse names).
  std::string_view path = words[2];
  size_t slash = path.find('/');
  target.control = target.window->FindControl(path.substr(0, slash));
  while (target.control && slash != std::string_view::npos) {
    path.remove_prefix(slash + 1);
    slash = path.find('/');
    target.control = target.control->FindByName(path.substr(0, slash));
  }
  if (!target.control) target.failure = Failure("no control " + words[2] + " in " + words[1]);
  return target;
}

QJsonObject Get(const std::vector<std::string>& words) {
  Target target = FindTarget(words);
  if (!target.control) return target.failure;
  const Control& control = *target.control;
  QJsonObject answer = Success();
  answer["visible"] = target.window->IsVisible() && control.IsShown();
  answer["minimized"] = target.window->IsMinimized();
  answer["enabled"] = control.IsEnabled();
  answer["text"] = Q(control.text());
  answer["key"] = Q(control.text_id());
  answer["class"] = Q(control.class_names());
  if (auto* progress = dynamic_cast<const Progress*>(&control)) answer["value"] = progress->value();
  return answer;
}

// A control inside a scrolled list is brought into the list's view with the wheel over the
// list, as a player scrolls before clicking.
void ScrollIntoView(WindowImplBase& window, Control* control) {
  constexpr int kNotch = 120;
  constexpr int kMostNotches = 200;
  for (Box* box = control->parent(); box; box = box->parent()) {
    auto* list = dynamic_cast<VListBox*>(box);
    if (!list) continue;
    for (int notch = 0; notch < kMostNotches; ++notch) {
      window.Layout();
      const Rect& view = list->pos();
      const Rect& r = control->pos();
      int delta = r.y < view.y ? kNotch : r.bottom() > view.bottom() ? -kNotch : 0;
      int before = list->scroll_pos();
      if (delta) window.Wheel(view.x + view.width / 2, view.y + view.height / 2, delta);
      if (!delta || list->scroll_pos() == before) break;
    }
  }
  window.Layout();
}

// A press and a release at the control's centre, through the window's own input path, so the
// control gets exactly what a pointer would give it. Refused where a player could not click.
QJsonObject Click(const std::vector<std::string>& words) {
  Target target = FindTarget(words);
  if (!target.control) return target.failure;
  WindowImplBase& window = *target.window;
  Control* control = target.control;
  if (!window.IsVisible() || !control->IsShown()) return Failure(words[2] + " is not shown");
  if (!control->IsEnabled()) return Failure(words[2] + " is disabled");
  if (window.host() && !window.host()->isEnabled())
    return Failure(words[1] + " is disabled (a modal window is open over it)");
  ScrollIntoView(window, control);
  const Rect& r = control->pos();
  int x = r.x + r.width / 2;
  int y = r.y + r.height / 2;
  window.MouseMove(x, y);
  if (control->WantsClicks() && window.hot_control() != control) {
    window.MouseLeave();
    return Failure("another control covers the centre of " + words[2]);
  }
  window.MouseDown(x, y);
  window.MouseUp(x, y);
  return Success();
}

// The native widget at the control's centre (a text field's own edit), or the window's host.
QWidget* InputWidget(WindowImplBase& window, Control* control) {
  QWidget* host = window.host();
  if (!control || !host) return host;
  const Rect& r = control->pos();
  QWidget* native = host->childAt(r.x + r.width / 2, r.y + r.height / 2);
  return native ? native : host;
}

void SendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QCoreApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QCoreApplication::sendEvent(target, &release);
}

// Typing into a text field as a player does: the field takes the focus, its text is selected
// and replaced key by key, so the field reports every change.
QJsonObject Type(const std::vector<std::string>& words) {
  if (words.size() < 3) return Failure("usage: type CLASS CONTROL TEXT");
  Target target = FindTarget({words[0], words[1], words[2]});
  if (!target.control) return target.failure;
  if (!target.window->IsVisible() || !target.control->IsShown())
    return Failure(words[2] + " is not shown");
  if (!target.control->IsEnabled()) return Failure(words[2] + " is disabled");
  ScrollIntoView(*target.window, target.control);
  QWidget* field = InputWidget(*target.window, target.control);
  if (field == target.window->host()) return Failure(words[2] + " takes no typing");
  target.window->host()->activateWindow();
  field->setFocus(Qt::MouseFocusReason);
  SendKey(field, Qt::Key_A, Qt::ControlModifier, {});
  const QString text = words.size() > 3 ? Q(words[3]) : QString();
  if (text.isEmpty()) SendKey(field, Qt::Key_Backspace, Qt::NoModifier, {});
  for (QChar c : text) SendKey(field, 0, Qt::NoModifier, QString(c));
  return Success();
}

// Return or Escape to a control's native field, or to the window when no control is named.
QJsonObject Key(const std::vector<std::string>& words) {
  if (words.size() < 3) return Failure("usage: key CLASS Return|Escape [CONTROL]");
  int key = words[2] == "Return" ? Qt::Key_Return : words[2] == "Escape" ? Qt::Key_Escape : 0;
  if (!key) return Failure("unknown key " + words[2]);
  WindowImplBase* window = OpenWindow(words[1]);
  if (!window || !window->host()) return Failure("no open window of class " + words[1]);
  Control* control = nullptr;
  if (words.size() > 3) {
    Target target = FindTarget({words[0], words[1], words[3]});
    if (!target.control) return target.failure;
    control = target.control;
  }
  SendKey(InputWidget(*window, control), key, Qt::NoModifier, {});
  return Success();
}

// The open folder chooser is taken into PATH and confirmed there.
QJsonObject Choose(const std::vector<std::string>& words) {
  if (words.size() != 2) return Failure("usage: choose PATH");
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    QPointer<QFileDialog> dialog = qobject_cast<QFileDialog*>(widget);
    if (!dialog || !dialog->isVisible()) continue;
    // Navigated into the folder with nothing typed: the chooser's answer is that folder.
    dialog->setDirectory(Q(words[1]));
    if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) name->clear();
    // The dialog's own accept checks the folder, as its confirm button does.
    static_cast<QDialog*>(dialog.data())->accept();
    if (dialog && dialog->isVisible()) return Failure("the chooser refused " + words[1]);
    return Success();
  }
  return Failure("no folder chooser is open");
}

// What the display shows in the window's place (web view and windows over it included) when
// there is a display; the window's own rendering otherwise.
QJsonObject Shot(const std::vector<std::string>& words) {
  if (words.size() != 3) return Failure("usage: shot CLASS PATH");
  WindowImplBase* window = OpenWindow(words[1]);
  if (!window) return Failure("no open window of class " + words[1]);
  window->Layout();
  QImage image;
  if (OnScreen(window) && window->host()->screen()) {
    window->host()->repaint();
    image = window->host()->screen()->grabWindow(window->host()->winId()).toImage();
  }
  bool saved = image.isNull() ? window->SaveImage(words[2]) : image.save(Q(words[2]), "PNG");
  if (!saved) return Failure("cannot write " + words[2]);
  QImage written(Q(words[2]));
  QJsonObject answer = Success();
  answer["width"] = written.width();
  answer["height"] = written.height();
  return answer;
}

// One client: its requests run one after another; a wait holds the ones behind it.
class Connection : public QObject {
 public:
  explicit Connection(QLocalSocket* socket) : QObject(socket), socket_(socket) {
    connect(socket, &QLocalSocket::readyRead, this, [this] { Pump(); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  }

 private:
  void Pump() {
    while (!waiting_ && socket_->canReadLine()) {
      std::string line = socket_->readLine().trimmed().toStdString();
      if (!line.empty()) Run(line);
    }
  }

  void Run(const std::string& line) {
    std::vector<std::string> words = Split(line, 2);
    const std::string& command = words[0];
    if (command == "windows") return Answer(ListWindows());
    if (command == "get") return Answer(Get(Split(line, 3)));
    if (command == "click") return Answer(Click(Split(line, 3)));
    if (command == "shot") return Answer(Shot(words));
    if (command == "wait") return Wait(Split(line, 3));
    if (command == "type") return Answer(Type(Split(line, 3)));
    if (command == "key") return Answer(Key(Split(line, 4)));
    if (command == "choose") return Answer(Choose(Split(line, 1)));
    Answer(Failure("unknown request: " + command));
  }

  void Answer(const QJsonObject& answer) {
    socket_->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
    socket_->flush();
  }

  void Wait(const std::vector<std::string>& words) {
    int timeout_ms = words.size() == 3 ? std::atoi(words[2].c_str()) : -1;
    if (timeout_ms < 0) return Answer(Failure("usage: wait CLASS TIMEOUT_MS"));
    std::string class_name = words[1];
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    auto* timer = new QTimer(this);
    waiting_ = true;
    auto check = [this, timer, class_name, deadline] {
      WindowImplBase* window = OpenWindow(class_name);
      bool shown = window && window->IsVisible();
      if (!shown && Clock::now() < deadline) return;
      timer->stop();
      timer->deleteLater();
      waiting_ = false;
      Answer(shown ? Success() : Failure("timeout: no visible window of class " + class_name));
      // Requests that arrived meanwhile.
      QTimer::singleShot(0, this, [this] { Pump(); });
    };
    connect(timer, &QTimer::timeout, this, check);
    timer->start(kWaitStepMs);
    check();
  }

  QLocalSocket* socket_;
  bool waiting_ = false;
};

}  // namespace

struct TestChannel::Impl {
  QLocalServer server;
};

TestChannel::TestChannel(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TestChannel::~TestChannel() = default;

std::unique_ptr<TestChannel> TestChannel::OpenFromEnvironment() {
  const char* path = std::getenv(kTestChannelVariable);
  if (!path || !*path) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->server.setSocketOptions(QLocalServer::UserAccessOption);
  if (!impl->server.listen(QString::fromLocal8Bit(path))) {
    std::fprintf(stderr, "launcher: the test channel cannot listen on %s: %s\n", path,
                 impl->server.errorString().toLocal8Bit().constData());
    return nullptr;
  }
  QLocalServer* server = &impl->server;
  QObject::connect(server, &QLocalServer::newConnection, server, [server] {
    while (QLocalSocket* socket = server->nextPendingConnection()) new Connection(socket);
  });
  return std::unique_ptr<TestChannel>(new TestChannel(std::move(impl)));
}

}  // namespace ui
