// The windowed launcher's application object, for the entry point: finds out whether a display
// can be reached, owns the window system's application, and makes thread 0's loop and the
// windowed front end. No window-system type crosses this header.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/message_loop.h"
#include "model/front_end.h"

namespace model {
class LauncherModel;
}

namespace ui {

class WindowedApp {
 public:
  // Null, with the reason in `why`, when no display is available (no platform named in
  // QT_QPA_PLATFORM and neither DISPLAY nor WAYLAND_DISPLAY set).
  static std::unique_ptr<WindowedApp> Open(int argc, char** argv, std::string* why);
  ~WindowedApp();

  // Thread 0's loop: tasks run inside the window system's event loop.
  std::shared_ptr<base::MessageLoop> MakeLoop();
  // Starts the toolkit on the launcher's resources and makes the windowed front end.
  std::unique_ptr<model::FrontEnd> MakeFrontEnd(model::LauncherModel& model,
                                                std::function<void()> end_loop);
  // Thread 0: the windows' part of a language change, for the model (Services::skinReloader):
  // every open window is rebuilt in the language `code` before the model reloads the channel
  // texts and tells the main window (2225).
  static void ReloadSkins(const std::string& code);

 private:
  struct Impl;
  explicit WindowedApp(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace ui
