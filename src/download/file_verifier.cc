#include "download/file_verifier.h"

#include <openssl/evp.h>

#include <memory>

#include "download/download_task.h"
#include "platform/file.h"

namespace download {

namespace {
constexpr size_t kReadSize = 1 << 20;
}

FileVerifier::FileVerifier() : thread_([this] { Run(); }) {}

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
    tasks.push_back(hashing_);
    abandon_ = true;
  }
  finished_.clear();
  waiting_.clear();
  return tasks;
}

void FileVerifier::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
    if (stop_) return;
    Job job = std::move(waiting_.front());
    waiting_.pop_front();
    hashing_ = job.task;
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
  platform::File file;
  int error = 0;
  if (!file.OpenRead(path, &error)) return {};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free);
  if (!context || !EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr)) return {};
  std::unique_ptr<char[]> buffer(new char[kReadSize]);
  int64_t offset = 0;
  for (;;) {
    if (abandon_) return {};
    int64_t n = file.ReadAt(offset, buffer.get(), kReadSize);
    if (n < 0) return {};
    if (n == 0) break;
    EVP_DigestUpdate(context.get(), buffer.get(), static_cast<size_t>(n));
    offset += n;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_DigestFinal_ex(context.get(), digest, &length)) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 15]);
  }
  return hex;
}

}  // namespace download
