#include "app/launcher.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/instance_channel.h"
#include "app/main_thread.h"
#include "app/self_update.h"
#include "app/telemetry_connection.h"
#include "console/console_front_end.h"
#include "flow/flow_state.h"
#include "platform/file.h"
#include "platform/platform.h"
#include "resources/embedded_resources.h"
#include "resources/font_update.h"
#include "resources/fonts.h"
#include "resources/open_package.h"
#include "telemetry/report_sender.h"
#include "telemetry/reports.h"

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

}  // namespace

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

// The window system's application, owned by the launcher for the whole run when windowed.
struct Launcher::Windows {
#if LAUNCHER_WITH_WINDOWS
  std::unique_ptr<ui::WindowedApp> app;
#endif
};

Launcher::Launcher(CommandLine command_line)
    : commandLine_(std::move(command_line)),
      model_(".",
             [this] {
               model::LauncherModel::Services services;
               services.package = &package_;
               services.texts = &texts_;
               services.download = &download_;
               services.telemetry = ModelReportHooks(model_);
               services.fontInstaller = [this] { InstallFonts(); };
               services.packageOpener = [this] { OpenPackage(); };
               // The states are made on the worker, long after the flow's context exists.
               services.prepareStates = [this](int32_t mode) {
                 return flow::MakePrepareState(flowContext_, mode);
               };
               services.preDownloadStates = [this] {
                 return flow::MakePreDownloadState(flowContext_);
               };
#if LAUNCHER_WITH_WINDOWS
               if (!commandLine_.console) services.skinReloader = ui::WindowedApp::ReloadSkins;
#endif
               return services;
             }()),
      // The reports go out over the model's transport; the sender outlives the worker.
      reportSender_(model_.Network(), model_.DownloadTrace()),
      // The flow reaches the model, its download services and the queued reports through this
      // context, which outlives the worker.
      flowContext_(model_, reportSender_),
      windows_(std::make_unique<Windows>()) {
  texts_.SetNoticeSink([this](const std::string& line) { ResourceNotice(line); });
  if (commandLine_.hasLanguageOverride)
    model_.config().SetLanguageOverride(commandLine_.languageOverride);
  if (commandLine_.hasPlatformOverride)
    model_.config().SetPlatformOverride(commandLine_.platformOverride);
  // The reports read this model from here on, until the launcher ends.
  telemetry::UseSources(&model_, &model_.Transfers(), &reportSender_);
  // The restart question's answer (thread 0): close and hand over to the finisher.
  flowContext_.SetStagedLauncherApplier([this](bool replace) {
    if (mainThread_) mainThread_->RestartIntoUpdate(replace);
  });
}

Launcher::~Launcher() {
  // What reads this launcher's model from outside lets go of it before it goes.
  platform::SetWriteRoots(nullptr);
  telemetry::UseSources(nullptr, nullptr, nullptr);
}

void Launcher::ResourceNotice(std::string line) {
  // The line quotes names from the package (files, keys), so control characters are masked: they
  // could break the trace into forged lines or drive the terminal.
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  std::fprintf(stderr, "launcher: %s\n", line.c_str());
  model_.TraceFromAnyThread("resources: " + line);
}

void Launcher::OpenPackage() {
  resources::PackagePlaces places;
  places.launcherFolder = model_.LauncherFolder();
  places.updateFolder = model_.UpdateFolder();
  places.embedded = resources::EmbeddedPackage();
#if LAUNCHER_WITH_WINDOWS
  // The windows use the package's theme: one that cannot serve them is not used.
  if (!commandLine_.console) {
    places.check = [](const resources::ResourcePackage& package) {
      return ui::LauncherThemeProblem(*ui::MakePackageSource(package));
    };
  }
#endif
  std::string refused;
  const resources::PackageSource source =
      resources::OpenResourcePackage(package_, places, &refused);
  if (!refused.empty()) {
    ResourceNotice(std::string(resources::kPackageFileName) + " beside the launcher is not used: " +
                   refused + "; using " + resources::PackageSourceName(source));
  }
}

void Launcher::InstallFonts() {
  resources::FontInstallation installation;
  installation.fontFolder = platform::UserFontFolder();
  installation.fontBytes = resources::EmbeddedFont;
  // Fonts a self-update staged but could not install are tried again at every start.
  installation.applyFontUpdate = [this, folder = installation.fontFolder] {
    resources::ApplyFontUpdate(model_.UpdateFolder(), model_.LauncherFolder(), folder);
  };
  installation.hasRenderingWord = commandLine_.hasTextRendering;
  installation.renderingWord = commandLine_.textRendering;
  resources::InstallFonts(installation);
}

std::unique_ptr<MainThread> Launcher::MakeMainThread(int argc, char** argv) {
  // The windows, unless --console asked for the terminal; without a display the launcher says
  // so and ends, since a windowed start that silently became a console run would install and
  // start the game with nobody watching.
  console::ConsoleOptions options;
  options.assumeYes = commandLine_.assumeYes;
  options.noPlay = commandLine_.noPlay;
  options.retries = commandLine_.retries;
  options.watch = commandLine_.watch;
  options.repair = commandLine_.repair;
  options.preDownload = commandLine_.preDownload;
  MainThread::FrontEndFactory make_front_end = [this, options](std::function<void()> close) {
    return std::unique_ptr<model::FrontEnd>(
        std::make_unique<console::ConsoleFrontEnd>(model_, options, std::move(close)));
  };
  MainThread::LoopFactory make_loop;
#if LAUNCHER_WITH_WINDOWS
  if (!commandLine_.console) {
    std::string why;
    windows_->app = ui::WindowedApp::Open(argc, argv, &why);
    if (!windows_->app) {
      std::fprintf(stderr,
                   "launcher: cannot open the launcher's window: %s.\n"
                   "launcher: run \"launcher.exe --console\" to use the launcher in a terminal.\n",
                   why.c_str());
      return nullptr;
    }
    ui::WindowedApp* app = windows_->app.get();
    make_front_end = [this, app](std::function<void()> close) {
      return app->MakeFrontEnd(model_, std::move(close));
    };
    make_loop = [app] { return app->MakeLoop(); };
  }
#else
  (void)argc;
  (void)argv;
#endif
  const bool on_console = !make_loop;
  auto main_thread = std::make_unique<MainThread>(model_, reportSender_, std::move(make_front_end),
                                                  std::move(make_loop));
  // A build without windows runs on the console without being told: its restart is told.
  CommandLine run = commandLine_;
  run.console = on_console;
  main_thread->SetRunFlags(FrontEndFlags(run));
  return main_thread;
}

int Launcher::Run(int argc, char** argv) {
  platform::OnTerminationRequest(OnTermination);

  // Single instance. The bring-forward requests reach thread 0, which runs below.
  InstanceChannel::Role role;
  channel_ = InstanceChannel::Open(
      model_,
      [this] {
        if (mainThread_) mainThread_->BringForward();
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
  if (!LockLauncherFolder(&folderLock_)) return 1;
  // Nothing is written through a symbolic link below the launcher or the game folder.
  platform::SetWriteRoots([this] {
    return std::vector<std::string>{model_.LauncherFolder(), model_.GameFolder()};
  });
  // With the folder's lock held no finisher is at work: what a killed one (or a launcher killed
  // while it wrote) left half-written beside the files goes.
  RemoveStaleTemporaries(model_.LauncherFolder());

  mainThread_ = MakeMainThread(argc, argv);
  if (!mainThread_) return 2;
  g_main_thread = mainThread_.get();
  mainThread_->RunOnCurrentThread();
  g_main_thread = nullptr;

  // The socket closes before the process ends.
  channel_.reset();
  return mainThread_->exit_code();
}

}  // namespace app
