// The main window's tray icon: the program icon with its menu (open, exit), the double click
// and balloon notices. Optional at run time: where no tray host runs (a bare X server, some
// Wayland desktops) there is no icon, and the window closes to the task bar instead.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class TrayIcon {
 public:
  // Thread 0. Each callback may be empty.
  struct Callbacks {
    std::function<void()> open;          // the menu's first item (STRING_NOTIFYTRAY_OPEN)
    std::function<void()> exit;          // the menu's second item (STRING_NOTIFYTRAY_EXIT)
    std::function<void()> double_click;  // a double click on the icon
  };

  // Whether a tray host runs now (the answer can change while the launcher runs).
  static bool HostAvailable();
  // The icon with its menu, shown; null when no tray host runs. `icon_png` names the icon's
  // image; empty or unreadable, a plain drawn mark stands in.
  static std::unique_ptr<TrayIcon> Create(Callbacks callbacks, const std::string& icon_png = {});

  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // The menu texts, again after every language change (the toolkit's current language).
  void RefreshTexts();
  // A balloon notice; false when the tray host cannot show one.
  bool ShowBalloon(const std::string& title, const std::string& text);
  bool IsShown() const;

  // For tests: the menu's item texts in order, and its items triggered as a click would.
  std::vector<std::string> MenuTexts() const;
  void TriggerMenuItem(int index);
  void DoubleClickForTesting();

 private:
  struct Impl;
  explicit TrayIcon(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace ui
