/*
 * Lists the files under a folder and hashes them in parallel for the version check.
 * ListFilesRecursively walks the tree depth first and builds the path list that HashFiles takes.
 * HashFiles hands out indices from a shared atomic counter to helper threads, and each helper
 * writes its digest into its own slot. Meanwhile the calling thread sleeps on a condition variable
 * and passes the finished count to the progress callback.
 */
#include "flow/folder_hash.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace flow {

void ListFilesRecursively(const std::string& folder, const std::set<std::string>& skip,
                          std::vector<std::string>* files) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // An unreadable folder adds nothing and reports no error, and a failing step later keeps the
  // files already appended.
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& entry = *it;
    std::string name = entry.path().filename().string();
    std::error_code type_ec;
    if (entry.is_directory(type_ec)) {
      // Links to folders are not followed, and a skip name is matched against the bare folder name
      // at every depth, so skip {"cache"} prunes both a/cache and a/b/cache.
      if (!entry.is_symlink(type_ec) && !skip.count(name))
        ListFilesRecursively(folder + "/" + name, skip, files);
    } else if (entry.is_regular_file(type_ec)) {
      files->push_back(folder + "/" + name);
    }
  }
}

std::vector<std::optional<version::FileDigest>> HashFiles(
    const std::vector<std::string>& paths, const std::function<void(size_t done)>& on_progress,
    unsigned threads) {
  std::vector<std::optional<version::FileDigest>> results(paths.size());
  if (paths.empty()) return results;
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  // There are never more threads than files: with 3 paths on an 8-core machine only 3 helpers
  // start.
  threads = static_cast<unsigned>(std::min<size_t>(threads, paths.size()));

  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::condition_variable cv;
  size_t done = 0;
  auto work = [&] {
    for (;;) {
      // Each index is taken exactly once, so every results slot has a single writer and needs no
      // lock; the mutex guards only done.
      size_t i = next.fetch_add(1);
      if (i >= paths.size()) return;
      version::FileDigest digest;
      if (version::FileMd5(paths[i], &digest)) results[i] = std::move(digest);
      std::lock_guard<std::mutex> lock(mutex);
      ++done;
      cv.notify_one();
    }
  };
  // The calling thread waits and reports; the helpers do all hashing, so a single-core machine
  // still gets its progress lines between files.
  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  size_t reported = 0;
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (reported < paths.size()) {
      // Several files may finish per wake-up and reported jumps to the latest count, so
      // on_progress can skip values but always ends with paths.size().
      cv.wait(lock, [&] { return done > reported; });
      reported = done;
      lock.unlock();
      if (on_progress) on_progress(reported);
      lock.lock();
    }
  }
  for (auto& t : pool) t.join();
  return results;
}

}  // namespace flow
