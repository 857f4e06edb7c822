// Patches for files of 2 GiB and more. The suffix-array matcher (patch_diff.h) holds both files
// and 4 bytes per old byte, with 32-bit positions: for packed game archives of many GiB that is
// out of reach. Here the old file is indexed by a hash of every aligned 4 KiB block, and the new
// file is scanned with a rolling hash of the same width: each block found is verified, grown
// backwards and forwards (across single changed bytes, which the difference block carries), and
// becomes one control triple; what matches nothing is extra bytes. Both files are read, never
// loaded: memory is the index (16 bytes per old block) and a few MiB of buffers, and the body is
// produced while it is written, from the triples and the two files.
//
// It finds what releases of archives share: unchanged stretches, entries rewritten in place,
// inserted or removed entries, entries moved elsewhere. Changes smaller than a block inside
// otherwise different data are not found, which the suffix-array matcher would find.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace publish {

struct ControlTriple {
  int64_t x = 0;  // bytes taken from the difference block, added to the old bytes
  int64_t y = 0;  // bytes taken from the extra block
  int64_t z = 0;  // move of the old position after x
};

// The triples that rebuild the new file from the old one. False with `error` set when a file
// cannot be read.
bool MatchByBlocks(const std::string& old_path, const std::string& new_path,
                   std::vector<ControlTriple>* triples, std::string* error);

// Matches, then writes the patch (through a temporary file renamed into place). False with
// `error` set on failure; `too_large` tells when the body would not fit the container.
bool DiffFilesByBlocks(const std::string& old_path, const std::string& new_path,
                       const std::string& patch_path, int level, std::string* error,
                       bool* too_large = nullptr);

}  // namespace publish
