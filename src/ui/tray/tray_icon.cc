/*
 * Puts the program icon in the system tray, with a two-item context menu and a double-click
 * callback. Create returns null unless a tray host runs; otherwise it fills an Impl with the Qt
 * icon, the menu and the callbacks, and wires the menu actions and icon activation to those
 * callbacks. It then sets the texts from the toolkit's current language and shows the icon. The
 * menu's item order (open, then exit) is the order MenuTexts reports and TriggerMenuItem indexes.
 * The handlers capture the raw Impl pointer with the menu as their context object, so Qt
 * disconnects them once the menu is destroyed.
 */
#include "ui/tray/tray_icon.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "ui/toolkit/toolkit.h"

namespace ui {
namespace {

// A loadable image file becomes the icon; an empty path or a file Qt cannot read falls back to a
// drawn 32-pixel mark.
QIcon LoadIcon(const std::string& icon_png) {
  if (!icon_png.empty()) {
    QPixmap image(QString::fromStdString(icon_png));
    if (!image.isNull()) return QIcon(image);
  }
  // The theme's colours: the low sun on dark slate green.
  QPixmap mark(32, 32);
  mark.fill(QColor(0x24, 0x3b, 0x35));
  QPainter painter(&mark);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xe0, 0xa8, 0x3c));
  painter.drawEllipse(QRectF(8, 8, 16, 16));
  // Painting must end before the pixmap is copied into the icon.
  painter.end();
  return QIcon(mark);
}

// Looks up `key` in the toolkit's current language.
QString Text(const char* key) {
  return QString::fromStdString(Toolkit::Get().Text(key));
}

}  // namespace

struct TrayIcon::Impl {
  Callbacks callbacks;
  QSystemTrayIcon icon;
  QMenu menu;
  QAction* open = nullptr;
  QAction* exit = nullptr;
};

bool TrayIcon::HostAvailable() {
  return QSystemTrayIcon::isSystemTrayAvailable();
}

std::unique_ptr<TrayIcon> TrayIcon::Create(Callbacks callbacks, const std::string& icon_png) {
  if (!HostAvailable()) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->callbacks = std::move(callbacks);
  impl->icon.setIcon(LoadIcon(icon_png));
  // The callbacks run from the loop after the menu has closed, never inside its event.
  Impl* raw = impl.get();
  // Both items start without text; RefreshTexts fills them in after the TrayIcon exists.
  impl->open = impl->menu.addAction(QString());
  QObject::connect(
      impl->open, &QAction::triggered, &impl->menu,
      [raw] {
        if (raw->callbacks.open) raw->callbacks.open();
      },
      Qt::QueuedConnection);
  impl->exit = impl->menu.addAction(QString());
  QObject::connect(
      impl->exit, &QAction::triggered, &impl->menu,
      [raw] {
        if (raw->callbacks.exit) raw->callbacks.exit();
      },
      Qt::QueuedConnection);
  impl->icon.setContextMenu(&impl->menu);
  // This connection is direct, and every activation reason except a double click is ignored.
  QObject::connect(&impl->icon, &QSystemTrayIcon::activated, &impl->menu,
                   [raw](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::DoubleClick && raw->callbacks.double_click)
                       raw->callbacks.double_click();
                   });
  std::unique_ptr<TrayIcon> tray(new TrayIcon(std::move(impl)));
  tray->RefreshTexts();
  tray->impl_->icon.show();
  return tray;
}

TrayIcon::TrayIcon(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TrayIcon::~TrayIcon() {
  impl_->icon.hide();
}

void TrayIcon::RefreshTexts() {
  impl_->open->setText(Text("STRING_NOTIFYTRAY_OPEN"));
  impl_->exit->setText(Text("STRING_NOTIFYTRAY_EXIT"));
}

bool TrayIcon::ShowBalloon(const std::string& title, const std::string& text) {
  if (!impl_->icon.isVisible() || !QSystemTrayIcon::supportsMessages()) return false;
  impl_->icon.showMessage(QString::fromStdString(title), QString::fromStdString(text),
                          impl_->icon.icon());
  return true;
}

bool TrayIcon::IsShown() const {
  return impl_->icon.isVisible();
}

std::vector<std::string> TrayIcon::MenuTexts() const {
  std::vector<std::string> texts;
  for (QAction* action : impl_->menu.actions()) texts.push_back(action->text().toStdString());
  return texts;
}

void TrayIcon::TriggerMenuItem(int index) {
  auto actions = impl_->menu.actions();
  // An index out of range does nothing; a valid trigger reaches the callback only later, through
  // the queued connection.
  if (index >= 0 && index < actions.size()) actions[index]->trigger();
}

void TrayIcon::DoubleClickForTesting() {
  // Emitting the signal reaches the same handler a real double click does, and runs the callback
  // at once.
  emit impl_->icon.activated(QSystemTrayIcon::DoubleClick);
}

}  // namespace ui
