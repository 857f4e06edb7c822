// The main of the tests on the real web engine: the engine prepared before the application
// object exists.
#include <QByteArray>

#include "qt_test_run.h"
#include "ui/webview/web_control.h"

int main(int argc, char** argv) {
  // Chromium runs without GPU and, as root (tests and CI), without its sandbox; the test
  // server's certificate is made at test time; anything but 127.0.0.1 goes to a dead proxy.
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
          "--disable-gpu --no-sandbox --ignore-certificate-errors --proxy-server=127.0.0.1:9");
  return ui::testing::RunTestsOnQtLoop(argc, argv, [] { ui::PrepareWebEngine(); });
}
