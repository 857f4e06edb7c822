/*
 * Remembers a log path. Open empties or creates the file, and each Trace reopens it for appending
 * and adds one line.
 */
#include "download/trace_log.h"

#include "platform/file.h"
#include "version/file_utils.h"

namespace download {

void TraceLog::Open(const std::string& path) {
  path_ = path;
  if (path_.empty()) return;
  version::CreateParentFolders(path_);
  platform::File trace;
  trace.Create(path_, nullptr);
}

void TraceLog::Trace(const std::string& line) const {
  if (path_.empty()) return;
  platform::File out;
  if (!out.OpenAppend(path_, nullptr)) return;
  std::string text = line + "\n";
  out.Write(text.data(), text.size(), nullptr);
}

}  // namespace download
