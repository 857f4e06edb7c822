/*
 * Formats byte counts, speeds and durations with fixed printf patterns, in binary units.
 */
#include "frontend/units.h"

#include "base/text.h"

namespace frontend {

std::string FormatByteCount(uint64_t bytes) {
  double value = static_cast<double>(bytes);
  // 4294967296 bytes gives " 4.00G".
  if (bytes >= (1ull << 30)) return base::StringPrintf("%5.2fG", value / (1ull << 30));
  // Below 1 MiB the count shows in KB: 512 gives " 0.50KB", and 0 gives " 0.00KB".
  if (bytes < (1ull << 20)) return base::StringPrintf("%5.2fKB", value / (1ull << 10));
  return base::StringPrintf("%5.2fM", value / (1ull << 20));
}

std::string FormatSpeed(uint64_t bytes_per_second) {
  return FormatByteCount(bytes_per_second) + "/S";
}

std::string FormatDuration(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  // Hours do not wrap at a day: 90061 seconds gives "25:01:01".
  return base::StringPrintf("%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                            static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
}

}  // namespace frontend
