// Queued file transfers as their users see them: what the flow's states call on the transfer
// engine (DownloadManager), and what their fakes implement. Worker thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace download {

// (user value, code, url as passed to DownloadFile, message). Codes: 0 success, -1 no base URL or
// segment short on every mirror, -2 target not openable, -3 transfer failed, -4 md5 wrong.
using FileDoneCallback =
    std::function<void(int user, int code, const std::string& url, const std::string& message)>;
// (user value, libcurl's average download speed of the transfer in bytes per second).
using ProgressCallback = std::function<void(int user, double bytes_per_second)>;

// What a file transfer does when the whole file arrived and its md5 is not the one asked for.
enum class WrongContent {
  // Fetch it again: kRetryLimit times from each base URL in turn.
  kRetry,
  // The base URL serves other content than the map names: fetching it there again would bring
  // the same bytes, so the next base URL is tried at once.
  kNextMirror,
};

class FileTransfers {
 public:
  virtual ~FileTransfers() = default;

  // Queues one file (`url` relative to the active base URLs). Can call `done` before it returns
  // (no base URL, size 0, size beyond version::kMaxFileSize, file already present). A file whose
  // md5 is still wrong when every try is used up is removed before `done` hears -4.
  virtual void DownloadFile(const std::string& url, const std::string& path, const std::string& md5,
                            int64_t size, FileDoneCallback done, ProgressCallback progress,
                            int user, WrongContent wrong_content = WrongContent::kRetry) = 0;
  // Cancels every task without callback (resume files stay), clears pause and the totals, and
  // sets the download mode (0 game, 1 pre-download).
  virtual void CancelAll(int mode) = 0;
  // True when path + ".cfg" exists, parses, and records exactly this md5.
  virtual bool ResumeFileMatches(const std::string& path, const std::string& md5) = 0;
  // True when the engine checked the file at `path` against `md5` in this run and the file is
  // still exactly what was checked (same file, size and modification time).
  virtual bool VerifiedInThisRun(const std::string& path, const std::string& md5) const = 0;

  // Totals of the current download set; the caller sets the total and start time after queuing.
  virtual void SetTotalBytes(int64_t bytes) = 0;
  virtual int64_t TotalBytes() const = 0;
  virtual int64_t DoneBytes() const = 0;
  // Bytes of files put in place without a transfer (negative to take them back): they count as
  // done, but not as received, so neither the speed figures nor the reported volume include
  // them. Sends no progress: the caller does.
  virtual void AddPresentBytes(int64_t delta) = 0;
  virtual void SetStartTime(uint32_t tick) = 0;
  virtual void AddSpeedSample(double bytes_per_second) = 0;
  virtual void ResetSpeedStats() = 0;
};

}  // namespace download
