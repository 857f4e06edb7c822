/*
 * Queues tasks for a single hashing thread that works through them one at a time. Add copies each
 * path into a waiting job, Run moves the job to finished once its md5 is known, and the worker
 * collects it. mutex_ guards every queue and hashing_; abandon_ is atomic because Hash reads it
 * without the lock.
 */
#include "download/file_verifier.h"

#include "download/download_task.h"
#include "version/file_utils.h"

namespace download {

FileVerifier::FileVerifier() : thread_([this] { Run(); }) {}

// Setting abandon_ as well as stop_ turns the check given to FileMd5 false, so a hash in progress
// can end before join.
FileVerifier::~FileVerifier() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    abandon_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void FileVerifier::Add(DownloadTask* task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.push_back({task, task->path, {}});
  }
  wake_.notify_all();
}

bool FileVerifier::Empty() {
  std::lock_guard<std::mutex> lock(mutex_);
  // hashing_ counts too, since a job taken from waiting_ appears in no queue while its file is
  // read.
  return waiting_.empty() && finished_.empty() && hashing_ == nullptr;
}

bool FileVerifier::TakeFinished(DownloadTask** task, std::string* actual) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (finished_.empty()) return false;
  *task = finished_.front().task;
  *actual = std::move(finished_.front().md5);
  finished_.pop_front();
  return true;
}

std::deque<DownloadTask*> FileVerifier::TakeAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::deque<DownloadTask*> tasks;
  for (const Job& job : finished_) tasks.push_back(job.task);
  for (const Job& job : waiting_) tasks.push_back(job.task);
  if (hashing_) {
    // Handed back once: the caller deletes it, and the hashing thread only drops its result.
    tasks.push_back(hashing_);
    hashing_ = nullptr;
    abandon_ = true;
  }
  finished_.clear();
  waiting_.clear();
  return tasks;
}

void FileVerifier::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // stop_ is checked first, so jobs still waiting are never hashed once the destructor has run.
    wake_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
    if (stop_) return;
    Job job = std::move(waiting_.front());
    waiting_.pop_front();
    hashing_ = job.task;
    // Cleared for each job, so an abandon meant for the previous job does not drop this job's
    // result.
    abandon_ = false;
    lock.unlock();
    job.md5 = Hash(job.path);
    lock.lock();
    // An abandoned job's task has been handed back (and maybe deleted) meanwhile.
    if (!abandon_) finished_.push_back(std::move(job));
    hashing_ = nullptr;
  }
}

std::string FileVerifier::Hash(const std::string& path) {
  version::FileDigest digest;
  if (!version::FileMd5(path, &digest, [this] { return !abandon_.load(); })) return {};
  return digest.md5;
}

}  // namespace download
