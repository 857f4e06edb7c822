// One labelled progress line per phase. On a terminal the line is redrawn in place; otherwise
// (a log, a pipe) a new line is written at most once a second, and always the phase's last one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace console {

class ProgressLine {
 public:
  // `now_ms` is a millisecond clock (the tick count; tests pass their own).
  ProgressLine(std::FILE* out, bool terminal, std::function<uint32_t()> now_ms);

  // Shows "<label>: <figures>". A new label starts a new line; `last` marks the phase's final
  // figures, which are always shown and end the line.
  void Show(const std::string& label, const std::string& figures, bool last);
  // Ends a line drawn in place, so that other output starts on a line of its own.
  void Break();

 private:
  std::FILE* out_;
  bool terminal_;
  std::function<uint32_t()> nowMs_;
  std::string label_;
  // The text last written for this label, and when.
  std::string shown_;
  uint32_t shownAt_ = 0;
  // A line drawn in place has no line end yet.
  bool open_ = false;
  // The phase's last figures were shown: later ones of the same label wait for a new phase.
  bool finished_ = false;
};

}  // namespace console
