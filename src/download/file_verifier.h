// Whole-file md5 checks on a thread of their own: a finished file of hundreds of MiB is hashed
// beside the transfers (on another core) instead of inside worker ticks, so ticks stay short
// and the download keeps its pace while files are checked.
//
// Thread contract: Add, TakeFinished, Empty and TakeAll are called on the worker only. Tasks
// are tokens here: the hashing thread reads the path it was given and never touches a task.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace download {

struct DownloadTask;

class FileVerifier {
 public:
  FileVerifier();
  ~FileVerifier();
  FileVerifier(const FileVerifier&) = delete;
  FileVerifier& operator=(const FileVerifier&) = delete;

  // Takes over `task` until its file has been hashed.
  void Add(DownloadTask* task);
  bool Empty();
  // Hands back one task whose file has been hashed, with the md5 computed in `*actual` ("" when
  // the file could not be read). False when none is ready yet.
  bool TakeFinished(DownloadTask** task, std::string* actual);
  // Hands back every task not handed back yet; a hash in progress is abandoned (its thread may
  // still be reading the file, but the task is no longer its own).
  std::deque<DownloadTask*> TakeAll();

 private:
  struct Job {
    DownloadTask* task = nullptr;
    std::string path;
    std::string md5;
  };
  void Run();
  // MD5 of the file, "" when it cannot be read or hashing was abandoned.
  std::string Hash(const std::string& path);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> waiting_;
  std::deque<Job> finished_;
  DownloadTask* hashing_ = nullptr;
  std::atomic<bool> abandon_{false};
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace download
