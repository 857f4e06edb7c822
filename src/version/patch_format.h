// The launcher's binary patch format: a bsdiff-4 style body with the magic "BSDIFN40" and
// uncompressed blocks, wrapped in a zlib container.
//
// Body: magic (8), X control length (8), Y difference length (8), N new length (8), then X
// control bytes (triples x, y, z of 8-byte numbers), Y difference bytes and the extra bytes.
// Every 8-byte number is sign and magnitude, little-endian: bit 7 of the last byte is the sign,
// the other 63 bits the magnitude. Launchers with 32-bit offsets read only the first four bytes
// of the magnitude; every patch they could apply has zeros in the others, so it reads the same
// here. (The container's 4-byte length field is what limits a body to 4 GiB - 1 bytes.)
#pragma once

#include <cstddef>
#include <cstdint>

namespace version {

inline constexpr char kPatchMagic[] = "BSDIFN40";  // 8 bytes, no terminator in the file
inline constexpr size_t kPatchMagicSize = 8;
inline constexpr size_t kPatchHeaderSize = 32;
// Old positions stay within +-2^61 while a patch is applied: bsdiff never moves them beyond the
// old file, and the bound keeps the sum of a position, x and z from overflowing.
inline constexpr int64_t kPatchMaxOldPosition = int64_t{1} << 61;

int64_t ReadPatchNumber(const uint8_t* bytes);
// Writes a number the reader gives back: any value but INT64_MIN, which has no magnitude.
void WritePatchNumber(int64_t value, uint8_t* bytes);

// The old position after a triple's x and z; false when it would leave +-kPatchMaxOldPosition
// (a corrupt patch).
bool MoveOldPosition(int64_t* old_position, int64_t x, int64_t z);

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
