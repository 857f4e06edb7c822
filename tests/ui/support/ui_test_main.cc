// The main of the Qt tests.
#include "qt_test_run.h"

int main(int argc, char** argv) {
  return ui::testing::RunTestsOnQtLoop(argc, argv);
}
