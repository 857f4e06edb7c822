/*
 * Runs the whole gtest suite inside one QApplication, offscreen unless a platform is already set,
 * with thread 0 bound to a Qt message loop for the run and unbound before returning.
 */
#include "qt_test_run.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "base/framework_thread.h"
#include "ui/toolkit/qt_message_loop.h"

namespace ui::testing {

int RunTestsOnQtLoop(int argc, char** argv, const std::function<void()>& before_app) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  if (before_app) before_app();
  QApplication app(argc, argv);
  auto loop = MakeQtMessageLoop();
  base::RegisterCurrentThread(base::kUiThread, loop);
  int result = RUN_ALL_TESTS();
  base::UnregisterThread(base::kUiThread);
  return result;
}

}  // namespace ui::testing
