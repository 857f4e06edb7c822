/*
 * Holds the launcher's state and the documents it persists: settings, install log, server, channel
 * and extra configuration, game id and version maps. The constructor replaces missing services
 * with owned defaults and derives every folder from the launcher folder. Startup then loads and
 * repairs the settings and picks the game folder and language. It runs before InitWorker, which
 * starts the download engine on the worker and lists the pre-download folders. Threads share the
 * settings through a mutex with snapshot-and-store edits. UI work reaches thread 0 only through
 * posted tasks, which check the main window when they run.
 */
#include "model/launcher_model.h"

#include <algorithm>
#include <cassert>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/file_io.h"
#include "base/framework_thread.h"
#include "base/json.h"
#include "base/text.h"
#include "build_config.h"
#include "download/download_services.h"
#include "model/model_download_host.h"
#include "model/thread_owner.h"
#include "platform/file.h"
#include "platform/platform.h"
#include "resources/language_table.h"
#include "resources/language_texts.h"
#include "resources/resource_package.h"
#include "version/file_utils.h"
#include "version/predownload_folders.h"

namespace model {

namespace {

namespace fs = std::filesystem;

// Each name is cleared to an empty map when the worker starts and erased when it ends.
constexpr const char* kVersionVariableNames[] = {
    "_launcher_patch_version_",    "_local_launcher_version_",     "_remote_launcher_version_",
    "_update_launcher_version_",   "_game_patch_version_",         "_local_game_version_",
    "_remote_game_version_",       "_update_game_version_",        "_predownload_patch_version_",
    "_local_predownload_version_", "_remote_predownload_version_", "_update_predownload_version_",
};

// The two version-map names whose real files carry spaces.
constexpr std::pair<const char*, const char*> kFileNameAliases[] = {
    {"KELP_Data/Resources/unity_default_resources", "KELP_Data/Resources/unity default resources"},
    {"KELP_Data/Plugins/x86_64/VuplexWebViewChromium/Vuplex_WebView.vuplex",
     "KELP_Data/Plugins/x86_64/VuplexWebViewChromium/Vuplex WebView.vuplex"},
};

bool IsWebLink(const std::string& url) {
  std::string lower = base::ToLowerAscii(url.substr(0, 8));
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

}  // namespace

LauncherModel::LauncherModel(std::string launcher_folder)
    : LauncherModel(std::move(launcher_folder), Services{}) {}

// Each service left empty in Services is replaced: free space falls back to the platform query,
// and the download engine, package and texts are created and owned here. The raw pointer is always
// set to whichever object is in use.
LauncherModel::LauncherModel(std::string launcher_folder, Services services)
    : launcherFolder_(launcher_folder.empty() ? "." : std::move(launcher_folder)),
      prepareFactory_(std::move(services.prepareStates)),
      preDownloadFactory_(std::move(services.preDownloadStates)),
      freeSpaceQuery_(services.freeSpace ? std::move(services.freeSpace)
                                         : FreeSpaceQuery(platform::FreeDiskSpace)),
      telemetry_(std::move(services.telemetry)),
      downloadHost_(std::make_unique<ModelDownloadHost>(*this)),
      download_(services.download),
      fontInstaller_(std::move(services.fontInstaller)),
      package_(services.package),
      texts_(services.texts),
      packageOpener_(std::move(services.packageOpener)),
      skinReloader_(std::move(services.skinReloader)) {
  if (!download_) {
    ownDownload_ = std::make_unique<download::DownloadServices>();
    download_ = ownDownload_.get();
  }
  if (!package_) {
    ownPackage_ = std::make_unique<resources::ResourcePackage>();
    package_ = ownPackage_.get();
  }
  if (!texts_) {
    ownTexts_ = std::make_unique<resources::LanguageTexts>();
    texts_ = ownTexts_.get();
  }
  // An absolute folder is kept as it is. A relative one is joined to the current directory, and
  // "." or "./" mean the current directory itself.
  if (platform::IsAbsolutePath(launcherFolder_)) {
    absoluteLauncherFolder_ = launcherFolder_;
  } else {
    std::string relative = launcherFolder_;
    if (relative == "." || relative == "./") relative.clear();
    absoluteLauncherFolder_ = relative.empty()
                                  ? platform::CurrentDirectory()
                                  : base::JoinPath(platform::CurrentDirectory(), relative);
  }
  // Trailing slashes are dropped but a lone "/" is kept, so "/opt/l/" becomes "/opt/l" and "/"
  // stays "/".
  while (absoluteLauncherFolder_.size() > 1 && absoluteLauncherFolder_.back() == '/') {
    absoluteLauncherFolder_.pop_back();
  }
  // These folders keep the launcher folder as given, possibly relative; only the default game
  // folder is built from the absolute one.
  saveFolder_ = base::JoinPath(launcherFolder_, "save");
  updateFolder_ = base::JoinPath(launcherFolder_, "update");
  preDownloadFolder_ = base::JoinPath(updateFolder_, "predownload");
  exceptionFolder_ = base::JoinPath(launcherFolder_, "exception");
  defaultGameFolder_ = base::JoinPath(absoluteLauncherFolder_, kGameFolderName);
}

LauncherModel::~LauncherModel() = default;

// ---- Life cycle ------------------------------------------------------------------------------

void LauncherModel::Startup() {
  // The save folder must exist before any document in it is read or written below.
  version::CreateDirectoryChain(saveFolder_);

  // The first-run flag is set only when no settings could be loaded or recovered.
  flags_.SetFirstRun(false);
  LoadExtraConfig();

  // When there are no usable settings and no usable backup, the defaults take the user's locale
  // language. The game path becomes the launcher folder if GameExeExists holds for it, else the
  // default game folder. Both are saved at once.
  if (!LoadEnvConfig()) {
    flags_.SetFirstRun(true);
    EnvSettings next = SettingsSnapshot();
    next.languageType = resources::LanguageIndexForLocale(platform::UserLocaleId());
    next.gamePath = GameExeExists(launcherFolder_) ? absoluteLauncherFolder_ : defaultGameFolder_;
    StoreSettings(next);
    SaveEnvConfig();
  }

  // A missing or non-object install log is replaced by an empty one marked as a first install and
  // written out.
  if (!LoadInstallLog()) {
    config_.editInstallLog() = InstallLog();
    config_.editInstallLog().firstInstall = true;
    SaveInstallLog();
  }

  // The game id is read after the settings, because its fallback looks inside the chosen game
  // folder.
  LoadGameId();

  EnvSettings next = SettingsSnapshot();
  if (next.gamePath.empty()) next.gamePath = defaultGameFolder_;
  // Never a fresh install beside an installed game: when the settings' folder holds no game but
  // a folder the other copy of the settings (or a damaged one) names does, the game is there.
  if (!HoldsInstalledGame(next.gamePath)) {
    // Candidates come from LoadEnvConfig. The first one, other than the current path, that holds
    // version_map.txt becomes the game path and is saved.
    for (const std::string& folder : otherGameFolders_) {
      if (folder == next.gamePath || !HoldsInstalledGame(folder)) continue;
      next.gamePath = folder;
      StoreSettings(next);
      SaveEnvConfig();
      break;
    }
  }
  // A language override wins over the stored language only when it names a known code; an unknown
  // code is ignored.
  if (!config_.languageOverride().empty()) {
    if (auto index = resources::LanguageIndexOfCode(config_.languageOverride()))
      next.languageType = *index;
  }
  config_.SetChannelTag("JP");
  // Korean is never used at start-up; the stored setting keeps it.
  if (next.languageType == resources::kKorean) next.languageType = resources::kJapanese;
  // The image language tag is Japanese whatever language is chosen.
  config_.SetImageLanguageTag(std::string(resources::LanguageCode(resources::kJapanese)));
  next.languageCode = std::string(resources::LanguageCode(next.languageType));
  StoreSettings(next);

  LoadServerConfig();
  if (fontInstaller_) fontInstaller_();

  std::map<std::string, std::string> aliases;
  for (const auto& [name, real] : kFileNameAliases) aliases[name] = real;
  config_.SetFileNameAliases(std::move(aliases));
}

// Runs on the worker after Startup. The transport is configured from the server settings loaded
// there, and the engine reports through the model's download host.
void LauncherModel::InitWorker() {
  download_->transport.Init(MakeDownloadConfig(config_.server(), launcherFolder_));
  download_->transfers.Init(downloadHost_.get());

  launcherUpdate_.Reset();
  flags_.ResetForWorker();

  for (const char* name : kVersionVariableNames) versionVariables_[name].clear();

  std::vector<std::string>& folders = versions_.editPreDownloadFolders();
  folders.clear();
  std::error_code ec;
  // A missing pre-download folder or a failed iteration step ends the scan with what was found so
  // far. An entry whose type cannot be read is skipped.
  for (fs::directory_iterator it(preDownloadFolder_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_error;
    if (it->is_directory(type_error)) folders.push_back(it->path().filename().string());
  }
  // The names are sorted by plain string order, so "1.10" comes before "1.9".
  std::sort(folders.begin(), folders.end());

  LoadLauncherVersion();
  LoadGameVersion();
}

download::Transport& LauncherModel::Network() {
  return download_->transport;
}

download::TraceLog& LauncherModel::DownloadTrace() {
  return download_->trace;
}

download::DownloadManager& LauncherModel::Transfers() {
  return download_->transfers;
}

download::RequestClient& LauncherModel::Requests() {
  return download_->requests;
}

download::DownloadHost& LauncherModel::EngineHost() {
  return *downloadHost_;
}

// Telemetry receives the state after the toggle, read back from the engine.
void LauncherModel::ToggleDownloadPause() {
  download_->transfers.TogglePause();
  if (telemetry_.download_pause) telemetry_.download_pause(download_->transfers.IsPaused());
}

bool LauncherModel::DownloadPaused() const {
  return download_->transfers.IsPaused();
}

int64_t LauncherModel::DownloadTotalBytes() const {
  return download_->transfers.TotalBytes();
}

// The transport stops, the engine shuts down and the transport shuts down, all before any flow
// state is left.
void LauncherModel::ShutdownWorker() {
  download_->transport.Stop();
  download_->transfers.Shutdown();
  download_->transport.Shutdown();
  if (state_) {
    TraceFlow("flow: " + TraceName(state_.get()) + " -> none (worker ends)");
    // The state is moved out and the snapshot published before Exit runs, so the model already
    // reports no state during Exit. Exit gets no successor.
    std::unique_ptr<State> old = std::move(state_);
    PublishStateSnapshot();
    old->Exit(nullptr);
  }
  if (preDownloadState_)
    TraceFlow("flow: pre-download " + TraceName(preDownloadState_.get()) +
              " -> none (worker ends)");
  preDownloadState_.reset();
  for (const char* name : kVersionVariableNames) versionVariables_.erase(name);
}

// ---- Documents -------------------------------------------------------------------------------

std::string LauncherModel::GameFolder() const {
  // A locked copy, so any thread can read the game path while thread 0 edits the settings.
  std::lock_guard<std::mutex> lock(settingsMutex_);
  return settings_.gamePath;
}

EnvSettings LauncherModel::SettingsSnapshot() const {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  return settings_;
}

// An unlocked reference, so its use is asserted to thread 0; other threads use SettingsSnapshot.
const EnvSettings& LauncherModel::settings() const {
  AssertOwnerThread(base::kUiThread);
  return settings_;
}

// The edit runs under the settings lock, so it must not call SettingsSnapshot, StoreSettings or
// GameFolder, which take the same non-recursive mutex.
void LauncherModel::EditSettings(const std::function<void(EnvSettings&)>& edit) {
  AssertOwnerThread(base::kUiThread);
  std::lock_guard<std::mutex> lock(settingsMutex_);
  edit(settings_);
}

// Replaces the whole value. Callers take a SettingsSnapshot, change it and store it back.
void LauncherModel::StoreSettings(const EnvSettings& next) {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  settings_ = next;
}

namespace {

// The settings document's object, or nothing when the text is not one.
std::optional<Json::Value> SettingsObject(const std::string& text) {
  // Text that parses but is not a JSON object, such as an array or a number, counts as damaged.
  Json::Value root;
  if (!base::ParseJson(text, &root) || !root.isObject()) return std::nullopt;
  return root;
}

// A damaged document goes aside under a name of its own (never over an earlier one), so what
// it still holds can be looked at; the settings are then written anew under the usual name.
void SetAside(const std::string& path) {
  // Tries path.damaged-1 upward and stops at the first name with nothing there, not even a
  // dangling link.
  std::string aside;
  for (int n = 1; n <= 1000; ++n) {
    aside = path + ".damaged-" + std::to_string(n);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(aside, ec))) break;
  }
  platform::RenameFile(path, aside);
}

}  // namespace

// Both the file and its backup are read before any decision, because the backup also supplies
// another game folder for Startup even when the main file is good.
bool LauncherModel::LoadEnvConfig() {
  otherGameFolders_.clear();
  const std::string path = base::JoinPath(saveFolder_, kEnvConfigName);
  const std::string backup_path = base::JoinPath(saveFolder_, kEnvConfigBackupName);
  std::error_code ec;
  // A file that exists but cannot be read or parsed leaves root empty while present stays true;
  // that is the damaged case below.
  const bool present = fs::exists(fs::symlink_status(path, ec));
  std::string text;
  std::optional<Json::Value> root;
  if (present && base::ReadWholeFile(path, &text)) root = SettingsObject(text);
  std::string backup_text;
  const bool backup_present = fs::exists(fs::symlink_status(backup_path, ec));
  std::optional<Json::Value> backup;
  if (backup_present && base::ReadWholeFile(backup_path, &backup_text))
    backup = SettingsObject(backup_text);

  // The game folder the other copy names, even an unreadable one: a fresh install never starts
  // while one of them holds the game (Startup).
  std::string named;
  // The backup's gamePath is used when the backup parses; otherwise FindGamePath searches the
  // backup's raw text.
  if (backup && base::GetString(*backup, "gamePath", &named) && !named.empty())
    otherGameFolders_.push_back(named);
  else if (auto found = FindGamePath(backup_text))
    otherGameFolders_.push_back(*found);
  // Only a main file that is present but damaged adds a game path from its raw text. A readable
  // one is used as the settings instead.
  if (present && !root) {
    if (auto found = FindGamePath(text)) otherGameFolders_.push_back(*found);
  }

  // A damaged backup is moved aside. It is rewritten below when the main file is good.
  if (backup_present && !backup) SetAside(backup_path);
  if (root) {
    // The file's values are read over a snapshot and stored as one whole value.
    EnvSettings next = SettingsSnapshot();
    ReadEnvSettings(*root, &next);
    StoreSettings(next);
    // The last good settings are these: a backup that is missing (settings saved before there
    // was one), damaged or older (the file was edited by hand) follows them.
    if (!backup || backup_text != text) base::WriteFileAtomically(backup_path, text);
    return true;
  }
  // A missing main file returns false so Startup writes defaults; a good backup is not used in
  // this case.
  if (!present) return false;
  // The settings cannot be read: the last good ones take their place, and the damaged file is
  // kept aside rather than overwritten.
  SetAside(path);
  // When both files are damaged, or the backup is absent, the result is false and Startup writes
  // defaults.
  if (!backup) return false;
  EnvSettings next = SettingsSnapshot();
  ReadEnvSettings(*backup, &next);
  StoreSettings(next);
  // The recovered settings are saved at once, which rewrites both the main file and the backup.
  SaveEnvConfig();
  return true;
}

// Returns false only when the main file could not be written; a failed backup write is not
// reported.
bool LauncherModel::SaveEnvConfig() {
  const std::string text = base::ToStyledJson(WriteEnvSettings(SettingsSnapshot()));
  if (!base::WriteFileAtomically(base::JoinPath(saveFolder_, kEnvConfigName), text)) return false;
  // The copy follows each save that succeeded, so it always holds the last good settings.
  base::WriteFileAtomically(base::JoinPath(saveFolder_, kEnvConfigBackupName), text);
  return true;
}

// Relative folders go through AbsolutePath first. An empty folder never counts, and the map must
// be a regular file.
bool LauncherModel::HoldsInstalledGame(const std::string& folder) const {
  std::error_code ec;
  return !folder.empty() &&
         fs::is_regular_file(base::JoinPath(AbsolutePath(folder), "version_map.txt"), ec);
}

bool LauncherModel::LoadInstallLog() {
  Json::Value root;
  // A Log.json that cannot be read or is not an object leaves the install log untouched and
  // returns false.
  if (!base::ReadJsonFile(base::JoinPath(saveFolder_, "Log.json"), &root) || !root.isObject()) {
    return false;
  }
  ReadInstallLog(root, &config_.editInstallLog());
  return true;
}

bool LauncherModel::SaveInstallLog() {
  return base::WriteJsonFile(base::JoinPath(saveFolder_, "Log.json"),
                             WriteInstallLog(config_.installLog()));
}

// Only the compared fields are taken from edited; every other field keeps the model's value. Side
// effects run after the store.
void LauncherModel::ApplySettings(const EnvSettings& edited) {
  EnvSettings next = SettingsSnapshot();
  bool changed = false;
  bool language_changed = false;
  bool limit_changed = false;
  bool predownload_limit_changed = false;
  bool save_now = false;
  std::string autostart_text;
  std::string close_text;

  if (edited.languageType != next.languageType) {
    next.languageType = edited.languageType;
    next.languageCode = std::string(resources::LanguageCode(next.languageType));
    language_changed = changed = true;
  }
  if (edited.gamePath != next.gamePath) {
    next.gamePath = edited.gamePath;
    changed = true;
  }
  if (edited.closeToHide != next.closeToHide) {
    next.closeToHide = edited.closeToHide;
    // Telemetry gets "1" for hide and "2" otherwise; an unchanged option sends an empty string.
    close_text = next.closeToHide ? "1" : "2";
    changed = true;
  }
  // A speed and its on/off switch change together. For example, switching the limit off keeps the
  // edited speed stored, but telemetry reports 0.
  if (edited.downloadSpeed != next.downloadSpeed || edited.downloadLimit != next.downloadLimit) {
    next.downloadSpeed = edited.downloadSpeed;
    next.downloadLimit = edited.downloadLimit;
    limit_changed = changed = true;
  }
  if (edited.predlcSpeed != next.predlcSpeed || edited.predlcLimit != next.predlcLimit) {
    next.predlcSpeed = edited.predlcSpeed;
    next.predlcLimit = edited.predlcLimit;
    predownload_limit_changed = changed = true;
  }
  if (edited.automaticStart != next.automaticStart) {
    if (edited.automaticStart) {
      // Stays off unless the entry now points at this launcher.
      next.automaticStart = platform::SetAutostart(kAutostartName, platform::ExecutablePath()) !=
                            platform::AutostartResult::kFailed;
    } else {
      platform::RemoveAutostart(kAutostartName);
      next.automaticStart = false;
    }
    // Telemetry reports the outcome, so an enable that failed sends "0" while still counting as a
    // change.
    autostart_text = next.automaticStart ? "1" : "0";
    changed = true;
  }
  if (edited.autoUpdate != next.autoUpdate) {
    next.autoUpdate = edited.autoUpdate;
    save_now = changed = true;
  }

  // Stored before saving, because SaveEnvConfig writes from a snapshot.
  StoreSettings(next);
  if (save_now || changed) SaveEnvConfig();
  // Limit 0 follows the download fields and limit 1 the pre-download fields, as paired above.
  if (limit_changed) download_->transfers.ApplySpeedLimit(0);
  if (predownload_limit_changed) download_->transfers.ApplySpeedLimit(1);
  if (language_changed) flags_.MarkLanguageChanged();
  // Sent once for any change, with the effective limits: a limit that is switched off is reported
  // as 0.
  if (changed && telemetry_.settings_change) {
    telemetry_.settings_change(autostart_text, close_text,
                               next.downloadLimit ? next.downloadSpeed : 0,
                               next.predlcLimit ? next.predlcSpeed : 0);
  }
}

// Stores and saves at once, without the comparisons or telemetry of ApplySettings.
void LauncherModel::SetGameFolder(const std::string& folder) {
  EnvSettings next = SettingsSnapshot();
  next.gamePath = folder;
  StoreSettings(next);
  SaveEnvConfig();
}

// The launcher's own save/gid.txt wins. Failing that, save/gid.txt under the game folder is tried,
// and if neither can be read the id is empty. Partial text from a failed read is cleared each
// time.
void LauncherModel::LoadGameId() {
  std::string id;
  if (!base::ReadWholeFile(base::JoinPath(saveFolder_, "gid.txt"), &id)) {
    id.clear();
    std::string game_folder = GameFolder();
    if (!game_folder.empty() &&
        !base::ReadWholeFile(base::JoinPath(game_folder, "save/gid.txt"), &id))
      id.clear();
  }
  config_.SetGameId(std::move(id));
}

// A missing or unreadable setting.json leaves the server configuration as it was.
void LauncherModel::LoadServerConfig() {
  Json::Value root;
  if (!base::ReadJsonFile(base::JoinPath(saveFolder_, "setting.json"), &root)) return;
  ReadServerConfig(root, &config_.editServer());
}

bool LauncherModel::LoadExtraConfig() {
  Json::Value root;
  // Only install_package_type is taken, starting from the current type.
  if (!base::ReadJsonFile(base::JoinPath(saveFolder_, "extra_config.txt"), &root)) return false;
  std::string type = config_.installPackageType();
  base::GetString(root, "install_package_type", &type);
  config_.SetInstallPackageType(std::move(type));
  return true;
}

bool LauncherModel::LoadChannelConfig() {
  // The channel-specific file is preferred over the common one. The text overrides are replaced
  // only after a successful parse, and settings() ties the call to thread 0.
  std::optional<std::string> text =
      package_->Read(std::string("themes/default/common_config_") + kChannelName + ".json");
  if (!text) text = package_->Read("themes/default/common_config.json");
  if (!text) return false;
  Json::Value root;
  if (!base::ParseJson(*text, &root)) return false;
  ReadChannelConfig(root, settings().languageCode, &config_.editChannel());
  texts_->SetOverrides(config_.channel().textOverrides);
  return true;
}

// An empty configured address falls back to the built-in one.
std::string LauncherModel::PublicIpUrl() const {
  const std::string& configured = config_.server().publicIpUrl;
  return configured.empty() ? std::string(build_config::kPublicIpUrl) : configured;
}

// ---- Main window -----------------------------------------------------------------------------

void LauncherModel::SetMainWindow(MainWindow* window) {
  // Posted tasks read this pointer when they run. While it is null, events and options boxes are
  // dropped and message boxes answer false.
  mainWindow_ = window;
}

void LauncherModel::PostEvent(LauncherEvent event) {
  // The event is copied into the task, and the window is checked on thread 0 when the task runs.
  base::PostTask(base::kUiThread, [this, event] {
    if (mainWindow_) mainWindow_->OnEvent(event);
  });
}

void LauncherModel::ShowMessageBox(MessageBoxRequest request) {
  // A box with one button cannot ask anything.
  if (request.cancel_key.empty() && request.purpose == BoxPurpose::kQuestion)
    request.purpose = BoxPurpose::kNotice;
  // Each box gets a generation. It stays counted as open until Close is called with that
  // generation, or until Abandon when it never reaches thread 0.
  const uint64_t generation = boxes_.Open();
  auto user_callback = std::move(request.on_result);
  // The wrapper replaces the caller's callback: it posts an empty StateBegan, then runs the
  // caller's callback, then closes the box.
  request.on_result = [this, user_callback, generation](bool confirmed) {
    PostEvent(event::StateBegan{});
    if (user_callback) user_callback(confirmed);
    // The box counts as open until the worker has run what the answer posted to it (a flow that
    // goes on after a question), so a reader of the flow on the worker never sees the question
    // gone while the flow still waits where it asked. A box opened meanwhile keeps it open.
    auto close = [this, generation] { boxes_.Close(generation); };
    // If the worker no longer takes tasks, the box is closed right here.
    if (!base::PostTask(base::kWorkerThread, close)) close();
  };
  // Held in a shared pointer so the posted task can carry it and move it out once on thread 0.
  auto shared = std::make_shared<MessageBoxRequest>(std::move(request));
  bool posted = base::PostTask(base::kUiThread, [this, shared] {
    if (mainWindow_) {
      mainWindow_->ShowMessageBox(std::move(*shared));
    } else {
      // Without a window the box answers false through the wrapper, so it is still closed.
      shared->on_result(false);
    }
  });
  // A failed post abandons the box opened above, since no callback will close it.
  if (!posted) boxes_.Abandon();
}

void LauncherModel::ShowMessageBox(std::string title_key, std::string content_key,
                                   std::string cancel_key, std::string confirm_key,
                                   std::function<void(bool)> on_result) {
  MessageBoxRequest request;
  request.title_key = std::move(title_key);
  request.content_key = std::move(content_key);
  request.cancel_key = std::move(cancel_key);
  request.confirm_key = std::move(confirm_key);
  request.on_result = std::move(on_result);
  ShowMessageBox(std::move(request));
}

void LauncherModel::ShowOptionsBox(OptionsBoxRequest request) {
  // Unlike a message box, an options box is dropped without any answer when there is no window.
  auto shared = std::make_shared<OptionsBoxRequest>(std::move(request));
  base::PostTask(base::kUiThread, [this, shared] {
    if (mainWindow_) mainWindow_->ShowOptionsBox(std::move(*shared));
  });
}

// The window pointer is checked on the calling thread. With lookup, text is a key in the channel's
// link table, and an unknown key opens nothing.
void LauncherModel::OpenLink(const std::string& text, bool lookup) {
  if (!mainWindow_ || text.empty()) return;
  std::string url = text;
  if (lookup) {
    const auto& links = config_.channel().linkTable;
    auto it = links.find(text);
    if (it == links.end()) return;
    url = it->second;
  }
  if (!IsWebLink(url)) return;
  platform::OpenLink(url);
}

// The package is opened, then the texts load from it, then the channel configuration puts its
// overrides on top.
void LauncherModel::StartResources() {
  if (packageOpener_) packageOpener_();
  texts_->Load(settings().languageCode, *package_);
  LoadChannelConfig();
}

void LauncherModel::ReloadLanguage(const std::string& code) {
  // If the code is already loaded, nothing is reloaded or posted.
  if (code == texts_->code()) return;
  if (skinReloader_) skinReloader_(code);
  texts_->Load(code, *package_);
  // TextsReloaded is posted only when the channel configuration also loaded.
  if (LoadChannelConfig()) PostEvent(event::TextsReloaded{});
}

void LauncherModel::ReloadResources(std::function<void()> done) {
  // Runs wholly on thread 0, as settings() requires. done is called even when the channel
  // configuration failed.
  base::PostTask(base::kUiThread, [this, done] {
    if (packageOpener_) packageOpener_();
    if (skinReloader_) skinReloader_(settings().languageCode);
    texts_->Load(settings().languageCode, *package_);
    flags_.SetResourcePackageChanged(0);
    if (LoadChannelConfig()) PostEvent(event::TextsReloaded{});
    if (done) done();
  });
}

// ---- Versions --------------------------------------------------------------------------------

void LauncherModel::LoadLauncherVersion() {
  versions_.SetLocalLauncherVersion(version::ReadMapVersion(
      base::JoinPath(launcherFolder_, "launcher_version_map.txt"), "1.0.0"));
}

void LauncherModel::LoadGameVersion() {
  versions_.SetInstalledGameVersion(
      version::ReadMapVersion(base::JoinPath(GameFolder(), "version_map.txt"), ""));
}

// operator[] creates an empty map for an unknown name, so any name works, even after
// ShutdownWorker erased them.
version::VersionMap& LauncherModel::VersionVariable(const std::string& name) {
  return versionVariables_[name];
}

void LauncherModel::ResetVersionVariable(const std::string& name) {
  versionVariables_[name].clear();
}

// The error text is discarded, and only success is returned.
bool LauncherModel::LoadLocalGameMap() {
  std::string error;
  return version::LoadVersionMap(base::JoinPath(GameFolder(), "version_map.txt"),
                                 &VersionVariable("_local_game_version_"), &error);
}

// Compares against the expected pre-download version and the folder list from InitWorker, and
// fills _local_predownload_version_.
int LauncherModel::CheckPreDownloadFolder() {
  return version::CheckPreDownloadFolder(preDownloadFolder_, versions_.preDownloadVersion(),
                                         versions_.preDownloadFolders(),
                                         &VersionVariable("_local_predownload_version_"));
}

// Prunes against the local game version and edits the folder list InitWorker built.
int LauncherModel::PrunePreDownloadFolders() {
  return version::PrunePreDownloadFolders(preDownloadFolder_, versions_.localGameVersion(),
                                          &versions_.editPreDownloadFolders());
}

bool LauncherModel::HasPreDownloadMap() const {
  return version::HasPreDownloadMap(preDownloadFolder_, versions_.preDownloadVersion());
}

}  // namespace model
