// The publisher's patch generator: bsdiff's matching over a suffix array of the old file,
// written in the launcher's format (uncompressed blocks inside the zlib container).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/memory.h"

namespace publish {

struct PatchBlocks {
  std::vector<uint8_t> control;
  std::vector<uint8_t> difference;
  std::vector<uint8_t> extra;
  int64_t new_length = 0;
};

// Computes the blocks that rebuild `new_bytes` from `old_bytes`. Both must be below 2 GiB.
void DiffBytes(std::span<const uint8_t> old_bytes, std::span<const uint8_t> new_bytes,
               PatchBlocks* blocks);

// Writes the container of the blocks to `patch_path` (through a temporary file renamed into
// place). `level` is the zlib level. False with `error` set on failure.
bool WritePatchFile(const PatchBlocks& blocks, const std::string& patch_path, int level,
                    std::string* error);

// Reads both files, diffs them and writes the patch. False with `error` set on failure.
bool DiffFiles(const std::string& old_path, const std::string& new_path,
               const std::string& patch_path, int level, std::string* error);

// A whole file in a large buffer.
struct FileBytes {
  platform::LargeBuffer data;
  size_t size = 0;
  std::span<const uint8_t> span() const { return {data.get(), size}; }
};
// Reads a whole file (below 2 GiB) into `bytes`.
bool ReadFileBytes(const std::string& path, FileBytes* bytes, std::string* error);

// A temporary name beside `path` for write-then-rename.
std::string TemporaryPathFor(const std::string& path);

}  // namespace publish
