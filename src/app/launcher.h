// The launcher of a normal run: the one object that owns the launcher's services, builds them in
// the order they depend on each other and hands each the others it needs. Nothing below src/app
// reaches a service but through what it was given.
//
// Owned, in order of construction (and destroyed in reverse):
//   the resource package and the language texts (resources);
//   the download engine's parts (transport, trace log, transfers, request client), which the
//     worker starts with the settings' configuration;
//   the model (folders, settings, documents, the flow's state slots), given the resources, the
//     telemetry hooks, the font installation and the package opening it starts with;
//   the report sender (over the model's transport) and the telemetry connection (the reports
//     read this model);
//   the flow's context and state factories;
//   at Run: the instance channel (the socket server thread), the folder lock, the window
//     system's application when windowed, and thread 0 (MainThread), which makes the front end
//     and runs the worker (MiscThread).
#pragma once

#include <memory>

#include "app/command_line.h"
#include "download/download_services.h"
#include "flow/flow_context.h"
#include "model/launcher_model.h"
#include "resources/language_texts.h"
#include "resources/resource_package.h"
#include "telemetry/report_sender.h"

namespace platform {
class NamedLock;
}

namespace app {

class InstanceChannel;
class MainThread;

class Launcher {
 public:
  // A launcher for `command_line` (a normal run). Nothing is read or written on the disk yet.
  explicit Launcher(CommandLine command_line);
  ~Launcher();
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  // Thread 0, once: the single-instance guard, the folder lock, then the front end and the
  // worker until the front end closes. The process exit code; `argv` reaches the window system.
  int Run(int argc, char** argv);

 private:
  struct Windows;

  // The start-up's steps the model is given.
  void OpenPackage();
  void InstallFonts();
  // What the start-up says about the resources it was given: on stderr and in the run's trace.
  void ResourceNotice(std::string line);
  // Makes thread 0 with its front end (the windows unless the console was asked for); null, after
  // saying why on stderr, when the windows were asked for and cannot open.
  std::unique_ptr<MainThread> MakeMainThread(int argc, char** argv);

  const CommandLine commandLine_;
  resources::ResourcePackage package_;
  resources::LanguageTexts texts_;
  download::DownloadServices download_;
  model::LauncherModel model_;
  telemetry::ReportSender reportSender_;
  flow::ModelFlowContext flowContext_;
  std::unique_ptr<InstanceChannel> channel_;
  std::unique_ptr<platform::NamedLock> folderLock_;
  std::unique_ptr<Windows> windows_;
  std::unique_ptr<MainThread> mainThread_;
};

// Takes the launcher folder's lock into `lock`; false, after saying why on stderr, when it
// cannot be had. The map tools take it too.
bool LockLauncherFolder(std::unique_ptr<platform::NamedLock>* lock);

}  // namespace app
