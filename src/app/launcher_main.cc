#include "app/launcher_main.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/instance_channel.h"
#include "app/main_thread.h"
#include "app/self_update.h"
#include "app/telemetry_connection.h"
#include "console/console_front_end.h"
#include "download/download_manager.h"
#include "flow/flow_state.h"
#include "model/launcher_model.h"
#include "platform/file.h"
#include "platform/platform.h"
#include "resources/embedded_resources.h"
#include "resources/font_update.h"
#include "resources/fonts.h"
#include "resources/language_texts.h"
#include "resources/open_package.h"
#include "version/make_version.h"

#if LAUNCHER_WITH_WINDOWS
#include "ui/toolkit/launcher_resources.h"
#include "ui/windows/launcher_skins.h"
#include "ui/windows/windowed_app.h"
#endif

namespace app {
namespace {

// The running MainThread, for the termination handler's thread; null outside its life.
std::atomic<MainThread*> g_main_thread{nullptr};
std::atomic<int> g_termination_requests{0};

void OnTermination() {
  // A second request while the first is still being served ends the process at once: the exit
  // order waits for the worker without a limit, and the user asked twice.
  if (g_termination_requests.fetch_add(1) > 0) {
    std::fputs("launcher: stopping at once\n", stderr);
    std::_Exit(130);
  }
  if (MainThread* main = g_main_thread.load()) {
    main->RequestQuit();
  } else {
    // Before the user interface exists (or after it is gone) there is nothing to save.
    std::_Exit(0);
  }
}

// One launcher at a time works on a launcher folder: two of them (say under different runtime
// folders, where the instance socket cannot see the other) would download into and apply over
// each other's files. The lock lives as long as the process and is not inherited by the game.
constexpr char kFolderLockName[] = "launcher.lock";

// Takes the folder lock; false, after saying why on stderr, when it cannot be had.
bool LockLauncherFolder(std::unique_ptr<platform::NamedLock>* lock) {
  switch (platform::LockFile(kFolderLockName, lock)) {
    case platform::LockResult::kTaken:
      return true;
    case platform::LockResult::kHeldElsewhere:
      std::fprintf(stderr,
                   "launcher: another launcher is working on this folder (%s); this one ends "
                   "without touching it\n",
                   platform::CurrentDirectory().c_str());
      return false;
    case platform::LockResult::kFailed:
      break;
  }
  std::fprintf(stderr,
               "launcher: the lock file %s/%s cannot be opened; ending without touching "
               "the folder\n",
               platform::CurrentDirectory().c_str(), kFolderLockName);
  return false;
}

// What the start-up says about the resources it was given: on stderr and in the run's trace.
// The line quotes names from the package (files, keys), so control characters are masked: they
// could break the trace into forged lines or drive the terminal.
void ResourceNotice(model::LauncherModel& model, std::string line) {
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  std::fprintf(stderr, "launcher: %s\n", line.c_str());
  model.TraceFromAnyThread("resources: " + line);
}

// The package and the fonts this executable carries, and where they go.
void UseCarriedResources(model::LauncherModel& model, const CommandLine& command_line) {
  resources::LanguageTexts::Instance().SetNoticeSink(
      [&model](const std::string& line) { ResourceNotice(model, line); });
  model.SetPackageOpener([&model, windowed = !command_line.console] {
    resources::PackagePlaces places;
    places.launcherFolder = model.LauncherFolder();
    places.updateFolder = model.UpdateFolder();
    places.embedded = resources::EmbeddedPackage();
#if LAUNCHER_WITH_WINDOWS
    // The windows use the package's theme: one that cannot serve them is not used.
    if (windowed) {
      places.check = [](const resources::ResourcePackage& package) {
        return ui::LauncherThemeProblem(*ui::MakePackageSource(package));
      };
    }
#else
    (void)windowed;
#endif
    std::string refused;
    const resources::PackageSource source =
        resources::OpenResourcePackage(resources::ResourcePackage::Instance(), places, &refused);
    if (!refused.empty()) {
      ResourceNotice(model, std::string(resources::kPackageFileName) +
                                " beside the launcher is not used: " + refused + "; using " +
                                resources::PackageSourceName(source));
    }
  });
  model.SetFontInstaller([&model, command_line] {
    resources::FontInstallation installation;
    installation.fontFolder = platform::UserFontFolder();
    installation.fontBytes = resources::EmbeddedFont;
    // Fonts a self-update staged but could not install are tried again at every start.
    installation.applyFontUpdate = [&model, folder = installation.fontFolder] {
      resources::ApplyFontUpdate(model.UpdateFolder(), model.LauncherFolder(), folder);
    };
    installation.hasRenderingWord = command_line.hasTextRendering;
    installation.renderingWord = command_line.textRendering;
    resources::InstallFonts(installation);
  });
}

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

  platform::OnTerminationRequest(OnTermination);
  model::LauncherModel& model = model::LauncherModel::Instance();

  // 3. Single instance. The bring-forward requests reach the MainThread below.
  InstanceChannel::Role role;
  auto channel = InstanceChannel::Open(
      model,
      [] {
        if (MainThread* main = g_main_thread.load()) main->BringForward();
      },
      &role);
  if (role == InstanceChannel::Role::kSecond) return 0;
  if (role == InstanceChannel::Role::kUnguarded) {
    std::fputs(
        "launcher: the instance socket is unavailable; running without the single-instance guard\n",
        stderr);
  }
  // A second launcher that the socket did not see (another runtime folder) ends here, before it
  // has touched anything.
  if (!LockLauncherFolder(&folder_lock)) return 1;
  // Nothing is written through a symbolic link below the launcher or the game folder.
  platform::SetWriteRoots([&model] {
    return std::vector<std::string>{model.LauncherFolder(), model.GameFolder()};
  });
  // With the folder's lock held no finisher is at work: what a killed one (or a launcher killed
  // while it wrote) left half-written beside the files goes.
  RemoveStaleTemporaries(model.LauncherFolder());

  // 4. The embedded web engine belongs to the windowed front end; nothing to prepare here.

  if (command_line.hasLanguageOverride)
    model.config().SetLanguageOverride(command_line.languageOverride);
  if (command_line.hasPlatformOverride)
    model.config().SetPlatformOverride(command_line.platformOverride);
  UseCarriedResources(model, command_line);
  ConnectTelemetry(model);
  // The flow reaches the model and the engine through this context, which outlives the worker.
  flow::ModelFlowContext flow_context(model, download::DownloadManager::Instance());
  flow::RegisterFlow(flow_context);

  // 5. The windows, unless --console asked for the terminal; without a display the launcher says
  // so and ends, since a windowed start that silently became a console run would install and
  // start the game with nobody watching.
  console::ConsoleOptions options;
  options.assumeYes = command_line.assumeYes;
  options.noPlay = command_line.noPlay;
  options.retries = command_line.retries;
  options.watch = command_line.watch;
  options.repair = command_line.repair;
  options.preDownload = command_line.preDownload;
  MainThread::FrontEndFactory make_front_end = [&model, options](std::function<void()> close) {
    return std::unique_ptr<model::FrontEnd>(
        std::make_unique<console::ConsoleFrontEnd>(model, options, std::move(close)));
  };
  MainThread::LoopFactory make_loop;
#if LAUNCHER_WITH_WINDOWS
  std::unique_ptr<ui::WindowedApp> windowed;
  if (!command_line.console) {
    std::string why;
    windowed = ui::WindowedApp::Open(argc, argv, &why);
    if (!windowed) {
      std::fprintf(stderr,
                   "launcher: cannot open the launcher's window: %s.\n"
                   "launcher: run \"launcher.exe --console\" to use the launcher in a terminal.\n",
                   why.c_str());
      return 2;
    }
    ui::WindowedApp* app = windowed.get();
    make_front_end = [&model, app](std::function<void()> close) {
      return app->MakeFrontEnd(model, std::move(close));
    };
    make_loop = [app] { return app->MakeLoop(); };
  }
#endif
  const bool on_console = !make_loop;
  MainThread main_thread(model, std::move(make_front_end), std::move(make_loop));
  // A build without windows runs on the console without being told: its restart is told.
  CommandLine run = command_line;
  run.console = on_console;
  main_thread.SetRunFlags(FrontEndFlags(run));
  g_main_thread = &main_thread;
  // The restart question's answer (thread 0): close and hand over to the finisher.
  flow_context.SetStagedLauncherApplier(
      [&main_thread](bool replace) { main_thread.RestartIntoUpdate(replace); });
  main_thread.RunOnCurrentThread();
  g_main_thread = nullptr;

  // 6. The socket closes before the process ends.
  channel.reset();
  return main_thread.exit_code();
}

}  // namespace app
