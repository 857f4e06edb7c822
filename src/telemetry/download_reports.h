// The reports of a download's figures: its speed and volume at a moment (pause, done), the
// totals snapshot (finished, updated, applied) and the pause and continue clicks. They read the
// transfer engine's figures and keep the reported totals through the engine's host, which also
// raises the reports themselves. Worker thread.
#pragma once

#include <string>

#include "download/download_host.h"
#include "download/download_manager.h"

namespace telemetry {

// The launcher event `event_name` with the average speed (MiB/s) and the volume (GiB) received
// since the last reported total; nothing while the engine has no speed figure.
void ReportDownloadSpeed(const download::DownloadManager& engine, download::DownloadHost& host,
                         const std::string& event_name);
// The launcher detail `code` and the attribution `event_name` with speed, volume and seconds
// since the last reported total, which then take these figures; with `only_when_moving`,
// nothing while the engine has no speed figure.
void ReportDownloadStats(const download::DownloadManager& engine, download::DownloadHost& host,
                         const std::string& code, const std::string& event_name,
                         bool only_when_moving);
// After the engine's TogglePause: the pause click's reports (`paused`) or the continue click's.
void ReportDownloadPause(const download::DownloadManager& engine, download::DownloadHost& host,
                         bool paused);

}  // namespace telemetry
