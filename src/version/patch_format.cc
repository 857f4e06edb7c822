/*
 * Encodes and decodes the patch's 8-byte sign-and-magnitude numbers, checks the 32-byte header,
 * bounds how far the old position may move, and does the byte-wise addition of old bytes onto new
 * ones.
 */
#include "version/patch_format.h"

#include <cstring>

#include "base/compiler.h"

namespace version {

int64_t ReadPatchNumber(const uint8_t* bytes) {
  // The sign bit is masked off before the top byte joins the magnitude, which is then built from
  // byte 7 down to byte 0. For example, 05 00 00 00 00 00 00 80 reads as -5.
  uint64_t magnitude = bytes[7] & 0x7f;
  for (int i = 6; i >= 0; --i) magnitude = magnitude << 8 | bytes[i];
  const int64_t value = static_cast<int64_t>(magnitude);  // below 2^63
  // A lone sign bit with a zero magnitude reads as 0.
  return (bytes[7] & 0x80) ? -value : value;
}

void WritePatchNumber(int64_t value, uint8_t* bytes) {
  const uint64_t magnitude =
      value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(magnitude >> (8 * i));
  // The sign bit overwrites bit 63 of the magnitude, which is zero for every value but INT64_MIN.
  bytes[7] = static_cast<uint8_t>((bytes[7] & 0x7f) | (value < 0 ? 0x80 : 0));
}

bool MoveOldPosition(int64_t* old_position, int64_t x, int64_t z) {
  // Each of the three within 2^61: their sum cannot overflow.
  if (x > kPatchMaxOldPosition || z > kPatchMaxOldPosition || z < -kPatchMaxOldPosition)
    return false;
  const int64_t moved = *old_position + x + z;
  if (moved > kPatchMaxOldPosition || moved < -kPatchMaxOldPosition) return false;
  *old_position = moved;
  return true;
}

HeaderCheck ReadPatchHeader(const uint8_t* body, size_t length, PatchHeader* header) {
  if (length < kPatchHeaderSize) return HeaderCheck::kTooShort;
  // Only the 8 magic bytes are compared, never the string's terminator.
  if (std::memcmp(body, kPatchMagic, kPatchMagicSize) != 0) return HeaderCheck::kCorrupt;
  header->control_length = ReadPatchNumber(body + 8);
  header->difference_length = ReadPatchNumber(body + 16);
  header->new_length = ReadPatchNumber(body + 24);
  if (header->control_length < 0 || header->difference_length < 0 || header->new_length < 0) {
    return HeaderCheck::kCorrupt;
  }
  return HeaderCheck::kOk;
}

void AddBytes(uint8_t* target, const uint8_t* old_bytes, size_t count) {
  size_t i = 0;
#if LAUNCHER_HAS_BYTE_VECTORS
  // 64-byte strides of vector additions (four SSE2 additions on plain x86-64). memcpy keeps the
  // loads free of alignment demands.
  using Block = base::ByteVector64;
  for (; i + 64 <= count; i += 64) {
    Block a, b;
    std::memcpy(&a, target + i, 64);
    std::memcpy(&b, old_bytes + i, 64);
    a += b;
    std::memcpy(target + i, &a, 64);
  }
#endif
  // This finishes the tail below 64 bytes, or the whole count when byte vectors are not available.
  for (; i < count; ++i) target[i] = static_cast<uint8_t>(target[i] + old_bytes[i]);
}

}  // namespace version
