// The main of the tests on the real web engine: offscreen, the engine prepared before the
// application object exists, and thread 0 registered with the Qt event loop.
#include <gtest/gtest.h>

#include <QApplication>

#include "base/framework_thread.h"
#include "ui/toolkit/qt_message_loop.h"
#include "ui/webview/web_control.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Chromium runs without GPU and, as root (tests and CI), without its sandbox; the test
  // server's certificate is made at test time; anything but 127.0.0.1 goes to a dead proxy.
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
          "--disable-gpu --no-sandbox --ignore-certificate-errors --proxy-server=127.0.0.1:9");
  ::testing::InitGoogleTest(&argc, argv);
  ui::PrepareWebEngine();
  QApplication app(argc, argv);
  auto loop = ui::MakeQtMessageLoop();
  base::RegisterCurrentThread(base::kUiThread, loop);
  int result = RUN_ALL_TESTS();
  base::UnregisterThread(base::kUiThread);
  return result;
}
