/*
 * Adapts the launcher model to the download engine's host interface. Engine progress callbacks
 * become events posted to the model, and speed limits are read from a fresh settings snapshot on
 * every query. Telemetry reports go to optional hooks on the model, and the reported download
 * totals are read from and written to the install log in the model's config. MakeDownloadConfig
 * copies the server configuration into the engine's configuration, resolving a relative CA file
 * against the launcher folder.
 */
#include "model/model_download_host.h"

#include "base/file_io.h"
#include "model/launcher_model.h"
#include "platform/platform.h"

namespace model {

namespace {

// Clamps instead of wrapping: 2^63 comes out as INT64_MAX, so a huge stored total never reaches
// the engine as a negative number.
int64_t ToSigned(uint64_t value) {
  return value > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(value);
}
// A negative engine value is stored as 0 (for example -5 becomes 0), because the install log
// fields are unsigned.
uint64_t ToUnsigned(int64_t value) {
  return value < 0 ? 0 : static_cast<uint64_t>(value);
}

}  // namespace

download::DownloadConfig MakeDownloadConfig(const ServerConfig& config,
                                            const std::string& launcher_folder) {
  download::DownloadConfig out;
  out.gate_urls = config.gateUrls;
  out.resource_urls = config.dlcUrls;
  out.track_url = config.trackUrl;
  out.attribution_url = config.attributionUrl;
  out.allow_http = config.allowHttp;
  // An empty CaFile leaves ca_file at its default. A relative one such as "certs/ca.pem" with
  // launcher folder "/opt/l" becomes JoinPath("/opt/l", "certs/ca.pem").
  if (!config.caFile.empty()) {
    out.ca_file = platform::IsAbsolutePath(config.caFile)
                      ? config.caFile
                      : base::JoinPath(launcher_folder, config.caFile);
  }
  return out;
}

void ModelDownloadHost::OnSpeed(int64_t seconds_left, int64_t bytes_per_second) {
  // The engine's numbers are forwarded unchanged; what they mean for the front ends is decided by
  // whoever handles the posted event.
  model_.PostEvent(event::DownloadSpeed{seconds_left, bytes_per_second});
}

void ModelDownloadHost::OnBytes(int64_t total, int64_t done) {
  model_.PostEvent(event::DownloadBytes{total, done});
}

void ModelDownloadHost::OnPaused(bool paused) {
  model_.PostEvent(event::DownloadPaused{paused});
}

download::SpeedLimit ModelDownloadHost::GetSpeedLimit(int mode) {
  // A snapshot is taken on each call, so a limit changed in the settings applies from the engine's
  // next query on.
  EnvSettings s = model_.SettingsSnapshot();
  // Only mode 1 selects the pre-download limit and speed; every other mode value gets the normal
  // download pair.
  if (mode == 1) return {s.predlcLimit, s.predlcSpeed};
  return {s.downloadLimit, s.downloadSpeed};
}

bool ModelDownloadHost::UseWebExtraParam() {
  return model_.gate().useWebExtraParam();
}

std::string ModelDownloadHost::SaveFolder() {
  return model_.SaveFolder();
}

void ModelDownloadHost::ReportLauncherEvent(const std::string& print_info, const std::string& speed,
                                            const std::string& size, const std::string& action_type,
                                            const std::string& step, bool send_now) {
  // The hook may be empty; then the report is dropped without error.
  if (const auto& hook = model_.telemetry().launcher_event) {
    hook(print_info, speed, size, action_type, step, send_now);
  }
}

void ModelDownloadHost::ReportLauncherDetail(const std::string& action_code,
                                             const std::string& speed, const std::string& size,
                                             const std::string& time) {
  if (const auto& hook = model_.telemetry().launcher_detail) hook(action_code, speed, size, time);
}

void ModelDownloadHost::ReportAttribution(const std::string& event_name, const std::string& value1,
                                          const std::string& value2, const std::string& value3) {
  if (const auto& hook = model_.telemetry().attribution) hook(event_name, value1, value2, value3);
}

int64_t ModelDownloadHost::ReportedBytes() {
  // The reported totals round-trip through the install log: reads use installLog(), writes use
  // editInstallLog(), and the helpers above convert between signed and unsigned.
  return ToSigned(model_.config().installLog().downloadSize);
}
void ModelDownloadHost::SetReportedBytes(int64_t bytes) {
  model_.config().editInstallLog().downloadSize = ToUnsigned(bytes);
}
int64_t ModelDownloadHost::ReportedSpeed() {
  return ToSigned(model_.config().installLog().downloadSpeed);
}
void ModelDownloadHost::SetReportedSpeed(int64_t bytes_per_second) {
  model_.config().editInstallLog().downloadSpeed = ToUnsigned(bytes_per_second);
}
int64_t ModelDownloadHost::ReportedSeconds() {
  return ToSigned(model_.config().installLog().downloadTime);
}
void ModelDownloadHost::SetReportedSeconds(int64_t seconds) {
  model_.config().editInstallLog().downloadTime = ToUnsigned(seconds);
}

}  // namespace model
