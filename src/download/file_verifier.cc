#include "download/file_verifier.h"

#include <openssl/evp.h>

#include "download/download_task.h"
#include "platform/file.h"

namespace download {

namespace {
constexpr size_t kReadSize = 1 << 20;
}

struct FileVerifier::Job {
  DownloadTask* task = nullptr;
  platform::File file;
  EVP_MD_CTX* context = nullptr;
  int64_t offset = 0;
  bool failed = false;
  ~Job() {
    if (context) EVP_MD_CTX_free(context);
  }
};

FileVerifier::FileVerifier() : buffer_(new char[kReadSize]) {}
FileVerifier::~FileVerifier() = default;

void FileVerifier::Add(DownloadTask* task) {
  auto job = std::make_unique<Job>();
  job->task = task;
  int error = 0;
  job->context = EVP_MD_CTX_new();
  job->failed = !job->context || !EVP_DigestInit_ex(job->context, EVP_md5(), nullptr) ||
                !job->file.OpenRead(task->path, &error);
  jobs_.push_back(std::move(job));
}

bool FileVerifier::Step(size_t* budget, DownloadTask** task, std::string* actual) {
  if (jobs_.empty()) return false;
  Job& job = *jobs_.front();
  bool finished = job.failed;
  while (!finished && *budget > 0) {
    int64_t n = job.file.ReadAt(job.offset, buffer_.get(), std::min(kReadSize, *budget));
    if (n < 0) {
      job.failed = true;
      finished = true;
    } else if (n == 0) {
      finished = true;
    } else {
      EVP_DigestUpdate(job.context, buffer_.get(), static_cast<size_t>(n));
      job.offset += n;
      *budget -= std::min(*budget, static_cast<size_t>(n));
    }
  }
  if (!finished) return false;
  actual->clear();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!job.failed && EVP_DigestFinal_ex(job.context, digest, &length)) {
    static const char kHex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < length; ++i) {
      actual->push_back(kHex[digest[i] >> 4]);
      actual->push_back(kHex[digest[i] & 15]);
    }
  }
  *task = job.task;
  jobs_.pop_front();
  return true;
}

std::deque<DownloadTask*> FileVerifier::TakeAll() {
  std::deque<DownloadTask*> tasks;
  for (auto& job : jobs_) tasks.push_back(job->task);
  jobs_.clear();
  return tasks;
}

}  // namespace download
