/*
 * Hands the process's arguments to the launcher and returns its exit code unchanged.
 */
#include "app/launcher_main.h"

int main(int argc, char** argv) {
  return app::LauncherMain(argc, argv);
}
