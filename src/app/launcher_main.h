// The launcher process from its first instruction to its exit code.
#pragma once

namespace app {

int LauncherMain(int argc, char** argv);

}  // namespace app
