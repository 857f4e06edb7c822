// Display forms of byte counts, speeds and durations shared by the front ends.
#pragma once

#include <cstdint>
#include <string>

namespace frontend {

// "%5.2fG" of n / 2^30 from 2^30 on, "%5.2fKB" of n / 2^10 below 2^20, else "%5.2fM" of n / 2^20.
std::string FormatByteCount(uint64_t bytes);
// The byte count of one second followed by "/S".
std::string FormatSpeed(uint64_t bytes_per_second);
// "%02d:%02d:%02d" of hours, minutes and seconds; negative counts show as zero.
std::string FormatDuration(int64_t seconds);

}  // namespace frontend
