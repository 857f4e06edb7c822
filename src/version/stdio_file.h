// A C stream that closes itself; the patch code reads and writes through it so that reads and
// writes of many megabytes stay single calls.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/file.h"

namespace version {

struct StdioCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using StdioFile = std::unique_ptr<std::FILE, StdioCloser>;

inline StdioFile OpenStdio(const std::string& path, const char* mode) {
  return StdioFile(std::fopen(path.c_str(), mode));
}

// A new (or emptied) file for binary writing, created through the platform's write
// confinement.
inline StdioFile CreateStdio(const std::string& path) {
  return StdioFile(platform::CreateFileStream(path));
}

// Size of an open file by seeking to its end (the position is left at the start); -1 on failure.
inline int64_t StdioSize(std::FILE* file) {
  return platform::FileStreamSize(file);
}

// Positions the stream `offset` bytes from the start; offsets beyond 2 GiB included.
inline bool StdioSeek(std::FILE* file, int64_t offset) {
  return platform::SeekFileStream(file, offset);
}

}  // namespace version
