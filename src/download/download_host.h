// Everything the download engine needs from outside itself: the main window, the player's speed
// limits, the save folder, telemetry and the download totals already reported. The launcher model
// implements it; tests and tools implement it with plain records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace download {

// One speed-limit setting pair: `downloadLimit`/`downloadSpeed` (mode 0, game and launcher
// downloads) or `predlcLimit`/`predlcSpeed` (mode 1, pre-download). `kilobytes_per_second` is
// the player's value (100 to 10240).
struct SpeedLimit {
  bool enabled = false;
  int kilobytes_per_second = 0;
};

// Engine timeouts in milliseconds. The defaults are the product's values; tests shorten them so
// that failure paths run in seconds. Players never see or set these.
struct DownloadTimeouts {
  int transfer_connect_ms = 10000;  // segment transfers
  int transfer_total_ms = 240000;
  int mirror_connect_ms = 10000;  // probes and documents from the mirror lists
  int mirror_total_ms = 60000;
  int request_connect_ms = 5000;  // documents from an absolute address
  int request_total_ms = 8000;
  int post_connect_ms = 6000;  // reports
  int post_total_ms = 6000;
  // One second of the wait before asking a busy server (503, 429) again.
  int busy_second_ms = 1000;
};

// The largest answer a single request takes into memory (64 MiB): gate answers, version maps,
// patch lists and pre-download answers are small documents, so anything larger is refused
// before it is parsed or handed on.
inline constexpr int64_t kMaxDocumentBytes = 64 * 1024 * 1024;

// Handed to Transport::Init. Empty lists and texts mean "not configured": the built-in
// deployment values (build_config.h) apply where there are any.
struct DownloadConfig {
  // The configured gate URL list (setting.json); empty: the built-in ';'-separated list.
  std::vector<std::string> gate_urls;
  // The configured resource URL list (`DlcURLs`); when not empty it wins over the addresses the
  // gate answers (MirrorLists::SetResourceUrls).
  std::vector<std::string> resource_urls;
  // Configured tracking and attribution endpoints; empty: the built-in ones.
  std::string track_url;
  std::string attribution_url;
  // PEM file of extra trusted certificates (`CaFile`), trusted in addition to the system bundle.
  std::string ca_file;
  // Addresses that are not https (plain http) are refused unless this is set (`AllowHttp`):
  // MD5 maps fetched over cleartext would let anyone on the path replace the game.
  bool allow_http = false;
  DownloadTimeouts timeouts;
  // The single-request answer cap; tests lower it, players never set it.
  int64_t max_document_bytes = kMaxDocumentBytes;
};

// Called by the engine on the worker thread (the thread that runs DownloadManager::Tick and the
// single requests). Implementations must not call back into the engine from these hooks except
// where noted.
class DownloadHost {
 public:
  virtual ~DownloadHost() = default;

  // The download set's speed and the time it still needs.
  virtual void OnSpeed(int64_t seconds_left, int64_t bytes_per_second) = 0;
  // The download set's totals.
  virtual void OnBytes(int64_t total, int64_t done) = 0;
  // The engine paused (no transfer may run) or went on.
  virtual void OnPaused(bool paused) = 0;
  // The current speed-limit settings of a download mode (0 game, 1 pre-download), read live
  // every time a transfer starts or a limit change is applied.
  virtual SpeedLimit GetSpeedLimit(int mode) = 0;
  // The gate option `UseWebExtraParam`: segment URLs carry "?t=<tick>" when it is on.
  virtual bool UseWebExtraParam() = 0;
  // The save folder; the trace log "dltrace.log" lives there.
  virtual std::string SaveFolder() = 0;

  // Telemetry hooks with the launcher event, launcher detail and attribution values.
  virtual void ReportLauncherEvent(const std::string& print_info, const std::string& speed,
                                   const std::string& size, const std::string& action_type,
                                   const std::string& step, bool send_now) = 0;
  virtual void ReportLauncherDetail(const std::string& action_code, const std::string& speed,
                                    const std::string& size, const std::string& time) = 0;
  virtual void ReportAttribution(const std::string& event_name, const std::string& value1,
                                 const std::string& value2, const std::string& value3) = 0;

  // The download totals already reported to telemetry (kept by the model): bytes, speed in
  // bytes per second, and seconds.
  virtual int64_t ReportedBytes() = 0;
  virtual void SetReportedBytes(int64_t bytes) = 0;
  virtual int64_t ReportedSpeed() = 0;
  virtual void SetReportedSpeed(int64_t bytes_per_second) = 0;
  virtual int64_t ReportedSeconds() = 0;
  virtual void SetReportedSeconds(int64_t seconds) = 0;
};

}  // namespace download
