// The process-wide state of the launcher: folders, settings, server configuration, version
// texts, flags, the update-flow state slots and the requests that cross between thread 0 (the
// front end) and thread 1 (the worker).
//
// The data lives in small groups, each with its own thread rule (see their headers): the
// configuration documents (config()), the run's flags (flags()), the staged launcher update
// (launcherUpdate()), the gate's options (gate()), the version texts (versions(), the worker's),
// the pre-download's status (preDownload()) and the box and error marks (boxes()).
//
// Threads: the settings are written on thread 0 (before the worker starts or from the settings
// window) and read elsewhere as a locked copy. The state slots and the version variables belong
// to the worker. The main window pointer belongs to thread 0. The game connection list has its
// own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/box_state.h"
#include "model/configuration.h"
#include "model/documents.h"
#include "model/gate_options.h"
#include "model/launcher_update.h"
#include "model/main_window.h"
#include "model/pre_download_status.h"
#include "model/run_flags.h"
#include "model/state.h"
#include "model/version_texts.h"
#include "version/version_map.h"

namespace download {
class DownloadHost;
class DownloadManager;
struct DownloadServices;
class RequestClient;
class TraceLog;
class Transport;
}  // namespace download
namespace platform {
struct Message;
}
namespace resources {
class LanguageTexts;
class ResourcePackage;
}  // namespace resources

namespace model {

class ModelDownloadHost;

inline constexpr char kGameExeName[] = "KELP.exe";
inline constexpr char kGameFolderName[] = "Saltmarch Game";
inline constexpr char kGameInstanceLockName[] = "_Kelp_Instance_";
inline constexpr char kAutostartName[] = "KVALauncher";
inline constexpr char kChannelName[] = "CHANNEL_JP";
// Free space below this makes the disk-space checks ask or refuse (4 GiB).
inline constexpr uint64_t kMinFreeDiskSpace = 4294967296ull;

class LauncherModel {
 public:
  // Hooks the other subsystems register at start-up, so that the model links none of them.
  using StateFactory = std::function<std::unique_ptr<State>(int32_t mode)>;
  using PreDownloadFactory = std::function<std::unique_ptr<State>()>;
  using GameMessageSender = std::function<bool(int connection, const platform::Message&)>;
  using GameConnectionProbe = std::function<bool(int connection)>;
  using FreeSpaceQuery = std::function<std::optional<uint64_t>(const std::string& path)>;
  // The telemetry reports the model and the download engine raise; unset hooks drop them.
  struct TelemetryHooks {
    // Print text, speed, size, action type, step, send at once.
    std::function<void(const std::string&, const std::string&, const std::string&,
                       const std::string&, const std::string&, bool)>
        launcher_event;
    // Action code, speed, size, time.
    std::function<void(const std::string&, const std::string&, const std::string&,
                       const std::string&)>
        launcher_detail;
    // Event name and three values.
    std::function<void(const std::string&, const std::string&, const std::string&,
                       const std::string&)>
        attribution;
    // Autostart text, close text, game limit, pre-download limit.
    std::function<void(const std::string&, const std::string&, int32_t, int32_t)> settings_change;
    // Thread 1, after the player paused (true) or continued the download set.
    std::function<void(bool)> download_pause;
  };

  // What the model is given at construction by its owner (the launcher object): the services it
  // reads and the steps of its start-up that belong to the layers above it.
  struct Services {
    // The resource package and the language table the model reads; both must outlive the model.
    // Null: the model keeps an empty package of its own (paths are read from the disk) and a
    // table of its own.
    resources::ResourcePackage* package = nullptr;
    resources::LanguageTexts* texts = nullptr;
    // The download engine's parts; must outlive the model. Null: the model makes its own.
    download::DownloadServices* download = nullptr;
    // Where the model's and the download engine's reports go; unset hooks drop them.
    TelemetryHooks telemetry;
    // Startup step "install the fonts"; nothing when unset.
    std::function<void()> fontInstaller;
    // Opens the resource package (the launcher's choice of source); unset: nothing is opened and
    // the package's paths are read from the disk.
    std::function<void()> packageOpener;
    // Free space on a volume; unset: the system's answer.
    FreeSpaceQuery freeSpace;
    // The toolkit's part of a reload (faces, cached images and styles, skins of the open
    // windows), called with the language code the texts are about to be loaded in; unset:
    // nothing to reload (console).
    std::function<void(const std::string& code)> skinReloader;
    // The update flow's states: the PrepareState of a restart in `mode` and the pre-download
    // state. Unset: nothing starts (the setters below can still name them).
    StateFactory prepareStates;
    PreDownloadFactory preDownloadStates;
  };

  // `launcher_folder` is "." in the launcher; tests pass a sandbox folder.
  explicit LauncherModel(std::string launcher_folder = ".");
  LauncherModel(std::string launcher_folder, Services services);
  ~LauncherModel();
  LauncherModel(const LauncherModel&) = delete;
  LauncherModel& operator=(const LauncherModel&) = delete;

  // ---- Life cycle -------------------------------------------------------------------------
  // Thread 0, before any window: folders, settings, install log, game id, language, server
  // configuration, fonts, alias table.
  void Startup();
  // Thread 1, at worker start: download engine, flags, version variables, pre-download folder
  // list, local versions.
  void InitWorker();
  // Thread 1, at worker end: stops the engine, drops the states, erases the version variables.
  void ShutdownWorker();

  // ---- Download services (the model's own, started by InitWorker; worker thread) -----------
  // What every handle shares: configuration, TLS, the running flag (any thread), mirror lists.
  download::Transport& Network();
  download::TraceLog& DownloadTrace();
  download::DownloadManager& Transfers();
  download::RequestClient& Requests();
  // The engine's view of the model (speed limits, reported totals, the reports it raises).
  download::DownloadHost& EngineHost();
  // Thread 1: pauses or continues the download set, then raises the click's reports.
  void ToggleDownloadPause();
  // Whether the download set is paused, and its total bytes: what the front end shows.
  bool DownloadPaused() const;
  int64_t DownloadTotalBytes() const;

  // ---- Folders (computed once) -------------------------------------------------------------
  const std::string& LauncherFolder() const { return launcherFolder_; }
  const std::string& SaveFolder() const { return saveFolder_; }
  const std::string& UpdateFolder() const { return updateFolder_; }
  const std::string& PreDownloadFolder() const { return preDownloadFolder_; }
  const std::string& ExceptionFolder() const { return exceptionFolder_; }
  // Absolute launcher folder + "/Saltmarch Game".
  const std::string& DefaultGameFolder() const { return defaultGameFolder_; }
  // The game folder of the settings (a copy: the settings window may change it meanwhile).
  std::string GameFolder() const;
  // The launcher folder as an absolute path (no trailing "/").
  const std::string& AbsoluteLauncherFolder() const { return absoluteLauncherFolder_; }

  // ---- Documents ---------------------------------------------------------------------------
  // EnvConfig.json; false when there are no settings to take (the defaults apply). A document
  // that cannot be read is renamed aside (EnvConfig.json.damaged-N) and the last good settings
  // (EnvConfig.json.bak) take its place; a damaged backup is set aside the same way.
  bool LoadEnvConfig();
  // EnvConfig.json, then the backup with the same text.
  bool SaveEnvConfig();
  bool LoadInstallLog();
  bool SaveInstallLog();
  // Thread 0: applies an edited copy of the settings (settings window): autostart entry,
  // EnvConfig.json, speed limits, language change mark, telemetry.
  void ApplySettings(const EnvSettings& edited);
  // Thread 0: a new game folder (install-path dialog); saves EnvConfig.json.
  void SetGameFolder(const std::string& folder);
  // A consistent copy of the settings, for any thread.
  EnvSettings SettingsSnapshot() const;
  // Thread 0 (asserted while it runs): the settings, read in place.
  const EnvSettings& settings() const;
  // Thread 0: changes the settings in place, under the lock, without saving or applying them
  // (set-up before the windows read them; the settings window goes through ApplySettings).
  void EditSettings(const std::function<void(EnvSettings&)>& edit);
  void LoadGameId();
  void LoadServerConfig();
  bool LoadExtraConfig();
  // Thread 0: reads the channel file from the resource package; true when one was found and
  // parsed. Its text overrides go to the language table.
  bool LoadChannelConfig();

  // ---- Main window -------------------------------------------------------------------------
  // Thread 0. Null unregisters.
  void SetMainWindow(MainWindow* window);
  MainWindow* main_window() const { return mainWindow_; }
  // Any thread: posts to thread 0 a task that hands the event to the main window; dropped when
  // no window is registered when the task runs.
  void PostEvent(LauncherEvent event);
  // Any thread: opens the box on thread 0 and marks a box as open. Without a main window the
  // result callback runs with false.
  void ShowMessageBox(MessageBoxRequest request);
  void ShowMessageBox(std::string title_key, std::string content_key, std::string cancel_key,
                      std::string confirm_key, std::function<void(bool)> on_result);
  // Any thread: opens an options box on thread 0 (dropped without a main window).
  void ShowOptionsBox(OptionsBoxRequest request);
  // Thread 0, only when a main window exists and `text` is not empty: with `lookup` the text is
  // a link key of the link table (unknown keys do nothing); only http and https links open.
  void OpenLink(const std::string& text, bool lookup);

  // ---- Update flow -------------------------------------------------------------------------
  // Replace the factories given at construction (tests; the flow's own registration).
  void SetPrepareStateFactory(StateFactory factory) { prepareFactory_ = std::move(factory); }
  void SetPreDownloadFactory(PreDownloadFactory factory) {
    preDownloadFactory_ = std::move(factory);
  }
  // Any thread: a PrepareState in mode 0 on the worker; clears `flags().autoEnterGame`.
  void RestartUpdateFlow();
  // Any thread: a PrepareState in mode 1; `flags().autoEnterGame` = auto_enter unless honour_veto
  // and the server configuration vetoes automatic entry.
  void RestartUpdateFlowAndPlay(bool auto_enter, bool honour_veto);
  // Thread 1 (asserted): the one way the current state changes. Same kind and same mode (or
  // either missing with the same kind) is ignored; otherwise old->Exit(next), next becomes
  // current, next->Enter(old), then the old state is deleted. Every call writes the trace line
  // "flow: <old> -> <new> (<reason>)", an ignored one "flow: <old> kept, <new> dropped (...)".
  void SetState(std::unique_ptr<State> next, const std::string& reason);
  State* CurrentState() const { return state_.get(); }
  // Any thread: the kind (-1 none) and mode of the current state and the number of switches so
  // far, taken together; front ends base their display and button decisions on it.
  struct StateSnapshot {
    int id = -1;
    int mode = 0;
    uint64_t serial = 0;
  };
  StateSnapshot CurrentStateSnapshot() const;
  // Thread 1. The worker tick: first-tick flow start, current state, pre-download state.
  void TickStates();
  // Thread 1. How long TickStates has nothing to do (the smallest IdleForUs of the states;
  // kIdleUntilEvent without states), 0 before the flow started.
  int64_t StatesIdleForUs();
  // Any thread: creates and enters a pre-download state on the worker unless one exists.
  // Refused on the worker, with the "occupied" notice, while the current state holds the
  // downloads (StateOccupiesDownloads): a request that passed the front end's test can reach the
  // worker after an update check began.
  void StartPreDownload();
  // Any thread: the player's own request (the pre-download button, the console's option): the
  // player's pause is forgotten and the pre-download marked as asked for, then StartPreDownload;
  // a refusal on the worker puts both flags back as they were, so nothing of it remains.
  void RequestPreDownload();
  // With `now`, on the calling thread (the worker): exit and delete the pre-download state;
  // otherwise the same posted to thread 1. Both slot changes are traced like SetState.
  void StopPreDownload(bool now, const std::string& reason);
  // Thread 1: one line of the flow trace, handed to the sink (dropped without one). The
  // launcher's flow context makes the download trace log the sink.
  void TraceFlow(const std::string& line);
  // Any thread: the same line, written by the worker (posted; dropped when no worker runs).
  void TraceFromAnyThread(std::string line);
  void SetFlowTraceSink(std::function<void(const std::string&)> sink) {
    flowTrace_ = std::move(sink);
  }
  // How a failure's text reads for the player and the reports: the front end installs its reader
  // (a language key, as the pre-download's version refusals carry, becomes its English text).
  // Any thread; without a reader the text stays as it is.
  using ErrorTextReader = std::string (*)(const std::string& text);
  void SetErrorTextReader(ErrorTextReader reader) { errorTextReader_ = reader; }
  std::string ReadableErrorText(const std::string& text) const {
    const ErrorTextReader reader = errorTextReader_.load();
    return reader ? reader(text) : text;
  }
  State* PreDownloadState() const { return preDownloadState_.get(); }

  // ---- Versions ----------------------------------------------------------------------------
  // Thread 1: local launcher version from launcher_version_map.txt ("1.0.0" by default).
  void LoadLauncherVersion();
  // Thread 1: local game version from the game folder's version_map.txt; also the latest game
  // version and the display form.
  void LoadGameVersion();
  // True when both the local and the latest game version are known and differ.
  bool GameVersionChanged() const { return versions_.GameVersionChanged(); }
  // Thread 1: the named version variable, created empty when missing.
  version::VersionMap& VersionVariable(const std::string& name);
  void ResetVersionVariable(const std::string& name);
  const std::map<std::string, version::VersionMap>& VersionVariables() const {
    return versionVariables_;
  }
  // Thread 1: the game folder's version_map.txt into "_local_game_version_".
  bool LoadLocalGameMap();
  // Thread 1: pre-download folder checks against `preDownloadVersion` and the folder list
  // (-1 no pre-download version, 0 complete, 1 not complete).
  int CheckPreDownloadFolder();
  // Thread 1: removes pre-download folders not newer than the local game version; the number
  // kept, or 0 / -1 / -2 for no folders / no local version / a local version that is not one.
  int PrunePreDownloadFolders();
  bool HasPreDownloadMap() const;
  // The public-address echo service: `PublicIpURL` of setting.json, else the built-in one.
  std::string PublicIpUrl() const;
  // The display form of a game version "A_B_C"; nullopt when it is not three parts or A is not a
  // decimal number (the display form is then left unchanged); "" for "".
  static std::optional<std::string> DisplayGameVersion(const std::string& version) {
    return VersionTexts::DisplayForm(version);
  }

  // ---- Game process ------------------------------------------------------------------------
  // KELP.exe in `folder` (the game folder when empty) opens for reading.
  bool GameExeExists(const std::string& folder = {}) const;
  // The game holds its instance lock.
  bool IsGameRunning() const;
  // Appends the free slot indices (only slot 0 exists); returns the number of occupied slots.
  int CountFreeGameSlots(std::vector<int>* free_slots) const;
  // The launcher's socket server: how records reach a game connection, and whether it is open.
  void SetGameChannel(GameMessageSender sender, GameConnectionProbe probe);
  // A game registered itself over `connection`. Closed connections are pruned.
  void RegisterGameWindow(int connection);
  // Open registered connections, in registration order.
  std::vector<int> GameWindows();
  // Any thread: posts to thread 1 the sending of the record (made by game_protocol) to every
  // registered game.
  void PostToGames(const platform::Message& record);
  // Any thread: tells the registered games the pre-download's status code (game_protocol.h),
  // its totals, or its speed and the time it still needs.
  void SendPreDownloadStatus(int status);
  void SendPreDownloadSize(int64_t total, int64_t done);
  void SendPreDownloadSpeed(int64_t seconds_left, int64_t bytes_per_second);
  // Asks the first open game connection to come to the front; false when there is none.
  bool ActivateGameWindow();
  // Starts the game in slot `slot` (only 0) with the game map digest `argument`: hands over
  // gid.txt and TransToGame, deletes the game log when the gate asked, marks the executable,
  // starts it in the game folder and reports "rungame".
  void LaunchGame(const std::string& argument, int slot);
  // Moves gid.txt and TransToGame from the launcher's save folder into the game's save folder
  // (copy replacing, then delete the source).
  void MoveHandoverFilesToGame();
  // The game's argument vector: executable, argument (or "empty"), and for game versions from
  // 10077 on (or unknown) the platform word and "<slot>|1".
  static std::vector<std::string> GameArguments(const std::string& executable,
                                                const std::string& argument,
                                                const std::string& local_game_version,
                                                const std::string& platform_word, int slot);

  // ---- Repair and disk space ---------------------------------------------------------------
  // Thread 0: deletes the aliased files, version_map.txt and the user cache, then restarts the
  // game flow.
  void Repair();
  // Thread 0: true to go on; false when the user was asked (the callback then carries the
  // answer).
  bool CheckDiskSpaceForDownload(std::function<void(bool)> on_result);
  bool CheckDiskSpaceForInstall(std::function<void(bool)> on_result);
  void SetFreeSpaceQuery(FreeSpaceQuery query) { freeSpaceQuery_ = std::move(query); }
  // Any thread: bytes free to the user on the volume of the game folder (of its nearest
  // existing ancestor while it does not exist yet); nullopt when the system does not answer.
  std::optional<uint64_t> GameFolderFreeSpace() const;

  // ---- Other hooks -------------------------------------------------------------------------
  // Replaces the telemetry hooks given at construction (tests watch the reports this way).
  void SetTelemetryHooks(TelemetryHooks hooks) { telemetry_ = std::move(hooks); }
  const TelemetryHooks& telemetry() const { return telemetry_; }
  resources::LanguageTexts& texts() const { return *texts_; }
  const resources::ResourcePackage& package() const { return *package_; }
  // Thread 0, at start before the first window: opens the package, loads the language of the
  // settings and reads the channel configuration.
  void StartResources();
  // Thread 0: the live language switch. Nothing when `code` is the loaded language; otherwise
  // the skins reload, the texts of `code` are loaded, the channel configuration is read again
  // and, when that succeeded, the main window re-reads its texts (a texts-reloaded event).
  void ReloadLanguage(const std::string& code);
  // Thread 0 (posted): after an update replaced the package: reopens it, reloads the skins and
  // the texts of the current language, clears `flags().resourcePackageChanged`, reads the channel
  // configuration (texts-reloaded when it succeeded), then runs `done`.
  void ReloadResources(std::function<void()> done);

  // ---- Data groups ---------------------------------------------------------------------------
  Configuration& config() { return config_; }
  const Configuration& config() const { return config_; }
  RunFlags& flags() { return flags_; }
  const RunFlags& flags() const { return flags_; }
  LauncherUpdate& launcherUpdate() { return launcherUpdate_; }
  const LauncherUpdate& launcherUpdate() const { return launcherUpdate_; }
  GateOptions& gate() { return gate_; }
  const GateOptions& gate() const { return gate_; }
  VersionTexts& versions() { return versions_; }
  const VersionTexts& versions() const { return versions_; }
  PreDownloadStatus& preDownload() { return preDownload_; }
  const PreDownloadStatus& preDownload() const { return preDownload_; }
  BoxState& boxes() { return boxes_; }
  const BoxState& boxes() const { return boxes_; }

 private:
  // StartPreDownload; `undo_on_refusal` runs on the worker when it refuses.
  void StartPreDownload(std::function<void()> undo_on_refusal);
  void SendToGames(const platform::Message& message);
  bool CheckDiskSpace(const std::string& path, MessageBoxRequest request);
  std::string AbsolutePath(const std::string& path) const;
  void StoreSettings(const EnvSettings& next);
  // `folder` holds an installed game: its version_map.txt is there.
  bool HoldsInstalledGame(const std::string& folder) const;

  std::string launcherFolder_;
  std::string absoluteLauncherFolder_;
  std::string saveFolder_;
  std::string updateFolder_;
  std::string preDownloadFolder_;
  std::string exceptionFolder_;
  std::string defaultGameFolder_;
  // Game folders the settings' other copy and damaged settings name (LoadEnvConfig, thread 0).
  std::vector<std::string> otherGameFolders_;

  Configuration config_;
  // Written on thread 0 only (under the settings lock).
  EnvSettings settings_;
  RunFlags flags_;
  LauncherUpdate launcherUpdate_;
  GateOptions gate_;
  VersionTexts versions_;
  PreDownloadStatus preDownload_;
  BoxState boxes_;

  MainWindow* mainWindow_ = nullptr;
  std::unique_ptr<State> state_;
  // serial << 16 | (id + 1) << 8 | mode, written by the worker on every switch.
  std::atomic<uint64_t> stateSnapshot_{0};
  void PublishStateSnapshot();
  std::unique_ptr<State> preDownloadState_;
  std::map<std::string, version::VersionMap> versionVariables_;
  mutable std::mutex settingsMutex_;

  std::mutex gameMutex_;
  std::vector<int> gameConnections_;
  GameMessageSender gameSender_;
  GameConnectionProbe gameProbe_;

  StateFactory prepareFactory_;
  PreDownloadFactory preDownloadFactory_;
  FreeSpaceQuery freeSpaceQuery_;
  TelemetryHooks telemetry_;
  std::unique_ptr<ModelDownloadHost> downloadHost_;
  // Destroyed in reverse order: the engine and the client before the transport they use.
  std::unique_ptr<download::DownloadServices> ownDownload_;
  download::DownloadServices* download_ = nullptr;
  std::function<void()> fontInstaller_;
  // The package and table of their own when none was given (tests); the ones read go through
  // the pointers below.
  std::unique_ptr<resources::ResourcePackage> ownPackage_;
  std::unique_ptr<resources::LanguageTexts> ownTexts_;
  resources::ResourcePackage* package_ = nullptr;
  resources::LanguageTexts* texts_ = nullptr;
  std::function<void()> packageOpener_;
  std::function<void(const std::string&)> skinReloader_;
  std::function<void(const std::string&)> flowTrace_;
  std::atomic<ErrorTextReader> errorTextReader_{nullptr};
};

}  // namespace model
