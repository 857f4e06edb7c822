// Whole-file md5 checks spread over many worker ticks: a finished file of hundreds of MiB is
// hashed a few MiB per tick, so no tick holds the worker for long.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

namespace download {

struct DownloadTask;

class FileVerifier {
 public:
  FileVerifier();
  ~FileVerifier();

  // Takes over `task` until its file has been hashed.
  void Add(DownloadTask* task);
  bool Empty() const { return jobs_.empty(); }
  // Hashes at most `*budget` bytes (decremented) of the oldest job. True when that job ended:
  // *task is handed back, *actual holds the md5 computed ("" when the file could not be read).
  bool Step(size_t* budget, DownloadTask** task, std::string* actual);
  // Hands back every task still waiting.
  std::deque<DownloadTask*> TakeAll();

 private:
  struct Job;
  std::deque<std::unique_ptr<Job>> jobs_;
  std::unique_ptr<char[]> buffer_;
};

}  // namespace download
