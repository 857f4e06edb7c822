// The progress line: redrawn in place on a terminal, at most one line a second elsewhere, the
// last figures of a phase always shown.
#include "console/progress_line.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace console {
namespace {

// One call of Show: the fake clock reads at_ms first, and last marks the final figures of a phase.
struct Step {
  uint32_t at_ms;
  const char* label;
  const char* figures;
  bool last;
};

// expected is the whole output, newlines and carriage returns included.
struct LineCase {
  const char* name;
  bool terminal;
  std::vector<Step> steps;
  const char* expected;
};

// Drives a ProgressLine on a temporary file with a clock read through now, ends the open line with
// Break, and returns everything written; the line is destroyed before the file is read.
std::string Written(const LineCase& c) {
  std::FILE* file = std::tmpfile();
  uint32_t now = 0;
  {
    ProgressLine line(file, c.terminal, [&now] { return now; });
    for (const Step& step : c.steps) {
      now = step.at_ms;
      line.Show(step.label, step.figures, step.last);
    }
    line.Break();
  }
  std::rewind(file);
  std::string text;
  for (int ch = std::fgetc(file); ch != EOF; ch = std::fgetc(file)) text += static_cast<char>(ch);
  std::fclose(file);
  return text;
}

TEST(ProgressLineTest, RedrawsOnATerminalAndThrottlesElsewhere) {
  // In the first case 300 and 999 fall within a second of the line at 0 and are dropped, 1000 is
  // shown, and 1200 is shown early because it is last. On a terminal "10%" is padded with six
  // blanks to cover the nine characters of "9.5% slow".
  const std::array<LineCase, 6> kCases = {{
      {"pipe: one line a second, the last always",
       false,
       {{0, "download", "10%", false},
        {300, "download", "20%", false},
        {999, "download", "30%", false},
        {1000, "download", "40%", false},
        {1200, "download", "100%", true}},
       "download: 10%\ndownload: 40%\ndownload: 100%\n"},
      {"pipe: a new phase starts at once",
       false,
       {{0, "check", "50%", false}, {10, "apply", "(1/2)  50%", false}},
       "check: 50%\napply: (1/2)  50%\n"},
      {"pipe: unchanged figures are not repeated",
       false,
       {{0, "apply", "5%", false}, {2000, "apply", "5%", false}, {4000, "apply", "100%", true}},
       "apply: 5%\napply: 100%\n"},
      {"pipe: figures after the last wait for a new phase",
       false,
       {{0, "download", "100%", true}, {5000, "download", "0%", false}},
       "download: 100%\n"},
      {"terminal: redrawn in place, blanks cover a longer text",
       true,
       {{0, "download", "9.5% slow", false},
        {10, "download", "10%", false},
        {20, "download", "100%", true}},
       "download: 9.5% slow\rdownload: 10%      \rdownload: 100%\n"},
      {"terminal: a new phase ends the open line first",
       true,
       {{0, "check", "50%", false}, {10, "apply", "1%", false}},
       "check: 50%\napply: 1%\n"},
  }};
  for (const LineCase& c : kCases) EXPECT_EQ(Written(c), c.expected) << c.name;
}

}  // namespace
}  // namespace console
