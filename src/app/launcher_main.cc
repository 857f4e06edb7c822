#include "app/launcher_main.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/launcher.h"
#include "app/self_update.h"
#include "platform/file.h"
#include "platform/platform.h"
#include "version/make_version.h"

namespace app {
namespace {

int WriteMap(bool dependence, const std::string& version_text) {
  bool written = dependence ? version::MakeDependenceVersion(".", version_text)
                            : version::MakeVersion(".", version_text);
  if (written) return 0;
  std::fprintf(stderr, "launcher: the version map could not be written\n");
  return 1;
}

}  // namespace

int LauncherMain(int argc, char** argv) {
  // 1. The launcher folder is the current directory: every relative path resolves against it.
  platform::SetCurrentDirectory(platform::ExecutableFolder());

  // 2. Process role.
  std::vector<std::string> args(argv, argv + argc);
  CommandLine command_line = ParseCommandLine(args);
  // The map tools write into the launcher folder, so they wait for no one but take the lock
  // like a launcher; the self-update finisher is started while its launcher is still ending and
  // waits for the lock itself.
  std::unique_ptr<platform::NamedLock> folder_lock;
  switch (command_line.mode) {
    case LaunchMode::kReplace:
      return FinishSelfReplace(command_line.replaceSource, command_line.replaceTarget,
                               command_line.replaceRunAfter, FrontEndFlags(command_line));
    case LaunchMode::kMakeVersion:
      if (!LockLauncherFolder(&folder_lock)) return 1;
      return WriteMap(false, command_line.versionText);
    case LaunchMode::kMakeDependenceVersion:
      if (!LockLauncherFolder(&folder_lock)) return 1;
      return WriteMap(true, command_line.versionText);
    case LaunchMode::kNormal:
      break;
  }

  // 3. A normal run: the launcher object builds the services and runs them to the exit code.
  Launcher launcher(std::move(command_line));
  return launcher.Run(argc, argv);
}

}  // namespace app
