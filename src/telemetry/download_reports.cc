/*
 * Derives each report's figures from the engine's progress since the host's last reported byte
 * count. Volume is the bytes done at the last sample minus that count; speed is volume over whole
 * seconds since the engine started, or the engine's current speed within the first second. Only
 * ReportDownloadStats moves the host's totals forward.
 */
#include "telemetry/download_reports.h"

#include "base/text.h"
#include "base/tick.h"

namespace telemetry {

namespace {

std::string Mib(double bytes) {
  return base::StringPrintf("%.3f", bytes / 1048576.0);
}
std::string Gib(double bytes) {
  return base::StringPrintf("%.3f", bytes / 1073741824.0);
}

}  // namespace

void ReportDownloadSpeed(const download::DownloadManager& engine, download::DownloadHost& host,
                         const std::string& event_name) {
  if (engine.CurrentSpeed() <= 0) return;
  // Integer division by 1000: 2500 gives 2 and 999 gives 0, so the current speed stands in during
  // the first second.
  const int64_t elapsed = (base::TickCount() - engine.StartTime()) / 1000;
  const int64_t volume = engine.DoneAtLastSample() - host.ReportedBytes();
  const double speed = elapsed > 0 ? static_cast<double>(volume) / static_cast<double>(elapsed)
                                   : static_cast<double>(engine.CurrentSpeed());
  host.ReportLauncherEvent("", Mib(speed), Gib(static_cast<double>(volume)), event_name, "", true);
}

void ReportDownloadStats(const download::DownloadManager& engine, download::DownloadHost& host,
                         const std::string& code, const std::string& event_name,
                         bool only_when_moving) {
  if (only_when_moving && engine.CurrentSpeed() == 0) return;
  const int64_t elapsed = (base::TickCount() - engine.StartTime()) / 1000;
  const int64_t volume = engine.DoneAtLastSample() - host.ReportedBytes();
  // Integer speed here, unlike the double in ReportDownloadSpeed: 10485760 bytes over 3 seconds
  // gives 3495253, shown as "3.333".
  const int64_t speed = elapsed > 0 ? volume / elapsed : engine.CurrentSpeed();
  const std::string speed_text = Mib(static_cast<double>(speed));
  const std::string volume_text = Gib(static_cast<double>(volume));
  const std::string time_text = base::StringPrintf("%d", static_cast<int>(elapsed));
  host.SetReportedSpeed(speed);
  host.SetReportedBytes(engine.DoneAtLastSample());
  // Seconds accumulate across reports, while bytes are overwritten with the engine's absolute
  // count.
  host.SetReportedSeconds(host.ReportedSeconds() + elapsed);
  host.ReportLauncherDetail(code, speed_text, volume_text, time_text);
  host.ReportAttribution(event_name, speed_text, volume_text, time_text);
}

void ReportDownloadPause(const download::DownloadManager& engine, download::DownloadHost& host,
                         bool paused) {
  if (paused) {
    // The speed report goes first because the stats call moves the reported bytes up to the
    // current count, after which the volume would read 0.
    ReportDownloadSpeed(engine, host, "pause");
    ReportDownloadStats(engine, host, "15", "click_launch_pause_game", true);
    return;
  }
  host.ReportLauncherDetail("16", "", "", "");
  host.ReportAttribution("click_launch_continue_download_game", "", "", "");
}

}  // namespace telemetry
