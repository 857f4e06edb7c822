// The libcurl callbacks of a segment transfer: the answer's headers (is it the range asked for,
// or the whole file?), its body bytes on their way to the file, and the progress figures.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "download/download_manager.h"
#include "download/download_task.h"

namespace download {

namespace {

// Received data is written in pieces of about this size: one write per few dozen HTTP/2 frames.
constexpr size_t kWritePiece = 256 * 1024;

std::string Pos(int64_t v) {
  return std::to_string(v);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

// "bytes FIRST-LAST/SIZE" (SIZE may be "*") naming exactly the bytes asked for of a file of
// `size` bytes.
bool ContentRangeIs(const std::string& value, int64_t first, int64_t last, int64_t size) {
  const std::string expected = "bytes " + Pos(first) + "-" + Pos(last) + "/";
  if (!StartsWithNoCase(value, expected)) return false;
  const std::string total = value.substr(expected.size());
  return total == "*" || total == Pos(size);
}

}  // namespace

bool DownloadManager::OnHeader(DownloadTask* task, std::string_view line) {
  if (!IsRunning() || !task->active) return false;
  if (StartsWithNoCase(line, "http/")) {  // a new answer: after a redirect, or the first
    const size_t space = line.find(' ');
    task->answer_status = space == std::string_view::npos
                              ? 0
                              : std::atol(std::string(line.substr(space + 1)).c_str());
    task->headers_done = false;
    task->content_range.clear();
    return true;
  }
  if (task->headers_done) return true;  // trailers
  if (Trimmed(line).empty()) {
    task->headers_done = true;
    return AcceptAnswer(task);
  }
  if (StartsWithNoCase(line, "content-range:")) {
    task->content_range = std::string(Trimmed(line.substr(14)));
  }
  return true;
}

bool DownloadManager::AcceptAnswer(DownloadTask* task) {
  // Error pages and redirects are judged by their status when the transfer ends.
  if (task->answer_status != 200 && task->answer_status != 206) return true;
  const int64_t first = task->whole_file ? 0 : task->position;
  if (task->answer_status == 206) {
    if (ContentRangeIs(task->content_range, first, task->end, task->size)) return true;
    task->range_error = "Content-Range \"" + task->content_range + "\" answered bytes " +
                        Pos(first) + "-" + Pos(task->end) + "/" + Pos(task->size);
    Trace(task->url + ":" + task->range_error);
    return false;
  }
  // A 200 carries the whole file. Asked for all of it, that is the answer itself.
  if (task->whole_file || (first == 0 && task->end == task->size - 1)) return true;
  return SwitchToWholeFile(task);
}

bool DownloadManager::SwitchToWholeFile(DownloadTask* task) {
  for (DownloadTask* other : active_) {
    if (other != task && other->path == task->path && other->whole_file) {
      task->superseded = true;
      return false;
    }
  }
  // The bytes the file's segments counted so far are fetched again by the whole transfer.
  int64_t outstanding = 0;
  auto add = [&](const DownloadTask* t) {
    if (t->path == task->path) outstanding += std::max<int64_t>(0, t->end - t->position + 1);
  };
  for (const DownloadTask* t : active_) add(t);
  for (const DownloadTask* t : pending_) add(t);
  for (const DownloadTask* t : waiting_) add(t);
  done_bytes_ = std::max<int64_t>(0, done_bytes_ - (task->size - outstanding));
  Trace(task->url + ":range " + Pos(task->position) + "-" + Pos(task->end) +
        " answered whole, fetching the whole file");
  task->whole_file = true;
  task->index = 0;
  task->position = 0;
  task->attempt_start = 0;
  task->end = task->size - 1;
  whole_file_switches_.push_back(task->path);
  return true;
}

size_t DownloadManager::OnData(DownloadTask* task, const char* data, size_t size) {
  if (!IsRunning()) return 0;
  if (!task->active) {
    Trace("non work task:" + Pos(task->index) + ":begin:" + Pos(task->position) +
          ":end:" + Pos(task->end));
    return 0;
  }
  // Error pages (404, 416, 5xx) never go into the target file: their bytes are dropped, the
  // transfer ends normally and its status makes it a failed attempt.
  long status = 0;
  curl_easy_getinfo(task->easy, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200 && status != 206) return size;

  int64_t bytes = static_cast<int64_t>(size);
  if (task->position + bytes > task->end + 1) bytes = task->end - task->position + 1;
  if (bytes <= 0) return 0;
  if (task->unwritten.capacity() == 0) task->unwritten.reserve(kWritePiece + kReceiveBufferSize);
  task->unwritten.insert(task->unwritten.end(), data, data + bytes);
  task->position += bytes;
  done_bytes_ = std::max<int64_t>(0, done_bytes_ + bytes);
  // The data itself is not flushed to stable storage: a lost tail only makes the whole-file md5
  // check fail and the file come again; syncing every second would slow every download.
  const bool mark = tick_time_ - task->last_flush >= 1000 || task->complete();
  if (task->unwritten.size() >= kWritePiece || mark) {
    // A failed write ends the attempt (libcurl sees a short write); it goes on from the last
    // byte written.
    if (!WriteReceived(task)) return 0;
  }
  MaybeSendProgress();
  if (mark) {
    task->last_flush = tick_time_;
    SaveResume(task);
  }
  return static_cast<size_t>(bytes);
}

bool DownloadManager::WriteReceived(DownloadTask* task) {
  if (task->unwritten.empty()) return true;
  const int64_t count = static_cast<int64_t>(task->unwritten.size());
  const int64_t offset = task->position - count;
  int system_error = 0;
  const bool ok = task->file.IsValid() && task->file.WriteAt(offset, task->unwritten.data(),
                                                             task->unwritten.size(), &system_error);
  task->unwritten.clear();
  if (ok) return true;
  Trace("recv write failed:" + task->url + ":" + Pos(count) + ":begin:" + Pos(offset) +
        ":end:" + Pos(task->end) + ":errno:" + Pos(system_error));
  task->position = offset;
  done_bytes_ = std::max<int64_t>(0, done_bytes_ - count);
  return false;
}

void DownloadManager::OnProgress(DownloadTask* task) {
  if (!task->active || !task->progress || !task->easy) return;
  curl_off_t speed = 0;
  if (curl_easy_getinfo(task->easy, CURLINFO_SPEED_DOWNLOAD_T, &speed) != CURLE_OK) return;
  current_file_ = task->path;
  task->progress(task->user, static_cast<double>(speed));
}

}  // namespace download
