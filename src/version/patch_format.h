// The launcher's binary patch format: a bsdiff-4 style body with the magic "BSDIFN40" and
// uncompressed blocks, wrapped in a zlib container.
//
// Body: magic (8), X control length (8), Y difference length (8), N new length (8), then X
// control bytes (triples x, y, z of 8-byte numbers), Y difference bytes and the extra bytes.
// Every 8-byte number is sign and magnitude: bit 7 of the last byte is the sign; only the first
// four bytes carry the magnitude, so everything is limited to 2147483647.
#pragma once

#include <cstddef>
#include <cstdint>

namespace version {

inline constexpr char kPatchMagic[] = "BSDIFN40";  // 8 bytes, no terminator in the file
inline constexpr size_t kPatchMagicSize = 8;
inline constexpr size_t kPatchHeaderSize = 32;
inline constexpr int64_t kPatchMaxLength = 0x7fffffff;

int64_t ReadPatchNumber(const uint8_t* bytes);
// Writes a number the reader gives back: |value| must be at most kPatchMaxLength.
void WritePatchNumber(int64_t value, uint8_t* bytes);

struct PatchHeader {
  int64_t control_length = 0;     // X
  int64_t difference_length = 0;  // Y
  int64_t new_length = 0;         // N
};

enum class HeaderCheck { kOk, kTooShort, kCorrupt };
// At least 32 bytes, the magic, and X, Y, N not negative.
HeaderCheck ReadPatchHeader(const uint8_t* body, size_t length, PatchHeader* header);

// new[i] += old[i] for i < count (modulo 256): the hot loop of both appliers.
void AddBytes(uint8_t* target, const uint8_t* old_bytes, size_t count);

}  // namespace version
