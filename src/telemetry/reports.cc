#include "telemetry/reports.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <utility>

#include "base/framework_thread.h"
#include "base/text.h"
#include "download/download_manager.h"
#include "model/device_id.h"
#include "model/launcher_model.h"
#include "platform/platform.h"
#include "resources/language_texts.h"
#include "telemetry/report_builder.h"
#include "telemetry/report_sender.h"
#include "telemetry/report_values.h"

namespace telemetry {
namespace {

std::atomic<model::LauncherModel*> source_model{nullptr};
std::atomic<const download::DownloadManager*> source_engine{nullptr};
std::atomic<ReportSender*> source_sender{nullptr};

std::mutex& Mutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<RecordedReport>& Records() {
  static std::vector<RecordedReport> records;
  return records;
}

void Record(std::string kind, std::vector<std::string> values) {
  std::lock_guard<std::mutex> lock(Mutex());
  // Bounded, so a launcher idling for days does not grow without limit.
  if (Records().size() >= 1000) Records().erase(Records().begin());
  Records().push_back({std::move(kind), std::move(values)});
}

// Worker thread: everything the reports carry besides the caller's arguments, read now. The
// engine's figures and the version texts belong to the worker; the settings come as a locked
// copy and the toolkit's language as a copy made for any thread.
ReportValues ReadValues(model::LauncherModel& model, const download::DownloadManager* engine) {
  ReportValues v;
  v.installation_id = platform::MachineId();
  v.device_id = model::DeviceId();
  v.processor_name = platform::CpuName();
  v.system_version = platform::OsVersion();
  v.system_name = platform::OsProductName();
  v.country = platform::UserLocaleCountry();
  v.game_folder_free_bytes = model.GameFolderFreeSpace();
  v.unix_seconds = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const model::EnvSettings settings = model.SettingsSnapshot();
  v.install_package_type = model.config().installPackageType();
  v.game_identifier = model.config().gameId();
  v.language = settings.languageCode;
  v.toolkit_language = model.texts().CodeForAnyThread();
  v.public_address = model.gate().publicIp();
  v.local_game_version = model.versions().localGameVersion();
  v.latest_game_version = model.versions().latestGameVersion();
  v.remote_map_id = model.versions().remoteMapId();
  v.pre_download_version = model.versions().preDownloadVersion();
  v.game_folder = model.GameFolder();
  v.launcher_folder = model.AbsoluteLauncherFolder();
  v.download_speed_setting = settings.downloadSpeed;
  if (engine) {
    v.highest_speed = engine->MaximumSpeed();
    // Before its first sample the engine's minimum is a placeholder far above any real speed
    // (and so above the maximum); reported as such it would claim a lowest speed of some
    // 95 000 MiB/s.
    v.lowest_speed = engine->MinimumSpeed() <= v.highest_speed ? engine->MinimumSpeed() : 0;
    v.lowest_speed_location = engine->SlowestFile();
  }
  return v;
}

enum class Endpoint { kTracking, kAttribution };
enum class Transport { kAtOnce, kQueued };

using Builder = std::function<std::string(model::LauncherModel&, ReportValues&)>;

// Any thread: hands the report to the worker. `build` holds copies of the caller's arguments.
void Post(Endpoint endpoint, Transport transport, Builder build) {
  model::LauncherModel* source = source_model.load();
  if (!source || !source->config().server().telemetry) return;
  base::PostTask(base::kWorkerThread, [endpoint, transport, build = std::move(build)] {
    // The model may have been let go meanwhile: the one in use when the worker runs counts.
    model::LauncherModel* source = source_model.load();
    ReportSender* sender = source_sender.load();
    if (!source || !sender) return;
    model::LauncherModel& model = *source;
    if (!model.config().server().telemetry) return;
    const std::string url =
        endpoint == Endpoint::kTracking ? sender->TrackUrl() : sender->AttributionUrl();
    if (url.empty()) return;  // this deployment has no collector
    ReportValues values = ReadValues(model, source_engine.load());
    const std::string body = build(model, values);
    // The sender tells the attribution URL by its address and asks it with a GET.
    sender->PostJson(body, url, transport == Transport::kAtOnce);
  });
}

}  // namespace

void UseSources(model::LauncherModel* model, const download::DownloadManager* engine,
                ReportSender* sender) {
  source_model.store(model);
  source_engine.store(engine);
  source_sender.store(sender);
}

void ReportUiClick(const std::string& element_kind, const std::string& action) {
  Record("UiClick", {element_kind, action});
  Post(Endpoint::kTracking, Transport::kQueued,
       [element_kind, action](model::LauncherModel&, ReportValues& values) {
         return BuildUiClick(values, element_kind, action);
       });
}

void ReportLauncherDetail(const std::string& action_code, const std::string& speed,
                          const std::string& size, const std::string& time) {
  Record("LauncherDetail", {action_code, speed, size, time});
  Post(Endpoint::kTracking, Transport::kAtOnce,
       [action_code, speed, size, time](model::LauncherModel&, ReportValues& values) {
         return BuildLauncherDetail(values, action_code, speed, size, time);
       });
}

void ReportAttribution(const std::string& event_name, const std::string& value1,
                       const std::string& value2, const std::string& value3) {
  Record("Attribution", {event_name, value1, value2, value3});
  Post(Endpoint::kAttribution, Transport::kAtOnce,
       [event_name, value1, value2, value3](model::LauncherModel&, ReportValues& values) {
         return BuildAttributionQuery(values, event_name, value1, value2, value3);
       });
}

void ReportLauncherEvent(const std::string& print_info, const std::string& speed,
                         const std::string& size, const std::string& action_type,
                         const std::string& step, bool send_now) {
  Record("LauncherEvent", {print_info, speed, size, action_type, step, send_now ? "1" : "0"});
  Post(Endpoint::kTracking, send_now ? Transport::kAtOnce : Transport::kQueued,
       [print_info, speed, size, action_type, step](model::LauncherModel& model,
                                                    ReportValues& values) {
         // The game's lock is probed only where the report asks whether the game runs.
         if (base::ToLowerAscii(step) == kPreInstallStep && print_info != kRunGamePrint) {
           values.game_running = model.IsGameRunning();
         }
         return BuildLauncherEvent(values, print_info, speed, size, action_type, step);
       });
}

void ReportSettingsChange(const std::string& autostart, const std::string& close_behaviour,
                          int game_limit, int pre_download_limit) {
  Record("SettingsChange", {autostart, close_behaviour, std::to_string(game_limit),
                            std::to_string(pre_download_limit)});
  Post(Endpoint::kTracking, Transport::kQueued,
       [autostart, close_behaviour, game_limit, pre_download_limit](model::LauncherModel&,
                                                                    ReportValues& values) {
         return BuildSettingsChange(values, autostart, close_behaviour, game_limit,
                                    pre_download_limit);
       });
}

std::vector<RecordedReport> RecordedReports() {
  std::lock_guard<std::mutex> lock(Mutex());
  return Records();
}

void ClearRecordedReports() {
  std::lock_guard<std::mutex> lock(Mutex());
  Records().clear();
}

}  // namespace telemetry
