// One byte range of one file in flight. Owned by the engine from DownloadFile until it
// finishes; lives in exactly one of the pending list, the active list or the verifier.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "download/download_manager.h"
#include "platform/file.h"

namespace download {

// libcurl's receive buffer of a transfer without a speed cap.
inline constexpr long kReceiveBufferSize = 500000;

struct DownloadTask {
  DownloadManager* owner = nullptr;
  std::string url;   // relative to a base URL
  std::string path;  // local target file
  std::string md5;   // expected md5 of the whole file; empty: not segmented, not verified
  // The file as it was handed to the md5 check; `stamped` false when it could not be read.
  platform::FileStamp stamp;
  bool stamped = false;
  CURL* easy = nullptr;
  platform::File file;
  int retry = 0;
  int mirror = 0;
  WrongContent wrong_content = WrongContent::kRetry;
  int user = 0;
  uint32_t last_flush = 0;
  int32_t index = 0;
  int64_t position = 0;  // next offset to write (received bytes count as written)
  // Received bytes not written yet; they end at `position`. Written in large pieces, and always
  // before the resume record moves or the file is closed.
  std::vector<char> unwritten;
  int64_t end = 0;                 // last offset of the segment, inclusive
  int64_t size = 0;                // whole file
  int64_t attempt_start = 0;       // position when the current attempt started
  bool paused_in_attempt = false;  // the engine was paused during the current attempt
  bool capped = false;             // a speed cap held the current attempt at some time
  int64_t cap = 0;                 // bytes per second the current attempt is held to; 0: none
  int busy_answers = 0;            // busy answers (503, 429) in a row
  uint64_t not_before_ms = 0;      // a waiting retry starts at this time (TickCountUs / 1000)
  bool active = false;
  // The server ignored a range of this file: the task fetches the whole file from its first
  // byte, without a Range header and without a resume record (a retry starts over).
  bool whole_file = false;
  // Another task of the file became its whole-file transfer; this one ends without a callback.
  bool superseded = false;
  // The answer of the current attempt as its headers arrive (redirects start a new answer).
  long answer_status = 0;
  bool headers_done = false;
  std::string content_range;
  std::string range_error;  // why a 206 answer was refused; empty when it was not

  char error[CURL_ERROR_SIZE] = {};
  FileDoneCallback done;
  ProgressCallback progress;

  bool complete() const { return position > end; }
};

}  // namespace download
