/*
 * Show compares each text with the last one written for its label, skipping repeats and anything
 * after a phase's last figures; Break closes an in-place line with a newline.
 */
#include "console/progress_line.h"

namespace console {
namespace {

constexpr uint32_t kLineIntervalMs = 1000;

}  // namespace

ProgressLine::ProgressLine(std::FILE* out, bool terminal, std::function<uint32_t()> now_ms)
    : out_(out), terminal_(terminal), nowMs_(std::move(now_ms)) {}

void ProgressLine::Break() {
  if (!open_) return;
  std::fputc('\n', out_);
  std::fflush(out_);
  open_ = false;
}

void ProgressLine::Show(const std::string& label, const std::string& figures, bool last) {
  std::string text = label + ": " + figures;
  if (label != label_) {
    Break();
    label_ = label;
    shown_.clear();
    finished_ = false;
  }
  if (text == shown_ || (finished_ && !last)) return;
  const uint32_t now = nowMs_();
  if (terminal_) {
    // Blanks cover what a longer earlier text left on the line.
    std::string line = text;
    // Example: "Install: 10%" redrawn as "Install: 9%" gets one trailing blank.
    if (open_ && shown_.size() > line.size()) line.append(shown_.size() - line.size(), ' ');
    std::fputs(open_ ? "\r" : "", out_);
    std::fputs(line.c_str(), out_);
    open_ = true;
    if (last) Break();
  } else {
    // Unsigned subtraction keeps the one-second test right when the 32-bit clock wraps.
    if (!last && !shown_.empty() && now - shownAt_ < kLineIntervalMs) return;
    std::fputs(text.c_str(), out_);
    std::fputc('\n', out_);
  }
  std::fflush(out_);
  shown_ = text;
  shownAt_ = now;
  finished_ = last;
}

}  // namespace console
