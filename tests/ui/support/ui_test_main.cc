// The main of the Qt tests: offscreen, one QApplication, and thread 0 registered with the Qt
// event loop so that posted tasks run while a test waits (WaitFor).
#include <gtest/gtest.h>

#include <QApplication>

#include "base/framework_thread.h"
#include "ui/toolkit/qt_message_loop.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  auto loop = ui::MakeQtMessageLoop();
  base::RegisterCurrentThread(base::kUiThread, loop);
  int result = RUN_ALL_TESTS();
  base::UnregisterThread(base::kUiThread);
  return result;
}
