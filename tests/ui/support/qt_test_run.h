// How a Qt test binary runs its tests: offscreen (unless QT_QPA_PLATFORM names another platform,
// as a run beside a tray host on a display does), one QApplication, and thread 0 registered with
// the Qt event loop so that posted tasks run while a test waits (WaitFor).
#pragma once

#include <functional>

namespace ui::testing {

// Runs every test of the binary and returns main's exit code. `before_app` runs once the test
// flags are read and before the application object exists.
int RunTestsOnQtLoop(int argc, char** argv, const std::function<void()>& before_app = nullptr);

}  // namespace ui::testing
