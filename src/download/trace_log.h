// The launcher's trace log (save/dltrace.log): one line per notable event of the transfers, the
// reports and the flow, for support. Written on the worker thread.
#pragma once

#include <string>

namespace download {

class TraceLog {
 public:
  // Starts an empty log at `path` (its folders created); an empty path writes nothing.
  void Open(const std::string& path);
  // Appends one line; a log that cannot be written loses the line.
  void Trace(const std::string& line) const;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace download
