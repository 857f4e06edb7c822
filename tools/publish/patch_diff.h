// The publisher's patch generator: bsdiff's matching over a suffix array of the old file,
// written in the launcher's format (uncompressed blocks inside the zlib container).
#pragma once

#include <cstdint>
#include <functional>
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

// Computes the blocks that rebuild `new_bytes` from `old_bytes`. Both must be below 2 GiB (the
// suffix array's positions are 32-bit).
void DiffBytes(std::span<const uint8_t> old_bytes, std::span<const uint8_t> new_bytes,
               PatchBlocks* blocks);

// Writes the container of the blocks to `patch_path` (through a temporary file renamed into
// place). `level` is the zlib level. False with `error` set on failure.
bool WritePatchFile(const PatchBlocks& blocks, const std::string& patch_path, int level,
                    std::string* error);

// Hands body bytes on in order; false when they could not be written (stop producing).
using BodySink = std::function<bool(const uint8_t* data, size_t size)>;
// Produces the whole body through the sink; false (with its reason in the error text passed to
// WritePatchBody, or none) when it cannot.
using BodyProducer = std::function<bool(const BodySink& emit)>;
// Writes a container whose body of `body_size` bytes (at most kPatchMaxBodyLength) comes from
// `produce` piece by piece, so a body of gigabytes is never held. As WritePatchFile otherwise.
bool WritePatchBody(uint64_t body_size, const BodyProducer& produce, const std::string& patch_path,
                    int level, std::string* error);
// The 32 bytes before a body's blocks.
std::vector<uint8_t> PatchHeaderBytes(int64_t control_length, int64_t difference_length,
                                      int64_t new_length);
// Appends one 8-byte number of the format.
void AppendNumber(std::vector<uint8_t>* out, int64_t value);

// Diffs two files and writes the patch: both below 2 GiB with the suffix-array matcher over the
// whole files, otherwise by blocks (block_diff.h). False with `error` set on failure;
// `too_large` tells when no patch can hold the new file (4 GiB or more, the container's limit):
// such a file is shipped whole.
bool DiffFiles(const std::string& old_path, const std::string& new_path,
               const std::string& patch_path, int level, std::string* error,
               bool* too_large = nullptr);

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
