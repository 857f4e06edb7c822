// The model's side of the download engine: progress events, live speed limits, the save folder,
// telemetry and the reported download totals (kept in the install log).
#pragma once

#include "download/download_host.h"
#include "model/documents.h"

namespace model {

class LauncherModel;

// The engine's configuration from setting.json; a relative `CaFile` is taken relative to
// `launcher_folder`.
download::DownloadConfig MakeDownloadConfig(const ServerConfig& config,
                                            const std::string& launcher_folder);

class ModelDownloadHost : public download::DownloadHost {
 public:
  explicit ModelDownloadHost(LauncherModel& model) : model_(model) {}

  void OnSpeed(int64_t seconds_left, int64_t bytes_per_second) override;
  void OnBytes(int64_t total, int64_t done) override;
  void OnPaused(bool paused) override;
  download::SpeedLimit GetSpeedLimit(int mode) override;
  bool UseWebExtraParam() override;
  std::string SaveFolder() override;
  void ReportLauncherEvent(const std::string& print_info, const std::string& speed,
                           const std::string& size, const std::string& action_type,
                           const std::string& step, bool send_now) override;
  void ReportLauncherDetail(const std::string& action_code, const std::string& speed,
                            const std::string& size, const std::string& time) override;
  void ReportAttribution(const std::string& event_name, const std::string& value1,
                         const std::string& value2, const std::string& value3) override;
  int64_t ReportedBytes() override;
  void SetReportedBytes(int64_t bytes) override;
  int64_t ReportedSpeed() override;
  void SetReportedSpeed(int64_t bytes_per_second) override;
  int64_t ReportedSeconds() override;
  void SetReportedSeconds(int64_t seconds) override;

 private:
  LauncherModel& model_;
};

}  // namespace model
