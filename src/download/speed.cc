// Speed figures, the remaining-time estimate, speed limits and pause.
#include <curl/curl.h>

#include <vector>

#include "base/tick.h"
#include "download/download_manager.h"
#include "download/download_task.h"

namespace download {

namespace {
constexpr size_t kMaxSamples = 60;
constexpr size_t kSamplesForMinimum = 30;
constexpr int64_t kGoodSpeed = 20480;
constexpr int64_t kNoMinimum = 100000000000;
// The player's limit is in KB/s; each transfer gets the value times 204 bytes per second.
constexpr int64_t kCapFactor = 204;

}  // namespace

int64_t DownloadManager::SpeedCap(int mode) {
  if (!host_) return 0;
  SpeedLimit limit = host_->GetSpeedLimit(mode);
  return limit.enabled ? int64_t{limit.kilobytes_per_second} * kCapFactor : 0;
}

void DownloadManager::AddSpeedSample(double bytes_per_second) {
  samples_.push_back(bytes_per_second);
  while (samples_.size() > kMaxSamples) samples_.pop_front();
  if (paused_ || !last_speed_time_.Due(tick_time_, 1000)) return;
  last_speed_time_.Set(tick_time_);

  int64_t sum = 0;
  for (double s : samples_) sum += static_cast<int64_t>(s);
  const int64_t average = sum / static_cast<int64_t>(samples_.size());
  const int64_t speed = average * std::max<int64_t>(1, static_cast<int64_t>(active_.size()));
  const int64_t remaining =
      (total_bytes_ >= done_bytes_ && speed > 0) ? (total_bytes_ - done_bytes_) / speed : 0;

  current_speed_ = speed;
  if (speed < minimum_speed_ && samples_.size() > kSamplesForMinimum) {
    minimum_speed_ = speed;
    slowest_file_ = current_file_;
  }
  maximum_speed_ = std::max(maximum_speed_, speed);
  if (speed > kGoodSpeed) {
    last_good_speed_time_ = tick_time_;
  } else if (tick_time_ - last_good_speed_time_ >= 10000 && speed > 0) {
    if (low_speed_record_ <= 0 || low_speed_record_ > speed) low_speed_record_ = speed;
  }
  done_at_last_sample_ = done_bytes_;
  if (host_) host_->OnSpeed(remaining, speed);
}

void DownloadManager::ResetSpeedStats() {
  current_speed_ = 0;
  minimum_speed_ = kNoMinimum;
  maximum_speed_ = 0;
  slowest_file_.clear();
  done_at_last_sample_ = 0;
  start_time_ = base::TickCount();
  low_speed_record_ = 0;
  last_good_speed_time_ = base::TickCount();
}

void DownloadManager::ApplySpeedLimit(int mode) {
  pending_limit_modes_.fetch_or(1u << (mode & 1));
}

bool DownloadManager::NeedsNewAttempt(const DownloadTask* task, int64_t cap) {
  // libcurl holds a transfer until its bytes since a mark fit the cap, and moves the mark only
  // every few seconds of being held: a lower cap would count the bytes taken at the old speed
  // against the new one and stop the transfer for as long as they take at the new speed. A new
  // attempt measures afresh, with the smaller receive buffer of the lower cap. A higher cap or
  // none applies at once to the running attempt, whose smaller buffer does not slow it.
  const bool lower = cap > 0 && (task->cap == 0 || cap < task->cap);
  if (!lower) return false;
  // A new attempt fetches again only the bytes already on their way (sent, not handed over
  // yet), unless it would start over at the first byte: a whole-file answer that has begun keeps
  // its attempt (the lower cap then holds it until its earlier bytes fit).
  return task->position == task->attempt_start || (task->answer_status == 206 && !task->whole_file);
}

void DownloadManager::ApplyPendingLimits() {
  const unsigned modes = pending_limit_modes_.exchange(0);
  if (!(modes & (1u << (download_mode_ & 1)))) return;
  const int64_t cap = SpeedCap(download_mode_);
  std::vector<DownloadTask*> restarts;
  for (DownloadTask* task : active_) {
    if (!task->easy) continue;
    if (NeedsNewAttempt(task, cap)) {
      restarts.push_back(task);
      continue;
    }
    curl_easy_setopt(task->easy, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(cap));
    task->cap = cap;
    task->capped = task->capped || cap > 0;
  }
  // A new attempt from the byte the transfer reached starts libcurl's measure afresh under the
  // new cap; its place in the queue is the first, so it starts again within this tick (a pause
  // holds it until the player continues). Not a failed attempt: nothing counts against the
  // mirror.
  for (auto it = restarts.rbegin(); it != restarts.rend(); ++it) {
    DownloadTask* task = *it;
    active_.remove(task);
    DetachTask(task);
    Trace(task->url + ":speed limit changed, continuing from " + std::to_string(task->position));
    pending_.push_front(task);
  }
  samples_.clear();
}

void DownloadManager::TogglePause() {
  if (!paused_) {
    paused_ = true;
    for (DownloadTask* task : active_) {
      task->paused_in_attempt = true;
      if (task->easy) curl_easy_pause(task->easy, CURLPAUSE_ALL);
    }
    if (host_) host_->OnPaused(true);
    return;
  }
  paused_ = false;
  // Continuing may deliver buffered data at once; iterate over a copy so that nothing the
  // write routine does can disturb the walk.
  std::list<DownloadTask*> tasks = active_;
  for (DownloadTask* task : tasks) {
    if (task->easy) curl_easy_pause(task->easy, CURLPAUSE_CONT);
  }
  ResetSpeedStats();
  if (host_) {
    host_->OnPaused(false);
  }
}

}  // namespace download
